#pragma once

#include <QList>
#include <QObject>
#include <QPointF>
#include <QPointer>

class QMouseEvent;
class QTimer;
class QWidget;

// Takes the rest of a double click whose first click opened, closed or swapped
// something under the pointer, so that the second click does not land on what came in
// its place: the row a slide brought under the pointer, the remove button that an answer
// put where the add button was, the screen that an alert's "确定" uncovered. Desktop
// users double-click by habit, and the display reports the second click as a click of
// its own.
//
// A shield lies over a window and belongs to the press that caused it. Whether a later
// press is the second click of that double click is judged as the display judges it:
// the same button, on the events' own times within the platform's double-click
// interval of that press and within its double-click distance, however late the
// application gets round to handling it (a busy main thread, a slow answer). Such a
// press is taken with its double click, moves and release, and the shield is done; any
// other press is the user's next click: it goes where it points and the shield goes
// away. Keys are not held: they go to the focus as usual.
//
// There are two ways to lay one:
// - holdOver(): over the whole window, where something closed or left the spot the
//   user clicked: a pop, an overlay answered by a click. It is also laid by itself when
//   the widget that took a click is hidden or deleted, or lets the pointer through,
//   before that double click is over:
//   a button swapped in place for another (add for remove, edit for delete), a row's
//   button turned into a mark;
// - holdWhileShown(): for what a click opened (a pushed screen, an alert, a sheet, the
//   image browser): it takes the rest of the double click while it is shown, and leaves
//   the window alone once it is gone (closed from the keyboard, say).
// Either belongs to the last press of the pointer, however long ago it was handled
// (its second click may be waiting behind a late answer or a busy main thread). None is
// laid when that press was itself the second of a double click, or once a pointer event
// stamped past its interval has come: the display hands events over in order, so no
// press can pair with it any more.
//
// A shield goes with the press that comes next (taken with its release, or let through),
// with what it was laid for (holdWhileShown), or once a pointer event stamped past its
// interval says that no press can pair with its cause. Until then a timer only looks
// again now and then: a shield never ends because the wall clock ran on, since the
// second click may still wait behind whatever kept the main thread busy.
class PointerShield : public QObject
{
    Q_OBJECT
public:
    // Lays a shield over the window of `widget` for the rest of the double click under way.
    // Does nothing while the hold interval is 0, or without a widget.
    static void holdOver(QWidget *widget);
    // Lays a shield over the window of `opened` that holds while `opened` is shown.
    static void holdWhileShown(QWidget *opened);
    // `widget` lets the pointer through to what lies beneath it from now on (a button
    // that takes no touches while its request is out): when it took the press under way,
    // the rest of that double click is held, as when it is hidden.
    static void letsThePointerThrough(QWidget *widget);
    // The shield over the window of `widget` still holding, or null.
    static PointerShield *over(const QWidget *widget);

    // How often a shield looks whether it can go (see above), in milliseconds: the
    // platform's double-click interval unless set. It decides nothing but when that
    // look is taken; 0 lays no shields at all (tests of what a lone click does). A
    // negative value goes back to the platform's. Which press belongs to the double
    // click is always judged on the events' times and the platform's interval.
    static int holdMilliseconds();
    static void setHoldMilliseconds(int milliseconds);

    ~PointerShield() override;

private:
    friend class PointerShieldTracker;

    // The press a shield belongs to.
    struct Cause {
        ulong timestamp = 0;
        QPointF globalPosition;
        Qt::MouseButton button = Qt::NoButton;
        bool operator==(const Cause &other) const
        {
            return timestamp == other.timestamp && globalPosition == other.globalPosition && button == other.button;
        }
    };

    PointerShield(QWidget *window, const Cause &cause);
    static void lay(QWidget *widget, QWidget *opened);
    static PointerShield *find(const QWidget *window);
    bool isHolding() const;
    // Whether the shield takes this event that the window is about to get.
    bool takes(QMouseEvent *event);
    // Whether a press is the second click of the double click the shield belongs to.
    bool pairsWithTheCause(const QMouseEvent *press) const;
    // Ends the shield once no press can pair with its cause any more; looks again later otherwise.
    void tidy();
    void end();

    QPointer<QWidget> m_window;
    Cause m_cause;
    bool m_windowWide = false;
    QList<QPointer<QWidget>> m_opened;
    QTimer *m_timer = nullptr;
    bool m_pressed = false;
    bool m_ended = false;
};
