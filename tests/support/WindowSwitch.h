#pragma once

#include <QWidget>
#include <QtTest>

// The user goes to another window, which takes the keys, and back to `window`
// without a click: the window is deactivated and activated again through Qt's own
// path. False where either window did not become active.
inline bool switchToAnotherWindowAndBack(QWidget *window)
{
    QWidget other;
    other.resize(200, 100);
    other.show();
    other.activateWindow();
    if (!QTest::qWaitForWindowActive(&other) || window->isActiveWindow())
        return false;
    window->activateWindow();
    return QTest::qWaitForWindowActive(window);
}
