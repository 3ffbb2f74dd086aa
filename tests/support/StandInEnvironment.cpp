#include "support/StandInEnvironment.h"

#include "core/net/QNSessionManager.h"

#include <QTest>

StandInEnvironment::StandInEnvironment(const QStringList &roles)
    : m_home(std::make_unique<TestHome>())
{
    restartNetwork();
    m_server = std::make_unique<StandInServer>(roles);
    m_server->applyToConfiguration();
    if (roles.contains(QStringLiteral("main")))
        m_server->setReply(QStringLiteral("main"), "/flush", ScriptedReply::json(R"({"code":1})"));
}

StandInEnvironment::~StandInEnvironment()
{
    restartNetwork();
    m_server.reset();
    m_home.reset();
}

void StandInEnvironment::acceptEverything()
{
    for (const QString &role : StandInServer::allRoles())
        m_server->setDefaultHandler(role, [](const RecordedRequest &) { return ScriptedReply::json(R"({"code":1})"); });
}

bool StandInEnvironment::flush(int delayMs)
{
    if (delayMs > 0) {
        ScriptedReply reply = ScriptedReply::json(R"({"code":1})");
        reply.delayMs = delayMs;
        m_server->setReply(QStringLiteral("main"), "/flush", reply);
    }
    auto done = std::make_shared<bool>(false);
    DataTask *task = QNSessionManager::sharedWWWSessionManager().dataTaskWithMethod(
        "GET", QStringLiteral("flush"), {}, [done](const HTTPURLResponse &, const QJsonValue &, const Error &) { *done = true; });
    task->resume();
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
    QNSessionManager::sharedIDSessionManager()
        .dataTaskWithMethod("GET", QStringLiteral("barrier"), {},
                            [&done](const HTTPURLResponse &, const QJsonValue &, const Error &) { done = true; })
        ->resume();
    return QTest::qWaitFor([&done] { return done; }, timeoutMs);
}
