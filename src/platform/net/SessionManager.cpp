#include "platform/net/SessionManager.h"

#include "platform/foundation/Paths.h"
#include "platform/net/PersistentCookieJar.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkDiskCache>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRandomGenerator>
#include <QTimerEvent>

namespace {
QPointer<QNetworkAccessManager> &sharedManager()
{
    static QPointer<QNetworkAccessManager> manager;
    return manager;
}

Error urlError(int code, const QString &description)
{
    return Error(QString::fromLatin1(kURLErrorDomain), code,
                 {{QString::fromLatin1(kLocalizedDescriptionKey), description}});
}

Error transportError(QNetworkReply::NetworkError code, const QString &text)
{
    switch (code) {
    case QNetworkReply::ConnectionRefusedError:
        return urlError(URLErrorCannotConnectToHost, QStringLiteral("Could not connect to the server."));
    case QNetworkReply::HostNotFoundError:
        return urlError(URLErrorCannotFindHost, QStringLiteral("A server with the specified hostname could not be found."));
    case QNetworkReply::TimeoutError:
        return urlError(URLErrorTimedOut, QStringLiteral("The request timed out."));
    case QNetworkReply::OperationCanceledError:
        return urlError(URLErrorCancelled, QStringLiteral("cancelled"));
    case QNetworkReply::RemoteHostClosedError:
        return urlError(URLErrorNetworkConnectionLost, QStringLiteral("The network connection was lost."));
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::TemporaryNetworkFailureError:
        return urlError(URLErrorNotConnectedToInternet, QStringLiteral("The Internet connection appears to be offline."));
    case QNetworkReply::ProtocolFailure:
    case QNetworkReply::ProtocolUnknownError:
    case QNetworkReply::ProtocolInvalidOperationError:
        return urlError(URLErrorBadServerResponse, QStringLiteral("The server returned a malformed response."));
    default:
        return urlError(URLErrorUnknown, text);
    }
}

// Errors below the HTTP layer (connection, proxy, protocol framing): no usable reply.
bool isTransportFailure(QNetworkReply::NetworkError code)
{
    return (code > 0 && code < 200) || code == QNetworkReply::ProtocolFailure || code == QNetworkReply::UnknownNetworkError;
}
} // namespace

DataTask::DataTask(QNetworkAccessManager *manager, URLRequest request,
                   std::shared_ptr<JSONResponseSerializer> serializer, DataTaskCompletion completion,
                   QByteArray multipartBoundary)
    : QObject(manager)
    , m_manager(manager)
    , m_request(std::move(request))
    , m_serializer(std::move(serializer))
    , m_completion(std::move(completion))
{
    Q_UNUSED(multipartBoundary);
}

void DataTask::resume()
{
    if (m_state != Suspended)
        return;
    m_state = Running;
    if (!m_manager || !m_request.url.isValid()) {
        DataTask *self = this;
        QMetaObject::invokeMethod(this, [self] {
            self->complete({}, QJsonValue(QJsonValue::Undefined), urlError(URLErrorBadURL, QStringLiteral("unsupported URL")));
        }, Qt::QueuedConnection);
        return;
    }
    QNetworkRequest request(m_request.url);
    for (const auto &h : m_request.headers)
        request.setRawHeader(h.first, h.second);
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    // Replies of the clients are never kept on disk: every poll has a URL of its own
    // (the timestamp), so each would write a new file that carries the session id of
    // its query and pushes out what is kept on purpose (the stock list).
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);

    QNetworkReply *reply = nullptr;
    if (m_request.method == "GET")
        reply = m_manager->get(request);
    else if (m_request.method == "POST")
        reply = m_manager->post(request, m_request.body);
    else if (m_request.method == "HEAD")
        reply = m_manager->head(request);
    else if (m_request.method == "PUT")
        reply = m_manager->put(request, m_request.body);
    else if (m_request.method == "DELETE")
        reply = m_manager->deleteResource(request);
    else
        reply = m_manager->sendCustomRequest(request, m_request.method, m_request.body);
    m_reply = reply;

    m_timeout.start(int(qMax(0.001, m_request.timeoutInterval) * 1000), this);

    connect(reply, &QNetworkReply::finished, this, [this, reply] { finish(reply, Error()); });
}

void DataTask::cancel()
{
    if (m_state == Completed)
        return;
    if (m_state == Suspended) {
        m_state = Running;
        DataTask *self = this;
        QMetaObject::invokeMethod(this, [self] {
            self->complete({}, QJsonValue(QJsonValue::Undefined), urlError(URLErrorCancelled, QStringLiteral("cancelled")));
        }, Qt::QueuedConnection);
        return;
    }
    if (m_reply)
        m_reply->abort();
}

void DataTask::finish(QNetworkReply *reply, const Error &)
{
    m_timeout.stop();
    reply->disconnect(this);
    reply->deleteLater();

    HTTPURLResponse response;
    response.url = reply->url();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QNetworkReply::NetworkError code = reply->error();

    if (m_timedOut) {
        complete({}, QJsonValue(QJsonValue::Undefined), urlError(URLErrorTimedOut, QStringLiteral("The request timed out.")));
        return;
    }
    if (!status.isValid() || isTransportFailure(code) || code == QNetworkReply::OperationCanceledError) {
        complete({}, QJsonValue(QJsonValue::Undefined), transportError(code, reply->errorString()));
        return;
    }
    response.statusCode = status.toInt();
    response.headers = reply->rawHeaderPairs();
    const QByteArray data = reply->readAll();

    Error error;
    QJsonValue object = QJsonValue(QJsonValue::Undefined);
    if (m_serializer)
        object = m_serializer->responseObjectForResponse(response, data, &error);
    complete(response, object, error);
}

void DataTask::timerEvent(QTimerEvent *event)
{
    if (event->timerId() != m_timeout.timerId()) {
        QObject::timerEvent(event);
        return;
    }
    m_timeout.stop();
    m_timedOut = true;
    if (m_reply)
        m_reply->abort();
}

void DataTask::complete(const HTTPURLResponse &response, const QJsonValue &object, const Error &error)
{
    if (m_state == Completed)
        return;
    m_state = Completed;
    // Release the callback before calling it so what it captured goes with the task.
    DataTaskCompletion completion = std::move(m_completion);
    m_completion = nullptr;
    if (completion)
        completion(response, object, error);
    deleteLater();
}

SessionManager::SessionManager(const QUrl &baseURL, QObject *parent)
    : QObject(parent)
    , m_baseURL(baseURL)
    , m_requestSerializer(std::make_shared<RequestSerializer>())
    , m_responseSerializer(std::make_shared<JSONResponseSerializer>())
{
}

SessionManager::~SessionManager() = default;

void SessionManager::setRequestSerializer(std::shared_ptr<RequestSerializer> serializer)
{
    if (serializer)
        m_requestSerializer = std::move(serializer);
}

void SessionManager::setResponseSerializer(std::shared_ptr<JSONResponseSerializer> serializer)
{
    if (serializer)
        m_responseSerializer = std::move(serializer);
}

DataTask *SessionManager::dataTaskWithRequest(const URLRequest &request, DataTaskCompletion completion)
{
    return new DataTask(&sharedNetworkAccessManager(), request, m_responseSerializer, std::move(completion));
}

DataTask *SessionManager::uploadTaskWithRequest(URLRequest request, const QList<MultipartPart> &parts,
                                                DataTaskCompletion completion)
{
    const QByteArray boundary = "Boundary+" + QByteArray::number(QRandomGenerator::global()->generate64(), 16).toUpper();
    QByteArray body;
    for (const MultipartPart &part : parts) {
        body += "--" + boundary + "\r\n";
        body += "Content-Disposition: form-data; name=\"" + part.name + '"';
        if (!part.fileName.isEmpty())
            body += "; filename=\"" + part.fileName + '"';
        body += "\r\n";
        if (!part.mimeType.isEmpty())
            body += "Content-Type: " + part.mimeType + "\r\n";
        body += "\r\n" + part.data + "\r\n";
    }
    body += "--" + boundary + "--\r\n";
    request.method = "POST";
    request.body = body;
    request.setValue("multipart/form-data; boundary=" + boundary, "Content-Type");
    return new DataTask(&sharedNetworkAccessManager(), request, m_responseSerializer, std::move(completion), boundary);
}

QNetworkAccessManager &SessionManager::sharedNetworkAccessManager()
{
    QPointer<QNetworkAccessManager> &manager = sharedManager();
    if (!manager) {
        manager = new QNetworkAccessManager(QCoreApplication::instance());
        manager->setCookieJar(new PersistentCookieJar(Paths::dataFile(QStringLiteral("cookies.txt"))));
        auto *cache = new QNetworkDiskCache(manager);
        cache->setCacheDirectory(Paths::dataFile(QStringLiteral("URLCache")));
        cache->setMaximumCacheSize(20 * 1024 * 1024);
        manager->setCache(cache);
        manager->setAutoDeleteReplies(false);
    }
    return *manager;
}

PersistentCookieJar &SessionManager::sharedCookieJar()
{
    return *static_cast<PersistentCookieJar *>(sharedNetworkAccessManager().cookieJar());
}

void SessionManager::resetSharedNetworkAccessManager()
{
    QPointer<QNetworkAccessManager> &manager = sharedManager();
    delete manager.data();
    manager = nullptr;
}
