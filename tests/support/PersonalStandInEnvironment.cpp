#include "support/PersonalStandInEnvironment.h"

#include "support/AccountStandIn.h"
#include "support/PersonalStandIn.h"
#include "support/PushStatsStandIn.h"

PersonalStandInEnvironment::PersonalStandInEnvironment()
    : m_env(std::make_unique<StandInEnvironment>())
{
    m_env->acceptEverything();
    m_account = m_env->startAccounts();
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
    return m_env->signIn(*m_account, AccountStandIn::demoAccount(), photo, sign);
}
