#pragma once

#include <QColor>
#include <QImage>
#include <QRect>
#include <QString>

class QWidget;

// Lets a person look at what a widget test shows: saves a PNG of the widget as
// "<name>.png" into $VELKO_SCREENSHOT_DIR when that is set, or into "screenshots"
// beside the test executable (the build folder) when VELKO_SCREENSHOTS is set.
// Otherwise does nothing, so tests may call it freely.
namespace Screenshot {

bool isEnabled();
// The file written, or an empty string when nothing was written.
QString save(QWidget *widget, const QString &name);

// How many pixels of `part`, as its window paints it now, are of a colour within
// `tolerance` (summed over red, green and blue) of `colour`: what a person sees
// of a text or a fill in that colour.
int pixelsLike(QWidget *part, const QColor &colour, int tolerance = 60);

// The same over `area` (in points of the window) of a picture of the whole window
// (window->grab().toImage()), for pictures taken at moments a test chose.
int pixelsLike(const QImage &window, const QRect &area, const QColor &colour, int tolerance = 60);
// Where within `area` (in points of the window) the picture shows that colour: the
// smallest rectangle in points holding every such pixel, empty when there is none.
QRect boundsOf(const QImage &window, const QRect &area, const QColor &colour, int tolerance = 60);

} // namespace Screenshot
