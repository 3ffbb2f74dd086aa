#include "platform/foundation/RepeatingTimer.h"
#include "support/TestMain.h"

#include <QPointer>
#include <QtTest>

using namespace std::chrono_literals;

class tst_RepeatingTimer : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void cleanup();

    void manualClockTicksInTimeOrder();
    void invalidatedTimerNeverTicks();
    void tickMayInvalidateDeleteOrMakeTimers();
    void wallClockTimerTicksUntilInvalidated();
    void fireRunsTheActionOnlyWhileValid();
    void actionHoldingItsParentsOwnerLetsItGo();
};

void tst_RepeatingTimer::cleanup()
{
    RepeatingTimer::setManualClock(false);
}

void tst_RepeatingTimer::manualClockTicksInTimeOrder()
{
    RepeatingTimer::setManualClock(true);
    QStringList ticks;
    RepeatingTimer five(5000ms, [&] { ticks << QStringLiteral("5s"); });
    RepeatingTimer two(2000ms, [&] { ticks << QStringLiteral("2s"); });
    QVERIFY(five.usesManualClock());
    QCOMPARE(RepeatingTimer::manualTimerCount(), 2);

    RepeatingTimer::advanceManualClock(4999ms);
    QCOMPARE(ticks, (QStringList{"2s", "2s"}));
    ticks.clear();
    // Due at the same moment (10 s): the one made first goes first.
    RepeatingTimer::advanceManualClock(5001ms);
    QCOMPARE(ticks, (QStringList{"5s", "2s", "2s", "5s", "2s"}));
    ticks.clear();
    QTest::qWait(20);
    QVERIFY(ticks.isEmpty()); // the wall clock moves nothing
}

void tst_RepeatingTimer::invalidatedTimerNeverTicks()
{
    RepeatingTimer::setManualClock(true);
    int ticks = 0;
    auto *timer = new RepeatingTimer(5000ms, [&] { ++ticks; });
    RepeatingTimer::advanceManualClock(5000ms);
    QCOMPARE(ticks, 1);
    timer->invalidate();
    QVERIFY(!timer->isValid());
    QCOMPARE(RepeatingTimer::manualTimerCount(), 0);
    RepeatingTimer::advanceManualClock(20000ms);
    QCOMPARE(ticks, 1);
    delete timer;

    // A destroyed timer leaves the clock too.
    timer = new RepeatingTimer(5000ms, [&] { ++ticks; });
    delete timer;
    RepeatingTimer::advanceManualClock(20000ms);
    QCOMPARE(ticks, 1);
}

void tst_RepeatingTimer::tickMayInvalidateDeleteOrMakeTimers()
{
    RepeatingTimer::setManualClock(true);
    QStringList ticks;
    QPointer<RepeatingTimer> second;
    std::unique_ptr<RepeatingTimer> made;
    RepeatingTimer *first = nullptr;
    first = new RepeatingTimer(1000ms, [&] {
        ticks << QStringLiteral("first");
        // A screen that stops its refresh from inside the refresh.
        delete second.data();
        first->invalidate();
        made = std::make_unique<RepeatingTimer>(1000ms, [&] { ticks << QStringLiteral("made"); });
    });
    second = new RepeatingTimer(1000ms, [&] { ticks << QStringLiteral("second"); });
    RepeatingTimer::advanceManualClock(2500ms);
    // The timer made at 1 s ticks at 2 s; the deleted one never did.
    QCOMPARE(ticks, (QStringList{"first", "made"}));
    QVERIFY(second.isNull());
    delete first;
}

void tst_RepeatingTimer::wallClockTimerTicksUntilInvalidated()
{
    int ticks = 0;
    RepeatingTimer timer(10ms, [&] { ++ticks; });
    QVERIFY(!timer.usesManualClock());
    QCOMPARE(timer.interval(), 10ms);
    QTRY_VERIFY(ticks >= 2);
    timer.invalidate();
    const int seen = ticks;
    QTest::qWait(50);
    QCOMPARE(ticks, seen);
}

void tst_RepeatingTimer::fireRunsTheActionOnlyWhileValid()
{
    RepeatingTimer::setManualClock(true);
    int ticks = 0;
    RepeatingTimer timer(5000ms, [&] { ++ticks; });
    timer.fire();
    QCOMPARE(ticks, 1);
    // Firing by hand does not move the schedule.
    RepeatingTimer::advanceManualClock(5000ms);
    QCOMPARE(ticks, 2);
    timer.invalidate();
    timer.fire();
    QCOMPARE(ticks, 2);
}

// An action that breaks the header's rule (it holds the owner of the timer's parent,
// whose only owner it is by the time the timer goes) lets that owner go with the
// timer, and the parent with it, without the parent's end reaching the timer again.
void tst_RepeatingTimer::actionHoldingItsParentsOwnerLetsItGo()
{
    struct Owner {
        QObject parent;
    };
    auto owner = std::make_shared<Owner>();
    const std::weak_ptr<Owner> watch = owner;
    const QPointer<QObject> parent(&owner->parent);
    int ticks = 0;
    auto *timer = new RepeatingTimer(5000ms, [owner, &ticks] { ticks += bool(owner); }, &owner->parent);
    owner.reset();
    timer->fire();
    QCOMPARE(ticks, 1);
    timer->deleteLater();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(watch.expired());
    QVERIFY(parent.isNull());
}

VELKO_TEST_GUILESS_MAIN(tst_RepeatingTimer)
#include "tst_repeatingtimer.moc"
