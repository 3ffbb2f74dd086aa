#pragma once

#include <QUrl>
#include <functional>

// Opening an address through the system (the desktop's handler for its scheme),
// as a phone leaves the application for the store. The opener is started through
// ProgramLauncher, so it and the browser get the user's environment. A handler set
// here takes the addresses instead (tests, and runs that must not start a browser).
namespace URLOpener {

bool openURL(const QUrl &url);
// Null restores the desktop's handler.
void setHandler(std::function<bool(const QUrl &)> handler);

} // namespace URLOpener
