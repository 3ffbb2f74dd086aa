/*
 * Tests QNPushModel, which registers the device's push token through "idevice/register" POSTs and
 * reads the account's sender tags through "idevice/gettags". It also keeps a keychain booking
 * "sid-token-tags" of the tags the server last accepted. Each test gets a fresh StandInEnvironment
 * whose server records registrations and tag reads through PushStatsStandIn, a cleared auth engine
 * and a new model. Logged out, the model only registers tokens plainly. Logged in, it reads the
 * server's tags, turns them into an author filter and registers them with method "replace", and a
 * logout registers "0". Requests travel on separate connections, so tests flush with a sentinel
 * registration before inspecting what was sent, and they hold replies to check that late answers
 * to superseded requests are dropped.
 */
#include "core/account/QNAuthManagementEngine.h"
#include "core/net/QNSessionManager.h"
#include "core/services/PushParameters.h"
#include "core/services/QNPushModel.h"
#include "core/services/QNServicesConstants.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/Keychain.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "support/PushStatsStandIn.h"
#include "support/RequestsUnderWay.h"
#include "support/StandInEnvironment.h"
#include "support/StandInServer.h"
#include "support/TestHome.h"
#include "support/TestMain.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

Q_DECLARE_METATYPE(ScriptedReply)

namespace {

// Two distinct 64-character tokens let tests tell an old stored token from a new one. The sentinel
// is never the model's own token, so its arrival marks the end of a flush.
const QString kTokenA = QString(64, QLatin1Char('a'));
const QString kTokenB = QStringLiteral("0123456789abcdef").repeated(4);
const QString kSentinelToken = QStringLiteral("sentinel");

QString deviceTokenKey() { return QString::fromLatin1(kDeviceTokenKeychainKey); }

// The form of an "idevice/register" POST for `token`, with "method" and "tags" when given.
QVariantMap registration(const QString &token, const QString &method = QString(), const QString &tags = QString())
{
    // Every form carries the bundle id, the app version that init sets and "iOS_" plus the system
    // version. Token, method and tags are added only when non-empty, so a plain registration has
    // no method and no tags.
    QVariantMap form{{QStringLiteral("bundleId"), QStringLiteral("com.tamrin.velko")},
                     {QStringLiteral("gv"), QStringLiteral("2.3.0")},
                     {QStringLiteral("os"), QStringLiteral("iOS_") + Device::systemVersion()}};
    if (!token.isEmpty())
        form.insert(QStringLiteral("token"), token);
    if (!method.isEmpty())
        form.insert(QStringLiteral("method"), method);
    if (!tags.isEmpty())
        form.insert(QStringLiteral("tags"), tags);
    return form;
}

QString booking(const QString &sid, const QString &token)
{
    // The tests expect this value to read "sid-token-tags" once the server has accepted those
    // tags; an empty sid shows up as "(null)".
    return Keychain::stringForKey(QNPushModel::tagsKeychainKey(sid, token));
}

// Gathers every log message while deviceTokenStaysSecret has recordMessage installed, so the
// messages can be searched for token text.
QStringList g_messages;
void recordMessage(QtMsgType, const QMessageLogContext &, const QString &message)
{
    g_messages << message;
}

} // namespace

class tst_QNPushModel : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void registrationParameters_data();
    void registrationParameters();
    void startsWithNoSender();
    void newTokenWhileLoggedOut_data();
    void newTokenWhileLoggedOut();
    void newTokenWhileLoggedIn();
    void switchSenderOffOnceAndTwice();
    void failedRegistrationIsRetriedNextTime_data();
    void failedRegistrationIsRetriedNextTime();
    void loginAppliesServerTags_data();
    void loginAppliesServerTags();
    void secondLoginWithSameSessionSendsNothing();
    void newSessionRegistersAgain();
    void refreshWhileLoggedOutSendsNothing();
    void logoutAlwaysResetsToNoSender();
    void loginAfterLogoutRegistersAgain();
    void tagsReadAnsweredAfterAChangeIsDropped_data();
    void tagsReadAnsweredAfterAChangeIsDropped();
    void registrationAnsweredAfterTheNextIsDropped_data();
    void registrationAnsweredAfterTheNextIsDropped();
    void deviceTokenStaysSecret();

private:
    void loginAs(const QString &sid);
    void logInDirectly(const QString &sid);
    // Sends a plain registration and waits for it to arrive, so that whatever the
    // model sent before has arrived too; returns the registrations before it.
    QList<QVariantMap> registrationsBeforeFlush();
    // A logged-in model with token T whose server tags [1, 2] are booked.
    void setUpLoggedInWithBothSenders(const QString &sid, const QString &token);

    // Each test owns a new environment; m_server points into it and is set to null before the
    // environment is destroyed.
    std::unique_ptr<StandInEnvironment> m_env;
    StandInServer *m_server = nullptr;
    std::unique_ptr<PushStatsStandIn> m_standIn;
    std::unique_ptr<QNPushModel> m_model;
};

void tst_QNPushModel::init()
{
    m_env = std::make_unique<StandInEnvironment>();
    m_server = &m_env->server();
    // Nothing else can be checked if the local server failed to listen.
    QVERIFY(m_env->isListening());
    m_standIn = std::make_unique<PushStatsStandIn>();
    m_standIn->install(*m_server);
    // This version must match the "gv" field that registration() expects.
    Device::setApplicationVersion(QStringLiteral("2.3.0"));

    QNAuthManagementEngine &engine = QNAuthManagementEngine::sharedEngine();
    // The engine is cleared and logged out before the model is built, so the model starts with no
    // stored sid or login from an earlier test.
    engine.cleanStoredData();
    engine.setLoginState(QNLoginStateNotLoggedIn);
    m_model = std::make_unique<QNPushModel>();
}

void tst_QNPushModel::cleanup()
{
    // The model is destroyed first, while the engine and server it talks to still exist.
    m_model.reset();
    QNAuthManagementEngine::sharedEngine().cleanStoredData();
    QNAuthManagementEngine::sharedEngine().setLoginState(QNLoginStateNotLoggedIn);
    m_standIn.reset();
    m_server = nullptr;
    m_env.reset();
}

void tst_QNPushModel::loginAs(const QString &sid)
{
    QNAuthManagementEngine::sharedEngine().loginWithType(QNUserSourceTypeOwnApp);
    NotificationCenter::defaultCenter().post(QString::fromLatin1(kAchieveUserInfoNotification), nullptr,
                                             {{QString::fromLatin1(kUserNameInfoKey), QStringLiteral("tester")},
                                              {QString::fromLatin1(kUserSidInfoKey), sid},
                                              {QString::fromLatin1(kUserSourceTypeKey), int(QNUserSourceTypeOwnApp)}});
    // This check requires the user-info notification to have moved the engine to logged in before
    // post returns.
    QCOMPARE(QNAuthManagementEngine::sharedEngine().loginState(), QNLoginStateLoggedIn);
}

void tst_QNPushModel::logInDirectly(const QString &sid)
{
    // A login restored at start-up: logged in, without a login notification.
    QNAuthManagementEngine::sharedEngine().setSid(sid);
    // Unlike loginAs, no login notification is posted; only the sid and the state change.
    QNAuthManagementEngine::sharedEngine().setLoginState(QNLoginStateLoggedIn);
}

QList<QVariantMap> tst_QNPushModel::registrationsBeforeFlush()
{
    m_model->registerDeviceToken(kSentinelToken);
    // Waits up to 10 seconds for the sentinel to be the last registration recorded. On timeout it
    // only warns and still drops the last entry, so the caller's comparisons see the mismatch.
    const bool arrived = QTest::qWaitFor(
        [this] {
            const QList<QVariantMap> all = m_standIn->registrations();
            return !all.isEmpty() && all.last().value(QStringLiteral("token")) == kSentinelToken;
        },
        10000);
    if (!arrived)
        qWarning("the flushing registration did not arrive");
    QList<QVariantMap> before = m_standIn->registrations();
    // Dropping the last entry removes the sentinel, so callers compare only the model's own
    // registrations; an empty list stays empty.
    if (!before.isEmpty())
        before.removeLast();
    return before;
}

void tst_QNPushModel::setUpLoggedInWithBothSenders(const QString &sid, const QString &token)
{
    // Server tags [1, 2] map to filter 1. Waiting for the booking ensures the tag read and the
    // "replace" registration have finished, and clear() then empties the records so the test sees
    // only what follows.
    m_standIn->setServerTags({1, 2});
    logInDirectly(sid);
    m_model->setDeviceToken(token);
    QTRY_COMPARE(booking(sid, token), sid + QLatin1Char('-') + token + QStringLiteral("-1,2"));
    QCOMPARE(m_model->authorFilter(), 1u);
    m_standIn->clear();
}

void tst_QNPushModel::registrationParameters_data()
{
    QTest::addColumn<QString>("token");
    QTest::addColumn<QVariantMap>("expected");
    QTest::newRow("with a token") << kTokenA << registration(kTokenA);
    // With an empty token the form holds only bundleId, gv and os.
    QTest::newRow("without a token: the first three only") << QString() << registration(QString());
}

void tst_QNPushModel::registrationParameters()
{
    QFETCH(QString, token);
    QFETCH(QVariantMap, expected);
    QCOMPARE(qn::parametersForPushRegistrationWithDeviceToken(token), expected);
    QVERIFY(expected.value(QStringLiteral("os")).toString().startsWith(QLatin1String("iOS_")));
}

void tst_QNPushModel::startsWithNoSender()
{
    // Unlike QNAuthorFilteredModel, which starts at 1, a QNPushModel starts at 0 and with no
    // token.
    QCOMPARE(m_model->authorFilter(), 0u);
    QVERIFY(m_model->deviceToken().isEmpty());
}

void tst_QNPushModel::newTokenWhileLoggedOut_data()
{
    QTest::addColumn<QString>("registeredToken");
    QTest::addColumn<QList<QVariantMap>>("expected");

    QTest::newRow("first token ever") << QString() << QList<QVariantMap>{registration(kTokenB)};
    QTest::newRow("same token again: no delete") << kTokenB << QList<QVariantMap>{registration(kTokenB)};
    QTest::newRow("new token: old one deleted")
        << kTokenA << QList<QVariantMap>{registration(kTokenA, QStringLiteral("delete")), registration(kTokenB)};
}

void tst_QNPushModel::newTokenWhileLoggedOut()
{
    QFETCH(QString, registeredToken);
    QFETCH(QList<QVariantMap>, expected);
    // The token stored beforehand decides what is sent. With none, or the same token, only a plain
    // registration of the new token goes out; with a different one, the old token is also sent
    // with method "delete".
    if (!registeredToken.isEmpty())
        QVERIFY(Keychain::setString(registeredToken, deviceTokenKey()));

    m_model->setDeviceToken(kTokenB);
    // Waiting for the expected count first, then flushing, also catches any extra registration
    // that arrives late.
    QTRY_COMPARE(m_standIn->registrations().size(), expected.size());
    QList<QVariantMap> sent = registrationsBeforeFlush();
    // Both POSTs leave at once on their own connections: their arrival order is free.
    for (const QVariantMap &form : expected)
        QVERIFY2(sent.removeOne(form), qPrintable(form.value(QStringLiteral("method")).toString()));
    // Anything left over here would be a registration the row did not expect.
    QVERIFY(sent.isEmpty());

    QCOMPARE(m_model->deviceToken(), kTokenB);
    // The new token replaces the stored one in the keychain, and while logged out no tags are
    // read.
    QCOMPARE(Keychain::stringForKey(deviceTokenKey()), kTokenB);
    QCOMPARE(m_standIn->tagReads(), 0);
}

void tst_QNPushModel::newTokenWhileLoggedIn()
{
    QVERIFY(Keychain::setString(kTokenA, deviceTokenKey()));
    // Server tags [2] give filter 3. The old token A from the keychain is deleted, and the new
    // token B goes out with "replace" and tags "2" after exactly one tag read.
    m_standIn->setServerTags({2});
    logInDirectly(QStringLiteral("S1"));

    m_model->setDeviceToken(kTokenB);
    QTRY_COMPARE(booking(QStringLiteral("S1"), kTokenB), QStringLiteral("S1-") + kTokenB + QStringLiteral("-2"));
    QCOMPARE(m_model->authorFilter(), 3u);
    QCOMPARE(m_standIn->tagReads(), 1);
    QList<QVariantMap> sent = registrationsBeforeFlush();
    QVERIFY(sent.removeOne(registration(kTokenA, QStringLiteral("delete"))));
    QVERIFY(sent.removeOne(registration(kTokenB, QStringLiteral("replace"), QStringLiteral("2"))));
    QVERIFY(sent.isEmpty()); // no plain registration while logged in
}

void tst_QNPushModel::switchSenderOffOnceAndTwice()
{
    setUpLoggedInWithBothSenders(QStringLiteral("S1"), kTokenA);

    // Switching BreakingNews off from both senders leaves only sender 2: filter 3, booked as tags
    // "2" once the server accepts.
    m_model->updateAuthorFilter(QNAuthorFilterKindBreakingNews, false);
    QCOMPARE(m_model->authorFilter(), 3u);
    QTRY_COMPARE(booking(QStringLiteral("S1"), kTokenA), QStringLiteral("S1-") + kTokenA + QStringLiteral("-2"));

    // Already off: no transition and nothing to register.
    m_model->updateAuthorFilter(QNAuthorFilterKindBreakingNews, false);
    QCOMPARE(m_model->authorFilter(), 3u);
    // The flush shows a single registration, so the second switch, which found the booking already
    // at "2", sent nothing.
    QCOMPARE(registrationsBeforeFlush(),
             QList<QVariantMap>{registration(kTokenA, QStringLiteral("replace"), QStringLiteral("2"))});
}

void tst_QNPushModel::failedRegistrationIsRetriedNextTime_data()
{
    QTest::addColumn<ScriptedReply>("failure");

    // Each row is a reply the model must treat as a failure: refusal codes, a code sent as text,
    // no code, HTTP 500, a non-JSON page or a dropped connection. Each must leave the booking
    // unchanged.
    QTest::newRow("refused with code 0") << ScriptedReply::json(R"({"code":0,"msg":"no"})");
    QTest::newRow("refused with code -1") << ScriptedReply::json(R"({"code":-1})");
    QTest::newRow("code as text \"0\"") << ScriptedReply::json(R"({"code":"0"})");
    QTest::newRow("no code at all") << ScriptedReply::json(R"({"msg":"ok"})");
    QTest::newRow("server error 500") << ScriptedReply::json(R"({"code":1})", 500);
    QTest::newRow("html page without an envelope") << ScriptedReply::text("<html>busy</html>", "text/html");
    ScriptedReply dropped;
    dropped.closeWithoutReply = true;
    QTest::newRow("connection dropped") << dropped;
}

void tst_QNPushModel::failedRegistrationIsRetriedNextTime()
{
    QFETCH(ScriptedReply, failure);
    setUpLoggedInWithBothSenders(QStringLiteral("S1"), kTokenA);
    const QString bookedBoth = booking(QStringLiteral("S1"), kTokenA);

    m_standIn->setRegisterReply(failure);
    m_model->updateAuthorFilter(QNAuthorFilterKindBreakingNews, false);
    QTRY_VERIFY(!m_standIn->registrations().isEmpty());
    // Its failure has come back: a switch while it is under way asks nothing more.
    QTRY_VERIFY(!requestPathsUnderWay(m_server->port(QStringLiteral("main"))).contains(QStringLiteral("/idevice/register")));
    // The failed registration left the booking at "1,2", though the filter has already moved to 3.
    QCOMPARE(booking(QStringLiteral("S1"), kTokenA), bookedBoth);

    // The same switch again finds "2" unbooked and sends it again; this time it holds.
    m_standIn->setRegisterReply(std::nullopt);
    // The filter is already 3 and the switch changes nothing, yet a registration is sent because
    // the booking still says "1,2". In switchSenderOffOnceAndTwice the booking already matched, so
    // nothing went.
    m_model->updateAuthorFilter(QNAuthorFilterKindBreakingNews, false);
    QCOMPARE(m_model->authorFilter(), 3u);
    QTRY_COMPARE(booking(QStringLiteral("S1"), kTokenA), QStringLiteral("S1-") + kTokenA + QStringLiteral("-2"));
    const QList<QVariantMap> sent = registrationsBeforeFlush();
    // The records hold both the failed and the retried registration, and every one of them must be
    // the same "replace" with tags "2".
    QVERIFY(sent.size() >= 2);
    for (const QVariantMap &form : sent)
        QCOMPARE(form, registration(kTokenA, QStringLiteral("replace"), QStringLiteral("2")));
}

void tst_QNPushModel::loginAppliesServerTags_data()
{
    // The tags arrive as any JSON value under "data" in a {"code":1} envelope. Numbers or numeric
    // texts are sorted into "1,2", and anything empty, zero, unknown or not an array maps to no
    // sender and tags "0".
    QTest::addColumn<QJsonValue>("serverTags");
    QTest::addColumn<unsigned>("filter");
    QTest::addColumn<QString>("tags");

    QTest::newRow("[2, 1] sorts to \"1,2\"") << QJsonValue(QJsonArray{2, 1}) << 1u << "1,2";
    QTest::newRow("[1, 2]") << QJsonValue(QJsonArray{1, 2}) << 1u << "1,2";
    QTest::newRow("[\"2\", \"1\"] as texts") << QJsonValue(QJsonArray{"2", "1"}) << 1u << "1,2";
    QTest::newRow("[1]") << QJsonValue(QJsonArray{1}) << 2u << "1";
    QTest::newRow("[2]") << QJsonValue(QJsonArray{2}) << 3u << "2";
    QTest::newRow("[] is no sender") << QJsonValue(QJsonArray{}) << 0u << "0";
    QTest::newRow("[0] is no sender") << QJsonValue(QJsonArray{0}) << 0u << "0";
    QTest::newRow("unknown [1, 2, 3] is no sender") << QJsonValue(QJsonArray{1, 2, 3}) << 0u << "0";
    QTest::newRow("data null is no sender") << QJsonValue(QJsonValue::Null) << 0u << "0";
    QTest::newRow("data a text is no sender") << QJsonValue(QStringLiteral("1,2")) << 0u << "0";
}

void tst_QNPushModel::loginAppliesServerTags()
{
    QFETCH(QJsonValue, serverTags);
    QFETCH(unsigned, filter);
    QFETCH(QString, tags);

    // For this test only, this handler answers "idevice/gettags" with the row's data.
    m_server->setHandler(QStringLiteral("main"), "/idevice/gettags", [serverTags](const RecordedRequest &) {
        return ScriptedReply::json(QJsonDocument(QJsonObject{{"code", 1}, {"data", serverTags}}).toJson());
    });
    // While logged out, setting the token sends one plain registration, which is awaited and then
    // cleared so that only the login's traffic remains.
    m_model->setDeviceToken(kTokenA);
    QTRY_COMPARE(m_standIn->registrations().size(), 1);
    m_standIn->clear();
    m_model->setAuthorFilter(1); // whatever it was, the server's tags decide

    loginAs(QStringLiteral("S1"));
    // Login reads the tags and books them together with the new sid.
    QTRY_COMPARE(booking(QStringLiteral("S1"), kTokenA), QStringLiteral("S1-") + kTokenA + QLatin1Char('-') + tags);
    QCOMPARE(m_model->authorFilter(), filter);
    QCOMPARE(registrationsBeforeFlush(), QList<QVariantMap>{registration(kTokenA, QStringLiteral("replace"), tags)});
    const RecordedRequest read = m_server->requests(QStringLiteral("main"), "/idevice/gettags").value(0);
    QCOMPARE(read.method, QByteArray("GET"));
    QCOMPARE(read.queryKeys(), (QStringList{"User-Agent", "timestamp"})); // nothing of its own
}

void tst_QNPushModel::secondLoginWithSameSessionSendsNothing()
{
    m_standIn->setServerTags({2, 1});
    m_model->setDeviceToken(kTokenA);
    QTRY_COMPARE(m_standIn->registrations().size(), 1);
    loginAs(QStringLiteral("S1"));
    QTRY_COMPARE(booking(QStringLiteral("S1"), kTokenA), QStringLiteral("S1-") + kTokenA + QStringLiteral("-1,2"));
    m_standIn->clear();

    // The spy is attached before the second login so the wait can catch the refresh the login
    // starts.
    QSignalSpy refreshed(m_model.get(), &QNPushModel::authorFilterRefreshed);
    loginAs(QStringLiteral("S1"));
    QVERIFY(refreshed.wait());
    // The same session still reads the tags once (the count restarted at clear), but with the
    // booking matching, no registration is sent.
    QCOMPARE(m_standIn->tagReads(), 1);
    QCOMPARE(m_model->authorFilter(), 1u);
    QCOMPARE(registrationsBeforeFlush(), QList<QVariantMap>{});
}

void tst_QNPushModel::newSessionRegistersAgain()
{
    setUpLoggedInWithBothSenders(QStringLiteral("S1"), kTokenA);
    // The new sid S2 has no booking, so the unchanged tags "1,2" are registered again under it.
    loginAs(QStringLiteral("S2"));
    QTRY_COMPARE(booking(QStringLiteral("S2"), kTokenA), QStringLiteral("S2-") + kTokenA + QStringLiteral("-1,2"));
    QCOMPARE(registrationsBeforeFlush(),
             QList<QVariantMap>{registration(kTokenA, QStringLiteral("replace"), QStringLiteral("1,2"))});
}

void tst_QNPushModel::refreshWhileLoggedOutSendsNothing()
{
    int calls = 0;
    // While logged out, the handler is never called and nothing is read; the flush gives any stray
    // request time to show up.
    m_model->refreshAuthorFilterWithCompletionHandler([&](QNPushModel &) { ++calls; });
    registrationsBeforeFlush();
    QCOMPARE(m_standIn->tagReads(), 0);
    QCOMPARE(calls, 0);
}

void tst_QNPushModel::logoutAlwaysResetsToNoSender()
{
    setUpLoggedInWithBothSenders(QStringLiteral("S1"), kTokenA);

    QNAuthManagementEngine::sharedEngine().logout();
    // Logout sets the filter to 0 at once, before any reply arrives.
    QCOMPARE(m_model->authorFilter(), 0u);
    // The engine has already forgotten the session: the reset is booked without one.
    QTRY_COMPARE(booking(QString(), kTokenA), QStringLiteral("(null)-") + kTokenA + QStringLiteral("-0"));
    // The booking is stored under the key "(null)-token-tags", built from the empty sid.
    QCOMPARE(Keychain::stringForKey(QStringLiteral("(null)-") + kTokenA + QStringLiteral("-tags")),
             QStringLiteral("(null)-") + kTokenA + QStringLiteral("-0"));

    // Booked or not, every logout sends the reset again.
    QNAuthManagementEngine::sharedEngine().logout();
    const QVariantMap reset = registration(kTokenA, QStringLiteral("replace"), QStringLiteral("0"));
    // Both logouts sent identical "0" resets, and no tags were read.
    QCOMPARE(registrationsBeforeFlush(), (QList<QVariantMap>{reset, reset}));
    QCOMPARE(m_standIn->tagReads(), 0);
}

void tst_QNPushModel::loginAfterLogoutRegistersAgain()
{
    setUpLoggedInWithBothSenders(QStringLiteral("S1"), kTokenA);
    QNAuthManagementEngine::sharedEngine().logout();
    QTRY_COMPARE(booking(QString(), kTokenA), QStringLiteral("(null)-") + kTokenA + QStringLiteral("-0"));

    // The reset changed the device's tags, so the same session's tags must go again.
    loginAs(QStringLiteral("S1"));
    QTRY_COMPARE(booking(QStringLiteral("S1"), kTokenA), QStringLiteral("S1-") + kTokenA + QStringLiteral("-1,2"));
    // After the reset the booking for S1 no longer matches, so the "1,2" registration follows the
    // logout's "0".
    QCOMPARE(registrationsBeforeFlush(),
             (QList<QVariantMap>{registration(kTokenA, QStringLiteral("replace"), QStringLiteral("0")),
                                 registration(kTokenA, QStringLiteral("replace"), QStringLiteral("1,2"))}));
}

void tst_QNPushModel::tagsReadAnsweredAfterAChangeIsDropped_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<unsigned>("filter");
    QTest::newRow("异动君 switched off") << "switch" << 2u;
    // Switching UnusualMoves off from both senders gives filter 2; a logout gives 0.
    QTest::newRow("logout") << "logout" << 0u;
}

// The server's tags as they were when the read was asked for must not undo what
// happened on the device since: the server has the change already (or, after a
// logout, the tags belong to a user who is gone).
void tst_QNPushModel::tagsReadAnsweredAfterAChangeIsDropped()
{
    QFETCH(QString, change);
    QFETCH(unsigned, filter);
    setUpLoggedInWithBothSenders(QStringLiteral("S1"), kTokenA);
    m_standIn->setServerTags({2});
    // Holding gettags keeps the read unanswered, so the change happens while it is still under
    // way.
    m_server->holdReplies(QStringLiteral("main"), "/idevice/gettags");
    int calls = 0;
    m_model->refreshAuthorFilterWithCompletionHandler([&calls](QNPushModel &) { ++calls; });
    QTRY_COMPARE(m_standIn->tagReads(), 1);
    if (change == QLatin1String("switch"))
        m_model->updateAuthorFilter(QNAuthorFilterKindUnusualMoves, false);
    else
        QNAuthManagementEngine::sharedEngine().logout();
    QCOMPARE(m_model->authorFilter(), filter);
    // The read it superseded does not wait on for its answer.
    QTRY_COMPARE(m_server->unansweredRequestCount(QStringLiteral("main"), "/idevice/gettags"), 0);

    QSignalSpy refreshed(m_model.get(), &QNPushModel::authorFilterRefreshed);
    // The released reply carries [2], which would mean filter 3; neither the filter, the
    // completion handler nor the signal may react to it.
    m_server->releaseHeldReplies();
    const int mainPort = m_server->port(QStringLiteral("main"));
    QTRY_VERIFY(!requestPathsUnderWay(mainPort).contains(QStringLiteral("/idevice/gettags")));
    QCOMPARE(m_model->authorFilter(), filter);
    QCOMPARE(calls, 0);
    QCOMPARE(refreshed.size(), 0);
    // Only the change itself was registered.
    const QList<QVariantMap> sent = registrationsBeforeFlush();
    QCOMPARE(sent.size(), 1);
    // The one registration carries the tags of the change itself.
    QCOMPARE(sent.first().value(QStringLiteral("tags")).toString(), QNPushAuthorsForAuthorFilter(filter));
}

void tst_QNPushModel::registrationAnsweredAfterTheNextIsDropped_data()
{
    QTest::addColumn<QList<int>>("switchedOff"); // the senders switched off one after the other
    QTest::addColumn<QString>("tags");           // what the server and the booking end with
    QTest::newRow("both off, one after the other")
        << QList<int>{int(QNAuthorFilterKindBreakingNews), int(QNAuthorFilterKindUnusualMoves)} << "0";
    QTest::newRow("off and on again") << QList<int>{int(QNAuthorFilterKindBreakingNews), -int(QNAuthorFilterKindBreakingNews)}
                                      << "1,2";
}

// Two switches in a row: the registration of the first, answered late, neither books its
// tags nor leaves them on the server.
void tst_QNPushModel::registrationAnsweredAfterTheNextIsDropped()
{
    QFETCH(QList<int>, switchedOff);
    QFETCH(QString, tags);
    setUpLoggedInWithBothSenders(QStringLiteral("S1"), kTokenA);
    // Held register replies make the first switch's answer come back after the second switch was
    // already sent.
    m_server->holdReplies(QStringLiteral("main"), "/idevice/register");
    for (const int kind : switchedOff)
        m_model->updateAuthorFilter(unsigned(qAbs(kind)), kind < 0);
    QCOMPARE(QNPushAuthorsForAuthorFilter(m_model->authorFilter()), tags);
    // At least one registration must be held before release, or the late answer would not be
    // tested.
    QTRY_VERIFY(m_server->heldReplyCount() >= 1);
    m_server->releaseHeldReplies();
    const int mainPort = m_server->port(QStringLiteral("main"));
    QTRY_VERIFY(!requestPathsUnderWay(mainPort).contains(QStringLiteral("/idevice/register")));
    const QList<QVariantMap> sent = registrationsBeforeFlush();
    QVERIFY(!sent.isEmpty());
    QCOMPARE(sent.last().value(QStringLiteral("tags")).toString(), tags);
    // The booking ends with the last switch's tags, so the first, late answer did not overwrite
    // it.
    QCOMPARE(booking(QStringLiteral("S1"), kTokenA), QStringLiteral("S1-") + kTokenA + QLatin1Char('-') + tags);
}

void tst_QNPushModel::deviceTokenStaysSecret()
{
    g_messages.clear();
    // The handler is installed before any token is set and restored once the flush is done.
    const QtMessageHandler previous = qInstallMessageHandler(recordMessage);
    QVERIFY(Keychain::setString(kTokenB, deviceTokenKey()));
    m_standIn->setServerTags({1, 2});
    loginAs(QStringLiteral("S1"));
    m_model->setDeviceToken(kTokenA);
    QTRY_COMPARE(booking(QStringLiteral("S1"), kTokenA), QStringLiteral("S1-") + kTokenA + QStringLiteral("-1,2"));
    // Register code 0 makes the server refuse registrations, so the failure path's logging is
    // searched too.
    m_standIn->setRegisterCode(0);
    m_model->updateAuthorFilter(QNAuthorFilterKindUnusualMoves, false);
    QNAuthManagementEngine::sharedEngine().logout();
    registrationsBeforeFlush();
    qInstallMessageHandler(previous);

    for (const QString &message : std::as_const(g_messages)) {
        QVERIFY2(!message.contains(kTokenA) && !message.contains(kTokenB), qPrintable(message));
    }
    // The defaults are synchronized to disk, then their file is searched for either token; this
    // check runs only if the file opens.
    UserDefaults::standardUserDefaults().synchronize();
    QFile defaults(UserDefaults::standardUserDefaults().fileName());
    if (defaults.open(QIODevice::ReadOnly)) {
        const QByteArray stored = defaults.readAll();
        QVERIFY(!stored.contains(kTokenA.toLatin1()));
        QVERIFY(!stored.contains(kTokenB.toLatin1()));
    }
    // The keychain holds the latest token A, which replaced the stored token B.
    QCOMPARE(Keychain::stringForKey(deviceTokenKey()), kTokenA);
}

VELKO_TEST_GUILESS_MAIN(tst_QNPushModel)
#include "tst_pushmodel.moc"
