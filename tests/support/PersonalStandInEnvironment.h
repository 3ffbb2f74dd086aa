#pragma once

#include "support/StandInEnvironment.h"

#include <QString>
#include <memory>

class AccountStandIn;
class PersonalStandIn;
class PushStatsStandIn;

// What a test of the personal centre starts from: the stand-in servers with every
// role accepting by default, the account stand-in and its demo account, the
// personal centre's servers (points, avatar uploads and pictures, feedback, help
// pages), push and statistics; and an account engine with nobody signed in.
class PersonalStandInEnvironment
{
public:
    PersonalStandInEnvironment();
    ~PersonalStandInEnvironment();

    bool isListening() const { return m_env->isListening(); }
    StandInServer &server() { return m_env->server(); }
    StandInEnvironment &environment() { return *m_env; }
    AccountStandIn *account() const { return m_account; }
    PersonalStandIn *personal() const { return m_personal; }
    PushStatsStandIn *pushStats() const { return m_pushStats; }

    // Signs the demo account in as a completed login leaves it: a session on the
    // account stand-in, its cookie in the cookie store, the engine logged in with
    // the profile's fields (stored as at a login). Returns the session id.
    QString signInDemo(const QString &photo = QString(), int sign = 0);
    // Nobody signed in, nothing stored.
    static void signOut() { StandInEnvironment::signOut(); }

private:
    std::unique_ptr<StandInEnvironment> m_env;
    AccountStandIn *m_account = nullptr;
    PersonalStandIn *m_personal = nullptr;
    PushStatsStandIn *m_pushStats = nullptr;
};
