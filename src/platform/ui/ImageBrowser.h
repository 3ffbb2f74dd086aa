#pragma once

#include "platform/foundation/WeakDelegate.h"
#include "platform/ui/ImageBrowserDelegate.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>

class ImageBrowserPage;
class ImageCache;
class ImageView;
class OverlayFocus;
class PagingScrollView;
class QLabel;
class QVariantAnimation;

// A full-screen, zoomable browser over a row of images (a message's pictures).
//
//   auto *browser = new ImageBrowser;
//   browser->setSourceImagesContainerView(textView);
//   browser->setImageCount(n);
//   browser->setCurrentImageIndex(start);
//   browser->setDelegate(this);
//   browser->show();
//
// show() lays the browser over the whole window of the container view (a
// top-level of the phone's size when there is none) on a black background; it
// grows out of the current image's source view. Pages turn by dragging
// sideways or with the arrow keys; the wheel, a pinch and a double tap zoom
// (a zoomed image pans under the pointer); a single tap or Escape closes it,
// shrinking back into the source view. While shown it holds the keyboard focus
// (OverlayFocus). Each page shows its placeholder, then the
// full-quality image loaded through the image cache. The browser deletes itself
// once closed.
class ImageBrowser : public QWidget
{
    Q_OBJECT
public:
    static constexpr qreal kMaximumZoomScale = 3.0;
    static constexpr qreal kDoubleTapZoomScale = 2.0;
    static constexpr int kAnimationMilliseconds = 300;

    explicit ImageBrowser(QWidget *parent = nullptr);
    ~ImageBrowser() override;

    // Off (tests): opening and closing happen at once.
    static void setAnimationsEnabled(bool enabled);
    static bool animationsEnabled();

    ImageBrowserDelegate *delegate() const { return m_delegate.get(); }
    void setDelegate(ImageBrowserDelegate *delegate) { m_delegate = delegate; }

    QWidget *sourceImagesContainerView() const { return m_container; }
    void setSourceImagesContainerView(QWidget *container) { m_container = container; }

    int imageCount() const { return m_imageCount; }
    void setImageCount(int count);

    // Before show(): the start index. After: turns to that page.
    int currentImageIndex() const { return m_currentIndex; }
    void setCurrentImageIndex(int index);

    // The cache that loads the full images (default: the shared one).
    void setImageCache(ImageCache *cache) { m_cache = cache; }

    // Closes as a tap does.
    void dismiss();
    bool isDismissing() const { return m_dismissing; }

    // Zoom of the current page (1 = the image fits the screen).
    qreal zoomScale() const;
    void setZoomScale(qreal scale);

    // The view that shows image `index` (null before its page is built).
    ImageView *imageViewAtIndex(int index) const;
    PagingScrollView *pagingScrollView() const { return m_pager; }

    void setVisible(bool visible) override;

Q_SIGNALS:
    void currentImageIndexChanged(int index);
    void dismissed();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    // A turn no page zoomed by (a sideways one) stops here, not on the screen under it.
    void wheelEvent(QWheelEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    friend class ImageBrowserPage;
    void present();
    void layoutPages();
    void pageSettled();
    void zoomChanged();
    void loadPage(int index);
    QRectF sourceRect(int index) const;
    void animate(qreal from, qreal to, const std::function<void(qreal)> &step, const std::function<void()> &done);

    WeakDelegate<ImageBrowserDelegate> m_delegate;
    QPointer<QWidget> m_container;
    QPointer<QWidget> m_host;
    QPointer<ImageCache> m_cache;
    int m_imageCount = 0;
    int m_currentIndex = 0;
    bool m_presented = false;
    bool m_dismissing = false;
    qreal m_backgroundOpacity = 1.0;
    PagingScrollView *m_pager = nullptr;
    QLabel *m_indexLabel = nullptr;
    OverlayFocus *m_focus = nullptr;
    QList<ImageBrowserPage *> m_pages;
    QPointer<QVariantAnimation> m_animation;
};
