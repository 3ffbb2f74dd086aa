#pragma once

#include <QObject>
#include <chrono>
#include <functional>

class QTimer;

// A repeating timer on the main thread, as screens schedule one when they come into
// view and invalidate it when they leave: it runs its action every `interval` from
// creation until invalidate() or its destruction. Nothing the action holds may own the
// timer's parent (hold that owner weakly): the two would keep each other alive until
// the timer is deleted by hand.
//
// Its ticks come from the wall clock, or from the manual clock that tests switch on
// with setManualClock(true): timers made while it is on never fire by themselves and
// tick only when advanceManualClock() moves the clock past their due times, so no
// test depends on how fast the machine is.
class RepeatingTimer : public QObject
{
    Q_OBJECT
public:
    using Action = std::function<void()>;

    RepeatingTimer(std::chrono::milliseconds interval, Action action, QObject *parent = nullptr);
    ~RepeatingTimer() override;

    std::chrono::milliseconds interval() const { return m_interval; }
    bool isValid() const { return m_valid; }
    // Stops the timer for good; its action is never run again.
    void invalidate();
    // Runs the action now, as a tick would; the schedule stays as it was.
    void fire();

    // Whether the timer follows the manual clock (decided when it was made).
    bool usesManualClock() const { return m_manual; }

    // The test clock. Timers already made keep the clock they were made with.
    static void setManualClock(bool manual);
    static bool isManualClock();
    // Moves the manual clock forward, ticking every due timer in time order (timers due
    // at the same moment in the order they were made); a timer that a tick makes, or
    // invalidates, takes part from that moment on.
    static void advanceManualClock(std::chrono::milliseconds by);
    // Valid manual-clock timers now.
    static int manualTimerCount();

private:
    std::chrono::milliseconds m_interval;
    Action m_action;
    bool m_valid = true;
    bool m_manual = false;
    QTimer *m_timer = nullptr;
    qint64 m_nextDue = 0; // manual clock only, in milliseconds
    quint64 m_serial = 0;
};
