/*
 * Keeps one HTTP client per server role, created on first request from the configured server
 * address and parented to the application. Each client has one request builder, which marks every
 * request gzip-encoded and may add the user agent and timestamp, and two JSON decoders: one that
 * insists on an object and one that does not. Every public task method funnels into dataTask. It
 * picks the session id, the cookie mode and the decoder, and hands the session a closure that
 * builds the request later from values copied at call time.
 */
#include "core/net/QNSessionManager.h"

#include "core/account/QNAuthManagementEngine.h"
#include "core/foundation/QNConfiguration.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QHash>
#include <QPointer>

namespace {
// Role-keyed registry, built on first use; an entry turns null when its client is deleted, which
// makes shared() build a new one.
QHash<QString, QPointer<QNSessionManager>> &clients()
{
    static QHash<QString, QPointer<QNSessionManager>> map;
    return map;
}
} // namespace

QNSessionManager::QNSessionManager(const QString &role, const QString &baseAddress, bool appendUserAgentAndTimestamp)
    : SessionManager(QUrl(baseAddress))
    , m_role(role)
    , m_baseAddress(baseAddress)
    , m_serializer(std::make_shared<QNRequestSerializer>())
    , m_objectDecoder(std::make_shared<QNJSONResponseSerializer>())
    , m_anyReplyDecoder(std::make_shared<QNJSONResponseSerializer>())
{
    // Set on the shared builder, so every request of this client carries the header.
    m_serializer->setValue("gzip", "Content-Encoding");
    m_serializer->setAppendUserAgentAndTimestamp(appendUserAgentAndTimestamp);
    setRequestSerializer(m_serializer);
    // Only this decoder demands an object; the any-reply decoder keeps its default and is chosen
    // per task.
    m_objectDecoder->setRequiresObject(true);
    setResponseSerializer(m_objectDecoder);
}

QNSessionManager &QNSessionManager::shared(const QString &role, bool decorate)
{
    // Indexing inserts a null entry for an unseen role, so the reference can be filled in place.
    QPointer<QNSessionManager> &client = clients()[role];
    if (!client) {
        // The decorate flag matters only here: a later call with the same role gets the existing
        // client whatever flag it passes.
        client = new QNSessionManager(role, QNConfiguration::sharedConfiguration().serverAddress(role), decorate);
        // The application owns the shared clients, so they are freed when it ends, like
        // the network stack they share.
        client->setParent(QCoreApplication::instance());
    }
    return *client;
}

void QNSessionManager::resetSharedSessionManagers()
{
    // A client already deleted yields a null pointer, and deleting null does nothing; clearing
    // afterwards keeps shared() from returning freed objects.
    for (auto &client : clients())
        delete client.data();
    clients().clear();
}

QNSessionManager &QNSessionManager::sharedIDSessionManager() { return shared(QStringLiteral("account"), true); }
QNSessionManager &QNSessionManager::sharedWWWSessionManager() { return shared(QStringLiteral("main"), true); }
QNSessionManager &QNSessionManager::sharedJIFENSessionManager() { return shared(QStringLiteral("points"), true); }
QNSessionManager &QNSessionManager::sharedMYSTOCKSessionManager() { return shared(QStringLiteral("watchlist"), true); }
QNSessionManager &QNSessionManager::sharedIMAGESessionManager() { return shared(QStringLiteral("image"), true); }
QNSessionManager &QNSessionManager::sharedHQSessionManager() { return shared(QStringLiteral("quotation"), true); }
QNSessionManager &QNSessionManager::sharedIPushSessionManager() { return shared(QStringLiteral("push"), true); }
QNSessionManager &QNSessionManager::sharedStatisticsSessionManager()
{
    // The statistics client alone is built without the user agent and timestamp.
    return shared(QStringLiteral("statistics"), false);
}

DataTask *QNSessionManager::dataTaskWithMethod(const QByteArray &method, QNRequestEffect effect,
                                               const QString &apiPath, const QVariantMap &parameters,
                                               DataTaskCompletion completionHandler)
{
    return dataTaskWithMethod(method, effect, apiPath, parameters, false, std::move(completionHandler));
}

DataTask *QNSessionManager::dataTaskWithMethod(const QByteArray &method, QNRequestEffect effect,
                                               const QString &apiPath, const QVariantMap &parameters,
                                               bool needAuthentication, DataTaskCompletion completionHandler)
{
    // The session id is read when the task is made, not when it is sent; without authentication it
    // stays empty.
    const QString sid = needAuthentication ? QNAuthManagementEngine::sharedEngine().sid() : QString();
    return dataTask(method, effect, apiPath, parameters, sid, true, QByteArray(), m_objectDecoder,
                    std::move(completionHandler));
}

DataTask *QNSessionManager::dataTaskTakingAnyReply(const QByteArray &method, QNRequestEffect effect,
                                                   const QString &apiPath, const QVariantMap &parameters,
                                                   bool needAuthentication, DataTaskCompletion completionHandler)
{
    const QString sid = needAuthentication ? QNAuthManagementEngine::sharedEngine().sid() : QString();
    return dataTask(method, effect, apiPath, parameters, sid, true, QByteArray(), m_anyReplyDecoder,
                    std::move(completionHandler));
}

DataTask *QNSessionManager::dataTaskWithoutCookies(const QByteArray &method, QNRequestEffect effect,
                                                   const QString &apiPath, const QVariantMap &parameters,
                                                   const QByteArray &cookieHeader,
                                                   DataTaskCompletion completionHandler)
{
    // No session id and no cookie store; the given header, if any, is attached by the builder in
    // dataTask.
    return dataTask(method, effect, apiPath, parameters, QString(), false, cookieHeader, m_objectDecoder,
                    std::move(completionHandler));
}

DataTask *QNSessionManager::dataTask(const QByteArray &method, QNRequestEffect effect, const QString &apiPath,
                                     const QVariantMap &parameters, const QString &sid, bool handlesCookies,
                                     const QByteArray &cookieHeader,
                                     std::shared_ptr<QNJSONResponseSerializer> decoder,
                                     DataTaskCompletion completionHandler)
{
    // The request is built where it is sent, on the network thread, from copies of what
    // it is made of taken now: the builder settings, the session id and the clock.
    return dataTaskWithRequestBuilder(
        [serializer = *m_serializer, address = m_baseAddress, apiPath, method, parameters, sid, handlesCookies,
         cookieHeader, now = QDateTime::currentMSecsSinceEpoch()] {
            // The timestamp comes from the captured creation time, so a request built later still
            // carries the moment the task was asked for.
            URLRequest request = serializer.requestWithNetworkAddress(address, apiPath, method, parameters, sid, now);
            request.httpShouldHandleCookies = handlesCookies;
            // A cookie header is set only when the store is left out; the other task methods pass
            // an empty one.
            if (!handlesCookies && !cookieHeader.isEmpty())
                request.setValue(cookieHeader, "Cookie");
            return request;
        },
        effect, std::move(decoder), std::move(completionHandler));
}
