#pragma once

#include "live/QNTextViewingDelegate.h"
#include "platform/foundation/WeakDelegate.h"
#include "platform/text/AttributedString.h"
#include "platform/text/TextLink.h"

#include <QColor>
#include <QImage>
#include <QList>
#include <QMarginsF>
#include <QPointer>
#include <QWidget>

class ImageView;
class RichTextView;

// A message's rich text: draws the attributed string inside edge insets, lays an
// image view over every image attachment (filled through the image cache, with
// the "live_image_placeholder" image until the picture arrives) and reports taps
// to a QNTextViewingDelegate:
//   - a link (every line fragment of it, with a touch area of at least 25 × 25
//     points): its target as an absolute URL string and its custom HTML attributes;
//   - an image: its image view; an image inside a link reports the image first,
//     then the link;
//   - a double tap anywhere: viewingHTMLText().
// Taps are found by the text view's own hit-testing, so the image views don't
// take the mouse themselves. Links highlight (all fragments together) while pressed.
//
// A view made with the frame constructor only measures text: it lays nothing
// over the text, loads no images and reports nothing.
class QNAttributedTextContentView : public QWidget
{
    Q_OBJECT
public:
    explicit QNAttributedTextContentView(QWidget *parent = nullptr);
    // A measuring view of that geometry.
    explicit QNAttributedTextContentView(const QRect &frame, QWidget *parent = nullptr);
    ~QNAttributedTextContentView() override;

    const AttributedString &attributedString() const;
    // Replaces the image views with new ones for the new text (and starts their loads).
    void setAttributedString(const AttributedString &text);

    QMarginsF edgeInsets() const;
    void setEdgeInsets(const QMarginsF &insets);

    // The size the whole string needs at `width`, insets included.
    QSizeF sizeThatFits(qreal width);

    QColor backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(const QColor &color);

    // Held weakly.
    QNTextViewingDelegate *textViewingDelegate() const { return m_delegate.get(); }
    void setTextViewingDelegate(QNTextViewingDelegate *delegate);

    // Passed with the double-tap report; nothing in the feed sets it.
    QString viewingHTMLText() const { return m_viewingHTMLText; }
    void setViewingHTMLText(const QString &text) { m_viewingHTMLText = text; }

    // The image views over the image attachments, in subview order, which is the
    // order of the image attachments in the text. ImageView::imageURL() is the
    // attachment's source.
    QList<ImageView *> imageViews() const;
    // The image attachments of the shown text, in text order; `image` is the
    // loaded picture (null while loading and after a failure).
    QList<TextAttachment> imageAttachments() const;
    // Links with their fragments' rectangles, in this view's coordinates.
    QList<TextLink> links() const;
    // The view that draws the text and hit-tests taps (the image views are its children).
    RichTextView *textView() const { return m_textView; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    struct ImageOverlay {
        int attachmentIndex = -1; // in the attributed string's attachments
        QPointer<ImageView> view;
        QImage image;             // the loaded picture, once it arrived
    };

    void buildOverlays();
    void clearOverlays();
    void placeOverlays();
    void linkPushed(const QUrl &url, const QVariantMap &attributes);
    void imageViewTouched(int attachmentIndex);
    void doubleTapGestureUpdated();

    RichTextView *m_textView = nullptr;
    bool m_interactive = true;
    QColor m_backgroundColor;
    WeakDelegate<QNTextViewingDelegate> m_delegate;
    QString m_viewingHTMLText;
    QList<ImageOverlay> m_overlays;
};
