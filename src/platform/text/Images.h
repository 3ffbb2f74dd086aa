#pragma once

#include <QColor>
#include <QPixmap>
#include <QSize>
#include <QString>
#include <QStringList>

// Images the way the screens ask for them: by name from the bundled SVG
// resources, or as a plain fill of one colour.
namespace Images {

// The bundled image ":/images/<name>.svg", rendered at the size its SVG
// declares (in points) and at the screen scale. Repeated calls return the same
// pixmap (equal cacheKey()). An unknown name gives a null pixmap.
QPixmap named(const QString &name);
// The same, rendered at `size` points (aspect kept by the caller).
QPixmap named(const QString &name, const QSize &size);
bool exists(const QString &name);

// Renders the named images at their declared size now, so that named() later takes
// them ready-made instead of rendering them. Any thread may call it once the
// application object exists: start-up renders the first screen's images on a helper
// thread while the main thread builds the window.
void prepare(const QStringList &names);

// A size × size-points image filled with `color` (transparent colours too).
// An empty size gives a 1 × 1 image, as the bars that stretch it expect.
QPixmap imageWithColor(const QColor &color, const QSize &size = QSize(1, 1));

// `image` drawn with `opacity` (a control shown faded while its action is on its way).
QPixmap faded(const QPixmap &image, qreal opacity);

// The name a pixmap was created with by named(), or an empty string; lets
// tests and diagnostics say which image a widget shows.
QString nameOf(const QPixmap &pixmap);

} // namespace Images
