// velko-test: secret-service
// How a start takes what the desktop's Secret Service answers (the test's own, on a
// D-Bus session of its own: tests/support/with-secret-service.sh): an error, no
// answer, and the session the secrets travel in.
#include "core/account/QNAuthManagementEngine.h"
#include "platform/foundation/Keychain.h"
#include "platform/foundation/Paths.h"
#include "platform/system/SecretServiceKeychain.h"
#include "support/SecretServiceHold.h"
#include "support/TestHome.h"
#include "support/TestMain.h"
#include "support/TestSecretService.h"

#include <QFile>
#include <QRegularExpression>
#include <QtTest>

using namespace secretservicetest;

namespace {

QByteArray fileText(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class tst_SecretServiceAnswers : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void serviceAnsweringWithAnErrorIsNoService();
    void noSecretCrossesTheBusInClear();
    void serviceNotAnsweringAndHoldingNothingIsNoService();
    void everyStartAsksTheServiceOnTheBusThen();

private:
    std::unique_ptr<TestHome> m_home;
};

void tst_SecretServiceAnswers::initTestCase()
{
    QVERIFY2(SecretServiceKeychain::isAvailable(), "no Secret Service: run through tests/support/with-secret-service.sh");
    registerTypes();
}

void tst_SecretServiceAnswers::init()
{
    m_home = std::make_unique<TestHome>();
    Keychain::useFileOnly();
}

void tst_SecretServiceAnswers::cleanup()
{
    Keychain::useFileOnly();
    m_home.reset();
}

// An activatable service that fails to start answers every start with an error: the
// start takes the private file (0600) and says so, and a sign-in made there is kept
// start after start.
void tst_SecretServiceAnswers::serviceAnsweringWithAnErrorIsNoService()
{
    const FailingServiceInPlace failing;
    QVERIFY(failing.isRegistered());
    QNAuthManagementEngine &engine = QNAuthManagementEngine::sharedEngine();

    for (int start = 0; start < 2; ++start) {
        QVERIFY(SecretServiceKeychain::isAvailable());
        QVERIFY(!installService());
        QCOMPARE(Keychain::storeName(), QStringLiteral("file"));
        QVERIFY(Keychain::keepsChanges());
        engine.initCheck();
        if (start == 0) {
            QCOMPARE(engine.loginState(), QNLoginStateNotLoggedIn);
            engine.setUsername(QStringLiteral("张三"));
            engine.setSid(QStringLiteral("sid-kept-in-the-file"));
            engine.setUserSourceType(QNUserSourceTypeOwnApp);
            engine.refreshStoredData();
            QVERIFY(fileText(Keychain::fileName()).contains("sid-kept-in-the-file"));
            QCOMPARE(QFile::permissions(Keychain::fileName()) & (QFile::ReadGroup | QFile::ReadOther),
                     QFile::Permissions());
        } else {
            QCOMPARE(engine.loginState(), QNLoginStateLoggedIn);
            QCOMPARE(engine.sid(), QStringLiteral("sid-kept-in-the-file"));
        }
        Keychain::useFileOnly();
    }
    engine.cleanStoredData();
}

// A service that does not answer by the deadline, for a data folder whose secrets it
// was never given, is taken for none: the file keeps what the run makes.
void tst_SecretServiceAnswers::serviceNotAnsweringAndHoldingNothingIsNoService()
{
    {
        SecretServiceHold hold;
        QVERIFY2(hold.isHolding(), "no test service to hold: run through tests/support/with-secret-service.sh");
        QVERIFY(!installService(kDeadlinePassesAtOnce));
    }
    QCOMPARE(Keychain::storeName(), QStringLiteral("file"));
    QVERIFY(Keychain::setString(QStringLiteral("device-made"), QStringLiteral("com.tamrin.velko.identifierForVendor")));
    QVERIFY(fileText(Keychain::fileName()).contains("device-made"));
    // A later start that reaches the service moves them there.
    Keychain::useFileOnly();
    QVERIFY(installService());
    QCOMPARE(Keychain::stringForKey(QStringLiteral("com.tamrin.velko.identifierForVendor")), QStringLiteral("device-made"));
    QVERIFY(Keychain::waitForPendingWrites());
    QVERIFY(!QFile::exists(Keychain::fileName()));
}

// Sessions with the service are encrypted: a watcher of the session bus sees no
// plain session opened and none of the secrets, while a start writes them (a sign-in's
// session id, the cookie file's key, the device's token) and the next one reads them.
void tst_SecretServiceAnswers::noSecretCrossesTheBusInClear()
{
    BusMonitor monitor;
    QVERIFY2(monitor.isWatching(), "dbus-monitor could not watch the test's bus");
    const QString sid = QStringLiteral("sid-on-the-bus-5f1c2a");
    const QByteArray cookieKey = QByteArrayLiteral("cookie-file-key-0123456789abcdef");
    const QString token = QStringLiteral("token-on-the-bus-9b7e");

    QVERIFY(installService());
    QVERIFY(Keychain::setString(sid, QStringLiteral("kUserSidInfoKey")));
    QVERIFY(Keychain::setData(cookieKey, QStringLiteral("platform.cookieFileKey")));
    QVERIFY(Keychain::setString(token, QStringLiteral("com.tamrin.velko.devicetoken")));
    QVERIFY(Keychain::waitForPendingWrites());
    Keychain::useFileOnly();
    QVERIFY(installService());
    QCOMPARE(Keychain::stringForKey(QStringLiteral("kUserSidInfoKey")), sid);
    QCOMPARE(Keychain::dataForKey(QStringLiteral("platform.cookieFileKey")), cookieKey);

    const QByteArray said = monitor.text();
    QVERIFY(said.contains("member=SetSecret") || said.contains("member=CreateItem"));
    QVERIFY(said.contains("member=GetSecrets"));
    static const QRegularExpression openSession(QStringLiteral("member=OpenSession\\s+string \"([^\"]*)\""));
    QStringList algorithms;
    for (auto it = openSession.globalMatch(QString::fromUtf8(said)); it.hasNext();)
        algorithms << it.next().captured(1);
    QVERIFY(!algorithms.isEmpty());
    QVERIFY2(!algorithms.contains(QStringLiteral("plain")), qPrintable(algorithms.join(QLatin1Char(' '))));
    // The items travel as Base64 of their JSON ("eyJ…" is "{\"…"), and hold the values.
    for (const QByteArray &secret : {sid.toUtf8(), cookieKey, cookieKey.toBase64(), token.toUtf8(), QByteArray("eyJ")})
        QVERIFY2(!said.contains(secret), secret.constData());
}

// Starts in one process (a test's) each ask the service on the bus at the time: one
// that fails after one that reached the keyring, and the keyring again after it.
void tst_SecretServiceAnswers::everyStartAsksTheServiceOnTheBusThen()
{
    QVERIFY(installService());
    QCOMPARE(Keychain::storeName(), QStringLiteral("Secret Service"));
    Keychain::useFileOnly();
    {
        const FailingServiceInPlace failing;
        QVERIFY(failing.isRegistered());
        QVERIFY(!installService());
        QCOMPARE(Keychain::storeName(), QStringLiteral("file"));
        Keychain::useFileOnly();
    }
    QVERIFY(installService());
    QCOMPARE(Keychain::storeName(), QStringLiteral("Secret Service"));
}

VELKO_TEST_GUILESS_MAIN(tst_SecretServiceAnswers)
#include "tst_secretserviceanswers.moc"
