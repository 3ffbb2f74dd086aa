/*
 * Saves grabs of widgets as PNG files for a person to look at, and counts or locates the pixels of
 * a colour in a grab so tests can check what is painted. The folder is read from the environment
 * each time it is needed, so nothing is saved unless a variable is set. The pixel helpers take
 * areas in points, convert them to device pixels with the picture's ratio, and compare colours by
 * the sum of the channel differences.
 */
#include "support/Screenshot.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QPixmap>
#include <QRegularExpression>
#include <QWidget>

namespace Screenshot {

namespace {
QString folder()
{
    // A named folder wins over the flag. The flag counts even when it is set to an empty value.
    const QString dir = qEnvironmentVariable("VELKO_SCREENSHOT_DIR");
    if (!dir.isEmpty())
        return dir;
    if (qEnvironmentVariableIsSet("VELKO_SCREENSHOTS"))
        return QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
    return {};
}
} // namespace

bool isEnabled() { return !folder().isEmpty(); }

QString save(QWidget *widget, const QString &name)
{
    const QString dir = folder();
    if (dir.isEmpty() || !widget || name.isEmpty())
        return {};
    // mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(dir))
        return {};
    // Test-row names may hold spaces or slashes; file names should not.
    QString file = name;
    // Each run of characters other than word characters, dots and hyphens becomes one underscore,
    // so "row 1/a" gives "row_1_a.png".
    file.replace(QRegularExpression(QStringLiteral("[^\\w.-]+")), QStringLiteral("_"));
    const QString path = QDir(dir).filePath(file + QStringLiteral(".png"));
    return widget->grab().save(path, "PNG") ? path : QString();
}

namespace {
bool isLike(const QColor &c, const QColor &colour, int tolerance)
{
    // Alpha is ignored. For example, (100,100,100) against (120,90,100) differs by 20+10+0=30,
    // which is within the default 60.
    return qAbs(c.red() - colour.red()) + qAbs(c.green() - colour.green()) + qAbs(c.blue() - colour.blue())
           <= tolerance;
}

// `area` in points as the picture's pixels.
QRect pixelArea(const QImage &window, const QRect &area)
{
    const qreal scale = window.devicePixelRatio();
    // toAlignedRect rounds outwards. At ratio 1.5, the area (1,1,3,3) spans 1.5 to 6.0 and becomes
    // pixels (1,1,5,5).
    const QRect scaled = QRectF(area.x() * scale, area.y() * scale, area.width() * scale, area.height() * scale)
                             .toAlignedRect();
    // The area is clipped to the picture. An area wholly outside gives an empty rect whose bottom
    // is above its top, so the scanning loops never run.
    return scaled.intersected(window.rect());
}
} // namespace

int pixelsLike(QWidget *part, const QColor &colour, int tolerance)
{
    if (!part)
        return 0;
    QWidget *window = part->window();
    // The whole window is grabbed and only the part's rectangle is counted, so whatever the window
    // paints over that rectangle counts too.
    return pixelsLike(window->grab().toImage(), QRect(part->mapTo(window, QPoint(0, 0)), part->size()), colour,
                      tolerance);
}

int pixelsLike(const QImage &window, const QRect &area, const QColor &colour, int tolerance)
{
    const QRect pixels = pixelArea(window, area);
    int count = 0;
    for (int y = pixels.top(); y <= pixels.bottom(); ++y) {
        for (int x = pixels.left(); x <= pixels.right(); ++x) {
            if (isLike(window.pixelColor(x, y), colour, tolerance))
                ++count;
        }
    }
    return count;
}

QRect boundsOf(const QImage &window, const QRect &area, const QColor &colour, int tolerance)
{
    const QRect pixels = pixelArea(window, area);
    QRect found;
    for (int y = pixels.top(); y <= pixels.bottom(); ++y) {
        for (int x = pixels.left(); x <= pixels.right(); ++x) {
            if (isLike(window.pixelColor(x, y), colour, tolerance))
                found |= QRect(x, y, 1, 1);
        }
    }
    if (found.isEmpty())
        return {};
    const qreal scale = window.devicePixelRatio();
    // Converts pixels back to points, again rounding outwards.
    return QRectF(found.x() / scale, found.y() / scale, found.width() / scale, found.height() / scale).toAlignedRect();
}

} // namespace Screenshot
