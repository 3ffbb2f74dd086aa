/*
 * Tests the password-reset flow of QNResetPasswordModel against a local account server driven by
 * AccountStandIn. Most tests first get a verification token and public key through
 * QNUserIDLoader::achieveVerifyCode, then call captchaValidation and resetNewPassword and inspect
 * both the callbacks and the requests the server recorded. The check and reset helpers give each
 * call a shared Outcome that its callbacks fill, and wait up to ten seconds for the first
 * callback. init builds a fresh environment, salt and demo account for every test and installs a
 * recording HUD, which cleanup uninstalls. Tests that expect nothing on the wire call settle
 * before counting requests, so a late send would still be counted.
 */
#include "core/account/QNResetPasswordModel.h"
#include "core/account/QNUserIDLoader.h"
#include "core/foundation/QNConfiguration.h"
#include "core/net/InvalidLoginState.h"
#include "core/services/QNRecordingStatusHUD.h"
#include "support/AccountStandIn.h"
#include "support/StandInEnvironment.h"
#include "support/StandInServer.h"
#include "support/TestMain.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

namespace {
// Set both as the configured signSalt and as the salt AccountStandIn checks, so signed requests
// from the client verify on the server.
const QString kTestSalt = QStringLiteral("TestSalt0123ab");
const QString kAccount = QStringLiteral("account");
// The two paths the reset flow sends to; count() on them shows whether a step reached the server
// at all.
const QByteArray kCheck = "/user/resetpasswordbyios";
const QByteArray kReset = "/user/resetpassword";

// What the callbacks of one call received; every test expects total() to be exactly 1.
struct Outcome {
    int success = 0;
    int failure = 0;
    Error error;
    QString token;
    QString publicKey;
    // Starts Undefined, so a test can tell a reply that was never handed over from one that
    // decoded to null.
    QJsonValue object = QJsonValue(QJsonValue::Undefined);
    int total() const { return success + failure; }
};
using OutcomePtr = std::shared_ptr<Outcome>;

// A scripted reply that closes the connection without answering, as a link dropped mid-request
// would.
ScriptedReply connectionReset()
{
    ScriptedReply reply;
    reply.closeWithoutReply = true;
    return reply;
}

bool isEncryptionError(const Error &error)
{
    // True only for the app's own error domain with the encryption-failed code, which tells a
    // refusal before sending apart from a transport error.
    return error.domain == QString::fromLatin1(kQNErrorDomain) && error.code == kQNEncryptionFailedErrorCode;
}
} // namespace

class tst_QNResetPasswordModel : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void codeCheckSendsEncryptedPhoneAndCode();
    void codeCheckWithoutUsableKeySendsNothing_data();
    void codeCheckWithoutUsableKeySendsNothing();
    void codeCheckFailures_data();
    void codeCheckFailures();
    void newPasswordTravelsWithTheNewToken();
    void newPasswordHandsOverAnyDecodedReply_data();
    void newPasswordHandsOverAnyDecodedReply();
    void newPasswordWithoutEncryptionSendsNothing_data();
    void newPasswordWithoutEncryptionSendsNothing();

private:
    // A code sent to the demo phone: the token and key of its request.
    void requestCode(QString *token, QString *key);
    // Both return after the first callback or after ten seconds; they do not fail on timeout,
    // callers read the counts instead.
    OutcomePtr check(const QString &phone, const QString &code, const QString &token, const QString &key);
    OutcomePtr reset(const QString &password, const QString &token, const QString &key);
    void settle() { QVERIFY(StandInEnvironment::settleAccountClient()); }
    // Counts requests to the account server on one path since init, across every call the test
    // made.
    int count(const QByteArray &path) const { return m_server->requests(kAccount, path).size(); }

    std::unique_ptr<StandInEnvironment> m_env;
    StandInServer *m_server = nullptr;
    AccountStandIn *m_account = nullptr;
    QNRecordingStatusHUD m_hud;
    // The demo account's phone, registered again in each init, so the code request and check name
    // an account the server knows.
    QString m_phone = AccountStandIn::demoAccount().phone;
};

void tst_QNResetPasswordModel::init()
{
    // A new environment per test, so recorded requests and scripted replies never carry over
    // between tests.
    m_env = std::make_unique<StandInEnvironment>();
    m_server = &m_env->server();
    QVERIFY(m_env->isListening());
    m_env->acceptEverything();
    // The salt is configured before AccountStandIn is built with the same value; a mismatch would
    // make the server reject every signed request.
    QNConfiguration::sharedConfiguration().setKey(QStringLiteral("signSalt"), kTestSalt);
    m_account = new AccountStandIn(m_server, kTestSalt);
    m_account->addAccount(AccountStandIn::demoAccount());
    // Cleared before installing, so each test sees only the HUD calls it caused.
    m_hud.clear();
    QNStatusHUD::setShared(&m_hud);
}

void tst_QNResetPasswordModel::cleanup()
{
    // The shared HUD is cleared before the environment goes, so nothing after this test reports to
    // this object's HUD.
    QNStatusHUD::setShared(nullptr);
    m_account = nullptr;
    m_server = nullptr;
    m_env.reset();
}

// Requests a recovery code (find "1") for the demo phone; both callbacks set done so the wait ends
// either way, and an empty token then fails the test on the failure path.
void tst_QNResetPasswordModel::requestCode(QString *token, QString *key)
{
    bool done = false;
    QNUserIDLoader::achieveVerifyCode(
        m_phone, QStringLiteral("1"),
        [&](const QString &t, const QString &k) {
            *token = t;
            *key = k;
            done = true;
        },
        [&](const Error &) { done = true; });
    QTRY_VERIFY(done);
    QVERIFY(!token->isEmpty());
}

OutcomePtr tst_QNResetPasswordModel::check(const QString &phone, const QString &code, const QString &token,
                                           const QString &key)
{
    auto o = std::make_shared<Outcome>();
    QNResetPasswordModel::captchaValidation(
        phone, code, token, key,
        [o](const QString &t, const QString &k) {
            ++o->success;
            o->token = t;
            o->publicKey = k;
        },
        [o](const Error &error) {
            ++o->failure;
            o->error = error;
        });
    (void)QTest::qWaitFor([&] { return o->total() > 0; }, 10000);
    return o;
}

OutcomePtr tst_QNResetPasswordModel::reset(const QString &password, const QString &token, const QString &key)
{
    auto o = std::make_shared<Outcome>();
    QNResetPasswordModel::resetNewPassword(
        password, token, key,
        [o](const QJsonValue &object) {
            ++o->success;
            o->object = object;
        },
        [o](const Error &error) {
            ++o->failure;
            o->error = error;
        });
    (void)QTest::qWaitFor([&] { return o->total() > 0; }, 10000);
    return o;
}

void tst_QNResetPasswordModel::codeCheckSendsEncryptedPhoneAndCode()
{
    QString token, key;
    requestCode(&token, &key);
    const RecordedRequest codeRequest = m_server->lastRequest(kAccount);
    QCOMPARE(codeRequest.path, QByteArray("/user/getmobilecode"));
    // The code request itself carried the recovery flag, since the demo phone is already
    // registered.
    QCOMPARE(codeRequest.queryValue(QStringLiteral("find")), QStringLiteral("1"));

    const OutcomePtr o = check(m_phone, QStringLiteral("123456"), token, key);
    QCOMPARE(o->success, 1);
    QCOMPARE(o->failure, 0);
    const RecordedRequest request = m_server->lastRequest(kAccount);
    QCOMPARE(request.method, QByteArray("GET"));
    QCOMPARE(request.path, kCheck);
    // The check goes out without a session cookie; it is made before any sign-in.
    QVERIFY(!request.hasHeader("Cookie"));
    // Phone and code encrypted with the code request's key; the token in plain.
    QVERIFY(request.queryValue(QStringLiteral("phone")) != m_phone);
    // AccountStandIn decrypts the recorded values with its private key, so equality here shows
    // they were encrypted with the key handed out by the code request.
    QCOMPARE(m_account->decryptedValue(kCheck, QStringLiteral("phone")), m_phone);
    QCOMPARE(m_account->decryptedValue(kCheck, QStringLiteral("code")), QStringLiteral("123456"));
    QCOMPARE(request.queryValue(QStringLiteral("token")), token);
    // The new pair of the reply's "data", not the one sent.
    QCOMPARE(o->token, m_account->lastResetToken());
    // The success callback gets the fresh token from the reply, which must differ from the one
    // sent, since the reset goes on with the new pair.
    QVERIFY(o->token != token);
    QCOMPARE(o->publicKey, m_account->publicKeyPem());
    // A successful check alone never sends the new password.
    QCOMPARE(count(kReset), 0);
}

void tst_QNResetPasswordModel::codeCheckWithoutUsableKeySendsNothing_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("code");
    // Three ways encryption cannot happen: no key, PEM framing around a body that is no key, and
    // an empty code with a real key.
    QTest::newRow("no key yet") << QString() << QStringLiteral("123456");
    QTest::newRow("key that is no key") << QStringLiteral("-----BEGIN PUBLIC KEY-----\nAAAA\n-----END PUBLIC KEY-----")
                                        << QStringLiteral("123456");
    QTest::newRow("empty code") << QStringLiteral("usable") << QString();
}

void tst_QNResetPasswordModel::codeCheckWithoutUsableKeySendsNothing()
{
    QFETCH(QString, key);
    QFETCH(QString, code);
    // "usable" is a marker for the server's real key, which only exists once init has run.
    if (key == QLatin1String("usable"))
        key = m_account->publicKeyPem();
    const OutcomePtr o = check(m_phone, code, QStringLiteral("token"), key);
    QCOMPARE(o->success, 0);
    QCOMPARE(o->failure, 1);
    QVERIFY(isEncryptionError(o->error));
    // settle first, so a request sent after the failure callback would still be counted.
    settle();
    QCOMPARE(count(kCheck), 0);
}

void tst_QNResetPasswordModel::codeCheckFailures_data()
{
    QTest::addColumn<QString>("fault");
    // false means the failure callback got a null Error, i.e. the server answered with a refusal
    // the client read.
    QTest::addColumn<bool>("withError"); // a failed transfer, or an answer that is no JSON object
    QTest::newRow("wrong code") << "wrong code" << false;
    QTest::newRow("spent token") << "spent token" << false;
    QTest::newRow("no account for the phone") << "stranger" << false;
    QTest::newRow("connection dropped") << "reset" << true;
    QTest::newRow("accepted without a new token") << "no token" << false;
    QTest::newRow("accepted without a new key") << "no key" << false;
    QTest::newRow("not JSON") << "garbage" << true;
    QTest::newRow("server error page") << "500" << true;
}

void tst_QNResetPasswordModel::codeCheckFailures()
{
    QFETCH(QString, fault);
    QFETCH(bool, withError);
    QString token, key;
    requestCode(&token, &key);
    QString phone = m_phone;
    QString code = QStringLiteral("123456");
    if (fault == QLatin1String("wrong code"))
        code = QStringLiteral("654321");
    else if (fault == QLatin1String("spent token"))
        QCOMPARE(check(m_phone, code, token, key)->success, 1);
    else if (fault == QLatin1String("stranger"))
        phone = QStringLiteral("13912345678");
    else if (fault == QLatin1String("reset"))
        m_server->setReply(kAccount, kCheck, connectionReset());
    else if (fault == QLatin1String("no token"))
        m_server->setReply(kAccount, kCheck, ScriptedReply::json(R"({"code":1,"data":{"pub_key":"k"}})"));
    else if (fault == QLatin1String("no key"))
        m_server->setReply(kAccount, kCheck, ScriptedReply::json(R"({"code":1,"data":{"token":"t"}})"));
    else if (fault == QLatin1String("garbage"))
        m_server->setReply(kAccount, kCheck, ScriptedReply::json("oops"));
    else if (fault == QLatin1String("500"))
        m_server->setReply(kAccount, kCheck, ScriptedReply::json(R"({"code":1,"data":{}})", 500));

    const OutcomePtr o = check(phone, code, token, key);
    QCOMPARE(o->success, 0);
    QCOMPARE(o->failure, 1);
    // bool(error) is true only when an Error was set, e.g. for the dropped connection, the
    // non-JSON body and the status 500 reply.
    QCOMPARE(bool(o->error), withError);
    settle();
    // Rechecked after settle: no second callback arrived late for the same call.
    QCOMPARE(o->total(), 1);
    QCOMPARE(count(kReset), 0);
}

void tst_QNResetPasswordModel::newPasswordTravelsWithTheNewToken()
{
    QString token, key;
    requestCode(&token, &key);
    const OutcomePtr checked = check(m_phone, QStringLiteral("123456"), token, key);
    QCOMPARE(checked->success, 1);

    // The reset goes on with the check's new token and key, not the pair of the code request.
    const OutcomePtr o = reset(QStringLiteral("newpass99"), checked->token, checked->publicKey);
    QCOMPARE(o->success, 1);
    QCOMPARE(o->object.toObject().value(QStringLiteral("code")).toInt(), 1);
    const RecordedRequest request = m_server->lastRequest(kAccount);
    QCOMPARE(request.path, kReset);
    QVERIFY(!request.hasHeader("Cookie"));
    QCOMPARE(request.queryValue(QStringLiteral("token")), checked->token);
    QVERIFY(request.queryValue(QStringLiteral("password")) != QStringLiteral("newpass99"));
    // Password is encrypted with the key from the check's reply; AccountStandIn recovers the plain
    // text.
    QCOMPARE(m_account->decryptedValue(kReset, QStringLiteral("password")), QStringLiteral("newpass99"));
    // The account now signs in with the new password only.
    QCOMPARE(m_account->accounts().first().password, QStringLiteral("newpass99"));

    // The token is good for one new password.
    const OutcomePtr again = reset(QStringLiteral("another1"), checked->token, checked->publicKey);
    QCOMPARE(again->success, 1);
    // A second use of the same token still reaches the success callback, carrying the server's
    // refusal code -2; the stored password stays unchanged.
    QCOMPARE(again->object.toObject().value(QStringLiteral("code")).toInt(), -2);
    QCOMPARE(m_account->accounts().first().password, QStringLiteral("newpass99"));
}

void tst_QNResetPasswordModel::newPasswordHandsOverAnyDecodedReply_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("handedOver");
    // true means the decoded body goes to the success callback, refusals and replies without a
    // code included; arrays and non-JSON go to failure.
    QTest::newRow("refusal") << QByteArray(R"({"code":-3,"msg":"验证码错误"})") << true;
    QTest::newRow("no code") << QByteArray(R"({"msg":"?"})") << true;
    // No answer of the server's (a proxy's, say): a failure, as a lost connection is.
    QTest::newRow("array") << QByteArray(R"([1,2])") << false;
    QTest::newRow("a captive portal's page") << QByteArray("<html><body>Sign in</body></html>") << false;
}

void tst_QNResetPasswordModel::newPasswordHandsOverAnyDecodedReply()
{
    QFETCH(QByteArray, body);
    QFETCH(bool, handedOver);
    // Every body is served as text/html, so handing over depends on whether the body decodes to an
    // object, not on the content type.
    m_server->setReply(kAccount, kReset, ScriptedReply::text(body, "text/html"));
    const OutcomePtr o = reset(QStringLiteral("newpass99"), QStringLiteral("t"), m_account->publicKeyPem());
    QCOMPARE(o->success, int(handedOver));
    QCOMPARE(o->failure, int(!handedOver));
    if (handedOver)
        QCOMPARE(QJsonValue(QJsonDocument::fromJson(body).object()), o->object);
    else
        QVERIFY(bool(o->error));

    // A dropped connection is the one failure.
    m_server->setReply(kAccount, kReset, connectionReset());
    const OutcomePtr dropped = reset(QStringLiteral("newpass99"), QStringLiteral("t"), m_account->publicKeyPem());
    QCOMPARE(dropped->failure, 1);
    QVERIFY(bool(dropped->error));
    // A transport error, not the encryption error of the rows that send nothing.
    QVERIFY(!isEncryptionError(dropped->error));
}

void tst_QNResetPasswordModel::newPasswordWithoutEncryptionSendsNothing_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("key");
    QTest::newRow("no key") << QStringLiteral("newpass99") << QString();
    QTest::newRow("unusable key") << QStringLiteral("newpass99") << QStringLiteral("not a key");
    // An empty password fails even with a real key.
    QTest::newRow("empty password") << QString() << QStringLiteral("usable");
}

void tst_QNResetPasswordModel::newPasswordWithoutEncryptionSendsNothing()
{
    QFETCH(QString, password);
    QFETCH(QString, key);
    if (key == QLatin1String("usable"))
        key = m_account->publicKeyPem();
    const OutcomePtr o = reset(password, QStringLiteral("t"), key);
    QCOMPARE(o->success, 0);
    QCOMPARE(o->failure, 1);
    QVERIFY(isEncryptionError(o->error));
    settle();
    // Nothing reached the reset path, even after settle.
    QCOMPARE(count(kReset), 0);
}

// The .moc include below is needed because this Q_OBJECT class is declared in a .cpp file.
VELKO_TEST_GUILESS_MAIN(tst_QNResetPasswordModel)
#include "tst_qnresetpasswordmodel.moc"
