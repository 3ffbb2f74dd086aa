/*
 * Tests QNScoreInfoModel::signInfoOnSuccess, the daily sign-in for points, against
 * PersonalStandInEnvironment's server. sign() calls it with callbacks that fill an Outcome and
 * waits for exactly one of them. The tests then check the request on the wire, the result, and
 * what QNAuthManagementEngine keeps in memory and in its store. init() builds a new environment
 * for each test and cleanup() drops it, so each test starts from its own server and sign-in.
 */
#include "core/account/QNAuthManagementEngine.h"
#include "personal/model/QNScoreInfoModel.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/LatestRequest.h"
#include "platform/net/PersistentCookieJar.h"
#include "platform/net/SessionManager.h"
#include "support/AccountStandIn.h"
#include "support/PersonalStandIn.h"
#include "support/PersonalStandInEnvironment.h"
#include "support/RequestsUnderWay.h"
#include "support/TestMain.h"

#include <QtTest>

namespace {
// A reply that closes the connection without answering, used for the connection-reset failure.
ScriptedReply closedConnection()
{
    ScriptedReply reply;
    reply.closeWithoutReply = true;
    return reply;
}

const QString kPoints = QStringLiteral("points");

// Counts both callbacks separately, so a test can tell a success from a failure and see whether
// both or neither fired.
struct Outcome {
    int successes = 0;
    int failures = 0;
    QNScoreItem item;
    Error error;
    QString message;
    int total() const { return successes + failures; }
};

void sign(Outcome &out)
{
    QNScoreInfoModel::signInfoOnSuccess(
        [&out](const QNScoreItem &item) {
            ++out.successes;
            out.item = item;
        },
        [&out](const Error &error, const QString &message) {
            ++out.failures;
            out.error = error;
            out.message = message;
        });
    // Exactly one callback must fire; QTRY_COMPARE keeps running the event loop until then or
    // times out.
    QTRY_COMPARE(out.total(), 1);
}
} // namespace

class tst_QNScoreInfoModel : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void record_data();
    void record();
    void acceptedOnTheWire();
    void secondSignInTheSameDay();
    void failures_data();
    void failures();
    void answeredAfterAnotherAccountSignedIn_data();
    void answeredAfterAnotherAccountSignedIn();

private:
    std::unique_ptr<PersonalStandInEnvironment> m_env;
};

void tst_QNScoreInfoModel::init()
{
    m_env = std::make_unique<PersonalStandInEnvironment>();
    QVERIFY(m_env->isListening());
}

void tst_QNScoreInfoModel::cleanup()
{
    m_env.reset();
}

void tst_QNScoreInfoModel::record_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("numbers") << QByteArray(R"({"score":125,"add_score":5,"sign_days":3})")
                             << QStringList{"125", "5", "3"};
    QTest::newRow("texts") << QByteArray(R"({"score":"125","add_score":"5","sign_days":"3"})")
                           << QStringList{"125", "5", "3"};
    QTest::newRow("nulls") << QByteArray(R"({"score":null,"add_score":null,"sign_days":null})")
                           << QStringList{"", "", ""};
    QTest::newRow("missing") << QByteArray("{}") << QStringList{"", "", ""};
    QTest::newRow("not an object") << QByteArray("[1,2]") << QStringList{"", "", ""};
}

void tst_QNScoreInfoModel::record()
{
    QFETCH(QByteArray, data);
    QFETCH(QStringList, expected);
    // The data is wrapped under "d" so that arrays and nulls reach QNScoreItem as a QJsonValue;
    // numbers and texts both come out as text, and anything else as empty strings.
    const QNScoreItem item(QJsonDocument::fromJson("{\"d\":" + data + "}").object().value(QStringLiteral("d")));
    QCOMPARE((QStringList{item.score(), item.addedScore(), item.signedDays()}), expected);
}

// The request carries the session twice (parameter and header); the engine keeps
// the new balance and the signed-today flag, also in the store.
void tst_QNScoreInfoModel::acceptedOnTheWire()
{
    const QString sid = m_env->signInDemo();
    Outcome out;
    sign(out);
    QCOMPARE(out.successes, 1);
    QCOMPARE(out.item.score(), QStringLiteral("125"));
    QCOMPARE(out.item.addedScore(), QStringLiteral("5"));
    QCOMPARE(out.item.signedDays(), QStringLiteral("1"));

    const RecordedRequest request = m_env->server().requests(kPoints, "/sign").value(0);
    QCOMPARE(request.method, QByteArray("GET"));
    QCOMPARE(request.queryValue(QStringLiteral("busid")), QStringLiteral("1"));
    QCOMPARE(request.queryValue(QStringLiteral("sid")), sid);
    QCOMPARE(request.header(sid.toLatin1()), QByteArray("Cookie:sid"));
    QVERIFY(request.queryKeys().contains(QStringLiteral("timestamp")));

    QNAuthManagementEngine &engine = QNAuthManagementEngine::sharedEngine();
    QCOMPARE(engine.score(), QStringLiteral("125"));
    QVERIFY(engine.hasSignedToday());
    // Reloading from the store proves the balance and the flag were saved, not only kept in
    // memory.
    engine.readStoreInfo();
    QCOMPARE(engine.score(), QStringLiteral("125"));
    QVERIFY(engine.hasSignedToday());
}

void tst_QNScoreInfoModel::secondSignInTheSameDay()
{
    m_env->signInDemo();
    Outcome first;
    sign(first);
    QCOMPARE(first.successes, 1);
    Outcome second;
    sign(second);
    // The second sign-in on the same day fails with the server's text but no Error, since a reply
    // did arrive; the balance stays at 125.
    QCOMPARE(second.failures, 1);
    QVERIFY(!second.error);
    QCOMPARE(second.message, QStringLiteral("亲，今天您已经签过到了哦！"));
    QCOMPARE(QNAuthManagementEngine::sharedEngine().score(), QStringLiteral("125"));

    // The next day works again.
    m_env->personal()->setToday([] { return QDate::currentDate().addDays(1); });
    Outcome next;
    sign(next);
    QCOMPARE(next.successes, 1);
    QCOMPARE(next.item.score(), QStringLiteral("130"));
    QCOMPARE(next.item.signedDays(), QStringLiteral("2"));
}

void tst_QNScoreInfoModel::failures_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<bool>("hasError");
    QTest::addColumn<QString>("message");
    QTest::newRow("not signed in on the server") << "no session" << false << QStringLiteral("请先登录");
    QTest::newRow("refused without a text") << "refused" << false << QString();
    QTest::newRow("connection reset") << "reset" << true << QString();
    QTest::newRow("not an object") << "array" << true << QString();
    QTest::newRow("html page") << "html" << true << QString();
}

void tst_QNScoreInfoModel::failures()
{
    QFETCH(QString, mode);
    QFETCH(bool, hasError);
    QFETCH(QString, message);
    m_env->signInDemo();
    // Each mode scripts one way to fail: an unknown session, a refusal with code 0 and no text, a
    // dropped connection, a JSON array, or an HTML page.
    if (mode == QLatin1String("no session"))
        QNAuthManagementEngine::sharedEngine().setSid(QStringLiteral("unknownsession"));
    else if (mode == QLatin1String("refused"))
        m_env->server().setReply(kPoints, "/sign", ScriptedReply::json(R"({"code":0})"));
    else if (mode == QLatin1String("reset"))
        m_env->server().setReply(kPoints, "/sign", closedConnection());
    else if (mode == QLatin1String("array"))
        m_env->server().setReply(kPoints, "/sign", ScriptedReply::json("[1]"));
    else
        m_env->server().setReply(kPoints, "/sign", ScriptedReply::text("<html>busy</html>", "text/html"));
    // Cookies are cleared too, so the old session cannot reach the server by cookie either.
    if (mode == QLatin1String("no session"))
        SessionManager::sharedCookieJar().removeAllCookies();

    Outcome out;
    sign(out);
    QCOMPARE(out.total(), 1);
    QCOMPARE(out.failures, 1);
    // An Error is set only when no usable answer came back (reset, array, HTML); server refusals
    // carry at most a message.
    QCOMPARE(bool(out.error), hasError);
    QCOMPARE(out.message, message);
    QNAuthManagementEngine &engine = QNAuthManagementEngine::sharedEngine();
    // After any failure the engine keeps the demo account's score and is not marked as signed
    // today.
    QCOMPARE(engine.score(), AccountStandIn::demoAccount().score);
    QVERIFY(!engine.hasSignedToday());
}

void tst_QNScoreInfoModel::answeredAfterAnotherAccountSignedIn_data()
{
    QTest::addColumn<bool>("held"); // asked through a holder in the session scope
    QTest::newRow("held under the session") << true;
    QTest::newRow("asked without a holder") << false;
}

// The demo account's sign-in is answered after it logged out and another account
// signed in: the answer, the demo account's points, reaches nobody.
void tst_QNScoreInfoModel::answeredAfterAnotherAccountSignedIn()
{
    QFETCH(bool, held);
    QNAuthManagementEngine &engine = QNAuthManagementEngine::sharedEngine();
    m_env->signInDemo();
    m_env->server().holdReplies(kPoints, "/sign");
    // holder is tied to the engine's session requests; the held row passes it and the other passes
    // nullptr, and both must drop the old answer.
    LatestRequest holder(&engine.sessionRequests());
    Outcome out;
    QNScoreInfoModel::signInfoOnSuccess([&out](const QNScoreItem &) { ++out.successes; },
                                        [&out](const Error &, const QString &) { ++out.failures; },
                                        held ? &holder : nullptr);
    QTRY_COMPARE(m_env->server().heldReplyCount(), 1);

    engine.logout();
    const AccountStandIn::Account second = AccountStandIn::secondAccount();
    m_env->account()->addAccount(second);
    const QString sid = m_env->account()->openSession(second.phone);
    // Turns the C-string key constants into QString keys for the notification and the defaults.
    const auto key = [](const char *name) { return QString::fromLatin1(name); };
    // Completes the second account's sign-in the way the engine receives one: a login type, then
    // the user-info notification with name, score, level, sign flag and the new sid.
    engine.loginWithType(QNUserSourceTypeOwnApp);
    NotificationCenter::defaultCenter().post(key(kAchieveUserInfoNotification), nullptr,
                                             {{key(kUserNameInfoKey), second.username},
                                              {key(kUserScoreInfoKey), second.score},
                                              {key(kUserLevelInfoKey), second.level},
                                              {key(kUserSignInfoKey), 0},
                                              {key(kUserSidInfoKey), sid},
                                              {key(kUserSourceTypeKey), int(QNUserSourceTypeOwnApp)}});
    QCOMPARE(engine.loginState(), QNLoginStateLoggedIn);
    // Logging out must already have stopped the holder's request.
    QVERIFY(!holder.isRunning());

    m_env->server().releaseHeldReplies();
    QTRY_VERIFY(!requestPathsUnderWay(m_env->server().port(kPoints)).contains(QStringLiteral("/sign")));
    // Neither callback fires, and both the engine and the stored defaults keep the second
    // sign-in's values instead of the demo account's points.
    QCOMPARE(out.total(), 0);
    QCOMPARE(engine.score(), QStringLiteral("300"));
    QVERIFY(!engine.hasSignedToday());
    const UserDefaults &defaults = UserDefaults::standardUserDefaults();
    QCOMPARE(defaults.stringForKey(key(kUserScoreInfoKey)), QStringLiteral("300"));
    QCOMPARE(defaults.integerForKey(key(kUserSignInfoKey)), 0);
}

VELKO_TEST_GUILESS_MAIN(tst_QNScoreInfoModel)
#include "tst_qnscoreinfomodel.moc"
