/*
 * Keeps one process-wide flag for whether the on-screen keyboard is showing. The did-show
 * notification sets it and the will-hide notification clears it; isVisible() only reads it.
 */
#include "core/foundation/QNKeyboardStateListener.h"

#include "platform/foundation/KeyboardNotifications.h"
#include "platform/foundation/NotificationCenter.h"

QNKeyboardStateListener &QNKeyboardStateListener::sharedListener() {
    // Never destroyed, so it outlives every post; its observations would end with it.
    static QNKeyboardStateListener *const listener = new QNKeyboardStateListener;
    return *listener;
}

QNKeyboardStateListener::QNKeyboardStateListener() {
    auto &center = NotificationCenter::defaultCenter();
    // The flag starts false and changes only when a post arrives, so a keyboard already on screen
    // before construction is not seen until it hides and shows again.
    center.addObserver(QLatin1String(kKeyboardDidShowNotification), this,
                       [this](const Notification &) { m_visible = true; });
    center.addObserver(QLatin1String(kKeyboardWillHideNotification), this,
                       [this](const Notification &) { m_visible = false; });
}
