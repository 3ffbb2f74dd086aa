/*
 * Shows an image blurred, scaled to cover the widget and optionally tinted. setImage and
 * setBlurRadius recompute the blurred copy through blurred(). blurred() shrinks large images to at
 * most 400 px and runs three rounds of a horizontal and a vertical box pass. paintEvent centres
 * the copy so it fills the widget, clips the overflow, and then lays the tint over it.
 */
#include "platform/ui/BlurImageView.h"

#include <QPainter>

#include <algorithm>
#include <vector>

namespace {
// One horizontal box pass over premultiplied ARGB32, reading `src` and writing `dst`.
void boxPass(const QImage &src, QImage &dst, int radius, bool horizontal)
{
    const int w = src.width();
    const int h = src.height();
    const int lines = horizontal ? h : w;
    const int length = horizontal ? w : h;
    // Each output is a channel sum divided by the window size of 2r + 1 samples.
    const int window = 2 * radius + 1;
    for (int line = 0; line < lines; ++line) {
        auto at = [&](int i) -> QRgb {
            // Clamping repeats the edge pixel, so windows near the edges still hold the full
            // number of samples and do not darken.
            i = std::clamp(i, 0, length - 1);
            return horizontal ? reinterpret_cast<const QRgb *>(src.constScanLine(line))[i]
                              : reinterpret_cast<const QRgb *>(src.constScanLine(i))[line];
        };
        int a = 0, r = 0, g = 0, b = 0;
        // Primes the sums with the window centred on position 0.
        for (int i = -radius; i <= radius; ++i) {
            const QRgb px = at(i);
            a += qAlpha(px);
            r += qRed(px);
            g += qGreen(px);
            b += qBlue(px);
        }
        for (int i = 0; i < length; ++i) {
            const QRgb out = qRgba(r / window, g / window, b / window, a / window);
            if (horizontal)
                reinterpret_cast<QRgb *>(dst.scanLine(line))[i] = out;
            else
                reinterpret_cast<QRgb *>(dst.scanLine(i))[line] = out;
            // After writing position i, the oldest sample leaves and the next one enters, so the
            // sums move to the window centred on i + 1 at constant cost per pixel, whatever the
            // radius.
            const QRgb leaving = at(i - radius);
            const QRgb entering = at(i + radius + 1);
            a += qAlpha(entering) - qAlpha(leaving);
            r += qRed(entering) - qRed(leaving);
            g += qGreen(entering) - qGreen(leaving);
            b += qBlue(entering) - qBlue(leaving);
        }
    }
}
} // namespace

BlurImageView::BlurImageView(QWidget *parent) : QWidget(parent) {}

void BlurImageView::setImage(const QImage &image)
{
    m_image = image;
    rebuild();
}

void BlurImageView::setBlurRadius(int radius)
{
    // The radius is clamped to 0..200 before the blur is rebuilt.
    m_radius = qBound(0, radius, 200);
    rebuild();
}

void BlurImageView::setTintColor(const QColor &color)
{
    m_tint = color;
    // A tint change only needs a repaint, not a new blur.
    update();
}

QImage BlurImageView::blurred(const QImage &image, int radius)
{
    if (image.isNull())
        return {};
    QImage work = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (radius <= 0)
        return work;
    // Blur a reduced copy: the result is soft anyway, and large photos would cost a lot.
    const int maxSide = 400;
    if (work.width() > maxSide || work.height() > maxSide)
        work = work.scaled(maxSide, maxSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    // factor maps the radius onto the reduced copy, and the three passes share it. For example, a
    // 1600×1200 image at radius 30 becomes 400×300, so factor is 0.25 and r = qRound(2.5) = 3,
    // with a minimum of 1.
    const qreal factor = qreal(work.width()) / image.width();
    const int r = qMax(1, qRound(radius * factor / 3.0));
    // tmp holds each horizontal result, and the vertical pass writes back into work.
    QImage tmp(work.size(), work.format());
    for (int pass = 0; pass < 3; ++pass) {
        boxPass(work, tmp, r, true);
        boxPass(tmp, work, r, false);
    }
    return work;
}

void BlurImageView::rebuild()
{
    m_blurred = blurred(m_image, m_radius);
    update();
}

void BlurImageView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setClipRect(rect());
    if (!m_blurred.isNull()) {
        // Expanding to cover the widget can overflow one dimension; the clip rectangle set above
        // trims the excess.
        QSizeF s = QSizeF(m_blurred.size()).scaled(QSizeF(size()), Qt::KeepAspectRatioByExpanding);
        QRectF target(QPointF(0, 0), s);
        target.moveCenter(QRectF(rect()).center());
        p.drawImage(target, m_blurred);
    }
    // An invalid or fully transparent tint skips the fill.
    if (m_tint.isValid() && m_tint.alpha() > 0)
        p.fillRect(rect(), m_tint);
}
