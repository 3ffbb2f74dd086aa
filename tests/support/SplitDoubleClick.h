#pragma once

#include <QPoint>
#include <QWindow>
#include <QtTest>

// A user's double click through the window, in its two clicks, so that a test can let
// the event loop run between them (a fast server answering the first click, a slide
// ending). The second press still arrives as a double click (press, double click,
// release), since the events' own times put it within the platform's interval of the
// first, however long the test took in between.
namespace SplitDoubleClick {

inline void firstClick(QWindow *window, QPoint at, Qt::MouseButton button = Qt::LeftButton)
{
    QTest::mouseClick(window, button, {}, at);
}

// The second press comes `afterTheFirst` milliseconds after the first one on the
// events' clock (a quick double click by default; the platform's interval is 400).
inline void secondClick(QWindow *window, QPoint at, int afterTheFirst = 1, Qt::MouseButton button = Qt::LeftButton)
{
    // QTest moves its event clock on by a double-click interval after every release,
    // so that separate clicks never pair; this one pairs with the click before.
    QTest::lastMouseTimestamp -= QTest::mouseDoubleClickInterval;
    QTest::mouseClick(window, button, {}, at, afterTheFirst);
}

} // namespace SplitDoubleClick
