/*
 * Scales an image to a given width, keeping its aspect ratio, by drawing it with QPainter into a
 * new transparent bitmap.
 */
#include "core/foundation/ImageHelpers.h"

#include <QPainter>
#include <cmath>

namespace qn {

QImage imageCompressForWidth(const QImage &image, double targetWidth) {
    if (image.isNull())
        return QImage();
    const QSizeF size = image.deviceIndependentSize();
    if (size.width() <= 0)
        return QImage();
    const double targetHeight = size.height() * targetWidth / size.width();
    const int width = int(std::lround(targetWidth));
    const int height = int(std::lround(targetHeight));
    // For example, a 200 × 100 image at width 75 gives a height of 37.5, which rounds to 38. A
    // target of 0.4 rounds to 0 and is refused.
    if (width < 1 || height < 1)
        return QImage();

    QImage result(width, height, QImage::Format_ARGB32_Premultiplied);
    result.setDevicePixelRatio(1.0);
    result.fill(Qt::transparent);
    QPainter painter(&result);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(0, 0, width, height), image);
    painter.end();
    return result;
}

} // namespace qn
