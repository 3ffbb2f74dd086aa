/*
 * Tests the reminder engine against the shared local notification scheduler. It covers parsing
 * "H:MM" text into a fire time on a given day, scheduling that follows the kShouldStartRemind user
 * default, and starting the clock replacing earlier reminders while shutting it down clears them.
 * Each test gets a new TestHome and an emptied scheduler in init. cleanup empties the scheduler
 * again before the home is dropped.
 */
#include "core/services/QNLifeCycleConstants.h"
#include "core/services/QNRemindEngine.h"
#include "platform/foundation/LocalNotificationScheduler.h"
#include "platform/foundation/UserDefaults.h"
#include "support/TestHome.h"
#include "support/TestMain.h"

#include <QtTest>

class tst_RemindEngine : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void fireDate_data();
    void fireDate();
    void startClockFollowsTheSwitch_data();
    void startClockFollowsTheSwitch();
    void startReplacesEverything();
    void addClockIgnoresBadText();

private:
    // Made new in init and dropped in cleanup, so each test starts from its own home.
    std::unique_ptr<TestHome> m_home;
};

void tst_RemindEngine::init()
{
    m_home = std::make_unique<TestHome>();
    // Runs after the home exists, so every test begins with no scheduled notifications.
    LocalNotificationScheduler::resetShared();
}

void tst_RemindEngine::cleanup()
{
    // The scheduler is emptied first, while the test's home still exists.
    LocalNotificationScheduler::resetShared();
    m_home.reset();
}

void tst_RemindEngine::fireDate_data()
{
    QTest::addColumn<QString>("time");
    QTest::addColumn<QTime>("expected");
    // A one- or two-digit hour is accepted. Hour 24 and minute 60 fall out of range, and a missing
    // colon, a seconds part, letters or empty text are all rejected with an invalid QTime.
    QTest::newRow("10:30") << "10:30" << QTime(10, 30);
    QTest::newRow("single-digit hour") << "9:05" << QTime(9, 5);
    QTest::newRow("midnight") << "00:00" << QTime(0, 0);
    QTest::newRow("hour out of range") << "24:00" << QTime();
    QTest::newRow("minute out of range") << "10:60" << QTime();
    QTest::newRow("no colon") << "1030" << QTime();
    QTest::newRow("seconds given") << "10:30:15" << QTime();
    QTest::newRow("letters") << "ab:cd" << QTime();
    QTest::newRow("empty") << "" << QTime();
}

void tst_RemindEngine::fireDate()
{
    QFETCH(QString, time);
    QFETCH(QTime, expected);
    // A fixed day keeps the expected value independent of the machine clock. 21:00 lies after
    // every valid expected time.
    const QDateTime evening(QDate(2026, 6, 1), QTime(21, 0));
    const QDateTime date = QNRemindEngine::fireDate(time, evening);
    // A rejected text must give an invalid QDateTime, not merely some other time.
    if (!expected.isValid()) {
        QVERIFY(!date.isValid());
        return;
    }
    // Today at that time, also when it has passed already.
    QCOMPARE(date, QDateTime(evening.date(), expected));
}

void tst_RemindEngine::startClockFollowsTheSwitch_data()
{
    QTest::addColumn<bool>("switchOn");
    QTest::newRow("switched on: scheduled") << true;
    QTest::newRow("switched off: nothing changes") << false;
}

void tst_RemindEngine::startClockFollowsTheSwitch()
{
    QFETCH(bool, switchOn);
    // The engine reads this switch from user defaults. With it off, startClock leaves the
    // scheduler empty.
    UserDefaults::standardUserDefaults().setBool(switchOn, QString::fromLatin1(kShouldStartRemind));
    QNRemindEngine::startClock();
    const QList<LocalNotification> scheduled = LocalNotificationScheduler::shared().scheduledLocalNotifications();
    QCOMPARE(scheduled.size(), switchOn ? 1 : 0);
    if (switchOn) {
        // startClock without an argument schedules at 10:30. The notification carries the reminder
        // text under kAlartLocalNotificationKey.
        QCOMPARE(scheduled.first().fireDate.time(), QTime(10, 30));
        QCOMPARE(scheduled.first().userInfo.value(kAlartLocalNotificationKey).toString(), QNRemindEngine::reminderText());
    }
}

void tst_RemindEngine::startReplacesEverything()
{
    UserDefaults::standardUserDefaults().setBool(true, QString::fromLatin1(kShouldStartRemind));
    // addClock only adds: two calls leave two notifications.
    QNRemindEngine::addClock(QStringLiteral("08:00"));
    QNRemindEngine::addClock(QStringLiteral("09:00"));
    QCOMPARE(LocalNotificationScheduler::shared().scheduledLocalNotifications().size(), 2);
    // startClock with a time replaces both, leaving one. Calling it again without a time still
    // leaves one rather than adding another.
    QNRemindEngine::startClock(QStringLiteral("10:30"));
    QCOMPARE(LocalNotificationScheduler::shared().scheduledLocalNotifications().size(), 1);
    QNRemindEngine::startClock();
    QCOMPARE(LocalNotificationScheduler::shared().scheduledLocalNotifications().size(), 1);
    QNRemindEngine::shutdownClock();
    QVERIFY(LocalNotificationScheduler::shared().scheduledLocalNotifications().isEmpty());
}

void tst_RemindEngine::addClockIgnoresBadText()
{
    // Text that is not a valid time leaves nothing scheduled.
    QNRemindEngine::addClock(QStringLiteral("late"));
    QVERIFY(LocalNotificationScheduler::shared().scheduledLocalNotifications().isEmpty());
}

VELKO_TEST_GUILESS_MAIN(tst_RemindEngine)
#include "tst_remindengine.moc"
