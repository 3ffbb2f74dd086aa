#include "platform/net/SessionManager.h"

#include "platform/foundation/Keychain.h"
#include "platform/foundation/Paths.h"
#include "platform/net/PersistentCookieJar.h"

#include <QCoreApplication>
#include <QHash>
#include <QIODevice>
#include <QMutex>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkDiskCache>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRandomGenerator>
#include <QThread>
#include <QTimerEvent>

#include <openssl/crypto.h>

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
    case QNetworkReply::ContentReSendError: // a request sent once, whose connection closed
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

// The body of a request sent once: the stack sends a request again only after
// rewinding its body, and this one cannot be rewound, so the stack fails the
// request (ContentReSendError) instead. A GET carries it empty, which puts a
// "Content-Length: 0" among its headers and changes nothing else on the wire.
class OnceBody : public QIODevice
{
public:
    explicit OnceBody(QByteArray data)
        : m_data(std::move(data))
    {
        open(QIODevice::ReadOnly);
    }
    bool isSequential() const override { return true; }
    bool reset() override { return false; }
    bool seek(qint64) override { return false; }
    qint64 bytesAvailable() const override { return m_data.size() - m_read + QIODevice::bytesAvailable(); }
    bool atEnd() const override { return bytesAvailable() == 0; }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        const qint64 n = qMin(maxSize, qint64(m_data.size()) - m_read);
        if (n <= 0)
            return m_read >= m_data.size() ? -1 : 0;
        memcpy(data, m_data.constData() + m_read, size_t(n));
        m_read += n;
        return n;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QByteArray m_data;
    qint64 m_read = 0;
};
} // namespace

// What a transfer brought back, collected and decoded on the network thread for the task.
struct DataTaskReply {
    HTTPURLResponse response; // url, status and headers; statusCode 0 when no HTTP reply arrived
    bool answered = false;    // an HTTP reply arrived (no transport failure, not aborted)
    bool badURL = false;      // the request had no valid address: nothing was sent
    bool onceHead = false;    // a HEAD made as a change: refused, nothing was sent
    bool outcomeUnknown = false; // sent once and written, and no answer came back
    bool timedOut = false;    // the task's timeout ended the transfer
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QString errorText;
    QJsonValue object = QJsonValue(QJsonValue::Undefined);
    Error decodeError;

    // Runs on the main thread. The task is freed right after its completion, not
    // through a deferred delete, which would cost the main thread another wake-up.
    static void deliver(DataTask *task, const DataTaskReply &reply)
    {
        QPointer<DataTask> guard(task);
        task->finish(reply);
        if (guard && guard->state() == DataTask::Completed)
            delete guard.data();
    }
};

namespace {
// Calls handed over to the thread of a receiver object, in order. Calls posted while
// earlier ones still wait go with them, so a burst costs that thread one wake-up.
class Mailbox
{
public:
    explicit Mailbox(QObject *receiver) : m_receiver(receiver) {}

    void post(std::function<void()> call)
    {
        bool wasEmpty = false;
        {
            QMutexLocker lock(&m_mutex);
            wasEmpty = m_calls.empty();
            m_calls.push_back(std::move(call));
        }
        if (wasEmpty)
            QMetaObject::invokeMethod(m_receiver, [this] { run(); }, Qt::QueuedConnection);
    }

private:
    void run()
    {
        std::vector<std::function<void()>> calls;
        {
            QMutexLocker lock(&m_mutex);
            calls.swap(m_calls);
        }
        for (auto &call : calls)
            call();
    }

    QObject *m_receiver;
    QMutex m_mutex;
    std::vector<std::function<void()>> m_calls;
};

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

// What the main thread hands over to send a task's request.
struct Dispatch {
    std::shared_ptr<const URLRequestBuilder> builder;
    // The cookie store as it was when the task was resumed (a logout deletes the
    // session cookie right after sending its own request); the request takes its
    // cookies from this copy, Set-Cookie replies go to the store itself.
    QList<QNetworkCookie> cookies;
    PersistentCookieJar *jar = nullptr;
    std::shared_ptr<JSONResponseSerializer> serializer;
    Mailbox *outbox = nullptr; // to the main thread, where outcomes are delivered
    QPointer<DataTask> task;
    bool sentOnce = false;
};

// Lives on the network thread: builds the tasks' requests, sends them with a network
// stack of its own (no URL cache: tasks never read or write it), times them, and
// hands each outcome back to the main thread.
class NetworkWorker : public QObject
{
public:
    void send(quint64 id, Dispatch dispatch)
    {
        const URLRequest request = (*dispatch.builder)();
        if (!request.url.isValid()) {
            DataTaskReply result;
            result.badURL = true;
            deliver(dispatch.outbox, dispatch.task, std::move(result));
            return;
        }
        // Qt sends a HEAD that must not be repeated only as a request of its own verb,
        // and then waits for a body that never comes. Nor can a HEAD change anything.
        if (dispatch.sentOnce && request.method == "HEAD") {
            qWarning("SessionManager: a HEAD request is a read; made as a change it is not sent");
            DataTaskReply result;
            result.onceHead = true;
            deliver(dispatch.outbox, dispatch.task, std::move(result));
            return;
        }
        if (!m_manager || m_jar != dispatch.jar) {
            dropManager();
            m_manager = makeManager(dispatch.jar);
            m_jar = dispatch.jar;
        }

        Transfer transfer;
        transfer.request.setUrl(request.url);
        // The stack says these itself for a GET that must not come from a cache, but
        // not for the custom request that a request sent once is made as.
        if (dispatch.sentOnce && request.method == "GET"
            && request.valueForHTTPHeaderField("Cache-Control").isEmpty()) {
            transfer.request.setRawHeader("Cache-Control", "no-cache");
            transfer.request.setRawHeader("Pragma", "no-cache");
        }
        for (const auto &h : request.headers)
            transfer.request.setRawHeader(h.first, h.second);
        transfer.request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
        // Replies of the clients are never kept on disk: every poll has a URL of its own
        // (the timestamp), so each would write a new file that carries the session id of
        // its query and pushes out what is kept on purpose (the stock list).
        transfer.request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
        transfer.request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
        transfer.request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
        transfer.handlesCookies = request.httpShouldHandleCookies;
        if (!transfer.handlesCookies)
            transfer.request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
        if (dispatch.jar && transfer.handlesCookies && !transfer.request.hasRawHeader("Cookie")) {
            const QList<QNetworkCookie> cookies = PersistentCookieJar::matchingCookies(dispatch.cookies, request.url);
            if (!cookies.isEmpty())
                transfer.request.setHeader(QNetworkRequest::CookieHeader, QVariant::fromValue(cookies));
        }
        // Redirects are followed here, at most the stack's usual number and never from
        // https to a less safe scheme, so that each hop asks the cookie store for its
        // own address instead of carrying the first address's cookies along.
        transfer.request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        transfer.sentOnce = dispatch.sentOnce;
        if (transfer.sentOnce) {
            takeAConnectionOfItsOwn(id, transfer);
            transfer.request.setAttribute(QNetworkRequest::ConnectionCacheExpiryTimeoutSecondsAttribute, 0);
            transfer.request.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);
        }
        transfer.redirectsLeft = transfer.request.maximumRedirectsAllowed();
        transfer.method = request.method;
        transfer.body = request.body;
        transfer.serializer = std::move(dispatch.serializer);
        transfer.outbox = dispatch.outbox;
        transfer.task = std::move(dispatch.task);
        transfer.timer = startTimer(int(qMax(0.001, request.timeoutInterval) * 1000));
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
            if (transfer.timer)
                killTimer(transfer.timer);
        }
        const QList<Transfer> dropped = m_transfers.values();
        m_transfers.clear();
        for (const Transfer &transfer : dropped)
            delete transfer.ownManager.data();
        delete m_manager.data();
        m_manager = nullptr;
        delete m_onceManager.data();
        m_onceManager = nullptr;
        m_jar = nullptr;
    }

private:
    struct Transfer {
        QNetworkRequest request;
        QByteArray method;
        QByteArray body;
        std::shared_ptr<JSONResponseSerializer> serializer;
        Mailbox *outbox = nullptr;
        QPointer<DataTask> task;
        int redirectsLeft = 0;
        int hop = 0; // 0 for the first request, then one more for each redirect followed
        bool handlesCookies = true;
        bool sentOnce = false;
        QPointer<QNetworkAccessManager> ownManager; // a request sent once over HTTPS: made for it, ended with it
        bool written = false; // the stack has written the request (of this hop) to its connection
        int timer = 0; // 0 once it fired (and was killed)
        bool timedOut = false;
        QNetworkReply *reply = nullptr;
    };

    static void deliver(Mailbox *outbox, QPointer<DataTask> task, DataTaskReply result)
    {
        outbox->post([task = std::move(task), result = std::move(result)] {
            if (task)
                DataTaskReply::deliver(task, result);
        });
    }

    // The task's timeout: the transfer ends as aborted, reported as timed out.
    void timerEvent(QTimerEvent *event) override
    {
        killTimer(event->timerId());
        // A handful of transfers at most are in flight.
        for (Transfer &transfer : m_transfers) {
            if (transfer.timer != event->timerId())
                continue;
            transfer.timer = 0;
            transfer.timedOut = true;
            if (QNetworkReply *reply = transfer.reply)
                reply->abort(); // finishes the transfer, here or soon
            return;
        }
    }

    // A request sent once goes on a connection of its own: one kept alive by another
    // request (sent once or not) may be closing as this one goes, which would fail it
    // unsent, or leave its outcome unknown although it never arrived. Qt shares a
    // connection among the requests of one stack to one address and verification name;
    // over plain HTTP the name is used for nothing else, so a name of its own gives the
    // request a connection of its own, which goes when it is done. The requests sent once
    // share their stack, whose one thread sends them in the order they came (a usage
    // event, then the next). Over HTTPS the name must be the host's: such a request gets
    // a stack of its own instead. Chosen for each hop, since a redirect may change the
    // scheme.
    void takeAConnectionOfItsOwn(quint64 id, Transfer &transfer)
    {
        if (transfer.request.url().scheme() == QLatin1String("http")) {
            if (!m_onceManager)
                m_onceManager = makeManager(m_jar);
            transfer.request.setPeerVerifyName(QStringLiteral("velko-once-%1-%2").arg(id).arg(transfer.hop));
        } else {
            transfer.request.setPeerVerifyName(QString());
            if (!transfer.ownManager)
                transfer.ownManager = makeManager(m_jar);
        }
    }

    QNetworkAccessManager *makeManager(PersistentCookieJar *jar)
    {
        auto *manager = new QNetworkAccessManager(this);
        manager->setCookieJar(new ForwardingCookieJar(jar));
        manager->setAutoDeleteReplies(false);
        return manager;
    }

    void start(quint64 id, Transfer transfer)
    {
        QNetworkRequest &request = transfer.request;
        const QByteArray &method = transfer.method;
        QNetworkReply *reply = nullptr;
        transfer.written = false;
        if (transfer.sentOnce) {
            auto *body = new OnceBody(transfer.body);
            request.setHeader(QNetworkRequest::ContentLengthHeader, transfer.body.size());
            QNetworkAccessManager *manager = transfer.ownManager ? transfer.ownManager.data() : m_onceManager.data();
            reply = manager->sendCustomRequest(request, method, body);
            body->setParent(reply);
            QObject::connect(reply, &QNetworkReply::requestSent, this, [this, id, reply] {
                const auto it = m_transfers.find(id);
                if (it != m_transfers.end() && it->reply == reply)
                    it->written = true;
            });
        } else if (method == "GET")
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
        // On a 307 or 308 Qt gets the body ready to go again, even for a redirect it is not
        // to follow, and fails a request sent once whose body cannot; the answer came all the same.
        const bool bodyKeptForTheRedirect = transfer.sentOnce && result.error == QNetworkReply::ContentReSendError
                                            && (status.toInt() == 307 || status.toInt() == 308);
        if ((result.error == QNetworkReply::NoError || bodyKeptForTheRedirect) && target.isValid()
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

        if (transfer.timer)
            killTimer(transfer.timer);
        result.timedOut = transfer.timedOut;
        result.answered = status.isValid() && !isTransportFailure(result.error)
                          && result.error != QNetworkReply::OperationCanceledError;
        result.outcomeUnknown = transfer.sentOnce && !result.answered && mayHaveArrived(transfer, result);
        if (transfer.ownManager)
            transfer.ownManager->deleteLater();
        if (result.answered) {
            // The reply is decoded here, off the main thread: serializers are set up
            // before any request is sent and only read afterwards.
            result.response.statusCode = status.toInt();
            result.response.headers = reply->rawHeaderPairs();
            const QByteArray data = reply->readAll();
            if (transfer.serializer)
                result.object = transfer.serializer->responseObjectForResponse(result.response, data, &result.decodeError);
        }
        deliver(transfer.outbox, std::move(transfer.task), std::move(result));
    }

    // Whether a request sent once that got no answer may have reached its server. Qt
    // says when a request's body has gone out (requestSent), but nothing of a request
    // without one; a failure that only a connection which was up can give says it
    // too: Qt fails a request sent once instead of sending it again (ContentReSend)
    // only after it had written it, and a reply that broke off was a reply. A request
    // without a body whose time ran out is taken as sent: its connection was up unless
    // the server could not even be reached for the whole time, which the user would
    // rather hear as "unknown" than as a failure of something that was done.
    static bool mayHaveArrived(const Transfer &transfer, const DataTaskReply &result)
    {
        if (transfer.written)
            return true;
        if (result.timedOut)
            return transfer.body.isEmpty();
        switch (result.error) {
        case QNetworkReply::OperationCanceledError: // by its caller, who knows
        case QNetworkReply::ConnectionRefusedError:
        case QNetworkReply::HostNotFoundError:
        case QNetworkReply::NetworkSessionFailedError:
        case QNetworkReply::TemporaryNetworkFailureError:
        case QNetworkReply::SslHandshakeFailedError:
        case QNetworkReply::ProxyConnectionRefusedError:
        case QNetworkReply::ProxyNotFoundError:
        case QNetworkReply::ProxyTimeoutError:
        case QNetworkReply::ProxyAuthenticationRequiredError:
        case QNetworkReply::ProtocolUnknownError:
        case QNetworkReply::ProtocolInvalidOperationError:
            return false;
        default:
            return true;
        }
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
        const QList<QNetworkCookie> cookies =
            transfer.handlesCookies && m_jar ? m_jar->cookiesForUrl(url) : QList<QNetworkCookie>();
        transfer.request.setHeader(QNetworkRequest::CookieHeader,
                                   cookies.isEmpty() ? QVariant() : QVariant::fromValue(cookies));
        if (status != 307 && status != 308 && transfer.method != "HEAD") {
            transfer.method = "GET";
            transfer.body.clear();
            transfer.request.setHeader(QNetworkRequest::ContentLengthHeader, QVariant());
        }
        --transfer.redirectsLeft;
        ++transfer.hop;
        if (transfer.sentOnce)
            takeAConnectionOfItsOwn(id, transfer);
        start(id, std::move(transfer));
    }

    QPointer<QNetworkAccessManager> m_manager;
    QPointer<QNetworkAccessManager> m_onceManager; // the requests sent once over plain HTTP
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

    quint64 send(Dispatch dispatch)
    {
        const quint64 id = ++m_nextId;
        NetworkWorker *worker = m_worker;
        dispatch.outbox = &m_outbox;
        m_inbox.post([worker, id, dispatch = std::move(dispatch)]() mutable { worker->send(id, std::move(dispatch)); });
        return id;
    }

    void abort(quint64 id)
    {
        NetworkWorker *worker = m_worker;
        m_inbox.post([worker, id] { worker->abort(id); });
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
        m_worker->moveToThread(&m_thread);
        // The cookie store seals its file on this thread, and OpenSSL keeps per-thread
        // state for it (its error queue) that it frees only from a thread-exit hook
        // racing the process's end: it is freed here, while the thread still runs.
        QObject::connect(&m_thread, &QThread::finished, &m_thread, [] { OPENSSL_thread_stop(); },
                         Qt::DirectConnection);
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
    NetworkWorker *m_worker = new NetworkWorker;
    Mailbox m_inbox{m_worker}; // to the network thread
    Mailbox m_outbox{this};    // to the main thread
    quint64 m_nextId = 0;
};
} // namespace

DataTask::DataTask(QNetworkAccessManager *manager, std::shared_ptr<const URLRequestBuilder> builder,
                   std::optional<URLRequest> request, RequestEffect effect,
                   std::shared_ptr<JSONResponseSerializer> serializer, DataTaskCompletion completion)
    : QObject(manager)
    , m_manager(manager)
    , m_builder(std::move(builder))
    , m_request(std::move(request))
    , m_serializer(std::move(serializer))
    , m_completion(std::move(completion))
    , m_sentOnce(effect == RequestEffect::Changes)
{
}

const URLRequest &DataTask::originalRequest() const
{
    if (!m_request)
        m_request = (*m_builder)();
    return *m_request;
}

void DataTask::resume()
{
    if (m_state != Suspended)
        return;
    m_state = Running;
    NetworkThread *thread = m_manager ? NetworkThread::instance() : nullptr;
    if (!thread) {
        completeLater(urlError(URLErrorCancelled, QStringLiteral("cancelled")));
        return;
    }
    Dispatch dispatch;
    dispatch.builder = m_builder;
    dispatch.jar = static_cast<PersistentCookieJar *>(m_manager->cookieJar());
    if (dispatch.jar)
        dispatch.cookies = dispatch.jar->allStoredCookies();
    dispatch.serializer = m_serializer;
    dispatch.task = this;
    dispatch.sentOnce = m_sentOnce;
    m_transferId = thread->send(std::move(dispatch));
}

void DataTask::cancel()
{
    if (m_state == Completed)
        return;
    if (m_state == Suspended) {
        m_state = Running;
        completeLater(urlError(URLErrorCancelled, QStringLiteral("cancelled")));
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
    m_transferId = 0;

    if (reply.badURL) {
        complete({}, QJsonValue(QJsonValue::Undefined), urlError(URLErrorBadURL, QStringLiteral("unsupported URL")));
        return;
    }
    if (reply.onceHead) {
        complete({}, QJsonValue(QJsonValue::Undefined),
                 urlError(URLErrorUnknown, QStringLiteral("A HEAD request reads; it cannot be sent as a change.")));
        return;
    }
    if (reply.outcomeUnknown) {
        Error unknown = urlError(URLErrorOutcomeUnknown,
                                 QStringLiteral("The request went out and its answer was lost: it may have been done."));
        unknown.setUnderlyingError(reply.timedOut
                                       ? urlError(URLErrorTimedOut, QStringLiteral("The request timed out."))
                                       : transportError(reply.error, reply.errorText));
        complete({}, QJsonValue(QJsonValue::Undefined), unknown);
        return;
    }
    if (reply.timedOut) {
        complete({}, QJsonValue(QJsonValue::Undefined), urlError(URLErrorTimedOut, QStringLiteral("The request timed out.")));
        return;
    }
    if (!reply.answered) {
        complete({}, QJsonValue(QJsonValue::Undefined), transportError(reply.error, reply.errorText));
        return;
    }
    complete(reply.response, reply.object, reply.decodeError);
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
}

void DataTask::completeLater(const Error &error)
{
    DataTask *self = this;
    QMetaObject::invokeMethod(this, [self, error] {
        self->complete({}, QJsonValue(QJsonValue::Undefined), error);
        self->deleteLater();
    }, Qt::QueuedConnection);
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

DataTask *SessionManager::dataTaskWithRequest(const URLRequest &request, RequestEffect effect,
                                              DataTaskCompletion completion)
{
    auto builder = std::make_shared<const URLRequestBuilder>([request] { return request; });
    return new DataTask(&sharedNetworkAccessManager(), std::move(builder), request, effect, m_responseSerializer,
                        std::move(completion));
}

DataTask *SessionManager::dataTaskWithRequestBuilder(URLRequestBuilder builder, RequestEffect effect,
                                                     DataTaskCompletion completion)
{
    return dataTaskWithRequestBuilder(std::move(builder), effect, m_responseSerializer, std::move(completion));
}

DataTask *SessionManager::dataTaskWithRequestBuilder(URLRequestBuilder builder, RequestEffect effect,
                                                     std::shared_ptr<JSONResponseSerializer> serializer,
                                                     DataTaskCompletion completion)
{
    return new DataTask(&sharedNetworkAccessManager(), std::make_shared<const URLRequestBuilder>(std::move(builder)),
                        std::nullopt, effect, serializer ? std::move(serializer) : m_responseSerializer,
                        std::move(completion));
}

DataTask *SessionManager::uploadTaskWithRequest(URLRequest request, RequestEffect effect,
                                                const QList<MultipartPart> &parts, DataTaskCompletion completion)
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
    return dataTaskWithRequest(request, effect, std::move(completion));
}

namespace {
// The key of the cookie file, kept with the other secrets and made on first use, and
// whether the file may be written with it now, later (once the keychain keeps a key
// just made) or never in this run.
struct CookieFileKey {
    QByteArray key;
    PersistentCookieJar::FileUse use = PersistentCookieJar::FileUse::ReadAndWrite;
    bool writeOnceKept = false;
};

CookieFileKey cookieFileKey()
{
    const QString name = QStringLiteral("platform.cookieFileKey");
    QByteArray key = Keychain::dataForKey(name);
    if (key.size() != PersistentCookieJar::kKeySize)
        key.clear();
    // The keychain cannot keep a change (its store holds the secrets but did not give
    // them): the stored key may well exist, out of reach. A key made now would be lost
    // with the run, and the file sealed with it would hide the remembered session
    // from every later start.
    if (!Keychain::keepsChanges()) {
        qWarning("SessionManager: the keychain keeps changes for this run only; so does the cookie store");
        return {key, PersistentCookieJar::FileUse::ReadOnly};
    }
    if (!key.isEmpty())
        return {key};
    key.resize(PersistentCookieJar::kKeySize);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(key.data()), PersistentCookieJar::kKeySize / 4);
    if (!Keychain::setData(key, name)) {
        qWarning("SessionManager: the cookie file's key is not kept yet; the cookies stay in memory until it is");
        return {key, PersistentCookieJar::FileUse::ReadOnly, true};
    }
    // A file sealed with a key that the keychain's store has not taken yet could be
    // opened by nobody, should the store refuse it.
    if (Keychain::hasUnsavedChanges())
        return {key, PersistentCookieJar::FileUse::ReadOnly, true};
    return {key};
}
} // namespace

QNetworkAccessManager &SessionManager::sharedNetworkAccessManager()
{
    QPointer<QNetworkAccessManager> &manager = sharedManager();
    if (!manager) {
        manager = new QNetworkAccessManager(QCoreApplication::instance());
        const CookieFileKey key = cookieFileKey();
        auto *jar = new PersistentCookieJar(Paths::dataFile(QStringLiteral("cookies.txt")), key.key, key.use);
        manager->setCookieJar(jar);
        if (key.writeOnceKept)
            Keychain::whenSaved(jar, [jar] { jar->startWritingFile(); });
        auto *cache = new QNetworkDiskCache(manager);
        cache->setCacheDirectory(Paths::dataFile(QStringLiteral("URLCache")));
        cache->setMaximumCacheSize(20 * 1024 * 1024);
        manager->setCache(cache);
        manager->setAutoDeleteReplies(false);
    }
    return *manager;
}

void SessionManager::reopenCookieFile()
{
    PersistentCookieJar &jar = sharedCookieJar();
    if (jar.writesFile() || !Keychain::keepsChanges())
        return;
    const CookieFileKey key = cookieFileKey();
    if (key.use == PersistentCookieJar::FileUse::ReadAndWrite) {
        jar.openWithKey(key.key);
    } else if (key.writeOnceKept) {
        QPointer<PersistentCookieJar> target(&jar);
        const QByteArray made = key.key;
        Keychain::whenSaved(&jar, [target, made] {
            if (target)
                target->openWithKey(made);
        });
    }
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
