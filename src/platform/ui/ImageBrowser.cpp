/*
 * Shows a full-window pager of zoomable image pages. present() builds one ImageBrowserPage per
 * image inside the PagingScrollView's content view, lays the pages side by side and animates the
 * current page out of its source rectangle while the black background fades in. Each page handles
 * its own taps, double clicks, wheel turns and pinches, and calls back into the browser through
 * zoomChanged() and dismiss(); the browser then turns paging off while the current page is zoomed.
 * pageSettled() runs when the pager stops: it resets the page left behind, updates the counter and
 * loads the new page through the delegate's URL. dismiss() plays the opening animation backwards,
 * then emits dismissed() and closes the widget, which deletes it.
 */
#include "platform/ui/ImageBrowser.h"

#include "platform/foundation/Device.h"
#include "platform/ui/ImageCache.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/OverlayFocus.h"
#include "platform/ui/PagingScrollView.h"
#include "platform/ui/PointerShield.h"

#include <QApplication>
#include <QGestureEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPinchGesture>
#include <QTimer>
#include <QVariantAnimation>
#include <QWheelEvent>

#include <cmath>

namespace {
// Shared by every browser and read by animate() on each call, so turning it off makes every later
// open and close finish in one step.
bool g_animationsEnabled = true;
// The Manhattan distance in page pixels that a press may drift and still count as a tap: a move of
// 6 right and 5 down (11) already counts as a drag.
constexpr qreal kTapSlop = 10;

// Blends each coordinate and size linearly: t = 0 gives a, t = 1 gives b, and t = 0.5 gives the
// midpoint, so widths of 100 and 300 give 200.
QRectF lerp(const QRectF &a, const QRectF &b, qreal t)
{
    return QRectF(a.x() + (b.x() - a.x()) * t, a.y() + (b.y() - a.y()) * t, a.width() + (b.width() - a.width()) * t,
                  a.height() + (b.height() - a.height()) * t);
}
} // namespace

// One page: an image view that zooms and pans inside the page's bounds. A
// single tap closes the browser once the double-tap interval has passed
// without a second tap; a double tap zooms in (or back out).
class ImageBrowserPage : public QWidget
{
public:
    // The image view ignores the mouse, so every press, move and double click reaches this page's
    // own handlers; the page also grabs pinch gestures, which event() handles.
    ImageBrowserPage(ImageBrowser *browser, QWidget *parent)
        : QWidget(parent)
        , m_browser(browser)
        , m_imageView(new ImageView(this))
    {
        m_imageView->setContentMode(ImageView::ScaleAspectFit);
        m_imageView->setShowActivityIndicatorView(true);
        m_imageView->setAttribute(Qt::WA_TransparentForMouseEvents);
        connect(m_imageView, &ImageView::imageChanged, this, [this] {
            // A picture of another shape keeps the zoom but takes its own fitted frame.
            const qreal scale = m_scale;
            // The new frame is centred where the old one was, so a zoomed image stays over the
            // same spot; setDisplayRect then clamps it and recomputes m_scale against the new
            // fitted frame.
            const QPointF centre = m_displayRect.center();
            QRectF rect = fittedRect();
            rect.setSize(rect.size() * scale);
            rect.moveCenter(centre);
            setDisplayRect(rect, true);
        });
        m_tapTimer.setSingleShot(true);
        // A single tap waits one double-click interval before it dismisses, so a second click can
        // still turn it into a double tap that zooms.
        m_tapTimer.setInterval(QApplication::doubleClickInterval());
        connect(&m_tapTimer, &QTimer::timeout, this, [this] { m_browser->dismiss(); });
        grabGesture(Qt::PinchGesture);
    }

    ImageView *imageView() const { return m_imageView; }
    qreal scale() const { return m_scale; }
    QRectF displayRect() const { return m_displayRect; }
    bool hasStartedLoading() const { return m_started; }
    void markStartedLoading() { m_started = true; }

    // The image's frame at zoom 1: as large as fits, centred.
    QRectF fittedRect() const
    {
        // Without an image the whole page stands in for the image size, so the result is the page
        // itself. Example: a 400x300 image in an 800x800 page scales to 800x600 and is centred at
        // y 100.
        const QRectF bounds = rect();
        const QSizeF image = m_imageView->image().isNull()
                                 ? bounds.size()
                                 : QSizeF(m_imageView->image().deviceIndependentSize());
        if (image.isEmpty() || bounds.isEmpty())
            return bounds;
        QRectF fitted(QPointF(), image.scaled(bounds.size(), Qt::KeepAspectRatio));
        fitted.moveCenter(bounds.center());
        return fitted;
    }

    // With clamp, each axis is fitted on its own. A frame no larger than the page is centred on
    // that axis; a larger one keeps its left or top between the page length minus the frame length
    // and 0, so no gap shows at an edge. A 1600-wide frame in an 800-wide page keeps its left
    // between -800 and 0. The scale is then recomputed as the frame width over the fitted width.
    // Without clamp (animations and resets) the rectangle is used as given and m_scale is left
    // unchanged.
    void setDisplayRect(QRectF rect, bool clamp)
    {
        if (clamp) {
            const QRectF bounds = this->rect();
            auto fit = [](qreal pos, qreal length, qreal boundsLength) {
                if (length <= boundsLength)
                    return (boundsLength - length) / 2;
                return std::clamp(pos, boundsLength - length, qreal(0));
            };
            rect.moveLeft(fit(rect.left(), rect.width(), bounds.width()));
            rect.moveTop(fit(rect.top(), rect.height(), bounds.height()));
            const QRectF fitted = fittedRect();
            m_scale = fitted.width() > 0 ? rect.width() / fitted.width() : 1;
        }
        m_displayRect = rect;
        // The view's geometry is in whole pixels, while m_displayRect keeps the exact value for
        // later zoom and pan arithmetic.
        m_imageView->setGeometry(qRound(rect.x()), qRound(rect.y()), qRound(rect.width()), qRound(rect.height()));
    }

    // The scale is clamped to 1..kMaximumZoomScale, and the frame is scaled by new/old about the
    // anchor so the point under the anchor stays put. At scale 1 with left 0, anchor x 200 and
    // ratio 2, left becomes 200 + (0 - 200) * 2 = -200. A scale of 1 snaps to the fitted frame so
    // that rounding cannot drift. m_scale takes the clamped value and the browser is told, so it
    // can turn paging on or off.
    void zoomTo(qreal scale, const QPointF &anchor)
    {
        scale = std::clamp(scale, qreal(1), ImageBrowser::kMaximumZoomScale);
        const qreal ratio = m_scale > 0 ? scale / m_scale : 1;
        const QRectF old = m_displayRect;
        QRectF zoomed(anchor + (old.topLeft() - anchor) * ratio, old.size() * ratio);
        if (std::abs(scale - 1) < 1e-6)
            zoomed = fittedRect();
        setDisplayRect(zoomed, true);
        m_scale = scale;
        m_browser->zoomChanged();
    }

    // Called on a resize, at the end of the opening animation and when the pager leaves this page;
    // no clamp is needed, because the fitted frame already lies inside the page.
    void resetZoom()
    {
        m_scale = 1;
        setDisplayRect(fittedRect(), false);
    }

    void cancelTap() { m_tapTimer.stop(); }

protected:
    void resizeEvent(QResizeEvent *) override { resetZoom(); }

    void mousePressEvent(QMouseEvent *event) override
    {
        if (event->button() != Qt::LeftButton)
            return;
        // The press position serves the tap-slop test; the last position serves incremental
        // panning.
        m_pressPos = m_lastPos = event->position();
        m_moved = false;
    }

    void mouseMoveEvent(QMouseEvent *event) override
    {
        if (!(event->buttons() & Qt::LeftButton))
            return;
        const QPointF pos = event->position();
        if ((pos - m_pressPos).manhattanLength() > kTapSlop)
            m_moved = true;
        // The image pans only while it is zoomed; at scale 1 the page does not move it. Each move
        // shifts the frame by the change since the last move, and the clamp keeps the image's
        // edges from pulling inside the page.
        if (m_scale > 1)
            setDisplayRect(m_displayRect.translated(pos - m_lastPos), true);
        m_lastPos = pos;
    }

    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->button() != Qt::LeftButton)
            return;
        // A drag that the pager took ends with a release far outside the page.
        if (m_moved || !rect().contains(event->position().toPoint()))
            return;
        // The release that follows a double click would otherwise start the tap timer and close
        // the browser right after the zoom.
        if (m_ignoreRelease) {
            m_ignoreRelease = false;
            return;
        }
        m_tapTimer.start();
    }

    void mouseDoubleClickEvent(QMouseEvent *event) override
    {
        if (event->button() != Qt::LeftButton)
            return;
        // Stops the single tap pending from the first click. A zoomed page returns to fitted about
        // its centre; otherwise the page zooms to kDoubleTapZoomScale about the clicked point.
        m_tapTimer.stop();
        m_ignoreRelease = true;
        if (m_scale > 1)
            zoomTo(1, rect().center());
        else
            zoomTo(ImageBrowser::kDoubleTapZoomScale, event->position());
    }

    void wheelEvent(QWheelEvent *event) override
    {
        // Zoom grows exponentially with the wheel delta: a delta of 120 multiplies the scale by
        // 1.0015^120, about 1.2, and -120 divides it by the same. A turn with no vertical part is
        // ignored, so it goes on to the parent widgets.
        const int delta = event->angleDelta().y();
        if (delta == 0) {
            event->ignore();
            return;
        }
        zoomTo(m_scale * std::pow(1.0015, delta), event->position());
        event->accept();
    }

    bool event(QEvent *event) override
    {
        if (event->type() == QEvent::NativeGesture) {
            auto *native = static_cast<QNativeGestureEvent *>(event);
            if (native->gestureType() == Qt::ZoomNativeGesture) {
                // The native zoom value is a relative change, so 0.1 enlarges the current scale by
                // 10%.
                zoomTo(m_scale * (1 + native->value()), native->position());
                return true;
            }
        } else if (event->type() == QEvent::Gesture) {
            auto *gestures = static_cast<QGestureEvent *>(event);
            // A pinch's total factor is relative to its start, so the scale at GestureStarted is
            // saved and multiplied; the centre arrives in global coordinates. A pinch also cancels
            // any pending tap.
            if (auto *pinch = static_cast<QPinchGesture *>(gestures->gesture(Qt::PinchGesture))) {
                if (pinch->state() == Qt::GestureStarted)
                    m_pinchStartScale = m_scale;
                zoomTo(m_pinchStartScale * pinch->totalScaleFactor(), mapFromGlobal(pinch->centerPoint()));
                m_tapTimer.stop();
                return true;
            }
        }
        return QWidget::event(event);
    }

private:
    ImageBrowser *m_browser;
    ImageView *m_imageView;
    // The image view's frame in page coordinates, unrounded.
    QRectF m_displayRect;
    qreal m_scale = 1;
    qreal m_pinchStartScale = 1;
    QPointF m_pressPos;
    QPointF m_lastPos;
    bool m_moved = false;
    bool m_ignoreRelease = false;
    // Set once the full-quality load has been asked for, so turning back to the page does not ask
    // again.
    bool m_started = false;
    QTimer m_tapTimer;
};

ImageBrowser::ImageBrowser(QWidget *parent)
    : QWidget(parent)
    , m_pager(new PagingScrollView(this))
    , m_indexLabel(new QLabel(this))
    , m_focus(new OverlayFocus(this))
{
    // close() at the end of dismiss() deletes the browser.
    setAttribute(Qt::WA_DeleteOnClose);
    setFocusPolicy(Qt::StrongFocus);
    m_indexLabel->setAlignment(Qt::AlignCenter);
    m_indexLabel->setStyleSheet(QStringLiteral(
        "color: white; background: rgba(0, 0, 0, 110); border-radius: 11px; padding: 2px 10px; font-size: 15px;"));
    m_indexLabel->hide();
    // Three pager signals can end a page turn. A drag that ends without deceleration settles at
    // once; the other cases wait for the motion to stop.
    connect(m_pager, &PagingScrollView::didEndDecelerating, this, &ImageBrowser::pageSettled);
    connect(m_pager, &PagingScrollView::didEndScrollingAnimation, this, &ImageBrowser::pageSettled);
    connect(m_pager, &PagingScrollView::didEndDragging, this, [this](bool willDecelerate) {
        if (!willDecelerate)
            pageSettled();
    });
}

ImageBrowser::~ImageBrowser()
{
    // Stops a running open or close animation before the pages it steps are destroyed.
    if (m_animation)
        m_animation->stop();
}

void ImageBrowser::setAnimationsEnabled(bool enabled)
{
    g_animationsEnabled = enabled;
}

bool ImageBrowser::animationsEnabled()
{
    return g_animationsEnabled;
}

void ImageBrowser::setImageCount(int count)
{
    // Ignored once presented. Clamping keeps the start index valid; with no images it becomes 0.
    if (m_presented)
        return; // the pages are built once, when shown
    m_imageCount = qMax(0, count);
    m_currentIndex = std::clamp(m_currentIndex, 0, qMax(0, m_imageCount - 1));
}

void ImageBrowser::setCurrentImageIndex(int index)
{
    // Clamped to the existing images, so Left on the first page stays at 0. After presentation the
    // pager is moved to index times its width, and pageSettled() runs at once so the counter and
    // loading update.
    index = std::clamp(index, 0, qMax(0, m_imageCount - 1));
    if (!m_presented) {
        m_currentIndex = index;
        return;
    }
    m_pager->setContentOffset(QPointF(index * m_pager->width(), 0), true);
    pageSettled();
}

qreal ImageBrowser::zoomScale() const
{
    const ImageBrowserPage *page = m_pages.value(m_currentIndex);
    return page ? page->scale() : 1;
}

void ImageBrowser::setZoomScale(qreal scale)
{
    if (ImageBrowserPage *page = m_pages.value(m_currentIndex))
        page->zoomTo(scale, page->rect().center());
}

ImageView *ImageBrowser::imageViewAtIndex(int index) const
{
    const ImageBrowserPage *page = m_pages.value(index);
    return page ? page->imageView() : nullptr;
}

void ImageBrowser::setVisible(bool visible)
{
    // The first show goes through present(), which builds the pages and shows the widget itself;
    // later calls, hide() included, go straight to QWidget.
    if (visible && !m_presented) {
        present();
        return;
    }
    QWidget::setVisible(visible);
}

void ImageBrowser::present()
{
    m_presented = true;
    if (m_imageCount <= 0) {
        // Nothing to browse: there is no page to show or to close with a tap.
        Q_EMIT dismissed();
        deleteLater();
        return;
    }
    // The host is the top-level window of the container view, or else of the parent. The browser
    // reparents into it, covers it and follows its resizes through the event filter; with no host
    // the browser becomes a frameless top-level of the device screen's size.
    m_host = m_container ? m_container->window() : (parentWidget() ? parentWidget()->window() : nullptr);
    if (m_host) {
        setParent(m_host);
        m_host->installEventFilter(this);
        setGeometry(m_host->rect());
    } else {
        setWindowFlag(Qt::FramelessWindowHint);
        resize(Device::screenWidth(), Device::screenHeight());
    }
    // Every page is built up front with its placeholder; only the current page starts its full
    // load here, and the others start theirs when turned to.
    for (int i = 0; i < m_imageCount; ++i) {
        auto *page = new ImageBrowserPage(this, m_pager->contentView());
        if (ImageBrowserDelegate *delegate = m_delegate.get())
            page->imageView()->setImage(delegate->placeholderImageForIndex(this, i));
        if (m_cache)
            page->imageView()->setImageCache(m_cache);
        m_pages << page;
    }
    layoutPages();
    QWidget::setVisible(true);
    raise();
    // The second click of a double click that opened it is not a double tap that zooms.
    PointerShield::holdWhileShown(this);
    m_focus->take();
    loadPage(m_currentIndex);

    // Grow out of the small image that was tapped.
    ImageBrowserPage *page = m_pages.at(m_currentIndex);
    // With no source rectangle the image keeps its fitted frame and only the background fades in.
    // The done step refits the page and shows the counter only when there is more than one image.
    const QRectF from = sourceRect(m_currentIndex);
    const QRectF to = page->fittedRect();
    m_indexLabel->setVisible(false);
    animate(0, 1,
            [this, page, from, to](qreal t) {
                m_backgroundOpacity = t;
                if (from.isValid())
                    page->setDisplayRect(lerp(from, to, t), false);
                update();
            },
            [this, page] {
                page->resetZoom();
                m_indexLabel->setVisible(m_imageCount > 1);
            });
}

void ImageBrowser::dismiss()
{
    // A second tap or Escape during the closing animation does nothing. Pending single taps on
    // every page are stopped so none of them can call dismiss() again.
    if (m_dismissing)
        return;
    m_dismissing = true;
    for (ImageBrowserPage *page : std::as_const(m_pages))
        page->cancelTap();
    m_indexLabel->hide();
    ImageBrowserPage *page = m_pages.value(m_currentIndex);
    const QRectF to = page ? sourceRect(m_currentIndex) : QRectF();
    const QRectF from = page ? page->displayRect() : QRectF();
    // t runs from 1 to 0, so lerp(to, from, t) carries the frame from where it is now back into
    // the source view. With no source, the image hides once t drops to 0.05 while the background
    // fades out.
    animate(
        1, 0,
        [this, page, from, to](qreal t) {
            m_backgroundOpacity = t;
            if (page && to.isValid())
                page->setDisplayRect(lerp(to, from, t), false);
            else if (page)
                page->imageView()->setVisible(t > 0.05);
            update();
        },
        [this] {
            // Before hiding would hand the focus to the next widget in the chain.
            m_focus->giveBack();
            Q_EMIT dismissed();
            close();
        });
}

void ImageBrowser::zoomChanged()
{
    // A zoomed image pans under the pointer instead of turning the page.
    m_pager->setScrollEnabled(zoomScale() <= 1.0 + 1e-6);
}

// Pages sit side by side in the pager's content, page i at x = i * width: with 3 images in a
// 400-wide browser the content is 1200 wide and page 2 sits at x 800. The offset is set back to
// the current page, so a resize keeps the same image in view. The counter is centred horizontally
// 28 pixels from the top and raised above the pager.
void ImageBrowser::layoutPages()
{
    m_pager->setGeometry(rect());
    const int w = width();
    const int h = height();
    m_pager->setContentSize(QSizeF(qreal(w) * m_imageCount, h));
    for (int i = 0; i < m_pages.size(); ++i)
        m_pages.at(i)->setGeometry(i * w, 0, w, h);
    m_pager->setContentOffset(QPointF(qreal(m_currentIndex) * w, 0));
    m_indexLabel->setText(QStringLiteral("%1/%2").arg(m_currentIndex + 1).arg(m_imageCount));
    m_indexLabel->adjustSize();
    m_indexLabel->move((w - m_indexLabel->width()) / 2, 28);
    m_indexLabel->raise();
}

void ImageBrowser::pageSettled()
{
    // Nothing happens with no pages or a zero-width pager. The pager's current page is clamped to
    // the built pages.
    if (m_pages.isEmpty() || m_pager->width() <= 0)
        return;
    const int index = std::clamp(m_pager->currentPage(), 0, int(m_pages.size()) - 1);
    if (index == m_currentIndex)
        return;
    // The page left behind goes back to its fitted size, as on a phone.
    m_pages.at(m_currentIndex)->resetZoom();
    m_currentIndex = index;
    zoomChanged();
    m_indexLabel->setText(QStringLiteral("%1/%2").arg(index + 1).arg(m_imageCount));
    m_indexLabel->adjustSize();
    m_indexLabel->move((width() - m_indexLabel->width()) / 2, m_indexLabel->y());
    loadPage(index);
    Q_EMIT currentImageIndexChanged(index);
}

void ImageBrowser::loadPage(int index)
{
    ImageBrowserPage *page = m_pages.value(index);
    ImageBrowserDelegate *delegate = m_delegate.get();
    // Each page asks the delegate only once. markStartedLoading comes before the URL check, so a
    // page with an empty URL is not asked again either. The image shown now, normally the
    // placeholder, stays on screen while the load runs.
    if (!page || !delegate || page->hasStartedLoading())
        return;
    page->markStartedLoading();
    const QUrl url = delegate->highQualityImageURLForIndex(this, index);
    if (url.isEmpty())
        return;
    // A failed load leaves the placeholder showing.
    page->imageView()->setImageWithURL(url, page->imageView()->image());
}

QRectF ImageBrowser::sourceRect(int index) const
{
    ImageBrowserDelegate *delegate = m_delegate.get();
    QWidget *source = delegate ? delegate->sourceViewForIndex(const_cast<ImageBrowser *>(this), index) : nullptr;
    // Gives an invalid rectangle when there is no delegate or source view, or when the view is
    // hidden, in another window or empty; callers then fade instead of growing or shrinking. The
    // view's top-left passes through global coordinates into browser coordinates.
    if (!source || !source->isVisible() || source->window() != window() || source->size().isEmpty())
        return QRectF();
    // Pages fill the browser, so browser coordinates are page coordinates.
    return QRectF(mapFromGlobal(source->mapToGlobal(QPoint(0, 0))), QSizeF(source->size()));
}

void ImageBrowser::animate(qreal from, qreal to, const std::function<void(qreal)> &step,
                           const std::function<void()> &done)
{
    // Only one animation runs at a time: a new one stops the previous one. With animations off,
    // the final step and done run synchronously.
    if (m_animation)
        m_animation->stop();
    if (!g_animationsEnabled) {
        step(to);
        done();
        return;
    }
    // An ease-out cubic over kAnimationMilliseconds feeds each value to step and calls done once
    // finished; both connections have this as context, and the animation deletes itself when
    // stopped.
    auto *animation = new QVariantAnimation(this);
    animation->setStartValue(from);
    animation->setEndValue(to);
    animation->setDuration(kAnimationMilliseconds);
    animation->setEasingCurve(QEasingCurve::OutCubic);
    connect(animation, &QVariantAnimation::valueChanged, this, [step](const QVariant &value) { step(value.toReal()); });
    connect(animation, &QVariantAnimation::finished, this, done);
    m_animation = animation;
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void ImageBrowser::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // The opacity is clamped to 0..1 before it is scaled to an alpha of 0..255.
    painter.fillRect(rect(), QColor(0, 0, 0, qRound(255 * std::clamp(m_backgroundOpacity, qreal(0), qreal(1)))));
}

void ImageBrowser::resizeEvent(QResizeEvent *)
{
    layoutPages();
}

void ImageBrowser::wheelEvent(QWheelEvent *event)
{
    event->accept();
}

void ImageBrowser::keyPressEvent(QKeyEvent *event)
{
    // Escape closes the browser; the arrow keys move one page, clamped at the ends by
    // setCurrentImageIndex. Other keys go to QWidget and are not accepted here.
    switch (event->key()) {
    case Qt::Key_Escape:
        dismiss();
        break;
    case Qt::Key_Left:
        setCurrentImageIndex(m_currentIndex - 1);
        break;
    case Qt::Key_Right:
        setCurrentImageIndex(m_currentIndex + 1);
        break;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}

bool ImageBrowser::eventFilter(QObject *watched, QEvent *event)
{
    // Keeps the browser covering its host whenever the host resizes; the event is never consumed.
    if (watched == m_host && event->type() == QEvent::Resize)
        setGeometry(m_host->rect());
    return QWidget::eventFilter(watched, event);
}
