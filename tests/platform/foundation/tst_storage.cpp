#include "platform/foundation/DelayedCall.h"
#include "platform/foundation/Keychain.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RepeatingTimer.h"
#include "platform/foundation/UserDefaults.h"
#include "support/TestHome.h"

#include <QFile>
#include <QtTest>

class tst_Storage : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void userDefaultsSurviveReload();
    void keychainIsPrivateAndSurvives();
    void notificationsAreSynchronousAndEndWithContext();
    void observerRemovedDuringPostIsNotCalled();
    void delayedCallsCancelByActionAndArgument();
    void delayedCallsWaitForTheManualClock();

private:
    TestHome m_home;
};

void tst_Storage::userDefaultsSurviveReload()
{
    auto &d = UserDefaults::standardUserDefaults();
    d.setObject(QStringLiteral("张三"), QStringLiteral("kUserNameInfoKey"));
    d.setObject(1, QStringLiteral("kUserSignInfoKey"));
    d.synchronize();
    UserDefaults::resetStandardUserDefaults();
    auto &again = UserDefaults::standardUserDefaults();
    QCOMPARE(again.stringForKey(QStringLiteral("kUserNameInfoKey")), QStringLiteral("张三"));
    QCOMPARE(again.integerForKey(QStringLiteral("kUserSignInfoKey")), 1);
    QVERIFY(again.boolForKey(QStringLiteral("kUserSignInfoKey")));
    again.setObject(QVariant(), QStringLiteral("kUserNameInfoKey"));
    QVERIFY(!again.hasKey(QStringLiteral("kUserNameInfoKey")));
}

void tst_Storage::keychainIsPrivateAndSurvives()
{
    QVERIFY(Keychain::setString(QStringLiteral("secret-sid"), QStringLiteral("sid")));
    QVERIFY(Keychain::setData(QByteArray("\x00\x01\xff", 3), QStringLiteral("blob")));
    QCOMPARE(Keychain::stringForKey(QStringLiteral("sid")), QStringLiteral("secret-sid"));
    QCOMPARE(Keychain::dataForKey(QStringLiteral("blob")), QByteArray("\x00\x01\xff", 3));
    QCOMPARE(QFile::permissions(Keychain::fileName()) & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
             QFile::Permissions());
    QVERIFY(Keychain::removeItemForKey(QStringLiteral("sid")));
    QVERIFY(Keychain::stringForKey(QStringLiteral("sid")).isEmpty());
    QVERIFY(!Keychain::contains(QStringLiteral("sid")));
    QVERIFY(Keychain::contains(QStringLiteral("blob")));
}

void tst_Storage::notificationsAreSynchronousAndEndWithContext()
{
    auto &center = NotificationCenter::defaultCenter();
    int calls = 0;
    QVariantMap seen;
    {
        QObject context;
        center.addObserver(QStringLiteral("kTest"), &context, [&](const Notification &n) {
            ++calls;
            seen = n.userInfo;
        });
        center.post(QStringLiteral("kTest"), nullptr, {{QStringLiteral("a"), 1}});
        QCOMPARE(calls, 1);
        QCOMPARE(seen.value(QStringLiteral("a")).toInt(), 1);
        center.post(QStringLiteral("kOther"));
        QCOMPARE(calls, 1);
    }
    center.post(QStringLiteral("kTest"));
    QCOMPARE(calls, 1);
    QCOMPARE(center.observerCount(QStringLiteral("kTest")), 0);
}

void tst_Storage::observerRemovedDuringPostIsNotCalled()
{
    auto &center = NotificationCenter::defaultCenter();
    QObject context;
    int second = 0;
    NotificationCenter::ObserverId secondId = 0;
    center.addObserver(QStringLiteral("kRemove"), &context, [&](const Notification &) { center.removeObserver(secondId); });
    secondId = center.addObserver(QStringLiteral("kRemove"), &context, [&](const Notification &) { ++second; });
    center.post(QStringLiteral("kRemove"));
    QCOMPARE(second, 0);
}

void tst_Storage::delayedCallsCancelByActionAndArgument()
{
    QObject target;
    QStringList fired;
    DelayedCall::performAfterDelay(&target, QStringLiteral("hide"), 1, 10, [&] { fired << QStringLiteral("hide1"); });
    DelayedCall::performAfterDelay(&target, QStringLiteral("hide"), 2, 10, [&] { fired << QStringLiteral("hide2"); });
    DelayedCall::performAfterDelay(&target, QStringLiteral("show"), 1, 10, [&] { fired << QStringLiteral("show1"); });
    DelayedCall::cancelPreviousPerformRequests(&target, QStringLiteral("hide"), 1);
    QCOMPARE(DelayedCall::pendingCount(&target), 2);
    QTRY_COMPARE(fired.size(), 2);
    QVERIFY(fired.contains(QStringLiteral("hide2")));
    QVERIFY(fired.contains(QStringLiteral("show1")));
}

void tst_Storage::delayedCallsWaitForTheManualClock()
{
    using namespace std::chrono_literals;
    RepeatingTimer::setManualClock(true);
    QObject target;
    QStringList fired;
    DelayedCall::performAfterDelay(&target, QStringLiteral("hide"), 1, 100, [&] { fired << QStringLiteral("hide"); });
    DelayedCall::performAfterDelay(&target, QStringLiteral("report"), 1, 50, [&] {
        fired << QStringLiteral("report");
        // Scheduled from a call: due within the same advance, so it runs in it too.
        DelayedCall::performAfterDelay(&target, QStringLiteral("follow"), 1, 20, [&] { fired << QStringLiteral("follow"); });
    });
    DelayedCall::performAfterDelay(&target, QStringLiteral("gone"), 1, 10, [&] { fired << QStringLiteral("gone"); });
    DelayedCall::cancelPreviousPerformRequests(&target, QStringLiteral("gone"), 1);
    QCOMPARE(DelayedCall::pendingCount(&target), 2);
    // A repeating timer on the same clock ticks in time order with the calls.
    RepeatingTimer poll(60ms, [&] { fired << QStringLiteral("poll"); });

    // However long the machine takes, nothing fires until the clock is moved.
    QCoreApplication::processEvents();
    QVERIFY(fired.isEmpty());
    RepeatingTimer::advanceManualClock(49ms);
    QVERIFY(fired.isEmpty());
    RepeatingTimer::advanceManualClock(30ms);
    QCOMPARE(fired, (QStringList{"report", "poll", "follow"}));
    QCOMPARE(DelayedCall::pendingCount(&target), 1);
    RepeatingTimer::advanceManualClock(21ms);
    QCOMPARE(fired, (QStringList{"report", "poll", "follow", "hide"}));
    QCOMPARE(DelayedCall::pendingCount(&target), 0);
    RepeatingTimer::setManualClock(false);
}

QTEST_GUILESS_MAIN(tst_Storage)
#include "tst_storage.moc"
