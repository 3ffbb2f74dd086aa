#pragma once

#include "account/AccountScreenHelpers.h"
#include "core/account/QNAuthManagementEngine.h"
#include "core/account/QNUserIDLoader.h"
#include "support/AccountStandIn.h"

#include <QtTest>

#include <memory>
#include <optional>

// Signs in with the account's phone and password as the sign-in screen does (the
// login, the profile, the login result posted to the account engine); the session id,
// or nothing when the servers refused.
inline QString signInAsTheScreenDoes(const AccountStandIn::Account &account)
{
    struct Outcome {
        QString sid;
        std::optional<QNUserInfo> info;
        bool failed = false;
    };
    auto out = std::make_shared<Outcome>();
    QNAuthManagementEngine &engine = QNAuthManagementEngine::sharedEngine();
    const QNSignInAttempt attempt = engine.loginWithType(QNUserSourceTypeOwnApp);
    QNUserIDLoader::login(
        attempt, account.phone, account.password, [out](const QString &sid) { out->sid = sid; },
        [out](const Error &) { out->failed = true; });
    if (!QTest::qWaitFor([out] { return !out->sid.isEmpty() || out->failed; }, 10000) || out->failed)
        return QString();
    QNUserIDLoader::achieveUserInformation(
        attempt, [out](const QNUserInfo &info) { out->info = info; }, [out](const Error &) { out->failed = true; });
    if (!QTest::qWaitFor([out] { return out->info || out->failed; }, 10000) || out->failed)
        return QString();
    engine.setLoginState(QNLoginStateLoggedIn);
    qn::postLoginResult(qn::loginResult(*out->info, out->sid, QNUserSourceTypeOwnApp, false));
    return engine.sid() == out->sid ? out->sid : QString();
}
