#pragma once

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

} // namespace Screenshot
