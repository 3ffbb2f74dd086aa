#pragma once

#include "core/net/QNJSONResponseSerializer.h"
#include "core/net/QNRequestEffect.h"
#include "core/net/QNRequestSerializer.h"
#include "platform/net/SessionManager.h"

// One shared HTTP client per server role. Each sends "Content-Encoding: gzip" with
// every request (the servers expect the header although no body is compressed),
// decodes replies tolerantly, and — except the statistics client — decorates GET
// requests with "User-Agent" and "timestamp".
//
// Every caller but a few reads a JSON object from its reply (the envelope, the
// quotes): for those a 2xx reply that is no object (a captive portal's page, an
// empty body) reaches the completion with an error, so that it fails like a lost
// connection and leaves what the screen shows. The few that read a bare text or
// nothing at all ask with dataTaskTakingAnyReply.
class QNSessionManager : public SessionManager
{
    Q_OBJECT
public:
    static QNSessionManager &sharedIDSessionManager();          // account server
    static QNSessionManager &sharedWWWSessionManager();         // main application server
    static QNSessionManager &sharedJIFENSessionManager();       // points server
    static QNSessionManager &sharedMYSTOCKSessionManager();     // watchlist server
    static QNSessionManager &sharedIMAGESessionManager();       // image upload server
    static QNSessionManager &sharedHQSessionManager();          // quotation server
    static QNSessionManager &sharedIPushSessionManager();       // push server (unused)
    static QNSessionManager &sharedStatisticsSessionManager();  // statistics server
    // Forgets the shared clients so the next use reads the configuration again (tests).
    static void resetSharedSessionManagers();

    QNSessionManager(const QString &role, const QString &baseAddress, bool appendUserAgentAndTimestamp);

    QString role() const { return m_role; }
    QString baseAddress() const { return m_baseAddress; }
    QNRequestSerializer *qnRequestSerializer() const { return m_serializer.get(); }

    // A data task, not started: the caller resumes it. `effect` says whether the request
    // changes what the server holds; such a one goes out once (see DataTask).
    DataTask *dataTaskWithMethod(const QByteArray &method, QNRequestEffect effect, const QString &apiPath,
                                 const QVariantMap &parameters, DataTaskCompletion completionHandler);
    DataTask *dataTaskWithMethod(const QByteArray &method, QNRequestEffect effect, const QString &apiPath,
                                 const QVariantMap &parameters, bool needAuthentication,
                                 DataTaskCompletion completionHandler);
    // As dataTaskWithMethod, for a reply that need not be a JSON object: a 2xx reply
    // without "{" comes as its text, an empty one as no object, neither with an error.
    DataTask *dataTaskTakingAnyReply(const QByteArray &method, QNRequestEffect effect, const QString &apiPath,
                                     const QVariantMap &parameters, bool needAuthentication,
                                     DataTaskCompletion completionHandler);
    // As dataTaskWithMethod without authentication, for a request about a session
    // other than the one the cookie store may hold by the time the answer comes: it
    // carries no cookie of the store (whose session cookie may be a newer session's)
    // and keeps none its reply sets (a server that clears its session cookie as it
    // ends a session would clear the newer one). `cookieHeader`, when not empty, goes
    // along as the request's "Cookie" header, as given.
    DataTask *dataTaskWithoutCookies(const QByteArray &method, QNRequestEffect effect, const QString &apiPath,
                                     const QVariantMap &parameters, const QByteArray &cookieHeader,
                                     DataTaskCompletion completionHandler);

private:
    static QNSessionManager &shared(const QString &role, bool decorate);
    // Every data task of the client: `sid` (may be empty) authenticates the request;
    // without `handlesCookies` the cookie store stays out of it and `cookieHeader`
    // (may be empty) is its "Cookie" header.
    DataTask *dataTask(const QByteArray &method, QNRequestEffect effect, const QString &apiPath,
                       const QVariantMap &parameters, const QString &sid, bool handlesCookies,
                       const QByteArray &cookieHeader, std::shared_ptr<QNJSONResponseSerializer> decoder,
                       DataTaskCompletion completionHandler);
    QString m_role;
    QString m_baseAddress;
    std::shared_ptr<QNRequestSerializer> m_serializer;
    std::shared_ptr<QNJSONResponseSerializer> m_objectDecoder;
    std::shared_ptr<QNJSONResponseSerializer> m_anyReplyDecoder;
};
