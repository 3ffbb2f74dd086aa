#pragma once

#include <QUrl>
#include <functional>

// Opening an address through the system (the desktop's handler for its scheme),
// as a phone leaves the application for the store. The opener is started through
// ProgramLauncher, so it and the browser get the user's environment. A handler set
// here takes the addresses instead (tests, and runs that must not start a browser).
//
// Only web pages leave the application: http and https addresses with a host. The
// addresses come from servers (the store look-up's page, say), and the desktop's opener
// would run whatever handler another scheme has (a file: address opens the file with
// its program). Any other address is refused, with a line on the console, before the
// handler sees it.
//
// Every request opens a page. The second click of a double click on what opens one is
// for the caller to hold (it knows the click; the opener only sees the address).
namespace URLOpener {

// False when the address is refused or could not be handed on.
bool openURL(const QUrl &url);
// Null restores the desktop's handler.
void setHandler(std::function<bool(const QUrl &)> handler);

} // namespace URLOpener
