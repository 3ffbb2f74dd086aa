#pragma once

#include "platform/ui/ImageCache.h"

#include <QPixmap>
#include <QPointer>
#include <QWidget>

class QTimer;

// Shows an image, scaled by its content mode, optionally with rounded corners.
// setImageWithURL() loads through an ImageCache (the shared one unless set):
// the placeholder shows until the image arrives; a new load or
// cancelCurrentImageLoad() drops the previous one, whose completion then never
// runs.
class ImageView : public QWidget
{
    Q_OBJECT
public:
    enum ContentMode { ScaleToFill, ScaleAspectFit, ScaleAspectFill, Center };
    Q_ENUM(ContentMode)

    explicit ImageView(QWidget *parent = nullptr);
    explicit ImageView(const QPixmap &image, QWidget *parent = nullptr);
    ~ImageView() override;

    QPixmap image() const { return m_image; }
    void setImage(const QPixmap &image);
    void setImage(const QImage &image);

    ContentMode contentMode() const { return m_contentMode; }
    void setContentMode(ContentMode mode);
    qreal cornerRadius() const { return m_cornerRadius; }
    void setCornerRadius(qreal radius);
    // A line drawn inside the edge, following the rounded corners (0: none).
    void setBorder(qreal width, const QColor &color);
    qreal borderWidth() const { return m_borderWidth; }
    QColor backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(const QColor &color);

    void setImageWithURL(const QUrl &url, const QPixmap &placeholder = QPixmap(),
                         ImageCache::Options options = ImageCache::NoOptions,
                         ImageCache::Completion completion = {});
    void cancelCurrentImageLoad();
    // The URL of the last load asked for (kept after it completes).
    QUrl imageURL() const { return m_url; }
    bool isLoading() const { return m_ticket != 0; }

    // A spinner drawn over the view while a load is under way.
    void setShowActivityIndicatorView(bool show);
    bool showActivityIndicatorView() const { return m_showIndicator; }
    bool isActivityIndicatorVisible() const { return m_showIndicator && isLoading(); }

    void setImageCache(ImageCache *cache);
    ImageCache *imageCache() const;

    QSize sizeHint() const override;

Q_SIGNALS:
    void imageChanged();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPixmap m_image;
    ContentMode m_contentMode = ScaleToFill;
    qreal m_cornerRadius = 0;
    qreal m_borderWidth = 0;
    QColor m_borderColor;
    QColor m_backgroundColor;
    QUrl m_url;
    ImageCache::Ticket m_ticket = 0;
    quint64 m_generation = 0;
    QPointer<ImageCache> m_cache;
    bool m_showIndicator = false;
    QTimer *m_spinTimer = nullptr;
    int m_spinStep = 0;
};
