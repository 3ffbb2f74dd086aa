#include "platform/net/SessionManager.h"

#include "platform/foundation/Paths.h"
#include "platform/net/PersistentCookieJar.h"

#include <QCoreApplication>
#include <QHash>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkDiskCache>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRandomGenerator>
#include <QThread>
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

// What a transfer brought back, collected and decoded on the network thread for the task.
struct DataTaskReply {
    HTTPURLResponse response; // url, status and headers; statusCode 0 when no HTTP reply arrived
    bool answered = false;    // an HTTP reply arrived (no transport failure, not aborted)
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QString errorText;
    QJsonValue object = QJsonValue(QJsonValue::Undefined);
    Error decodeError;

    // Runs on the main thread.
    static void deliver(DataTask *task, const DataTaskReply &reply) { task->finish(reply); }
};

namespace {
// The network thread's cookie store: every call goes to the shared store, which
// lives (and is owned) on the main thread and takes its own lock.
class ForwardingCookieJar : public QNetworkCookieJar
{
public:
    explicit ForwardingCookieJar(PersistentCookieJar *target) : m_target(target) {}
    QList<QNetworkCookie> cookiesForUrl(const QUrl &url) const override { return m_target->cookiesForUrl(url); }
    bool setCookiesFromUrl(const QList<QNetworkCookie> &cookies, const QUrl &url) override
    {
        return m_target->setCookiesFromUrl(cookies, url);
    }
    bool insertCookie(const QNetworkCookie &cookie) override { return m_target->insertCookie(cookie); }
    bool updateCookie(const QNetworkCookie &cookie) override { return m_target->updateCookie(cookie); }
    bool deleteCookie(const QNetworkCookie &cookie) override { return m_target->deleteCookie(cookie); }

private:
    PersistentCookieJar *m_target;
};

// Lives on the network thread: sends the tasks' requests with a network stack of its
// own (no URL cache: tasks never read or write it) and hands each outcome back to
// the main thread.
class NetworkWorker : public QObject
{
public:
    void send(quint64 id, const QNetworkRequest &request, const QByteArray &method, const QByteArray &body,
              PersistentCookieJar *jar, std::shared_ptr<JSONResponseSerializer> serializer,
              QObject *mainThreadReceiver, QPointer<DataTask> task)
    {
        if (!m_manager || m_jar != jar) {
            dropManager();
            m_manager = new QNetworkAccessManager(this);
            m_manager->setCookieJar(new ForwardingCookieJar(jar));
            m_manager->setAutoDeleteReplies(false);
            m_jar = jar;
        }
        Transfer transfer;
        transfer.request = request;
        transfer.method = method;
        transfer.body = body;
        transfer.serializer = std::move(serializer);
        transfer.receiver = mainThreadReceiver;
        transfer.task = std::move(task);
        transfer.redirectsLeft = request.maximumRedirectsAllowed();
        transfer.followsRedirects = request.attribute(QNetworkRequest::RedirectPolicyAttribute,
                                                      QNetworkRequest::ManualRedirectPolicy).toInt()
                                    != QNetworkRequest::ManualRedirectPolicy;
        // Redirects are followed here, so that each hop asks the cookie store for its
        // own address instead of carrying the first address's cookies along.
        transfer.request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        start(id, std::move(transfer));
    }

    void abort(quint64 id)
    {
        const auto it = m_transfers.constFind(id);
        if (it != m_transfers.constEnd() && it->reply)
            it->reply->abort();
    }

    // Ends every transfer without an answer and forgets the stack (its connections
    // and the cookie store it forwards to).
    void dropManager()
    {
        for (const Transfer &transfer : std::as_const(m_transfers)) {
            if (transfer.reply)
                transfer.reply->disconnect(this);
        }
        m_transfers.clear();
        delete m_manager.data();
        m_manager = nullptr;
        m_jar = nullptr;
    }

private:
    struct Transfer {
        QNetworkRequest request;
        QByteArray method;
        QByteArray body;
        std::shared_ptr<JSONResponseSerializer> serializer;
        QObject *receiver = nullptr;
        QPointer<DataTask> task;
        int redirectsLeft = 0;
        bool followsRedirects = false;
        QNetworkReply *reply = nullptr;
    };

    void start(quint64 id, Transfer transfer)
    {
        const QNetworkRequest &request = transfer.request;
        const QByteArray &method = transfer.method;
        QNetworkReply *reply = nullptr;
        if (method == "GET")
            reply = m_manager->get(request);
        else if (method == "POST")
            reply = m_manager->post(request, transfer.body);
        else if (method == "HEAD")
            reply = m_manager->head(request);
        else if (method == "PUT")
            reply = m_manager->put(request, transfer.body);
        else if (method == "DELETE")
            reply = m_manager->deleteResource(request);
        else
            reply = m_manager->sendCustomRequest(request, method, transfer.body);
        transfer.reply = reply;
        m_transfers.insert(id, std::move(transfer));
        QObject::connect(reply, &QNetworkReply::finished, this, [this, id, reply] { finished(id, reply); });
    }

    void finished(quint64 id, QNetworkReply *reply)
    {
        reply->disconnect(this);
        reply->deleteLater();
        const auto it = m_transfers.find(id);
        if (it == m_transfers.end() || it->reply != reply)
            return;
        Transfer transfer = std::move(it.value());
        m_transfers.erase(it);

        DataTaskReply result;
        result.response.url = reply->url();
        result.error = reply->error();
        result.errorText = reply->errorString();
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        const QUrl target = reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
        if (transfer.followsRedirects && result.error == QNetworkReply::NoError && target.isValid()
            && isRedirectStatus(status.toInt())) {
            const QUrl next = reply->url().resolved(target);
            if (transfer.redirectsLeft <= 0) {
                result.error = QNetworkReply::TooManyRedirectsError;
                result.errorText = QStringLiteral("Too many redirects");
            } else if (reply->url().scheme() == QLatin1String("https") && next.scheme() != QLatin1String("https")) {
                result.error = QNetworkReply::InsecureRedirectError;
                result.errorText = QStringLiteral("Redirect from HTTPS to a less safe address");
            } else {
                redirect(id, std::move(transfer), next, status.toInt());
                return;
            }
        }

        result.answered = status.isValid() && !isTransportFailure(result.error)
                          && result.error != QNetworkReply::OperationCanceledError;
        if (result.answered) {
            // The reply is decoded here, off the main thread: serializers are set up
            // before any request is sent and only read afterwards.
            result.response.statusCode = status.toInt();
            result.response.headers = reply->rawHeaderPairs();
            const QByteArray data = reply->readAll();
            if (transfer.serializer)
                result.object = transfer.serializer->responseObjectForResponse(result.response, data, &result.decodeError);
        }
        QMetaObject::invokeMethod(transfer.receiver, [task = transfer.task, result = std::move(result)] {
            if (task)
                DataTaskReply::deliver(task, result);
        }, Qt::QueuedConnection);
    }

    static bool isRedirectStatus(int status)
    {
        return status == 301 || status == 302 || status == 303 || status == 305 || status == 307 || status == 308;
    }

    // The next hop keeps the request's headers but takes its cookies from the store
    // for the new address. 307 and 308 keep the method and body; a HEAD stays a HEAD;
    // anything else goes on as a GET without a body.
    void redirect(quint64 id, Transfer transfer, const QUrl &url, int status)
    {
        transfer.request.setUrl(url);
        const QList<QNetworkCookie> cookies = m_manager->cookieJar()->cookiesForUrl(url);
        transfer.request.setHeader(QNetworkRequest::CookieHeader,
                                   cookies.isEmpty() ? QVariant() : QVariant::fromValue(cookies));
        if (status != 307 && status != 308 && transfer.method != "HEAD") {
            transfer.method = "GET";
            transfer.body.clear();
            transfer.request.setHeader(QNetworkRequest::ContentLengthHeader, QVariant());
        }
        --transfer.redirectsLeft;
        start(id, std::move(transfer));
    }

    QPointer<QNetworkAccessManager> m_manager;
    PersistentCookieJar *m_jar = nullptr;
    QHash<quint64, Transfer> m_transfers;
};

// Owns the network thread. Created on the main thread on first use; stopped and
// joined while the application object is torn down.
class NetworkThread : public QObject
{
public:
    static NetworkThread *instance(bool create = true)
    {
        if (!s_instance && create && QCoreApplication::instance()) {
            s_instance = new NetworkThread;
            qAddPostRoutine(&NetworkThread::shutdown);
        }
        return s_instance;
    }

    static void shutdown()
    {
        delete s_instance;
        s_instance = nullptr;
    }

    quint64 send(const QNetworkRequest &request, const QByteArray &method, const QByteArray &body,
                 PersistentCookieJar *jar, std::shared_ptr<JSONResponseSerializer> serializer, DataTask *task)
    {
        const quint64 id = ++m_nextId;
        NetworkWorker *worker = m_worker;
        QPointer<DataTask> guard(task);
        QMetaObject::invokeMethod(worker, [=, receiver = this] {
            worker->send(id, request, method, body, jar, serializer, receiver, guard);
        }, Qt::QueuedConnection);
        return id;
    }

    void abort(quint64 id)
    {
        NetworkWorker *worker = m_worker;
        QMetaObject::invokeMethod(worker, [worker, id] { worker->abort(id); }, Qt::QueuedConnection);
    }

    // Waits until the worker has let go of its stack, so the shared cookie store can go.
    void reset()
    {
        NetworkWorker *worker = m_worker;
        QMetaObject::invokeMethod(worker, [worker] { worker->dropManager(); }, Qt::BlockingQueuedConnection);
    }

private:
    NetworkThread()
    {
        m_thread.setObjectName(QStringLiteral("velko-network"));
        m_worker = new NetworkWorker;
        m_worker->moveToThread(&m_thread);
        m_thread.start();
    }

    ~NetworkThread() override
    {
        reset();
        m_thread.quit();
        m_thread.wait();
        // The thread has ended: nothing runs the worker any more, and the replies it
        // dropped were deleted with its stack.
        delete m_worker;
        // Outcomes still queued for the main thread go with this object.
    }

    static inline NetworkThread *s_instance = nullptr;
    QThread m_thread;
    NetworkWorker *m_worker = nullptr;
    quint64 m_nextId = 0;
};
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

    // The cookies go with the request as the store holds them now, not when the
    // network thread gets to it (a logout deletes the session cookie right after
    // sending its request). Set-Cookie replies still reach the store from there.
    auto *jar = static_cast<PersistentCookieJar *>(m_manager->cookieJar());
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    if (jar && !request.hasRawHeader("Cookie")) {
        const QList<QNetworkCookie> cookies = jar->cookiesForUrl(m_request.url);
        if (!cookies.isEmpty())
            request.setHeader(QNetworkRequest::CookieHeader, QVariant::fromValue(cookies));
    }

    NetworkThread *thread = NetworkThread::instance();
    if (!thread) {
        DataTask *self = this;
        QMetaObject::invokeMethod(this, [self] {
            self->complete({}, QJsonValue(QJsonValue::Undefined), urlError(URLErrorCancelled, QStringLiteral("cancelled")));
        }, Qt::QueuedConnection);
        return;
    }
    m_transferId = thread->send(request, m_request.method, m_request.body, jar, m_serializer, this);

    m_timeout.start(int(qMax(0.001, m_request.timeoutInterval) * 1000), this);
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
    abortTransfer();
}

DataTask::~DataTask()
{
    // A task dropped in flight (its network stack went away) stops its transfer.
    if (m_state == Running)
        abortTransfer();
}

void DataTask::abortTransfer()
{
    if (!m_transferId)
        return;
    if (NetworkThread *thread = NetworkThread::instance(false))
        thread->abort(m_transferId);
}

void DataTask::finish(const DataTaskReply &reply)
{
    if (m_state != Running)
        return;
    m_timeout.stop();
    m_transferId = 0;

    if (m_timedOut) {
        complete({}, QJsonValue(QJsonValue::Undefined), urlError(URLErrorTimedOut, QStringLiteral("The request timed out.")));
        return;
    }
    if (!reply.answered) {
        complete({}, QJsonValue(QJsonValue::Undefined), transportError(reply.error, reply.errorText));
        return;
    }
    complete(reply.response, reply.object, reply.decodeError);
}

void DataTask::timerEvent(QTimerEvent *event)
{
    if (event->timerId() != m_timeout.timerId()) {
        QObject::timerEvent(event);
        return;
    }
    m_timeout.stop();
    m_timedOut = true;
    abortTransfer();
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
    // The network thread forwards to the shared cookie store: it lets go first.
    if (NetworkThread *thread = NetworkThread::instance(false))
        thread->reset();
    QPointer<QNetworkAccessManager> &manager = sharedManager();
    delete manager.data();
    manager = nullptr;
}
