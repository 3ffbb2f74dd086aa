#include "support/StandInEnvironment.h"

#include "core/account/QNAuthManagementEngine.h"
#include "core/foundation/QNConfiguration.h"
#include "core/net/QNSessionManager.h"
#include "platform/net/PersistentCookieJar.h"

#include <QDateTime>
#include <QNetworkCookie>
#include <QTest>

StandInEnvironment::StandInEnvironment(const QStringList &roles)
    : m_home(std::make_unique<TestHome>())
{
    // Reset first, so the session managers this test uses are created afresh rather than carried
    // over from the previous test.
    restartNetwork();
    m_server = std::make_unique<StandInServer>(roles);
    m_server->applyToConfiguration();
    // The flush endpoint gets an immediate accepting reply up front, so flush() works even without
    // acceptEverything().
    if (roles.contains(QStringLiteral("main")))
        m_server->setReply(QStringLiteral("main"), "/flush", ScriptedReply::json(R"({"code":1})"));
}

StandInEnvironment::~StandInEnvironment()
{
    // A sign-in the test left out, and what waited for it, are not the next test's.
    QNAuthManagementEngine::sharedEngine().endSignIns();
    // The managers are dropped before the server is destroyed, and the home folder goes last.
    restartNetwork();
    m_server.reset();
    m_home.reset();
}

void StandInEnvironment::acceptEverything()
{
    // Every role answers {"code":1} to any request that no reply or handler of its own answers.
    for (const QString &role : StandInServer::allRoles())
        m_server->setDefaultHandler(role, [](const RecordedRequest &) { return ScriptedReply::json(R"({"code":1})"); });
}

AccountStandIn *StandInEnvironment::startAccounts()
{
    QNConfiguration::sharedConfiguration().setKey(QStringLiteral("signSalt"), testSalt());
    auto *accounts = new AccountStandIn(m_server.get(), testSalt());
    // The demo account is always known, so signing the demo account in finds it.
    accounts->addAccount(AccountStandIn::demoAccount());
    return accounts;
}

bool StandInEnvironment::flush(int delayMs)
{
    // A positive delay replaces the /flush reply for the rest of the test; a later flush(0) keeps
    // that delay.
    if (delayMs > 0) {
        ScriptedReply reply = ScriptedReply::json(R"({"code":1})");
        reply.delayMs = delayMs;
        m_server->setReply(QStringLiteral("main"), "/flush", reply);
    }
    // Shared, so a completion that arrives after the wait has timed out still writes to memory
    // that is alive.
    auto done = std::make_shared<bool>(false);
    DataTask *task = QNSessionManager::sharedWWWSessionManager().dataTaskWithMethod(
        "GET", QNRequestEffect::Reads, QStringLiteral("flush"), {}, [done](const HTTPURLResponse &, const QJsonValue &, const Error &) { *done = true; });
    task->resume();
    // Waits up to 20 seconds. Any completion counts as done, an error included.
    return QTest::qWaitFor([done] { return *done; }, 20000);
}

void StandInEnvironment::restartNetwork()
{
    QNSessionManager::resetSharedSessionManagers();
    SessionManager::resetSharedNetworkAccessManager();
}

bool StandInEnvironment::settleAccountClient(int timeoutMs)
{
    bool done = false;
    // Any completion of this request on the account client's manager sets done, an error included.
    QNSessionManager::sharedIDSessionManager()
        .dataTaskWithMethod("GET", QNRequestEffect::Reads, QStringLiteral("barrier"), {},
                            [&done](const HTTPURLResponse &, const QJsonValue &, const Error &) { done = true; })
        ->resume();
    return QTest::qWaitFor([&done] { return done; }, timeoutMs);
}

QString StandInEnvironment::signIn(AccountStandIn &accounts, const AccountStandIn::Account &account,
                                   const QString &photo, int sign)
{
    // The session is opened under the first non-empty of the key, the phone and the username.
    const QString sid = accounts.openSession(
        !account.key.isEmpty() ? account.key : !account.phone.isEmpty() ? account.phone : account.username);
    // The server hands its session cookie to every role on the host, and keeps a
    // remembered session (as every sign-in of the application asks) past the process.
    QNetworkCookie cookie("PHPSESSID", sid.toLatin1());
    cookie.setPath(QStringLiteral("/"));
    // The expiry date makes the cookie persistent, so the jar keeps it as a remembered session.
    cookie.setExpirationDate(QDateTime::currentDateTimeUtc().addDays(AccountStandIn::kRememberedSessionDays));
    const QUrl host(m_server->baseAddress(QStringLiteral("account")));
    SessionManager::sharedCookieJar().setCookiesFromUrl({cookie}, host);

    QNAuthManagementEngine &engine = QNAuthManagementEngine::sharedEngine();
    engine.setUsername(account.username);
    engine.setScore(account.score);
    engine.setLevel(account.level);
    // A null photo means the default avatar; an empty but non-null one is stored as it is.
    engine.setPhoto(photo.isNull() ? QNAuthManagementEngine::defaultAvatarUrl() : photo);
    engine.setSign(sign);
    engine.setSid(sid);
    // outsideType 0, 1 and 2 pick the three outside sources. Any other value, including a negative
    // one, means the application's own account.
    switch (account.outsideType) {
    case 0:
        engine.setUserSourceType(QNUserSourceTypeQQ);
        break;
    case 1:
        engine.setUserSourceType(QNUserSourceTypeWeibo);
        break;
    case 2:
        engine.setUserSourceType(QNUserSourceTypeWeixin);
        break;
    default:
        engine.setUserSourceType(QNUserSourceTypeOwnApp);
        break;
    }
    // The fields are stored as a login stores them before the engine is marked logged in.
    engine.refreshStoredData();
    engine.setLoginState(QNLoginStateLoggedIn);
    return sid;
}

void StandInEnvironment::signOut()
{
    QNAuthManagementEngine &engine = QNAuthManagementEngine::sharedEngine();
    engine.cleanStoredData();
    engine.setLoginState(QNLoginStateNotLoggedIn);
}

QStringList StandInEnvironment::storedSessionCookies()
{
    QStringList values;
    for (const QNetworkCookie &cookie : SessionManager::sharedCookieJar().allStoredCookies()) {
        // Only PHPSESSID values are kept, in the jar's order, so a test can see whether a
        // remembered session survived or was removed.
        if (cookie.name() == "PHPSESSID")
            values << QString::fromLatin1(cookie.value());
    }
    return values;
}
