/*
 * Tests LocalNotificationScheduler directly and through Application: computing the next fire date,
 * saving to a JSON file under the test home, firing due notifications against an injected clock,
 * treating unreadable files as empty, and delivering to the delegate. reminder builds
 * notifications that differ only in date and repeat interval, with badge 1 and a fixed body and
 * userInfo. Delegate records each notification it receives and the badge number at that moment.
 * Scheduler tests pass file() and set a clock; the Application tests rely on the shared
 * application, which init and cleanup reset.
 */
#include "platform/foundation/LocalNotificationScheduler.h"
#include "platform/system/Application.h"
#include "platform/ui/ProgressHUD.h"
#include "support/TestHome.h"
#include "support/TestMain.h"

#include <QtTest>

namespace {
// A fixed reference time, so data rows and injected clocks do not depend on when the test runs.
const QDateTime kNoon(QDate(2026, 3, 10), QTime(12, 0));

LocalNotification reminder(const QDateTime &fireDate, LocalNotification::RepeatInterval repeat)
{
    LocalNotification n;
    n.fireDate = fireDate;
    n.alertBody = QStringLiteral("签到");
    n.repeatInterval = repeat;
    // A badge of 1 lets the in-app test see that firing set the badge before the delegate was
    // called.
    n.applicationIconBadgeNumber = 1;
    n.soundName = QStringLiteral("default");
    n.userInfo = {{QStringLiteral("kind"), QStringLiteral("reminder")}};
    return n;
}

class Delegate : public ApplicationDelegate
{
public:
    QList<LocalNotification> received;
    QList<int> badges;
    bool didFinishLaunchingWithOptions(Application &, const QVariantMap &) override { return true; }
    void didReceiveLocalNotification(Application &app, const LocalNotification &n) override
    {
        received << n;
        // The badge is read at the moment of delivery, not afterwards.
        badges << app.applicationIconBadgeNumber();
    }
};
} // namespace

class tst_LocalNotifications : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void nextFireDate_data();
    void nextFireDate();
    void persistsAcrossProcesses();
    void dailyFiresEveryDayOneShotOnce();
    void pastOneShotFiresAtOnce();
    void cancelAll();
    void unreadableFileMeansNothingScheduled_data();
    void unreadableFileMeansNothingScheduled();
    void firedNotificationReachesDelegateInApp();

private:
    QString file() const { return m_home->path() + QStringLiteral("/local-notifications.json"); }
    std::unique_ptr<TestHome> m_home;
};

void tst_LocalNotifications::init()
{
    m_home = std::make_unique<TestHome>();
    Application::resetSharedApplication();
}

void tst_LocalNotifications::cleanup()
{
    Application::resetSharedApplication();
    m_home.reset();
}

void tst_LocalNotifications::nextFireDate_data()
{
    QTest::addColumn<QDateTime>("fireDate");
    // Rows use 0 for a one-shot and 1 for a daily notification, cast to RepeatInterval in the
    // test.
    QTest::addColumn<int>("repeat");
    QTest::addColumn<QDateTime>("after");
    QTest::addColumn<QDateTime>("expected");

    const QDateTime at1030(kNoon.date(), QTime(10, 30));
    QTest::newRow("future one-shot: its date") << kNoon.addSecs(60) << 0 << kNoon << kNoon.addSecs(60);
    QTest::newRow("past one-shot: none") << at1030 << 0 << kNoon << QDateTime();
    // A date equal to after counts as passed: a one-shot has none left, and a daily one moves on
    // to the next day.
    QTest::newRow("one-shot exactly now: none") << kNoon << 0 << kNoon << QDateTime();
    QTest::newRow("daily, time passed today: tomorrow") << at1030 << 1 << kNoon << at1030.addDays(1);
    QTest::newRow("daily, later today: today") << QDateTime(kNoon.date(), QTime(15, 0)) << 1 << kNoon
                                               << QDateTime(kNoon.date(), QTime(15, 0));
    // A daily notification 30 days old does not fire for each missed day: 10:30 thirty days ago,
    // asked after noon today, gives 10:30 tomorrow.
    QTest::newRow("daily, weeks old: the next day") << at1030.addDays(-30) << 1 << kNoon << at1030.addDays(1);
    QTest::newRow("daily, exactly now: tomorrow") << kNoon << 1 << kNoon << kNoon.addDays(1);
    // An invalid fire date yields an invalid result even for a daily notification.
    QTest::newRow("invalid date: none") << QDateTime() << 1 << kNoon << QDateTime();
}

void tst_LocalNotifications::nextFireDate()
{
    QFETCH(QDateTime, fireDate);
    QFETCH(int, repeat);
    QFETCH(QDateTime, after);
    QFETCH(QDateTime, expected);
    const LocalNotification n = reminder(fireDate, LocalNotification::RepeatInterval(repeat));
    QCOMPARE(n.nextFireDate(after), expected);
}

void tst_LocalNotifications::persistsAcrossProcesses()
{
    const LocalNotification daily = reminder(QDateTime(kNoon.date(), QTime(10, 30)), LocalNotification::RepeatDaily);
    {
        LocalNotificationScheduler scheduler(file());
        // The first scheduler saves at noon; the second reads the file as of three days later and
        // still lists the daily notification unchanged.
        scheduler.setClock([] { return kNoon; });
        scheduler.scheduleLocalNotification(daily);
    }
    LocalNotificationScheduler later(file());
    later.setClock([] { return kNoon.addDays(3); });
    QCOMPARE(later.scheduledLocalNotifications(), QList<LocalNotification>{daily});
    // userInfo is compared on its own as well, to confirm it is read back from the file.
    QCOMPARE(later.scheduledLocalNotifications().first().userInfo, daily.userInfo);
}

void tst_LocalNotifications::dailyFiresEveryDayOneShotOnce()
{
    // The clock lambda captures now by reference, so each assignment below moves the scheduler's
    // time.
    QDateTime now = kNoon;
    LocalNotificationScheduler scheduler(file());
    scheduler.setClock([&now] { return now; });
    QSignalSpy fired(&scheduler, &LocalNotificationScheduler::notificationFired);
    const LocalNotification daily = reminder(QDateTime(kNoon.date(), QTime(10, 30)), LocalNotification::RepeatDaily);
    const LocalNotification once = reminder(kNoon.addSecs(3600), LocalNotification::NoRepeat);
    scheduler.scheduleLocalNotification(daily);
    scheduler.scheduleLocalNotification(once);
    // 10:30 has passed today: the daily one waits for tomorrow.
    QCOMPARE(scheduler.nextFireDate(), kNoon.addSecs(3600));

    // At 13:00 only the one-shot is due: it fires once and is removed, leaving the daily
    // notification.
    now = kNoon.addSecs(3600);
    scheduler.fireDueNotifications();
    QCOMPARE(fired.size(), 1);
    QCOMPARE(scheduler.scheduledLocalNotifications(), QList<LocalNotification>{daily});

    // At 10:30 the next day the daily notification fires; a minute later it must not fire again.
    now = QDateTime(kNoon.date().addDays(1), QTime(10, 30));
    scheduler.fireDueNotifications();
    QCOMPARE(fired.size(), 2);
    now = now.addSecs(60);
    scheduler.fireDueNotifications();
    QCOMPARE(fired.size(), 2); // not twice the same day
    // After firing, the daily notification stays scheduled and its next date moves to 10:30 the
    // following day.
    QCOMPARE(scheduler.nextFireDate(), QDateTime(kNoon.date().addDays(2), QTime(10, 30)));
    QCOMPARE(scheduler.scheduledLocalNotifications().size(), 1);
}

void tst_LocalNotifications::pastOneShotFiresAtOnce()
{
    LocalNotificationScheduler scheduler(file());
    QSignalSpy fired(&scheduler, &LocalNotificationScheduler::notificationFired);
    // Uses the real clock with a date a minute in the past; it fires without an explicit
    // fireDueNotifications call, so QTRY waits for it.
    scheduler.scheduleLocalNotification(reminder(QDateTime::currentDateTime().addSecs(-60), LocalNotification::NoRepeat));
    QTRY_COMPARE(fired.size(), 1);
    QVERIFY(scheduler.scheduledLocalNotifications().isEmpty());
    // An invalid date is refused.
    scheduler.scheduleLocalNotification(reminder(QDateTime(), LocalNotification::RepeatDaily));
    // A notification with an invalid date is never added.
    QVERIFY(scheduler.scheduledLocalNotifications().isEmpty());
}

void tst_LocalNotifications::cancelAll()
{
    Application &app = Application::sharedApplication();
    app.scheduleLocalNotification(reminder(QDateTime::currentDateTime().addDays(1), LocalNotification::RepeatDaily));
    app.scheduleLocalNotification(reminder(QDateTime::currentDateTime().addDays(2), LocalNotification::NoRepeat));
    QCOMPARE(app.scheduledLocalNotifications().size(), 2);
    app.cancelAllLocalNotifications();
    QVERIFY(app.scheduledLocalNotifications().isEmpty());
    // After cancelling, no next fire date is left either.
    QVERIFY(!app.localNotificationScheduler().nextFireDate().isValid());
    // Cancelled for good: a new process finds nothing either.
    Application::resetSharedApplication();
    // A new shared application reads the same file and finds nothing, so the cancellation was
    // saved.
    QVERIFY(Application::sharedApplication().scheduledLocalNotifications().isEmpty());
}

void tst_LocalNotifications::unreadableFileMeansNothingScheduled_data()
{
    QTest::addColumn<QByteArray>("content");
    // The first row's length of 6 keeps the embedded zero byte; the other rows are valid JSON of
    // the wrong shape, or entries without dates and non-object items.
    QTest::newRow("not JSON") << QByteArray("\x00\xff{{{", 6);
    QTest::newRow("wrong shape") << QByteArray(R"({"notifications": 5})");
    QTest::newRow("entries without dates") << QByteArray(R"({"notifications": [{"alertBody": "x"}, 3, null]})");
}

void tst_LocalNotifications::unreadableFileMeansNothingScheduled()
{
    QFETCH(QByteArray, content);
    // The content is written before the scheduler is constructed, so the constructor is what reads
    // it.
    QFile f(file());
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(content);
    f.close();
    LocalNotificationScheduler scheduler(file());
    QVERIFY(scheduler.scheduledLocalNotifications().isEmpty());
    // And it is usable afterwards.
    scheduler.scheduleLocalNotification(reminder(QDateTime::currentDateTime().addDays(1), LocalNotification::NoRepeat));
    // Scheduling after an unreadable file works normally and leaves exactly one entry.
    QCOMPARE(scheduler.scheduledLocalNotifications().size(), 1);
}

void tst_LocalNotifications::firedNotificationReachesDelegateInApp()
{
    Application &app = Application::sharedApplication();
    app.setDesktopNotificationsEnabled(false);
    Delegate delegate;
    app.setDelegate(&delegate);
    // Moved to the background so that firing goes through the badge path checked below.
    app.enterBackground();
    // The HUD log is cleared so the later check finds only this notification's entry.
    ProgressHUD::clearLog();

    // Twenty milliseconds ahead, so the scheduler fires it by itself and QTRY waits for the
    // delegate.
    app.scheduleLocalNotification(reminder(QDateTime::currentDateTime().addMSecs(20), LocalNotification::NoRepeat));
    QTRY_COMPARE(delegate.received.size(), 1);
    QCOMPARE(delegate.received.first().alertBody, QStringLiteral("签到"));
    QCOMPARE(delegate.received.first().userInfo.value(QStringLiteral("kind")).toString(), QStringLiteral("reminder"));
    // In the background the notification set the badge before the delegate heard of it.
    QCOMPARE(delegate.badges, QList<int>{1});
    // No desktop service: the text is shown inside the window.
    QVERIFY(ProgressHUD::log().contains(ProgressHUD::Entry{ProgressHUD::Info, QStringLiteral("签到")}));
    // The delegate is a local object; it is unset here because the shared application is only
    // reset later, in cleanup.
    app.setDelegate(nullptr);
}

VELKO_TEST_MAIN(tst_LocalNotifications)
#include "tst_localnotifications.moc"
