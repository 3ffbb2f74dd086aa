/*
 * Tests QNUserIDLoader's calls to the account and main servers: prepare, password sign-in, profile
 * read, verification code, phone registration, the outside-platform sign-in, name check and
 * registration, and logout, each against a local server driven by AccountStandIn. Tests check
 * callbacks, recorded query strings, values AccountStandIn decrypts, HUD calls, and what is left
 * in the cookie store, keychain and user defaults. init gives every test a fresh environment and
 * demo account and empties the engine's stored data; the anonymous-namespace helpers build
 * callbacks that count into a shared Outcome. Sign-ins begin through QNAuthManagementEngine so
 * each carries a QNSignInAttempt, and the later tests supersede or end that attempt and check that
 * its late answer changes nothing. settle lets the account client go quiet before a test asserts
 * that nothing more was sent or called back.
 */
#include "core/account/QNAuthManagementEngine.h"
#include "core/account/QNPendingLogout.h"
#include "core/account/QNUserIDLoader.h"
#include "core/foundation/QNConfiguration.h"
#include "core/net/InvalidLoginState.h"
#include "core/net/QNSessionManager.h"
#include "core/services/QNRecordingStatusHUD.h"
#include "platform/foundation/Keychain.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/PersistentCookieJar.h"
#include "platform/net/SessionManager.h"
#include "support/AccountStandIn.h"
#include "support/StandInEnvironment.h"
#include "support/StandInServer.h"
#include "support/TestHome.h"
#include "support/TestMain.h"

#include <QCryptographicHash>
#include <QJsonObject>
#include <QNetworkCookie>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTimer>
#include <QtTest>

#include <optional>

namespace {

// A sign-in begun as the screens begin one, through the account engine.
QNSignInAttempt beginSignIn(int type = QNUserSourceTypeOwnApp)
{
    // Defaults to the own-app type; each call starts a new attempt, which supersedes any earlier
    // one still out.
    return QNAuthManagementEngine::sharedEngine().loginWithType(type);
}
// Configured as signSalt and given to AccountStandIn alike; prepareSignUsesConfiguredSalt changes
// only the configured one to force a mismatch.
const QString kTestSalt = QStringLiteral("TestSalt0123ab");
const QString kAccount = QStringLiteral("account");

using Call = QNRecordingStatusHUD::Call;
using HUD = QNRecordingStatusHUD;

// What the callbacks of one loader call received.
struct Outcome {
    int success = 0;
    int failure = 0;
    Error error;
    QString sid;
    QString token;
    QString publicKey;
    // Undefined until a reply is handed over, so a handed-over null is distinguishable.
    QJsonValue object = QJsonValue(QJsonValue::Undefined);
    // Filled only by the profile callbacks.
    QNUserInfo userInfo;
    int total() const { return success + failure; }
};
using OutcomePtr = std::shared_ptr<Outcome>;

// Each failure bumps the count and keeps the last Error; a null Error there means the server
// refused rather than the transfer failing.
QNUserIDLoader::Failure failureInto(const OutcomePtr &o)
{
    return [o](const Error &error) {
        ++o->failure;
        o->error = error;
    };
}

// Records the token and public-key pair from a prepare or code request.
QNUserIDLoader::TokenSuccess tokenInto(const OutcomePtr &o)
{
    return [o](const QString &token, const QString &key) {
        ++o->success;
        o->token = token;
        o->publicKey = key;
    };
}

QNUserIDLoader::SessionSuccess sidInto(const OutcomePtr &o)
{
    return [o](const QString &sid) {
        ++o->success;
        o->sid = sid;
    };
}

// Records both the decoded reply and the session id; the sid stays null when the reply set no
// session.
QNUserIDLoader::ReplySessionSuccess replyInto(const OutcomePtr &o)
{
    return [o](const QJsonValue &object, const QString &sid) {
        ++o->success;
        o->object = object;
        o->sid = sid;
    };
}

QNUserIDLoader::Success plainInto(const OutcomePtr &o)
{
    return [o] { ++o->success; };
}

int codeOf(const QJsonValue &object)
{
    // -999 when the value is no object or has no code, distinct from every code the tests expect.
    return object.toObject().value(QStringLiteral("code")).toInt(-999);
}

// The raw (still percent-encoded) value of a query parameter.
QByteArray rawQueryValue(const RecordedRequest &request, const QByteArray &key)
{
    // Matches "key=" at the start of each pair, so a parameter whose name merely begins with key
    // is not taken; returns empty when absent.
    for (const QByteArray &pair : request.query.split('&')) {
        if (pair.startsWith(key + '='))
            return pair.mid(key.size() + 1);
    }
    return {};
}

ScriptedReply connectionReset()
{
    ScriptedReply reply;
    reply.closeWithoutReply = true;
    return reply;
}

QString md5Hex(const QString &text)
{
    // Lower-case hex MD5 of the UTF-8 bytes, the form the sign parameter is compared in.
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex());
}

QList<Call> hudSequence(HUD::Kind kind, const QString &text)
{
    // A HUD of the given kind with the text, then a dismiss after 2 seconds; outcomes dismissed
    // after 3 seconds are spelled out by their tests.
    return {{kind, text, 0.0}, {HUD::DismissWithDelay, QString(), 2.0}};
}
} // namespace

class tst_QNUserIDLoader : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void prepareSignsItsOwnTimestamp();
    void prepareSignUsesConfiguredSalt();
    void loginDecryptsToPlainText_data();
    void loginDecryptsToPlainText();
    void base64InQueryIsEscaped();
    void loginFailureMatrix_data();
    void loginFailureMatrix();
    void profileNeedsSession();
    void verifyCodeFindFlag_data();
    void verifyCodeFindFlag();
    void verifyCodeFailures_data();
    void verifyCodeFailures();
    void verifyCodeWhoseAnswerWasLostHandsOverItsPair();
    void registrationSendsEverySecretEncrypted();
    void registrationHUDTexts_data();
    void registrationHUDTexts();
    void registrationWithUnusableKeySendsNothing();
    void registrationTimeoutIsItsOwn();
    void thirdLoginHandsOverAnyReply();
    void thirdRegisterFetchesFreshToken();
    void thirdRegisterStopsWithoutFreshToken_data();
    void thirdRegisterStopsWithoutFreshToken();
    void thirdValidate_data();
    void thirdValidate();
    void outsideTransportErrors_data();
    void outsideTransportErrors();
    void logout_data();
    void logout();
    void lateLogoutAnswerLeavesTheNewSession();
    void supersededSignInNeverLands_data();
    void supersededSignInNeverLands();
    void signInWorkEndsWithTheRun_data();
    void signInWorkEndsWithTheRun();
    void signInAndLogoutWithoutTheSecretsLeaveTheRememberedSession();
    void secretsStayOffTheConsole();

private:
    // Waits until a request sent now has completed, so anything the call under
    // test would still send (or call back) has happened by then.
    void settle();
    // Signs in through a new attempt and waits up to ten seconds for the first callback.
    OutcomePtr loginAndWait(const QString &name, const QString &password);
    // Asks for the profile and waits for its one callback.
    OutcomePtr profileAndWait();

    std::unique_ptr<StandInEnvironment> m_env;
    StandInServer *m_server = nullptr;
    AccountStandIn *m_account = nullptr;
    QNRecordingStatusHUD m_hud;
};

void tst_QNUserIDLoader::init()
{
    m_env = std::make_unique<StandInEnvironment>();
    m_server = &m_env->server();
    QVERIFY(m_env->isListening());
    m_env->acceptEverything();
    QNConfiguration::sharedConfiguration().setKey(QStringLiteral("signSalt"), kTestSalt);
    m_account = new AccountStandIn(m_server, kTestSalt);
    m_account->addAccount(AccountStandIn::demoAccount());

    QNAuthManagementEngine &engine = QNAuthManagementEngine::sharedEngine();
    // Clears any stored sid and user name a previous test left, then marks the engine not logged
    // in.
    engine.cleanStoredData();
    engine.setLoginState(QNLoginStateNotLoggedIn);
    m_hud.clear();
    QNStatusHUD::setShared(&m_hud);
}

void tst_QNUserIDLoader::cleanup()
{
    QNStatusHUD::setShared(nullptr);
    m_account = nullptr;
    m_server = nullptr;
    m_env.reset();
}

void tst_QNUserIDLoader::settle()
{
    // Fails the test if the account client does not go quiet.
    QVERIFY(StandInEnvironment::settleAccountClient());
}

OutcomePtr tst_QNUserIDLoader::loginAndWait(const QString &name, const QString &password)
{
    auto o = std::make_shared<Outcome>();
    QNUserIDLoader::login(beginSignIn(), name, password, sidInto(o), failureInto(o));
    // Callers check the outcome: nothing called back means neither count moved.
    (void)QTest::qWaitFor([&] { return o->total() > 0; }, 10000);
    return o;
}

void tst_QNUserIDLoader::prepareSignsItsOwnTimestamp()
{
    auto o = std::make_shared<Outcome>();
    QNUserIDLoader::prepareLoginOnSuccess(tokenInto(o), failureInto(o));
    QTRY_COMPARE(o->total(), 1);
    QCOMPARE(o->success, 1);
    QCOMPARE(o->token, m_account->lastToken());
    QCOMPARE(o->publicKey, m_account->publicKeyPem());

    const RecordedRequest r = m_server->lastRequest(kAccount);
    QCOMPARE(r.path, QByteArray("/mobile/prepare"));
    // One "timestamp": the signed one took the builder's place.
    QCOMPARE(r.queryKeys(), (QStringList{"User-Agent", "rand", "sign", "timestamp"}));
    const QString timestamp = r.queryValue(QStringLiteral("timestamp"));
    // The timestamp has the shape of 13 digits, a dot and 6 digits; the value is printed on
    // failure.
    QVERIFY2(QRegularExpression(QStringLiteral("^\\d{13}\\.\\d{6}$")).match(timestamp).hasMatch(), qPrintable(timestamp));
    const QString rand = r.queryValue(QStringLiteral("rand"));
    QVERIFY(QRegularExpression(QStringLiteral("^\\d+$")).match(rand).hasMatch());
    // rand lies between 100000 and 1000000 inclusive.
    QVERIFY(rand.toLongLong() >= 100000 && rand.toLongLong() <= 1000000);
    // sign is the MD5 of timestamp, rand and salt concatenated: for rand 123456 it hashes the
    // timestamp, then "123456", then "TestSalt0123ab".
    QCOMPARE(r.queryValue(QStringLiteral("sign")), md5Hex(timestamp + rand + kTestSalt));
    // The server accepted the sign.
    QCOMPARE(m_account->rejectedSignCount(), 0);
}

void tst_QNUserIDLoader::prepareSignUsesConfiguredSalt()
{
    // Only the configured salt changes, so the server, still on the test salt, rejects the sign.
    QNConfiguration::sharedConfiguration().setKey(QStringLiteral("signSalt"), QStringLiteral("OtherSalt98765"));
    auto o = std::make_shared<Outcome>();
    QNUserIDLoader::prepareLoginOnSuccess(tokenInto(o), failureInto(o));
    QTRY_COMPARE(o->total(), 1);
    QCOMPARE(o->failure, 1);
    // A rejected sign is a refusal: the failure callback gets a null Error.
    QVERIFY(o->error.isNull());
    QCOMPARE(m_account->rejectedSignCount(), 1);
    const RecordedRequest r = m_server->lastRequest(kAccount);
    // The request was signed with the salt configured at call time, not with one read earlier.
    QCOMPARE(r.queryValue(QStringLiteral("sign")),
             md5Hex(r.queryValue(QStringLiteral("timestamp")) + r.queryValue(QStringLiteral("rand"))
                    + QStringLiteral("OtherSalt98765")));
}

void tst_QNUserIDLoader::loginDecryptsToPlainText_data()
{
    QTest::addColumn<QString>("loginName");
    QTest::addColumn<QString>("password");
    const AccountStandIn::Account demo = AccountStandIn::demoAccount();
    QTest::newRow("phone number") << demo.phone << demo.password;
    QTest::newRow("chinese user name") << demo.username << demo.password;
    // A phone outside the demo account with a password of three characters plus 120 more, long
    // enough to need more than one encryption block.
    QTest::newRow("password longer than one block") << QStringLiteral("13900000001")
                                                    << (QStringLiteral("长密码") + QString(120, QLatin1Char('x')));
}

void tst_QNUserIDLoader::loginDecryptsToPlainText()
{
    QFETCH(QString, loginName);
    QFETCH(QString, password);
    AccountStandIn::Account account = AccountStandIn::demoAccount();
    // Rows whose login name is not the demo account's register a matching account first.
    if (loginName != account.phone && loginName != account.username) {
        account.phone = loginName;
        account.username = QStringLiteral("long");
        account.password = password;
        m_account->addAccount(account);
    }

    const OutcomePtr o = loginAndWait(loginName, password);
    QCOMPARE(o->failure, 0);
    QCOMPARE(o->success, 1);
    QVERIFY(!o->sid.isEmpty());
    QCOMPARE(o->sid, m_account->lastSid());

    const QString prepareToken = m_account->lastToken();
    const QList<RecordedRequest> logins = m_server->requests(kAccount, "/user/dologin");
    // Exactly one sign-in request, after the prepare.
    QCOMPARE(logins.size(), 1);
    const RecordedRequest &r = logins.first();
    QCOMPARE(r.queryKeys(), (QStringList{"User-Agent", "loginname", "password", "remember", "timestamp", "token"}));
    QCOMPARE(r.queryValue(QStringLiteral("remember")), QStringLiteral("1"));
    // The sign-in reuses the token the prepare handed out; only login name and password are
    // encrypted.
    QCOMPARE(r.queryValue(QStringLiteral("token")), prepareToken);
    QVERIFY(r.queryValue(QStringLiteral("password")) != password);
    QCOMPARE(m_account->decryptedValue("/user/dologin", QStringLiteral("loginname")), loginName);
    QCOMPARE(m_account->decryptedValue("/user/dologin", QStringLiteral("password")), password);

    // The session cookie now names the user to the main server.
    const OutcomePtr profile = profileAndWait();
    QCOMPARE(profile->total(), 1);
    QCOMPARE(profile->success, 1);
    QCOMPARE(profile->userInfo.nickName(), account.username);
    QCOMPARE(profile->userInfo.score(), account.score);
    QCOMPARE(profile->userInfo.level(), account.level);
    QVERIFY(profile->userInfo.avatarUrl().endsWith(QStringLiteral("/default_1.jpg")));
    QCOMPARE(profile->userInfo.sign(), QJsonValue(account.sign));
    // The main server saw the session id from the sign-in in its PHPSESSID cookie.
    QVERIFY(m_server->lastRequest(QStringLiteral("main")).header("Cookie").contains("PHPSESSID=" + o->sid.toLatin1()));
}

void tst_QNUserIDLoader::base64InQueryIsEscaped()
{
    // Ciphertext is random: sign in until the Base64 has shown both "+" and "/".
    const AccountStandIn::Account demo = AccountStandIn::demoAccount();
    bool sawPlus = false;
    bool sawSlash = false;
    // Up to 20 sign-ins; the test fails if random ciphertext never showed both characters in that
    // many tries.
    for (int attempt = 0; attempt < 20 && !(sawPlus && sawSlash); ++attempt) {
        m_server->clearRequests();
        QCOMPARE(loginAndWait(demo.phone, demo.password)->success, 1);
        const RecordedRequest r = m_server->lastRequest(kAccount);
        for (const QByteArray key : {QByteArray("loginname"), QByteArray("password")}) {
            const QString base64 = r.queryValue(QString::fromLatin1(key));
            QVERIFY(base64.endsWith(QLatin1Char('='))); // 128 bytes always end in padding
            const QByteArray raw = rawQueryValue(r, key);
            // "+" and "=" must be percent-encoded in the raw query while "/" may stay literal; a
            // bare "+" would read as a space.
            QCOMPARE(raw, base64.toLatin1().replace("+", "%2B").replace("=", "%3D"));
            sawPlus = sawPlus || base64.contains(QLatin1Char('+'));
            sawSlash = sawSlash || base64.contains(QLatin1Char('/'));
        }
    }
    QVERIFY(sawPlus);
    QVERIFY(sawSlash);
}

void tst_QNUserIDLoader::loginFailureMatrix_data()
{
    QTest::addColumn<QString>("prepare");
    QTest::addColumn<QString>("dologin");
    QTest::addColumn<bool>("dologinSent");
    QTest::addColumn<QString>("errorDomain");
    QTest::addColumn<int>("errorCode");
    const QString url = QString::fromLatin1(kURLErrorDomain);
    const QString ours = QString::fromLatin1(kQNErrorDomain);
    // An empty domain means the failure must carry a null Error; "any" accepts any non-null one;
    // otherwise domain and code must match.
    QTest::newRow("prepare refused") << "refused" << "" << false << QString() << 0;
    QTest::newRow("prepare connection reset") << "reset" << "" << false << url << int(URLErrorNetworkConnectionLost);
    QTest::newRow("prepare hands out an unusable key") << "bad key" << "" << false << ours << kQNEncryptionFailedErrorCode;
    const QString notData = QString::fromLatin1(kResponseSerializationErrorDomain);
    // A JSON array from the prepare fails as undecodable content.
    QTest::newRow("prepare answers an array") << "array" << "" << false << notData
                                              << int(URLErrorCannotDecodeContentData);
    QTest::newRow("dologin refused") << "ok" << "wrong password" << true << QString() << 0;
    // The sign-in went out: its outcome is unknown.
    QTest::newRow("dologin connection reset") << "ok" << "reset" << true << url << int(URLErrorOutcomeUnknown);
    QTest::newRow("dologin answers plain text") << "ok" << "text" << true << notData
                                                << int(URLErrorCannotDecodeContentData);
    // Code 1 in the body does not count as success when the status is 500.
    QTest::newRow("dologin code 1 with status 500") << "ok" << "status 500" << true << QStringLiteral("any") << 0;
}

void tst_QNUserIDLoader::loginFailureMatrix()
{
    QFETCH(QString, prepare);
    QFETCH(QString, dologin);
    QFETCH(bool, dologinSent);
    QFETCH(QString, errorDomain);
    QFETCH(int, errorCode);

    // Only the scripted step misbehaves; "ok" leaves the prepare to AccountStandIn.
    if (prepare == QLatin1String("refused"))
        m_account->setScriptedCode("/mobile/prepare", 0, QStringLiteral("busy"));
    else if (prepare == QLatin1String("reset"))
        m_server->setReply(kAccount, "/mobile/prepare", connectionReset());
    else if (prepare == QLatin1String("bad key"))
        m_server->setReply(kAccount, "/mobile/prepare",
                           ScriptedReply::json(R"({"code":1,"data":{"token":"t1","pub_key":"not a key"}})"));
    else if (prepare == QLatin1String("array"))
        m_server->setReply(kAccount, "/mobile/prepare", ScriptedReply::json(R"([{"code":1}])"));

    if (dologin == QLatin1String("reset"))
        m_server->setReply(kAccount, "/user/dologin", connectionReset());
    else if (dologin == QLatin1String("text"))
        m_server->setReply(kAccount, "/user/dologin", ScriptedReply::text("ok", "text/html"));
    else if (dologin == QLatin1String("status 500"))
        m_server->setReply(kAccount, "/user/dologin", ScriptedReply::json(R"({"code":1})", 500));

    const AccountStandIn::Account demo = AccountStandIn::demoAccount();
    // The "wrong password" row is the only one that sends another password.
    const QString password = dologin == QLatin1String("wrong password") ? QStringLiteral("wrong") : demo.password;
    const OutcomePtr o = loginAndWait(demo.phone, password);
    // settle before counting, so a resent or late request is seen.
    settle();
    QCOMPARE(o->success, 0);
    QCOMPARE(o->failure, 1);
    // (Qt resends a request once when a kept-alive connection closes without a reply.)
    QCOMPARE(!m_server->requests(kAccount, "/user/dologin").isEmpty(), dologinSent);
    if (errorDomain.isEmpty()) {
        QVERIFY(o->error.isNull());
    } else if (errorDomain == QLatin1String("any")) {
        QVERIFY(!o->error.isNull());
    } else {
        QCOMPARE(o->error.domain, errorDomain);
        QCOMPARE(o->error.code, errorCode);
    }
    // Sign-in failures show no HUD; the screen reports them.
    QVERIFY(m_hud.calls().isEmpty());
}

void tst_QNUserIDLoader::profileNeedsSession()
{
    auto o = std::make_shared<Outcome>();
    // No sign-in has happened, so the profile read is refused with a null Error.
    QNUserIDLoader::achieveUserInformation([o](const QNUserInfo &) { ++o->success; }, failureInto(o));
    QTRY_COMPARE(o->total(), 1);
    QCOMPARE(o->failure, 1);
    QVERIFY(o->error.isNull());
    const RecordedRequest r = m_server->lastRequest(QStringLiteral("main"));
    QCOMPARE(r.path, QByteArray("/profile"));
    // The profile request carries only User-Agent and timestamp; the session can only come from
    // the cookie.
    QCOMPARE(r.queryKeys(), (QStringList{"User-Agent", "timestamp"}));
}

void tst_QNUserIDLoader::verifyCodeFindFlag_data()
{
    QTest::addColumn<QString>("phone");
    QTest::addColumn<QString>("find");
    QTest::addColumn<QStringList>("keys");
    // A sign-up code for a new phone carries no find flag; a recovery code for a registered phone
    // carries find "1".
    QTest::newRow("sign-up asks without a flag")
        << QStringLiteral("13912345678") << QString() << QStringList{"User-Agent", "phone", "timestamp", "token"};
    QTest::newRow("recovery asks with find 1") << AccountStandIn::demoAccount().phone << QStringLiteral("1")
                                               << QStringList{"User-Agent", "find", "phone", "timestamp", "token"};
}

void tst_QNUserIDLoader::verifyCodeFindFlag()
{
    QFETCH(QString, phone);
    QFETCH(QString, find);
    QFETCH(QStringList, keys);
    auto o = std::make_shared<Outcome>();
    QNUserIDLoader::achieveVerifyCode(phone, find, tokenInto(o), failureInto(o));
    QTRY_COMPARE(o->total(), 1);
    QCOMPARE(o->success, 1);
    // The prepare's token and key, which the registration goes on with.
    QCOMPARE(o->token, m_account->lastToken());
    QCOMPARE(o->publicKey, m_account->publicKeyPem());
    const RecordedRequest r = m_server->lastRequest(kAccount);
    QCOMPARE(r.path, QByteArray("/user/getmobilecode"));
    QCOMPARE(r.queryKeys(), keys);
    QCOMPARE(r.queryValue(QStringLiteral("token")), o->token);
    // The flag's value is checked only for rows that send one.
    if (!find.isNull())
        QCOMPARE(r.queryValue(QStringLiteral("find")), find);
    // The phone travels encrypted with the prepare's key.
    QCOMPARE(m_account->decryptedValue("/user/getmobilecode", QStringLiteral("phone")), phone);
    QVERIFY(m_hud.calls().isEmpty());
}

void tst_QNUserIDLoader::verifyCodeFailures_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<bool>("codeRequested");
    // Rows with a server refusal expect a null Error and a failure HUD; rows that fail before the
    // code request expect an error code and no HUD.
    QTest::addColumn<int>("errorCode"); // 0: no error
    QTest::addColumn<QString>("hudError"); // empty: no HUD
    QTest::newRow("refused with a message") << "refused" << true << 0 << QStringLiteral("手机号格式不正确");
    QTest::newRow("phone already registered") << "registered" << true << 0 << QStringLiteral("该手机号已注册");
    // Nothing went out: no code can come.
    QTest::newRow("prepare connection reset")
        << "prepare reset" << false << int(URLErrorNetworkConnectionLost) << QString();
    // A refusal without a message shows the loader's own default text.
    QTest::newRow("refused without a message") << "silent" << true << 0 << QStringLiteral("获取验证码失败");
    // Not the code request's refusal: the screen says so itself.
    QTest::newRow("prepare refused") << "prepare refused" << false << kQNPrepareRefusedErrorCode << QString();
    QTest::newRow("unusable key") << "bad key" << false << kQNEncryptionFailedErrorCode << QString();
}

void tst_QNUserIDLoader::verifyCodeFailures()
{
    QFETCH(QString, mode);
    QFETCH(bool, codeRequested);
    QFETCH(int, errorCode);
    QFETCH(QString, hudError);
    // A new phone in every row but "registered", which reuses the demo account's phone so the
    // server refuses it.
    QString phone = QStringLiteral("13912345678");
    if (mode == QLatin1String("refused"))
        m_account->setScriptedCode("/user/getmobilecode", -1, hudError);
    else if (mode == QLatin1String("registered"))
        phone = AccountStandIn::demoAccount().phone;
    else if (mode == QLatin1String("prepare reset"))
        m_server->setReply(kAccount, "/mobile/prepare", connectionReset());
    else if (mode == QLatin1String("silent"))
        m_account->setScriptedCode("/user/getmobilecode", -1, QString());
    else if (mode == QLatin1String("prepare refused"))
        m_account->setScriptedCode("/mobile/prepare", 0);
    else if (mode == QLatin1String("bad key"))
        m_server->setReply(kAccount, "/mobile/prepare",
                           ScriptedReply::json(R"({"code":1,"data":{"token":"t1","pub_key":""}})"));

    auto o = std::make_shared<Outcome>();
    QNUserIDLoader::achieveVerifyCode(phone, QString(), tokenInto(o), failureInto(o));
    QTRY_COMPARE(o->total(), 1);
    settle();
    QCOMPARE(o->success, 0);
    QCOMPARE(o->failure, 1);
    // The Error is null exactly when the row expects no error code.
    QCOMPARE(o->error.isNull(), errorCode == 0);
    if (errorCode)
        QCOMPARE(o->error.code, errorCode);
    QCOMPARE(!m_server->requests(kAccount, "/user/getmobilecode").isEmpty(), codeRequested);
    QCOMPARE(m_hud.calls(), hudError.isEmpty() ? QList<Call>() : hudSequence(HUD::Failure, hudError));
}

// The server sent the SMS and the link broke before its answer: the code that comes
// can only be used with the pair of that request, which the caller gets, with a note.
void tst_QNUserIDLoader::verifyCodeWhoseAnswerWasLostHandsOverItsPair()
{
    const QString phone = QStringLiteral("13912345678");
    // The server takes the request, sends the code, then closes the connection without answering.
    m_server->closeAfterTaking(kAccount, "/user/getmobilecode");
    auto o = std::make_shared<Outcome>();
    QNUserIDLoader::achieveVerifyCode(phone, QString(), tokenInto(o), failureInto(o));
    QTRY_COMPARE(o->total(), 1);
    settle();
    QCOMPARE(o->success, 1);
    QCOMPARE(o->failure, 0);
    QCOMPARE(m_account->sentCode(phone), m_account->verificationCode());
    // The success callback gets the pair of the lost request, the only pair the sent code works
    // with.
    QCOMPARE(o->token, m_server->requests(kAccount, "/user/getmobilecode").first().queryValue(QStringLiteral("token")));
    QCOMPARE(o->publicKey, m_account->publicKeyPem());
    // The lost request was not resent.
    QCOMPARE(m_server->requests(kAccount, "/user/getmobilecode").size(), 1);
    // An info note with a 3-second dismiss, not a failure.
    const QList<Call> note{{HUD::Info, QStringLiteral("验证码可能已发送，请查看短信"), 0.0},
                           {HUD::DismissWithDelay, QString(), 3.0}};
    QCOMPARE(m_hud.calls(), note);
}

void tst_QNUserIDLoader::registrationSendsEverySecretEncrypted()
{
    const QString phone = QStringLiteral("13912345678");
    auto code = std::make_shared<Outcome>();
    QNUserIDLoader::achieveVerifyCode(phone, QString(), tokenInto(code), failureInto(code));
    QTRY_COMPARE(code->total(), 1);
    QCOMPARE(code->success, 1);

    auto o = std::make_shared<Outcome>();
    // Registers with the code request's token and key and the code AccountStandIn sent.
    QNUserIDLoader::registerPhoneNumber(phone, m_account->verificationCode(), QStringLiteral("n3w pass"),
                                        QStringLiteral("新用户"), code->token, code->publicKey, plainInto(o),
                                        failureInto(o));
    QTRY_COMPARE(o->total(), 1);
    QCOMPARE(o->success, 1);
    // A "registering" HUD first, then the success HUD with its 2-second dismiss.
    QCOMPARE(m_hud.calls(), (QList<Call>{{HUD::Show, QStringLiteral("注册中..."), 0.0}}
                             + hudSequence(HUD::Success, QStringLiteral("注册成功"))));

    const RecordedRequest r = m_server->lastRequest(kAccount);
    QCOMPARE(r.path, QByteArray("/user/doregisterphone"));
    QCOMPARE(r.queryKeys(),
             (QStringList{"User-Agent", "password", "phone", "timestamp", "token", "username", "verima"}));
    // The token goes in plain; every other value below travels encrypted.
    QCOMPARE(r.queryValue(QStringLiteral("token")), code->token);
    const QByteArray path = "/user/doregisterphone";
    QCOMPARE(m_account->decryptedValue(path, QStringLiteral("username")), QStringLiteral("新用户"));
    QCOMPARE(m_account->decryptedValue(path, QStringLiteral("password")), QStringLiteral("n3w pass"));
    QCOMPARE(m_account->decryptedValue(path, QStringLiteral("phone")), phone);
    QCOMPARE(m_account->decryptedValue(path, QStringLiteral("verima")), m_account->verificationCode());

    // The new account signs in by its user name.
    QCOMPARE(loginAndWait(QStringLiteral("新用户"), QStringLiteral("n3w pass"))->success, 1);
}

void tst_QNUserIDLoader::registrationHUDTexts_data()
{
    // Two rows script no code: -1000 stands for a 502 error page and -1001 for a connection reset.
    QTest::addColumn<int>("code"); // -1000: the connection is reset
    QTest::addColumn<QString>("msg");
    QTest::addColumn<QString>("hudText");
    QTest::addColumn<bool>("succeeds");
    QTest::newRow("accepted") << 1 << QStringLiteral("ok") << QStringLiteral("注册成功") << true;
    // Code -6 shows a fixed text whatever msg says; codes -3, -7 and -1 show a non-empty msg,
    // while codes 0 and -8 always show the generic failure text.
    QTest::newRow("name taken, whatever msg says") << -6 << QStringLiteral("换一个") << QStringLiteral("用户名已存在") << false;
    QTest::newRow("code -3 with an empty msg") << -3 << QString() << QStringLiteral("注册失败") << false;
    QTest::newRow("code -3 with a msg") << -3 << QStringLiteral("验证码错误") << QStringLiteral("验证码错误") << false;
    QTest::newRow("code -7 with a msg") << -7 << QStringLiteral("手机号错误") << QStringLiteral("手机号错误") << false;
    QTest::newRow("code -1 with a msg") << -1 << QStringLiteral("token无效") << QStringLiteral("token无效") << false;
    QTest::newRow("code 0 ignores msg") << 0 << QStringLiteral("服务器忙") << QStringLiteral("注册失败") << false;
    QTest::newRow("code -8 ignores msg") << -8 << QStringLiteral("奇怪") << QStringLiteral("注册失败") << false;
    QTest::newRow("error page") << -1000 << QString() << QStringLiteral("注册失败") << false;
    // Sent, and the link broke before the answer: the account may well exist.
    QTest::newRow("connection lost") << -1001 << QString() << QStringLiteral("注册结果未知，请尝试直接登录") << false;
}

void tst_QNUserIDLoader::registrationHUDTexts()
{
    QFETCH(int, code);
    QFETCH(QString, msg);
    QFETCH(QString, hudText);
    QFETCH(bool, succeeds);
    if (code == -1000)
        m_server->setReply(kAccount, "/user/doregisterphone",
                           ScriptedReply::text("<html>502</html>", "text/html", 502));
    else if (code == -1001)
        m_server->setReply(kAccount, "/user/doregisterphone", connectionReset());
    else
        m_account->setScriptedCode("/user/doregisterphone", code, msg);

    auto o = std::make_shared<Outcome>();
    QNUserIDLoader::registerPhoneNumber(QStringLiteral("13912345678"), QStringLiteral("123456"), QStringLiteral("pw"),
                                        QStringLiteral("name"), QStringLiteral("tok"), m_account->publicKeyPem(),
                                        plainInto(o), failureInto(o));
    // The "registering" HUD is shown during the call itself, before any answer.
    QCOMPARE(m_hud.calls(), (QList<Call>{{HUD::Show, QStringLiteral("注册中..."), 0.0}}));
    QTRY_COMPARE(o->total(), 1);
    settle();
    QCOMPARE(o->total(), 1);
    QCOMPARE(o->success, succeeds ? 1 : 0);
    // The Error is null only when the server answered with a code, i.e. every row above -1000.
    QCOMPARE(o->error.isNull(), code > -1000);
    // A lost connection shows an info note dismissed after 3 seconds; every other outcome uses the
    // standard 2-second sequence.
    const QList<Call> outcome = code == -1001
                                    ? QList<Call>{{HUD::Info, hudText, 0.0}, {HUD::DismissWithDelay, QString(), 3.0}}
                                    : hudSequence(succeeds ? HUD::Success : HUD::Failure, hudText);
    QCOMPARE(m_hud.calls(), (QList<Call>{{HUD::Show, QStringLiteral("注册中..."), 0.0}} + outcome));
    // Sent once; no row resends the registration.
    QCOMPARE(m_server->requests(kAccount, "/user/doregisterphone").size(), 1);
}

void tst_QNUserIDLoader::registrationWithUnusableKeySendsNothing()
{
    auto o = std::make_shared<Outcome>();
    QNUserIDLoader::registerPhoneNumber(QStringLiteral("13912345678"), QStringLiteral("123456"), QStringLiteral("pw"),
                                        QStringLiteral("name"), QStringLiteral("tok"), QStringLiteral("garbage"),
                                        plainInto(o), failureInto(o));
    QTRY_COMPARE(o->total(), 1);
    settle();
    QCOMPARE(o->failure, 1);
    QCOMPARE(o->error.domain, QString::fromLatin1(kQNErrorDomain));
    QCOMPARE(o->error.code, kQNEncryptionFailedErrorCode);
    QVERIFY(m_server->requests(kAccount, "/user/doregisterphone").isEmpty());
    // Unlike the sign-in, the registration reports this failure on the HUD.
    QCOMPARE(m_hud.calls(), hudSequence(HUD::Failure, QStringLiteral("注册失败")));
}

void tst_QNUserIDLoader::registrationTimeoutIsItsOwn()
{
    // The registration never hears back and gives up after its own limit (15 seconds,
    // moved here to half a second so nothing waits out a real timer); a sign-in started
    // meanwhile whose reply takes far longer than that still succeeds.
    QCOMPARE(QNUserIDLoader::registrationTimeout(), 15.0);
    QNUserIDLoader::setRegistrationTimeout(0.5);
    // Restores the 15-second limit even if a check below returns early.
    const auto restore = qScopeGuard([] { QNUserIDLoader::setRegistrationTimeout(15.0); });
    ScriptedReply silent;
    silent.neverAnswer = true;
    m_server->setReply(kAccount, "/user/doregisterphone", silent);

    auto registration = std::make_shared<Outcome>();
    QNUserIDLoader::registerPhoneNumber(QStringLiteral("13912345678"), QStringLiteral("123456"), QStringLiteral("pw"),
                                        QStringLiteral("name"), QStringLiteral("tok"), m_account->publicKeyPem(),
                                        plainInto(registration), failureInto(registration));
    // Waits until the registration has reached the server, so the 0.5-second limit is running.
    QVERIFY(m_server->waitForRequests(1));
    // The registration's own limit leaves the shared serializer's timeout at 60 seconds.
    QCOMPARE(QNSessionManager::sharedIDSessionManager().requestSerializer()->timeoutInterval(), 60.0);

    const AccountStandIn::Account demo = AccountStandIn::demoAccount();
    // The sign-in answer comes after 6 seconds, far past the registration limit and within the
    // shared 60 seconds, and sets a known session cookie.
    m_server->setHandler(kAccount, "/user/dologin", [](const RecordedRequest &) {
        ScriptedReply reply = ScriptedReply::json(R"({"code":1})");
        reply.headers.append({QByteArray("Set-Cookie"), QByteArray("PHPSESSID=slowsid; path=/")});
        reply.delayMs = 6000;
        return reply;
    });
    auto login = std::make_shared<Outcome>();
    QNUserIDLoader::login(beginSignIn(), demo.phone, demo.password, sidInto(login), failureInto(login));

    QTRY_COMPARE_WITH_TIMEOUT(registration->total(), 1, 20000);
    QCOMPARE(registration->failure, 1);
    // The timed-out registration reports an unknown outcome, with the timeout as its underlying
    // error.
    QCOMPARE(registration->error.code, int(URLErrorOutcomeUnknown));
    QCOMPARE(registration->error.underlyingError().code, int(URLErrorTimedOut));
    // No answer: the account may well exist.
    QCOMPARE(m_hud.calls(), (QList<Call>{{HUD::Show, QStringLiteral("注册中..."), 0.0},
                                         {HUD::Info, QStringLiteral("注册结果未知，请尝试直接登录"), 0.0},
                                         {HUD::DismissWithDelay, QString(), 3.0}}));
    // The registration failed while the sign-in was still out.
    QCOMPARE(login->total(), 0);

    QTRY_COMPARE_WITH_TIMEOUT(login->total(), 1, 20000);
    QCOMPARE(login->success, 1);
    QCOMPARE(login->sid, QStringLiteral("slowsid"));
    // Still 60 seconds after both calls have ended.
    QCOMPARE(QNSessionManager::sharedIDSessionManager().requestSerializer()->timeoutInterval(), 60.0);
}

void tst_QNUserIDLoader::thirdLoginHandsOverAnyReply()
{
    auto o = std::make_shared<Outcome>();
    // An openid with "/" and "+" must reach the server unchanged.
    QNUserIDLoader::thirdLogin(beginSignIn(QNUserSourceTypeWeixin), 2, QStringLiteral("wx-open/id+1"), replyInto(o),
                               failureInto(o));
    QTRY_COMPARE(o->total(), 1);
    QCOMPARE(o->success, 1);
    QCOMPARE(codeOf(o->object), 0); // not bound yet: the screen decides
    // No session id: the not-bound reply set no session cookie.
    QVERIFY(o->sid.isNull());
    const RecordedRequest r = m_server->lastRequest(kAccount);
    QCOMPARE(r.path, QByteArray("/callback/login"));
    QCOMPARE(r.queryKeys(), (QStringList{"User-Agent", "openid", "timestamp", "type"}));
    QCOMPARE(r.queryValue(QStringLiteral("type")), QStringLiteral("2"));
    QCOMPARE(r.queryValue(QStringLiteral("openid")), QStringLiteral("wx-open/id+1"));
}

void tst_QNUserIDLoader::thirdRegisterFetchesFreshToken()
{
    auto o = std::make_shared<Outcome>();
    // The caller's token is spent; the loader fetches a fresh one before registering.
    QNUserIDLoader::thirdRegister(beginSignIn(QNUserSourceTypeWeixin), QStringLiteral("微信用户"),
                                  QStringLiteral("spent-token"), 2, QStringLiteral("wx-openid-1"), replyInto(o),
                                  failureInto(o));
    QTRY_COMPARE(o->total(), 1);
    QCOMPARE(o->success, 1);
    QCOMPARE(codeOf(o->object), 1);
    QCOMPARE(o->sid, m_account->lastSid());
    QCOMPARE(m_account->rejectedSignCount(), 0);

    const QList<RecordedRequest> requests = m_server->requests(kAccount);
    // Exactly two requests: the prepare for the token, then the registration.
    QCOMPARE(requests.size(), 2);
    QCOMPARE(requests.at(0).path, QByteArray("/mobile/prepare"));
    const RecordedRequest &reg = requests.at(1);
    QCOMPARE(reg.path, QByteArray("/callback/reg"));
    QCOMPARE(reg.queryKeys(), (QStringList{"User-Agent", "name", "openid", "timestamp", "token", "type"}));
    // The registration carries the prepare's token, not the one passed in.
    QCOMPARE(reg.queryValue(QStringLiteral("token")), m_account->lastToken());
    QCOMPARE(reg.queryValue(QStringLiteral("name")), QStringLiteral("微信用户"));
    QCOMPARE(reg.queryValue(QStringLiteral("type")), QStringLiteral("2"));
    QCOMPARE(reg.queryValue(QStringLiteral("openid")), QStringLiteral("wx-openid-1"));

    // The bound account now signs in through the outside platform.
    auto again = std::make_shared<Outcome>();
    // The account just bound now signs in through the outside sign-in with code 1 and a session.
    QNUserIDLoader::thirdLogin(beginSignIn(QNUserSourceTypeWeixin), 2, QStringLiteral("wx-openid-1"), replyInto(again),
                               failureInto(again));
    QTRY_COMPARE(again->total(), 1);
    QCOMPARE(codeOf(again->object), 1);
    QVERIFY(!again->sid.isEmpty());
    QCOMPARE(again->sid, m_account->lastSid());
}

void tst_QNUserIDLoader::thirdRegisterStopsWithoutFreshToken_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<int>("errorCode");
    QTest::newRow("token request dropped") << "reset" << int(URLErrorNetworkConnectionLost);
    QTest::newRow("token request refused") << "refused" << kQNPrepareRefusedErrorCode;
    // A prepare accepted without a token counts as refused.
    QTest::newRow("accepted without a token") << "empty" << kQNPrepareRefusedErrorCode;
}

void tst_QNUserIDLoader::thirdRegisterStopsWithoutFreshToken()
{
    QFETCH(QString, fault);
    QFETCH(int, errorCode);
    if (fault == QLatin1String("reset"))
        m_server->setReply(kAccount, "/mobile/prepare", connectionReset());
    else if (fault == QLatin1String("refused"))
        m_account->setScriptedCode("/mobile/prepare", -1, QStringLiteral("签名错误"));
    else
        m_server->setReply(kAccount, "/mobile/prepare", ScriptedReply::json(R"({"code":1,"data":{"pub_key":"k"}})"));
    auto o = std::make_shared<Outcome>();
    // No token is passed; a registration can only go on with a fresh one from the prepare.
    QNUserIDLoader::thirdRegister(beginSignIn(QNUserSourceTypeQQ), QStringLiteral("qq用户"), QString(), 0,
                                  QStringLiteral("qq-1"), replyInto(o), failureInto(o));
    QTRY_COMPARE(o->total(), 1);
    settle();
    QCOMPARE(o->failure, 1);
    QCOMPARE(o->error.code, errorCode);
    // Nothing registered with a missing token.
    QVERIFY(m_server->requests(kAccount, "/callback/reg").isEmpty());
}

void tst_QNUserIDLoader::thirdValidate_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("code");
    QTest::newRow("free name") << QStringLiteral("新名字") << 1;
    QTest::newRow("taken name") << AccountStandIn::demoAccount().username << -6;
    // A blank name is sent as it is, untrimmed, and the server accepts it.
    QTest::newRow("blank name") << QStringLiteral("   ") << 1;
}

void tst_QNUserIDLoader::thirdValidate()
{
    QFETCH(QString, name);
    QFETCH(int, code);
    auto o = std::make_shared<Outcome>();
    QNUserIDLoader::thirdValidate(
        beginSignIn(QNUserSourceTypeWeixin), name,
        [o](const QJsonValue &object) {
            ++o->success;
            o->object = object;
        },
        failureInto(o));
    QTRY_COMPARE(o->total(), 1);
    // The decoded reply goes to the success callback whatever its code; the screen reads the code.
    QCOMPARE(o->success, 1);
    QCOMPARE(codeOf(o->object), code);
    const RecordedRequest r = m_server->lastRequest(kAccount);
    QCOMPARE(r.path, QByteArray("/callback/name"));
    QCOMPARE(r.queryKeys(), (QStringList{"User-Agent", "name", "timestamp"}));
    QCOMPARE(r.queryValue(QStringLiteral("name")), name);
}

void tst_QNUserIDLoader::outsideTransportErrors_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<int>("code");
    // The sign-in and the registration went out once: their outcome is unknown; the
    // name check reads, and fails as its link did.
    QTest::newRow("outside login") << "login" << QByteArray("/callback/login") << int(URLErrorOutcomeUnknown);
    QTest::newRow("name check") << "validate" << QByteArray("/callback/name") << int(URLErrorNetworkConnectionLost);
    QTest::newRow("outside registration") << "register" << QByteArray("/callback/reg") << int(URLErrorOutcomeUnknown);
}

void tst_QNUserIDLoader::outsideTransportErrors()
{
    QFETCH(QString, operation);
    QFETCH(QByteArray, path);
    QFETCH(int, code);
    // Only the operation's own path drops the connection.
    m_server->setReply(kAccount, path, connectionReset());
    auto o = std::make_shared<Outcome>();
    if (operation == QLatin1String("login"))
        QNUserIDLoader::thirdLogin(beginSignIn(QNUserSourceTypeWeibo), 1, QStringLiteral("wb-1"), replyInto(o),
                                   failureInto(o));
    else if (operation == QLatin1String("validate"))
        QNUserIDLoader::thirdValidate(beginSignIn(QNUserSourceTypeWeibo), QStringLiteral("n"),
                                      [o](const QJsonValue &) { ++o->success; }, failureInto(o));
    else
        QNUserIDLoader::thirdRegister(beginSignIn(QNUserSourceTypeWeibo), QStringLiteral("n"), QString(), 1,
                                      QStringLiteral("wb-1"), replyInto(o), failureInto(o));
    QTRY_COMPARE(o->total(), 1);
    settle();
    // Still one callback after settle; nothing called back twice.
    QCOMPARE(o->total(), 1);
    QCOMPARE(o->failure, 1);
    QCOMPARE(o->error.code, code);
}

void tst_QNUserIDLoader::logout_data()
{
    QTest::addColumn<QString>("mode");
    // Whether the server's session still has to be ended later.
    QTest::addColumn<bool>("pending");
    QTest::newRow("accepted") << "accepted" << false;
    // The server does not hold the session (any more): nothing is left to end.
    QTest::newRow("session unknown") << "unknown" << false;
    // A refusal of another kind (busy, say) has not ended the session.
    QTest::newRow("refused") << "refused" << true;
    QTest::newRow("answers plain text") << "text" << true;
    QTest::newRow("connection reset") << "reset" << true;
    QTest::newRow("server offline") << "offline" << true;
}

// Whatever the server does with it, the session ends on the device: the server
// hears of it with the session's id and cookie, and nothing of the session is
// left behind but, until the server has answered, its id among the sessions to
// end there later (in the keychain).
void tst_QNUserIDLoader::logout()
{
    QFETCH(QString, mode);
    QFETCH(bool, pending);
    // The "offline" row points the account server to a local address on port 1, so the logout
    // cannot reach the test server.
    if (mode == QLatin1String("refused"))
        m_account->setScriptedCode("/user/logout", 0, QStringLiteral("no"));
    else if (mode == QLatin1String("text"))
        m_server->setReply(kAccount, "/user/logout", ScriptedReply::text("bye", "text/html"));
    else if (mode == QLatin1String("reset"))
        m_server->setReply(kAccount, "/user/logout", connectionReset());
    else if (mode == QLatin1String("offline"))
        QNConfiguration::sharedConfiguration().setServerAddress(kAccount, QStringLiteral("http://127.0.0.1:1"));
    // The shared managers are rebuilt after the setup above, before any session or logout request
    // is made.
    QNSessionManager::resetSharedSessionManagers();

    // The "unknown" row uses a session id the server never opened.
    const QString sid = mode == QLatin1String("unknown") ? QStringLiteral("sid4logout")
                                                         : m_account->openSession(AccountStandIn::demoAccount().phone);
    PersistentCookieJar &jar = SessionManager::sharedCookieJar();
    const QUrl accountUrl(m_server->baseAddress(kAccount));
    // An unrelated cookie sits beside the session cookie; only the session cookie may go.
    jar.setCookiesFromUrl({QNetworkCookie("PHPSESSID", sid.toLatin1()), QNetworkCookie("other", "kept")}, accountUrl);

    QNAuthManagementEngine &engine = QNAuthManagementEngine::sharedEngine();
    engine.setSid(sid);
    engine.setUsername(QStringLiteral("someone"));
    engine.setLoginState(QNLoginStateLoggedIn);
    // Writes the sid to the keychain, which the next line confirms.
    engine.refreshStoredData();
    QVERIFY(Keychain::contains(QString::fromLatin1(kUserSidInfoKey)));
    // The observer is tied to this object, so it ends with this test.
    QObject context;
    int logoutPosts = 0;
    NotificationCenter::defaultCenter().addObserver(QString::fromLatin1(kUserDidLogoutNotification), &context,
                                                    [&logoutPosts](const Notification &) { ++logoutPosts; });
    int successes = 0;
    // Checking until the success callback records the state it saw.
    QNLoginState stateAtSuccess = QNLoginStateChecking;
    QNUserIDLoader::logoutOnSuccess([&] {
        ++successes;
        stateAtSuccess = engine.loginState();
    });
    // The device is logged out during the call, before any answer from the server.
    QCOMPARE(engine.loginState(), QNLoginStateLoggedOut);
    // The success callback runs once whatever the server does, offline included.
    QTRY_COMPARE(successes, 1);
    // With the server offline no request was recorded to inspect.
    if (mode != QLatin1String("offline")) {
        QVERIFY(m_server->waitForRequests(1));
        const RecordedRequest request = m_server->requests(kAccount, "/user/logout").first();
        // The server hears the session both as the sid parameter and in the cookie.
        QCOMPARE(request.queryValue(QStringLiteral("sid")), sid);
        QVERIFY(request.header("Cookie").contains("PHPSESSID=" + sid.toLatin1()));
    }
    settle();

    QCOMPARE(successes, 1);
    QCOMPARE(logoutPosts, 1);
    QCOMPARE(stateAtSuccess, QNLoginStateLoggedOut);
    QCOMPARE(engine.loginState(), QNLoginStateLoggedOut);
    QVERIFY(engine.sid().isEmpty());
    QVERIFY(engine.username().isNull());
    QVERIFY(!Keychain::contains(QString::fromLatin1(kUserSidInfoKey)));
    QVERIFY(!UserDefaults::standardUserDefaults().hasKey(QString::fromLatin1(kUserNameInfoKey)));
    QStringList names;
    for (const QNetworkCookie &cookie : jar.allStoredCookies())
        names << QString::fromLatin1(cookie.name());
    QCOMPARE(names, QStringList{QStringLiteral("other")});
    // The sid stays pending only for rows where the server neither ended the session nor said it
    // held none.
    QTRY_COMPARE(QNPendingLogout::pendingSessions(), pending ? QStringList{sid} : QStringList());
    QCOMPARE(Keychain::contains(QNPendingLogout::keychainKey()), pending);
}

// The server answers the logout only after the user has signed in again, and its
// answer clears the session cookie (as servers commonly do on logout): the new
// session's cookie stays, and the requests that name the user by the cookie alone
// still find them.
OutcomePtr tst_QNUserIDLoader::profileAndWait()
{
    // Returns after the first callback or ten seconds; callers read the counts.
    auto o = std::make_shared<Outcome>();
    QNUserIDLoader::achieveUserInformation(
        [o](const QNUserInfo &info) {
            ++o->success;
            o->userInfo = info;
        },
        failureInto(o));
    (void)QTest::qWaitFor([&] { return o->total() > 0; }, 10000);
    return o;
}

void tst_QNUserIDLoader::lateLogoutAnswerLeavesTheNewSession()
{
    const AccountStandIn::Account demo = AccountStandIn::demoAccount();
    QNAuthManagementEngine &engine = QNAuthManagementEngine::sharedEngine();
    const OutcomePtr first = loginAndWait(demo.phone, demo.password);
    QCOMPARE(first->success, 1);
    // The engine is told of the session as the screens would do after a sign-in.
    engine.setSid(first->sid);
    engine.setLoginState(QNLoginStateLoggedIn);

    // The logout's answer is held back until the new sign-in below is done.
    m_server->holdReplies(kAccount, "/user/logout");
    bool loggedOut = false;
    QNUserIDLoader::logoutOnSuccess([&loggedOut] { loggedOut = true; });
    QTRY_COMPARE(m_server->heldReplyCount(), 1);
    // Success comes before the server has answered.
    QTRY_VERIFY(loggedOut);
    QVERIFY(m_server->requests(kAccount, "/user/logout").first().header("Cookie").contains(
        "PHPSESSID=" + first->sid.toLatin1()));

    const OutcomePtr second = loginAndWait(demo.phone, demo.password);
    QCOMPARE(second->success, 1);
    // The second sign-in got a new session id.
    QVERIFY(second->sid != first->sid);
    engine.setSid(second->sid);
    engine.setLoginState(QNLoginStateLoggedIn);

    // The late logout answer now arrives and clears the session cookie.
    m_server->releaseHeldReplies();
    // Answered: the old session is no longer waiting to be ended.
    QTRY_VERIFY(QNPendingLogout::pendingSessions().isEmpty());
    // The server ended the old session.
    QVERIFY(!m_account->hasSession(first->sid));

    const OutcomePtr profile = profileAndWait();
    QCOMPARE(profile->total(), 1);
    QCOMPARE(profile->success, 1);
    QCOMPARE(profile->userInfo.nickName(), demo.username);
    // The Cookie header holds exactly the new session: the late answer did not remove it.
    QCOMPARE(m_server->lastRequest(QStringLiteral("main")).header("Cookie"), "PHPSESSID=" + second->sid.toLatin1());
}

void tst_QNUserIDLoader::supersededSignInNeverLands_data()
{
    QTest::addColumn<QString>("role");
    // role names the server whose answer on path is held back.
    QTest::addColumn<QByteArray>("path"); // the request whose answer comes late
    QTest::addColumn<bool>("byLogout");   // superseded by a logout, not by another sign-in
    QTest::newRow("own account's login") << kAccount << QByteArray("/user/dologin") << false;
    QTest::newRow("outside account's login") << kAccount << QByteArray("/callback/login") << false;
    QTest::newRow("user-name completion's name check") << kAccount << QByteArray("/callback/name") << false;
    QTest::newRow("user-name completion's registration") << kAccount << QByteArray("/callback/reg") << false;
    QTest::newRow("profile read after the login handed a session") << QStringLiteral("main") << QByteArray("/profile")
                                                                   << false;
    QTest::newRow("own account's login, then a logout") << kAccount << QByteArray("/user/dologin") << true;
}

// A sign-in is superseded while a request of it is out, by a newer sign-in (whatever
// its road) or by a logout. Its request is given up on the wire, its answer calls
// nothing back, and no session of it stays in the cookie store: not the one its late
// answer sets, nor one an earlier step of it was handed.
void tst_QNUserIDLoader::supersededSignInNeverLands()
{
    QFETCH(QString, role);
    QFETCH(QByteArray, path);
    QFETCH(bool, byLogout);
    // A second account bound to outside type 2, so the outside sign-in row reaches an account with
    // a session.
    AccountStandIn::Account bound = AccountStandIn::secondAccount();
    bound.outsideType = 2;
    bound.openid = QStringLiteral("bound-openid");
    m_account->addAccount(bound);
    const AccountStandIn::Account demo = AccountStandIn::demoAccount();
    QNAuthManagementEngine &engine = QNAuthManagementEngine::sharedEngine();
    // The answer on the row's path is held until the attempt has been superseded.
    m_server->holdReplies(role, path);

    auto o = std::make_shared<Outcome>();
    const QNSignInAttempt attempt = engine.loginWithType(QNUserSourceTypeOwnApp);
    if (path == "/user/dologin") {
        QNUserIDLoader::login(attempt, demo.phone, demo.password, sidInto(o), failureInto(o));
    } else if (path == "/profile") {
        // The profile row signs in and then reads the profile under the same attempt, so the
        // sign-in's session cookie is stored while the held profile request is out.
        QNUserIDLoader::login(
            attempt, demo.phone, demo.password,
            [attempt, o](const QString &) {
                QNUserIDLoader::achieveUserInformation(
                    attempt, [o](const QNUserInfo &) { ++o->success; }, failureInto(o));
            },
            failureInto(o));
    } else if (path == "/callback/login") {
        QNUserIDLoader::thirdLogin(attempt, bound.outsideType, bound.openid, replyInto(o), failureInto(o));
    } else if (path == "/callback/name") {
        QNUserIDLoader::thirdValidate(
            attempt, QStringLiteral("新名字"), [o](const QJsonValue &) { ++o->success; }, failureInto(o));
    } else {
        QNUserIDLoader::thirdRegister(attempt, QStringLiteral("新名字"), QString(), 0, QStringLiteral("new-openid"),
                                      replyInto(o), failureInto(o));
    }
    // The held request is out, and its answer waits at the server.
    QTRY_COMPARE(m_server->heldReplyCount(), 1);
    if (path == "/profile")
        QCOMPARE(StandInEnvironment::storedSessionCookies(), QStringList{m_account->lastSid()});

    if (byLogout)
        engine.logout();
    else
        engine.loginWithType(QNUserSourceTypeWeixin);
    // The superseded request has been given up: the server has no request left waiting on it.
    QTRY_COMPARE(m_server->unansweredRequestCount(role, path), 0);
    // Superseding removed every session cookie, including the one the profile row's sign-in
    // stored.
    QCOMPARE(StandInEnvironment::storedSessionCookies(), QStringList());

    // Releases the late answers, then waits and processes events so anything they would trigger
    // has run.
    m_server->releaseHeldReplies();
    settle();
    QVERIFY(m_env->flush());
    QCoreApplication::processEvents();
    // No callback of the superseded attempt ran.
    QCOMPARE(o->total(), 0);
    QCOMPARE(StandInEnvironment::storedSessionCookies(), QStringList());
    QVERIFY(m_hud.calls().isEmpty());
}

void tst_QNUserIDLoader::signInWorkEndsWithTheRun_data()
{
    // The run ends either by the engine's endSignIns or by the application quitting.
    QTest::addColumn<bool>("quits"); // the application quits; otherwise a test ends
    QTest::newRow("the account engine reset after a test") << false;
    QTest::newRow("the application quits") << true;
}

// The run ends while a sign-in is out and the keyring, unlocked late, waits for it to
// hand the run its stored session. The waiting work lets go of what it holds (the
// keyring's connection) while the application object is still there, and nothing of
// the sign-in counts afterwards: its request is given up, its answer calls nothing
// back and stores no session, the engine takes no result of it, and the stored
// session is not taken up.
void tst_QNUserIDLoader::signInWorkEndsWithTheRun()
{
    QFETCH(bool, quits);
    const AccountStandIn::Account demo = AccountStandIn::demoAccount();
    QNAuthManagementEngine &engine = QNAuthManagementEngine::sharedEngine();
    // Restores the file keychain at scope exit, even on an early return.
    const auto keychainBack = qScopeGuard([] { Keychain::useFileOnly(); });
    // The keychain is read but keeps no changes, which the end of the test confirms.
    Keychain::useFileForReadingOnly();
    engine.initCheck();
    m_server->holdReplies(kAccount, "/user/dologin");
    auto o = std::make_shared<Outcome>();
    const QNSignInAttempt attempt = engine.loginWithType(QNUserSourceTypeOwnApp);
    QNUserIDLoader::login(attempt, demo.phone, demo.password, sidInto(o), failureInto(o));
    QTRY_COMPARE(m_server->heldReplyCount(), 1);

    // Plays the part of the keyring connection the waiting work holds; the lambda below captures
    // it, so held expires only when the engine drops that lambda.
    auto connection = std::make_shared<int>(0);
    const std::weak_ptr<int> held = connection;
    auto moved = std::make_shared<bool>(false);
    auto decided = std::make_shared<std::optional<bool>>();
    engine.takeUpStoredSession([connection, moved] { *moved = true; },
                               [decided](bool tookUp) { *decided = tookUp; });
    // Only the engine's copy of the lambda now keeps the object alive.
    connection.reset();
    QVERIFY2(!held.expired(), "the take-up does not wait for the sign-in");

    if (quits) {
        // Queues a quit and runs the event loop until that quit makes exec return.
        QTimer::singleShot(0, QCoreApplication::instance(), &QCoreApplication::quit);
        QCoreApplication::exec();
    } else {
        engine.endSignIns();
    }
    // The application object still exists after the run ended, and the waiting work has already
    // let go.
    QVERIFY(QCoreApplication::instance());
    QVERIFY(held.expired());
    QVERIFY(!attempt.isCurrent());
    QVERIFY(!engine.isWaitingForLoginResult());
    // The sign-in request was given up on the wire.
    QTRY_COMPARE(m_server->unansweredRequestCount(kAccount, "/user/dologin"), 0);

    m_server->releaseHeldReplies();
    settle();
    QVERIFY(m_env->flush());
    QCoreApplication::processEvents();
    QCOMPARE(o->total(), 0);
    // Neither the move nor the decision callback of the take-up ran.
    QVERIFY(!*moved);
    QVERIFY(!decided->has_value());
    // The keychain still keeps no changes.
    QVERIFY(!Keychain::keepsChanges());
    QCOMPARE(StandInEnvironment::storedSessionCookies(), QStringList());
    QCOMPARE(engine.loginState(), QNLoginStateNotLoggedIn);
    QVERIFY(m_hud.calls().isEmpty());
}

// A run whose keychain keeps changes in memory only (the secrets out of reach at
// start) is signed out for itself: a sign-in and a logout made in it touch nothing
// that the next start with the secrets reads. That start is signed in with the
// remembered session, whose cookie goes out and which the server still holds.
void tst_QNUserIDLoader::signInAndLogoutWithoutTheSecretsLeaveTheRememberedSession()
{
    const AccountStandIn::Account demo = AccountStandIn::demoAccount();
    QNAuthManagementEngine &engine = QNAuthManagementEngine::sharedEngine();
    // Does what the screens do after a sign-in: starts an own-app attempt and posts the user-info
    // notification with name, sid and source type.
    const auto signInThroughTheEngine = [&](const OutcomePtr &signIn) {
        engine.loginWithType(QNUserSourceTypeOwnApp);
        NotificationCenter::defaultCenter().post(QString::fromLatin1(kAchieveUserInfoNotification), nullptr,
                                                 {{QString::fromLatin1(kUserNameInfoKey), demo.username},
                                                  {QString::fromLatin1(kUserSidInfoKey), signIn->sid},
                                                  {QString::fromLatin1(kUserSourceTypeKey), int(QNUserSourceTypeOwnApp)}});
    };
    const OutcomePtr remembered = loginAndWait(demo.phone, demo.password);
    QCOMPARE(remembered->success, 1);
    signInThroughTheEngine(remembered);
    QCOMPARE(engine.loginState(), QNLoginStateLoggedIn);
    const QString cookieFile = Paths::dataFile(QStringLiteral("cookies.txt"));
    // The cookie file exists once the remembered session has been stored.
    QTRY_VERIFY(QFile::exists(cookieFile));
    settle();
    // Byte snapshots of the cookie and defaults files, to compare after the run without secrets.
    const QByteArray cookiesBefore = [&] {
        QFile file(cookieFile);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    const QString defaultsFile = Paths::dataFile(QStringLiteral("defaults.ini"));
    const QByteArray defaultsBefore = [&] {
        QFile file(defaultsFile);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();

    // The next start: the secrets are held but not given. The run is signed out, and
    // signs in and out by itself.
    const auto keychainBack = qScopeGuard([] { Keychain::useFileOnly(); });
    Keychain::useFileForReadingOnly();
    // A new network manager is made for the next start; the cookie jar now writes no file.
    SessionManager::resetSharedNetworkAccessManager();
    QVERIFY(!SessionManager::sharedCookieJar().writesFile());
    engine.initCheck();
    // That start begins signed out.
    QCOMPARE(engine.loginState(), QNLoginStateNotLoggedIn);
    const OutcomePtr forTheRun = loginAndWait(demo.phone, demo.password);
    QCOMPARE(forTheRun->success, 1);
    // The run's own session differs from the remembered one.
    QVERIFY(forTheRun->sid != remembered->sid);
    signInThroughTheEngine(forTheRun);
    QCOMPARE(engine.sid(), forTheRun->sid);
    bool loggedOut = false;
    QNUserIDLoader::logoutOnSuccess([&loggedOut] { loggedOut = true; });
    QTRY_VERIFY(loggedOut);
    settle();
    // The standard defaults are reset before the files are compared.
    UserDefaults::resetStandardUserDefaults();
    // Neither file changed: the sign-in and logout of that run touched nothing the next start
    // reads.
    for (const auto &[file, before] : {std::pair{cookieFile, cookiesBefore}, std::pair{defaultsFile, defaultsBefore}}) {
        QFile now(file);
        QVERIFY(now.open(QIODevice::ReadOnly));
        QCOMPARE(now.readAll(), before);
    }

    // A later start with the secrets back: signed in as before, and the server knows it.
    Keychain::useFileOnly();
    SessionManager::resetSharedNetworkAccessManager();
    UserDefaults::resetStandardUserDefaults();
    engine.initCheck();
    QCOMPARE(engine.loginState(), QNLoginStateLoggedIn);
    // Signed in again with the remembered session.
    QCOMPARE(engine.sid(), remembered->sid);
    QCOMPARE(engine.username(), demo.username);
    // Cleared, so the last main-server request is the profile read below.
    m_server->clearRequests();
    const OutcomePtr profile = profileAndWait();
    QCOMPARE(profile->success, 1);
    QCOMPARE(profile->userInfo.nickName(), demo.username);
    // The remembered session's cookie goes out, and the server still holds that session.
    QCOMPARE(m_server->lastRequest(QStringLiteral("main")).header("Cookie"), "PHPSESSID=" + remembered->sid.toLatin1());
}

namespace {
// Every console message of the flow below collects here.
QStringList g_console;
void captureMessage(QtMsgType, const QMessageLogContext &, const QString &message)
{
    // Stores every message whatever its type, so any level of logging is covered.
    g_console << message;
}
} // namespace

void tst_QNUserIDLoader::secretsStayOffTheConsole()
{
    g_console.clear();
    const QtMessageHandler previous = qInstallMessageHandler(captureMessage);
    // Restores the previous handler if a check returns early.
    auto restore = qScopeGuard([previous] { qInstallMessageHandler(previous); });
    const QString phone = QStringLiteral("13912345678");
    const QString password = QStringLiteral("Sup3rSecretPw");

    auto code = std::make_shared<Outcome>();
    QNUserIDLoader::achieveVerifyCode(phone, QString(), tokenInto(code), failureInto(code));
    QVERIFY(QTest::qWaitFor([&] { return code->total() > 0; }, 10000));
    auto reg = std::make_shared<Outcome>();
    QNUserIDLoader::registerPhoneNumber(phone, m_account->verificationCode(), password, QStringLiteral("secretname"),
                                        code->token, code->publicKey, plainInto(reg), failureInto(reg));
    QVERIFY(QTest::qWaitFor([&] { return reg->total() > 0; }, 10000));
    const OutcomePtr login = loginAndWait(phone, password);
    auto out = std::make_shared<Outcome>();
    QNAuthManagementEngine::sharedEngine().setSid(login->sid);
    QNUserIDLoader::logoutOnSuccess([out] { ++out->success; });
    QVERIFY(QTest::qWaitFor([&] { return out->total() > 0; }, 10000));
    // The guard is dismissed and the handler restored by hand before the checks, so the captured
    // text covers the flow alone.
    restore.dismiss();
    qInstallMessageHandler(previous);

    QCOMPARE(reg->success, 1);
    QCOMPARE(login->success, 1);
    QCOMPARE(out->success, 1);
    const QString console = g_console.join(QLatin1Char('\n'));
    // None of password, code, token, sid or phone may appear; the failure message names none of
    // them.
    for (const QString &secret : {password, m_account->verificationCode(), code->token, login->sid, phone})
        QVERIFY2(!console.contains(secret), qPrintable(QStringLiteral("a secret reached the console")));
}

// The .moc include below is needed because this Q_OBJECT class is declared in a .cpp file.
VELKO_TEST_GUILESS_MAIN(tst_QNUserIDLoader)
#include "tst_qnuseridloader.moc"
