/*
 * Runs each timer on one of two clocks, chosen when the timer is made. Wall-clock timers wrap a
 * repeating QTimer. Manual-clock timers sit in a process-wide list with a due time and a creation
 * serial, and advanceManualClock() fires them in due order. invalidate() takes a timer off both
 * clocks, and fire() runs a copy of the action, so the action may delete the timer.
 */
#include "platform/foundation/RepeatingTimer.h"

#include <QList>
#include <QPointer>
#include <QTimer>

#include <algorithm>

namespace {

struct ManualClock {
    bool enabled = false;
    qint64 now = 0;
    quint64 serial = 0;
    QList<QPointer<RepeatingTimer>> timers;
};

ManualClock &manualClock()
{
    static ManualClock clock;
    return clock;
}

} // namespace

RepeatingTimer::RepeatingTimer(std::chrono::milliseconds interval, Action action, QObject *parent)
    : QObject(parent)
    // A zero interval would tick without end on either clock.
    , m_interval(std::max(interval, std::chrono::milliseconds(1)))
    , m_action(std::move(action))
{
    ManualClock &clock = manualClock();
    m_manual = clock.enabled;
    if (m_manual) {
        // The first tick is one interval after the current manual time, not after zero.
        m_nextDue = clock.now + m_interval.count();
        // The serial breaks ties between timers due at the same moment, so the one made first
        // fires first.
        m_serial = ++clock.serial;
        clock.timers.append(QPointer<RepeatingTimer>(this));
        return;
    }
    m_timer = new QTimer(this);
    m_timer->setSingleShot(false);
    m_timer->setInterval(m_interval);
    connect(m_timer, &QTimer::timeout, this, &RepeatingTimer::fire);
    m_timer->start();
}

RepeatingTimer::~RepeatingTimer()
{
    invalidate();
    // Before the action goes (it may hold the last owner of the parent), so that the
    // parent's end does not reach this timer again.
    setParent(nullptr);
}

void RepeatingTimer::invalidate()
{
    if (!m_valid)
        return;
    m_valid = false;
    if (m_timer)
        m_timer->stop();
    if (m_manual)
        manualClock().timers.removeAll(QPointer<RepeatingTimer>(this));
}

void RepeatingTimer::fire()
{
    if (!m_valid || !m_action)
        return;
    // The action may invalidate or even delete this timer; keep it alive for the call.
    const Action action = m_action;
    action();
}

void RepeatingTimer::setManualClock(bool manual)
{
    manualClock().enabled = manual;
}

bool RepeatingTimer::isManualClock()
{
    return manualClock().enabled;
}

void RepeatingTimer::advanceManualClock(std::chrono::milliseconds by)
{
    ManualClock &clock = manualClock();
    // A negative step counts as zero, so the clock never moves back.
    const qint64 target = clock.now + std::max<qint64>(0, by.count());
    // Each pass scans every timer again, because a tick may make or invalidate timers. Example: A
    // (100 ms, made first) and B (250 ms), advanced by 300 ms, tick A at 100, A at 200, B at 250
    // and A at 300.
    for (;;) {
        RepeatingTimer *next = nullptr;
        for (const QPointer<RepeatingTimer> &timer : std::as_const(clock.timers)) {
            if (!timer || !timer->m_valid || timer->m_nextDue > target)
                continue;
            if (!next || timer->m_nextDue < next->m_nextDue
                || (timer->m_nextDue == next->m_nextDue && timer->m_serial < next->m_serial))
                next = timer;
        }
        if (!next)
            break;
        // The clock reads the tick's own time while the action runs, so a timer made inside it
        // counts its first interval from that moment.
        clock.now = next->m_nextDue;
        // The next due time is set before firing, so an action that calls fire() or invalidates
        // the timer sees the schedule already moved on.
        next->m_nextDue += next->m_interval.count();
        next->fire();
    }
    // Drops entries of timers that were deleted, so the list does not grow with dead pointers.
    clock.timers.removeAll(QPointer<RepeatingTimer>());
    clock.now = target;
}

int RepeatingTimer::manualTimerCount()
{
    const ManualClock &clock = manualClock();
    return int(std::count_if(clock.timers.cbegin(), clock.timers.cend(),
                             [](const QPointer<RepeatingTimer> &t) { return t && t->m_valid; }));
}
