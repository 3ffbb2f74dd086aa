#pragma once

#include <QString>

// Desktop notifications through the freedesktop.org notification service on the
// session bus. Everything fails softly: without a bus or a service nothing is
// shown and the callers fall back to showing the text inside the window.
namespace DesktopNotifier {

// Whether a session bus answers and a notification service is registered on it.
bool isAvailable();
// Sends one notification; false when it could not be handed to the service.
bool show(const QString &summary, const QString &body);

} // namespace DesktopNotifier
