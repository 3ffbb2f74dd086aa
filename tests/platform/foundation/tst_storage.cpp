#include "platform/foundation/DelayedCall.h"
#include "platform/foundation/Keychain.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RepeatingTimer.h"
#include "platform/foundation/UserDefaults.h"
#include "support/ConsoleCapture.h"
#include "support/TestHome.h"
#include "support/TestMain.h"

#include <QFile>
#include <QPointer>
#include <QScopeGuard>
#include <QTimer>
#include <QtTest>

namespace {

// A secret store scripted by the test: takes writes or not, and answers them later,
// on the main queue, as a store on D-Bus does.
struct StoreScript {
    bool takesWrites = true;
    int refusesNext = 0; // writes refused before it takes them (again)
    QJsonObject stored;
    int writes = 0;
};

class ScriptedStore : public KeychainBackend
{
public:
    explicit ScriptedStore(std::shared_ptr<StoreScript> script) : m_script(std::move(script)) {}
    QString name() const override { return QStringLiteral("scripted store"); }
    void writeItems(const QString &, const QJsonObject &items, std::function<void(bool)> done) override
    {
        ++m_script->writes;
        const bool ok = m_script->takesWrites && m_script->refusesNext == 0;
        m_script->refusesNext = std::max(0, m_script->refusesNext - 1);
        if (ok)
            m_script->stored = items;
        QTimer::singleShot(0, [done, ok] { done(ok); });
    }

private:
    std::shared_ptr<StoreScript> m_script;
};

// Where every HeldStore is made (see below).
alignas(std::max_align_t) unsigned char heldStoreSlot[256];

// A store whose writes wait for the test to answer them. Each is made in the same
// place in memory, as an allocator may well place a store made after another went.
class HeldStore : public KeychainBackend
{
public:
    static void *operator new(std::size_t size)
    {
        Q_ASSERT(size <= sizeof(heldStoreSlot));
        return heldStoreSlot;
    }
    static void operator delete(void *) {}
    QString name() const override { return QStringLiteral("held store"); }
    void writeItems(const QString &, const QJsonObject &, std::function<void(bool)> done) override
    {
        answers.push_back(std::move(done));
    }
    // The writes not answered yet, in the order they were made.
    static inline QList<std::function<void(bool)>> answers;
};

QByteArray fileText()
{
    QFile file(Keychain::fileName());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class tst_Storage : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void userDefaultsSurviveReload();
    void userDefaultsReadBackAsNumbers_data();
    void userDefaultsReadBackAsNumbers();
    void keychainIsPrivateAndSurvives();
    void keychainWithAStore_data();
    void keychainWithAStore();
    void keychainStoreRefusingALaterWriteKeepsTheItemsForTheNextTry();
    void keychainTakesNoAnswerFromAStoreThatWent();
    void keychainTriesARefusedChangeOnceMoreAtTheEnd_data();
    void keychainTriesARefusedChangeOnceMoreAtTheEnd();
    void notificationsAreSynchronousAndEndWithContext();
    void observerRemovedDuringPostIsNotCalled();
    void delayedCallsCancelByActionAndArgument();
    void delayedCallsWaitForTheManualClock();
    void delayedCallHoldingItsTargetsOwnerLetsItGo_data();
    void delayedCallHoldingItsTargetsOwnerLetsItGo();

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

void tst_Storage::userDefaultsReadBackAsNumbers_data()
{
    QTest::addColumn<QVariant>("written");
    QTest::addColumn<qint64>("number");
    QTest::addColumn<bool>("flag");

    QTest::newRow("boolean true") << QVariant(true) << qint64(1) << true;
    QTest::newRow("boolean false") << QVariant(false) << qint64(0) << false;
    QTest::newRow("integer") << QVariant(42) << qint64(42) << true;
    QTest::newRow("negative integer") << QVariant(-7) << qint64(-7) << true;
    QTest::newRow("64-bit integer") << QVariant(qint64(8589934592)) << qint64(8589934592) << true;
    QTest::newRow("fraction") << QVariant(2.5) << qint64(2) << true;
    QTest::newRow("digits as text") << QVariant(QStringLiteral("12")) << qint64(12) << true;
    QTest::newRow("yes as text") << QVariant(QStringLiteral("YES")) << qint64(1) << true;
    QTest::newRow("junk text") << QVariant(QStringLiteral("abc")) << qint64(0) << false;
    QTest::newRow("small fraction") << QVariant(0.5) << qint64(0) << true;
    QTest::newRow("fraction as text") << QVariant(QStringLiteral("-2.5")) << qint64(-2) << true;
    QTest::newRow("huge fraction: no number, yet set") << QVariant(1e300) << qint64(0) << true;
}

// What a restart reads back: the INI file turns every value into text.
void tst_Storage::userDefaultsReadBackAsNumbers()
{
    QFETCH(QVariant, written);
    QFETCH(qint64, number);
    QFETCH(bool, flag);

    const QString key = QStringLiteral("kSomeChoice");
    UserDefaults::standardUserDefaults().setObject(written, key);
    QVERIFY(UserDefaults::standardUserDefaults().synchronize());
    m_home.restart();

    const UserDefaults &reopened = UserDefaults::standardUserDefaults();
    QCOMPARE(reopened.integerForKey(key), number);
    QCOMPARE(reopened.boolForKey(key), flag);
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

void tst_Storage::keychainWithAStore_data()
{
    QTest::addColumn<QString>("store");
    QTest::addColumn<bool>("takesWrites");

    QTest::newRow("store takes the file's items: they move over") << QStringLiteral("scripted store") << true;
    QTest::newRow("store refuses the file's items: the file keeps them until it takes them")
        << QStringLiteral("scripted store") << false;
    QTest::newRow("store holds the items but did not give them: the file is read, changes last the run")
        << QStringLiteral("memory") << true;
}

void tst_Storage::keychainWithAStore()
{
    QFETCH(QString, store);
    QFETCH(bool, takesWrites);

    m_home.reset();
    const auto fileOnly = qScopeGuard([] { Keychain::useFileOnly(); });
    QVERIFY(Keychain::setString(QStringLiteral("file-sid"), QStringLiteral("sid")));
    const QByteArray fileBefore = fileText();
    auto script = std::make_shared<StoreScript>();
    script->takesWrites = takesWrites;
    script->stored = QJsonObject{{QStringLiteral("sid"), QStringLiteral("stored-sid")},
                                 {QStringLiteral("token"), QStringLiteral("stored-token")}};

    if (store == QLatin1String("memory")) {
        Keychain::useFileForReadingOnly();
        QCOMPARE(Keychain::storeName(), store);
        QVERIFY(!Keychain::keepsChanges());
        // The store may hold what it did not give: a change is read back during the
        // run, reported as not kept, and never reaches the file.
        QCOMPARE(Keychain::stringForKey(QStringLiteral("sid")), QStringLiteral("file-sid"));
        QVERIFY(!Keychain::contains(QStringLiteral("token")));
        QVERIFY(!Keychain::setString(QStringLiteral("a"), QStringLiteral("k")));
        QCOMPARE(Keychain::stringForKey(QStringLiteral("k")), QStringLiteral("a"));
        QVERIFY(!Keychain::removeItemForKey(QStringLiteral("sid")));
        QVERIFY(!Keychain::contains(QStringLiteral("sid")));
        QCOMPARE(fileText(), fileBefore);
        return;
    }

    Keychain::useBackend(std::make_unique<ScriptedStore>(script), script->stored);
    QCOMPARE(Keychain::storeName(), store);
    QVERIFY(Keychain::keepsChanges());
    // The file's item is the newer one either way.
    QCOMPARE(Keychain::stringForKey(QStringLiteral("sid")), QStringLiteral("file-sid"));
    QCOMPARE(Keychain::stringForKey(QStringLiteral("token")), QStringLiteral("stored-token"));
    QCOMPARE(Keychain::waitForPendingWrites(), takesWrites);
    if (takesWrites) {
        QCOMPARE(script->stored.value(QStringLiteral("sid")).toString(), QStringLiteral("file-sid"));
        QVERIFY(!QFile::exists(Keychain::fileName()));
        // Writes answer at once and reach the store in the end, the latest state last.
        const int before = script->writes;
        QVERIFY(Keychain::setString(QStringLiteral("a"), QStringLiteral("k")));
        QVERIFY(Keychain::setString(QStringLiteral("b"), QStringLiteral("k")));
        QVERIFY(Keychain::setString(QStringLiteral("c"), QStringLiteral("k")));
        QCOMPARE(Keychain::stringForKey(QStringLiteral("k")), QStringLiteral("c"));
        QVERIFY(Keychain::waitForPendingWrites());
        QCOMPARE(script->stored.value(QStringLiteral("k")).toString(), QStringLiteral("c"));
        QVERIFY(script->writes - before <= 2); // changes made meanwhile go in one write
        return;
    }
    // Refused: the file stays as it was, so a later start still moves its items over,
    // and the store's items never go to it.
    QCOMPARE(fileText(), fileBefore);
    QVERIFY(!fileText().contains("stored-token"));
    QCOMPARE(Keychain::storeName(), store);
    // The store takes writes again: the next change carries every item, and the file goes.
    script->takesWrites = true;
    QVERIFY(!Keychain::setString(QStringLiteral("a"), QStringLiteral("k"))); // the last write known was refused
    QVERIFY(Keychain::waitForPendingWrites());
    QCOMPARE(script->stored.value(QStringLiteral("sid")).toString(), QStringLiteral("file-sid"));
    QCOMPARE(script->stored.value(QStringLiteral("token")).toString(), QStringLiteral("stored-token"));
    QCOMPARE(script->stored.value(QStringLiteral("k")).toString(), QStringLiteral("a"));
    QVERIFY(!QFile::exists(Keychain::fileName()));
}

// A store that stops taking writes (a keyring locked on idle): the items wait in
// memory, never in the private file, and go with the next change or the
// application's end; whoever waits for them to be kept (a cookie store with a new
// key) waits until then.
void tst_Storage::keychainStoreRefusingALaterWriteKeepsTheItemsForTheNextTry()
{
    m_home.reset();
    const auto fileOnly = qScopeGuard([] { Keychain::useFileOnly(); });
    auto script = std::make_shared<StoreScript>();
    Keychain::useBackend(std::make_unique<ScriptedStore>(script), QJsonObject());
    QVERIFY(Keychain::setString(QStringLiteral("kept"), QStringLiteral("first")));
    QVERIFY(Keychain::waitForPendingWrites());

    script->takesWrites = false;
    QVERIFY(Keychain::setString(QStringLiteral("refused"), QStringLiteral("second")));
    QObject waiter;
    bool saved = false;
    Keychain::whenSaved(&waiter, [&saved] { saved = true; });
    QVERIFY(!Keychain::waitForPendingWrites());
    QVERIFY(Keychain::hasUnsavedChanges());
    QVERIFY(!saved);
    QCOMPARE(Keychain::storeName(), QStringLiteral("scripted store"));
    QCOMPARE(Keychain::stringForKey(QStringLiteral("first")), QStringLiteral("kept"));
    QCOMPARE(Keychain::stringForKey(QStringLiteral("second")), QStringLiteral("refused"));
    QVERIFY(!QFile::exists(Keychain::fileName()));
    QVERIFY(!script->stored.contains(QStringLiteral("second")));

    // At the application's end the refused write is tried once more.
    script->takesWrites = true;
    const int before = script->writes;
    QVERIFY(Keychain::waitForPendingWrites());
    QCOMPARE(script->writes, before + 1);
    QCOMPARE(script->stored.value(QStringLiteral("second")).toString(), QStringLiteral("refused"));
    QVERIFY(saved);
    QVERIFY(!Keychain::hasUnsavedChanges());
    QVERIFY(!QFile::exists(Keychain::fileName()));
}

// A write is out when its store goes; the store chosen later (in the same place in
// memory) is moving the private file's items over when the old answer comes: the
// answer is not the new store's, and the file stays until the new store takes them.
void tst_Storage::keychainTakesNoAnswerFromAStoreThatWent()
{
    m_home.reset();
    const auto fileOnly = qScopeGuard([] {
        Keychain::useFileOnly();
        HeldStore::answers.clear();
    });
    auto first = std::make_unique<HeldStore>();
    const KeychainBackend *firstAddress = first.get();
    Keychain::useBackend(std::move(first), QJsonObject());
    QVERIFY(Keychain::setString(QStringLiteral("first-store"), QStringLiteral("k")));
    QCOMPARE(HeldStore::answers.size(), 1);
    const std::function<void(bool)> oldAnswer = HeldStore::answers.takeFirst();

    Keychain::useFileOnly();
    QVERIFY(Keychain::setString(QStringLiteral("file-sid"), QStringLiteral("sid")));
    auto second = std::make_unique<HeldStore>();
    QCOMPARE(static_cast<const KeychainBackend *>(second.get()), firstAddress);
    Keychain::useBackend(std::move(second), QJsonObject());
    QCOMPARE(HeldStore::answers.size(), 1); // the file's items, on their way

    oldAnswer(true);
    QVERIFY(QFile::exists(Keychain::fileName()));
    QVERIFY(Keychain::hasUnsavedChanges());
    // The new store refuses them: the file still holds them for a later start.
    HeldStore::answers.takeFirst()(false);
    QVERIFY(fileText().contains("file-sid"));
    QCOMPARE(Keychain::stringForKey(QStringLiteral("sid")), QStringLiteral("file-sid"));
}

void tst_Storage::keychainTriesARefusedChangeOnceMoreAtTheEnd_data()
{
    QTest::addColumn<bool>("takenAtTheNextTry");
    QTest::addColumn<bool>("sessionGoneBefore");
    QTest::addColumn<QByteArray>("saidAtTheEnd");
    QTest::newRow("the store takes it at the next try") << true << false << QByteArray();
    QTest::newRow("the store refuses it again")
        << false << false
        << QByteArray("keychain: the scripted store refused the secrets again; 4 changes to them (1 added, 1 changed, "
                      "2 removed) are not kept, and the next start reads the secrets as the scripted store last took "
                      "them\n");
    // The session's own item went while the store still took changes: the booking
    // named after it is the one place left that holds the session.
    QTest::newRow("the store refuses it again, the session's item taken away before")
        << false << true
        << QByteArray("keychain: the scripted store refused the secrets again; 3 changes to them (1 added, 1 changed, "
                      "1 removed) are not kept, and the next start reads the secrets as the scripted store last took "
                      "them\n");
}

// The run ends while the store refuses a change made just before (a keyring that
// locked itself): the wait tries it once more; changes still refused then are
// counted on the console, which shows no secret, not even one that an item's name
// holds.
void tst_Storage::keychainTriesARefusedChangeOnceMoreAtTheEnd()
{
    QFETCH(bool, takenAtTheNextTry);
    QFETCH(bool, sessionGoneBefore);
    QFETCH(QByteArray, saidAtTheEnd);
    m_home.reset();
    const auto fileOnly = qScopeGuard([] { Keychain::useFileOnly(); });
    auto script = std::make_shared<StoreScript>();
    Keychain::useBackend(std::make_unique<ScriptedStore>(script), QJsonObject());
    const QString bookingKey = QStringLiteral("sid-9f2c41-token-77ab03-tags");
    QVERIFY(Keychain::setString(QStringLiteral("sid-9f2c41"), QStringLiteral("kUserSidInfoKey")));
    QVERIFY(Keychain::setString(QStringLiteral("token-77ab03"), QStringLiteral("devicetoken")));
    QVERIFY(Keychain::setString(QStringLiteral("sid-9f2c41-token-77ab03-1,2"), bookingKey));
    QVERIFY(Keychain::waitForPendingWrites());
    if (sessionGoneBefore) {
        QVERIFY(Keychain::removeItemForKey(QStringLiteral("kUserSidInfoKey")));
        QVERIFY(Keychain::waitForPendingWrites());
    }

    // The store locks; signed out meanwhile.
    script->takesWrites = false;
    Keychain::removeItemForKey(QStringLiteral("kUserSidInfoKey"));
    Keychain::removeItemForKey(bookingKey);
    Keychain::setString(QStringLiteral("pending-logout-5d1e"), QStringLiteral("kPendingLogout"));
    QVERIFY(!Keychain::waitForPendingWrites());
    // One more change just before the end, which the store refuses at first.
    script->takesWrites = true;
    script->refusesNext = takenAtTheNextTry ? 1 : 2;
    QVERIFY(!Keychain::setString(QStringLiteral("token-88cd04"), QStringLiteral("devicetoken")));
    const int before = script->writes;
    ConsoleCapture console;
    const bool kept = Keychain::waitForPendingWrites();
    const QByteArray said = console.text();

    QCOMPARE(script->writes, before + 1);
    QCOMPARE(kept, takenAtTheNextTry);
    QCOMPARE(script->stored.contains(QStringLiteral("kUserSidInfoKey")), !takenAtTheNextTry && !sessionGoneBefore);
    QCOMPARE(script->stored.contains(bookingKey), !takenAtTheNextTry);
    for (const QByteArray value : {"9f2c41", "77ab03", "88cd04", "5d1e"})
        QVERIFY2(!said.contains(value), said.constData());
    if (saidAtTheEnd.isEmpty())
        QVERIFY2(!said.contains("not kept"), said.constData());
    else
        QVERIFY2(said.contains(saidAtTheEnd), said.constData());
    QVERIFY(!QFile::exists(Keychain::fileName()));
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

namespace {
// How a delayed call ends.
enum class CallEnd { RunOnTheManualClock, RunOnTheWallClock, Cancelled, CancelledWithTheRest };
} // namespace

Q_DECLARE_METATYPE(CallEnd)

void tst_Storage::delayedCallHoldingItsTargetsOwnerLetsItGo_data()
{
    QTest::addColumn<CallEnd>("end");
    QTest::newRow("run on the manual clock") << CallEnd::RunOnTheManualClock;
    QTest::newRow("run on the wall clock") << CallEnd::RunOnTheWallClock;
    QTest::newRow("cancelled") << CallEnd::Cancelled;
    QTest::newRow("cancelled with the target's other calls") << CallEnd::CancelledWithTheRest;
}

// A call that breaks the header's rule (it holds the owner of its target, whose only
// owner it is by the time it ends) lets that owner go once it has ended, and the
// target with it, without the target's end reaching back to the call's timer.
void tst_Storage::delayedCallHoldingItsTargetsOwnerLetsItGo()
{
    using namespace std::chrono_literals;
    QFETCH(CallEnd, end);
    struct Owner {
        QObject target;
    };
    const auto realClock = qScopeGuard([] { RepeatingTimer::setManualClock(false); });
    RepeatingTimer::setManualClock(end != CallEnd::RunOnTheWallClock);
    auto owner = std::make_shared<Owner>();
    const std::weak_ptr<Owner> watch = owner;
    const QPointer<QObject> target(&owner->target);
    bool ran = false;
    DelayedCall::performAfterDelay(target, QStringLiteral("work"), 1, end == CallEnd::RunOnTheWallClock ? 0 : 100,
                                   [owner, &ran] { ran = bool(owner); });
    owner.reset();
    QVERIFY(!watch.expired());

    switch (end) {
    case CallEnd::RunOnTheManualClock:
        RepeatingTimer::advanceManualClock(100ms);
        break;
    case CallEnd::RunOnTheWallClock:
        QTRY_VERIFY(ran);
        break;
    case CallEnd::Cancelled:
        DelayedCall::cancelPreviousPerformRequests(target, QStringLiteral("work"), 1);
        break;
    case CallEnd::CancelledWithTheRest:
        DelayedCall::cancelPreviousPerformRequests(target);
        break;
    }
    QCOMPARE(ran, end == CallEnd::RunOnTheManualClock || end == CallEnd::RunOnTheWallClock);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(watch.expired());
    QVERIFY(target.isNull());
}

VELKO_TEST_GUILESS_MAIN(tst_Storage)
#include "tst_storage.moc"
