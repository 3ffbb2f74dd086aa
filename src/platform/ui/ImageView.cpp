/*
 * Draws a pixmap into the widget's rect according to the content mode, clipped to rounded corners,
 * with an optional background, border and twelve-spoke spinner, and loads images through an
 * ImageCache. setImageWithURL() shows the placeholder and then asks the cache. Its completion
 * lambda applies the image only while the generation it captured is still current, so
 * cancelCurrentImageLoad(), a newer load, setImageCache() and the destructor all turn a pending
 * completion into a no-op. m_ticket is nonzero only while a download is pending, and it drives
 * isLoading() and the spinner timer.
 */
#include "platform/ui/ImageView.h"

#include <QPainter>
#include <QPainterPath>
#include <QTimer>

ImageView::ImageView(QWidget *parent) : QWidget(parent)
{
    // Each 80 ms tick moves the brightest spoke on by one of 12 positions, so a full turn takes
    // 960 ms.
    m_spinTimer = new QTimer(this);
    m_spinTimer->setInterval(80);
    connect(m_spinTimer, &QTimer::timeout, this, [this] {
        m_spinStep = (m_spinStep + 1) % 12;
        update();
    });
}

ImageView::ImageView(const QPixmap &image, QWidget *parent) : ImageView(parent)
{
    setImage(image);
    resize(sizeHint());
}

ImageView::~ImageView()
{
    // Cancels the pending ticket so the cache forgets this view's load, and the download stops if
    // no other load waits for it.
    cancelCurrentImageLoad();
}

void ImageView::setImage(const QPixmap &image)
{
    m_image = image;
    update();
    Q_EMIT imageChanged();
}

void ImageView::setImage(const QImage &image)
{
    setImage(image.isNull() ? QPixmap() : QPixmap::fromImage(image));
}

void ImageView::setContentMode(ContentMode mode)
{
    m_contentMode = mode;
    update();
}

void ImageView::setCornerRadius(qreal radius)
{
    m_cornerRadius = qMax<qreal>(0, radius);
    update();
}

void ImageView::setBackgroundColor(const QColor &color)
{
    m_backgroundColor = color;
    update();
}

void ImageView::setImageCache(ImageCache *cache)
{
    // The pending ticket was issued by the current cache, so it must be cancelled there before
    // m_cache changes.
    cancelCurrentImageLoad();
    m_cache = cache;
}

ImageCache *ImageView::imageCache() const
{
    // A null pointer falls back to the shared cache, whether no cache was ever set or the one set
    // has been destroyed (QPointer).
    return m_cache ? m_cache.data() : &ImageCache::sharedCache();
}

void ImageView::setShowActivityIndicatorView(bool show)
{
    m_showIndicator = show;
    if (!show)
        m_spinTimer->stop();
    else if (isLoading())
        m_spinTimer->start();
    update();
}

void ImageView::cancelCurrentImageLoad()
{
    // Bumping the generation makes any completion captured earlier return at once, even if the
    // cache still calls it.
    ++m_generation;
    if (m_ticket) {
        const ImageCache::Ticket ticket = m_ticket;
        m_ticket = 0;
        imageCache()->cancel(ticket);
    }
    m_spinTimer->stop();
    update();
}

void ImageView::setImageWithURL(const QUrl &url, const QPixmap &placeholder, ImageCache::Options options,
                                ImageCache::Completion completion)
{
    cancelCurrentImageLoad();
    m_url = url;
    setImage(placeholder);
    const quint64 generation = m_generation;
    // Shared with the lambda because a cache hit or refusal runs the completion inside
    // loadImage(), before the ticket (then 0) is returned.
    auto completed = std::make_shared<bool>(false);
    const ImageCache::Ticket ticket = imageCache()->loadImage(
        url, options, this,
        [this, generation, completed, completion](const QImage &image, const Error &error,
                                                   ImageCache::CacheType type, const QUrl &loaded) {
            if (generation != m_generation)
                return;
            *completed = true;
            m_ticket = 0;
            m_spinTimer->stop();
            // A null image (a failed load) leaves the placeholder in place; update() still
            // repaints so the spinner disappears.
            if (!image.isNull())
                setImage(image);
            else
                update();
            if (completion)
                completion(image, error, type, loaded);
        });
    // A cache hit has completed inside loadImage already.
    if (*completed || generation != m_generation)
        return;
    // Only a pending download gets here, and its nonzero ticket keeps isLoading() true until the
    // completion or a cancel clears it.
    m_ticket = ticket;
    if (m_ticket && m_showIndicator)
        m_spinTimer->start();
    update();
}

QSize ImageView::sizeHint() const
{
    // Uses the device-independent size, so a 2x pixmap of 200×100 pixels asks for 100×50.
    return m_image.isNull() ? QSize(0, 0) : m_image.deviceIndependentSize().toSize();
}

void ImageView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF bounds = rect();
    if (m_cornerRadius > 0) {
        QPainterPath clip;
        clip.addRoundedRect(bounds, m_cornerRadius, m_cornerRadius);
        p.setClipPath(clip);
    } else {
        // Clipping even without rounded corners keeps an aspect-fill or centred image from drawing
        // outside the widget.
        p.setClipRect(bounds);
    }
    if (m_backgroundColor.isValid())
        p.fillRect(bounds, m_backgroundColor);
    if (!m_image.isNull()) {
        const QSizeF imageSize = m_image.deviceIndependentSize();
        QRectF target = bounds;
        switch (m_contentMode) {
        case ScaleToFill:
            break;
        case ScaleAspectFit:
        case ScaleAspectFill: {
            // For example, a 200×100 image in a 100×100 view becomes 100×50 for fit, with bands
            // above and below, or 200×100 for fill, centred so 50 px are cut off on each side.
            const QSizeF scaled = imageSize.scaled(bounds.size(), m_contentMode == ScaleAspectFit
                                                                       ? Qt::KeepAspectRatio
                                                                       : Qt::KeepAspectRatioByExpanding);
            target = QRectF(QPointF(0, 0), scaled);
            target.moveCenter(bounds.center());
            break;
        }
        case Center:
            // Draws at natural size, centred; a larger image is cropped by the clip.
            target = QRectF(QPointF(0, 0), imageSize);
            target.moveCenter(bounds.center());
            break;
        }
        // The source rect is in device pixels while the target uses the device-independent size,
        // so high-DPI pixmaps draw at full resolution.
        p.drawPixmap(target, m_image, QRectF(QPointF(0, 0), m_image.size()));
    }
    if (isActivityIndicatorVisible()) {
        const QPointF c = bounds.center();
        // The radius is at most 10 and at most half the shorter side, so the spinner fits small
        // views.
        const qreal r = qMin<qreal>(10, qMin(bounds.width(), bounds.height()) / 2);
        for (int i = 0; i < 12; ++i) {
            QColor color(0x80, 0x80, 0x80);
            // Alpha runs from 0.15 on spoke m_spinStep up to 1.0 on spoke m_spinStep - 1; with
            // step 3, spoke 2 is opaque and spoke 3 is the faintest.
            color.setAlphaF(0.15 + 0.85 * (((i - m_spinStep + 12) % 12) / 11.0));
            p.save();
            p.translate(c);
            p.rotate(i * 30);
            p.setPen(QPen(color, qMax<qreal>(1.5, r / 5), Qt::SolidLine, Qt::RoundCap));
            p.drawLine(QPointF(0, -r / 2), QPointF(0, -r));
            p.restore();
        }
    }
    if (m_borderWidth > 0) {
        const qreal half = m_borderWidth / 2;
        const QRectF edge = bounds.adjusted(half, half, -half, -half);
        // Insetting by half the pen keeps the stroke inside the widget, and shrinking the radius
        // by the same amount keeps it concentric with the clip: width 2 and radius 8 give a path
        // inset by 1 with radius 7.
        const qreal radius = qMax<qreal>(0, m_cornerRadius - half);
        p.setClipping(false);
        p.setPen(QPen(m_borderColor, m_borderWidth));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(edge, radius, radius);
    }
}

void ImageView::setBorder(qreal width, const QColor &color)
{
    m_borderWidth = qMax<qreal>(0, width);
    m_borderColor = color;
    update();
}
