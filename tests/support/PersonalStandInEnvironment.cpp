#include "support/PersonalStandInEnvironment.h"

#include "core/account/QNAuthManagementEngine.h"
#include "core/foundation/QNConfiguration.h"
#include "platform/net/PersistentCookieJar.h"
#include "platform/net/SessionManager.h"
#include "support/AccountStandIn.h"
#include "support/PersonalStandIn.h"
#include "support/PushStatsStandIn.h"

#include <QNetworkCookie>

PersonalStandInEnvironment::PersonalStandInEnvironment()
    : m_env(std::make_unique<StandInEnvironment>())
{
    m_env->acceptEverything();
    QNConfiguration::sharedConfiguration().setKey(QStringLiteral("signSalt"), testSalt());
    m_account = new AccountStandIn(&m_env->server(), testSalt());
    m_account->addAccount(AccountStandIn::demoAccount());
    m_personal = new PersonalStandIn(m_account, m_account);
    m_personal->install(m_env->server());
    m_pushStats = new PushStatsStandIn(m_account);
    m_pushStats->install(m_env->server(), m_account);
    signOut();
}

PersonalStandInEnvironment::~PersonalStandInEnvironment()
{
    signOut();
    m_env.reset();
}

QString PersonalStandInEnvironment::signInDemo(const QString &photo, int sign)
{
    const AccountStandIn::Account demo = AccountStandIn::demoAccount();
    const QString sid = m_account->openSession(demo.phone);
    // The server hands its session cookie to every role on the host.
    QNetworkCookie cookie("PHPSESSID", sid.toLatin1());
    cookie.setPath(QStringLiteral("/"));
    SessionManager::sharedCookieJar().setCookiesFromUrl({cookie}, QUrl(m_env->server().baseAddress(QStringLiteral("account"))));

    QNAuthManagementEngine &engine = QNAuthManagementEngine::sharedEngine();
    engine.setUsername(demo.username);
    engine.setScore(demo.score);
    engine.setLevel(demo.level);
    engine.setPhoto(photo.isNull() ? QNAuthManagementEngine::defaultAvatarUrl() : photo);
    engine.setSign(sign);
    engine.setSid(sid);
    engine.setUserSourceType(QNUserSourceTypeOwnApp);
    engine.refreshStoredData();
    engine.setLoginState(QNLoginStateLoggedIn);
    return sid;
}

void PersonalStandInEnvironment::signOut()
{
    QNAuthManagementEngine &engine = QNAuthManagementEngine::sharedEngine();
    engine.cleanStoredData();
    engine.setLoginState(QNLoginStateNotLoggedIn);
}
