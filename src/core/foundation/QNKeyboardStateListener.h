#pragma once

#include <QObject>

// Whether the on-screen keyboard is shown: true from kKeyboardDidShowNotification
// until kKeyboardWillHideNotification (platform/KeyboardNotifications.h), both
// observed on NotificationCenter::defaultCenter().
//
// The phone code made the one listener when its class was loaded, before the
// application delegate ran. A static library drops unreferenced initialisers, so
// main() calls sharedListener() once, right after creating the application object.
class QNKeyboardStateListener : public QObject {
    Q_OBJECT
public:
    // The one listener, made on the first call and kept until the process ends.
    static QNKeyboardStateListener &sharedListener();

    bool isVisible() const { return m_visible; }

private:
    QNKeyboardStateListener();
    bool m_visible = false;
};
