/*
 * Runs a small HTTP/1.1 server with one QTcpServer, or a QSslServer over TLS, for each role. Each
 * accepted socket gets a byte buffer, its role and a connection number. onReadyRead cuts complete
 * requests out of the buffer, logs them, emits requestReceived and passes them to respond. respond
 * chooses a handler: the path's own, then the role's default, then a 404 JSON reply. It then
 * applies the closing, never-answer, hold, delay and trickle options. Held and never-answered
 * requests are tracked in m_unanswered until they are released or their socket goes away.
 */
#include "support/StandInServer.h"

#include "core/foundation/QNConfiguration.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QPointer>
#include <QSslServer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

#include <memory>

namespace {
// Decodes form-urlencoded text, turning '+' into a space before percent-decoding so that "%2B"
// stays '+'. For example, "a=1+2&b&&c=%2B" gives (a,"1 2"), (b,""), (c,"+"). The empty piece
// between "&&" is skipped.
QList<QPair<QString, QString>> splitPairs(const QByteArray &text)
{
    QList<QPair<QString, QString>> items;
    if (text.isEmpty())
        return items;
    for (const QByteArray &piece : text.split('&')) {
        if (piece.isEmpty())
            continue;
        const int eq = piece.indexOf('=');
        QByteArray k = eq < 0 ? piece : piece.left(eq);
        QByteArray v = eq < 0 ? QByteArray() : piece.mid(eq + 1);
        k.replace('+', ' ');
        v.replace('+', ' ');
        items.append({QUrl::fromPercentEncoding(k), QUrl::fromPercentEncoding(v)});
    }
    return items;
}

// The phrase only decorates the status line. A status not listed here, such as 401, goes out as
// "401 Status".
QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 204: return "No Content";
    case 302: return "Found";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}
} // namespace

// A missing header and an empty value both give an empty array. hasHeader tells the two apart.
QByteArray RecordedRequest::header(const QByteArray &name) const
{
    for (const auto &h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    }
    return {};
}

bool RecordedRequest::hasHeader(const QByteArray &name) const
{
    for (const auto &h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

QList<QPair<QString, QString>> RecordedRequest::queryItems() const { return splitPairs(query); }
QList<QPair<QString, QString>> RecordedRequest::formItems() const { return splitPairs(body); }

// When a key repeats, the first occurrence wins. An absent key gives a null QString.
QString RecordedRequest::queryValue(const QString &key) const
{
    for (const auto &p : queryItems()) {
        if (p.first == key)
            return p.second;
    }
    return {};
}

QString RecordedRequest::formValue(const QString &key) const
{
    for (const auto &p : formItems()) {
        if (p.first == key)
            return p.second;
    }
    return {};
}

// Duplicate keys are kept, in wire order.
QStringList RecordedRequest::queryKeys() const
{
    QStringList keys;
    for (const auto &p : queryItems())
        keys << p.first;
    return keys;
}

// contentType keeps the member default, application/json; charset=utf-8.
ScriptedReply ScriptedReply::json(const QByteArray &body, int status)
{
    ScriptedReply r;
    r.status = status;
    r.body = body;
    return r;
}

ScriptedReply ScriptedReply::text(const QByteArray &body, const QByteArray &contentType, int status)
{
    ScriptedReply r;
    r.status = status;
    r.body = body;
    r.contentType = contentType;
    return r;
}

// Only raw is set. respond sends non-empty raw bytes verbatim, so status, body and headers go
// unused.
ScriptedReply ScriptedReply::rawBytes(const QByteArray &bytes)
{
    ScriptedReply r;
    r.raw = bytes;
    return r;
}

QStringList StandInServer::allRoles()
{
    return QNConfiguration::serverRoles();
}

StandInServer::StandInServer(const QStringList &roles, QObject *parent, const QList<int> &fixedPorts,
                             const QHostAddress &address, const QSslConfiguration &tls)
    : QObject(parent)
    , m_address(address)
    , m_tls(!tls.isNull())
{
    // Roles are matched to fixedPorts by position. Roles beyond that list get port 0, which lets
    // the system pick a free port.
    for (int i = 0; i < roles.size(); ++i) {
        const QString role = roles.at(i);
        QTcpServer *server = nullptr;
        if (m_tls) {
            auto *secure = new QSslServer(this);
            secure->setSslConfiguration(tls);
            server = secure;
        } else {
            server = new QTcpServer(this);
        }
        const quint16 port = i < fixedPorts.size() ? quint16(fixedPorts.at(i)) : 0;
        // A failed listen only warns; isListening() reports it afterwards.
        if (!server->listen(address, port))
            qWarning("stand-in server: cannot listen for %s on port %d: %s", qPrintable(role), int(port),
                     qPrintable(server->errorString()));
        // A TLS connection becomes pending once its handshake is done, after newConnection() was sent.
        connect(server, &QTcpServer::pendingConnectionAvailable, this,
                [this, role, server] { onNewConnection(role, server); });
        // Two entries with the same role name replace each other here, but both servers keep
        // listening.
        m_servers.insert(role, server);
    }
}

StandInServer::~StandInServer()
{
    // m_buffers holds exactly the sockets that have not disconnected, so only those are aborted.
    for (QTcpSocket *s : m_buffers.keys())
        s->abort();
}

bool StandInServer::isListening() const
{
    for (QTcpServer *s : m_servers) {
        if (!s->isListening())
            return false;
    }
    // With no roles at all, the server does not count as listening.
    return !m_servers.isEmpty();
}

int StandInServer::port(const QString &role) const
{
    QTcpServer *s = m_servers.value(role);
    // An unknown role gives port 0.
    return s ? s->serverPort() : 0;
}

QString StandInServer::baseAddress(const QString &role) const
{
    return QStringLiteral("%1://%2:%3")
        .arg(m_tls ? QStringLiteral("https") : QStringLiteral("http"), m_address.toString())
        .arg(port(role));
}

void StandInServer::applyToConfiguration() const
{
    // Every role this server has gets its address set in the shared configuration.
    for (const QString &role : m_servers.keys())
        QNConfiguration::sharedConfiguration().setServerAddress(role, baseAddress(role));
    // The stock list has an address of its own, on the main server unless configured.
    if (m_servers.contains(QStringLiteral("main")))
        QNConfiguration::sharedConfiguration().setKey(QStringLiteral("stockListUrl"), baseAddress(QStringLiteral("main")) + QStringLiteral("/stock/list"));
}

void StandInServer::setReply(const QString &role, const QByteArray &path, const ScriptedReply &reply)
{
    // The fixed reply is wrapped as a handler. A later call for the same role and path replaces
    // the earlier one.
    m_handlers[role].insert(path, [reply](const RecordedRequest &) { return reply; });
}

void StandInServer::setHandler(const QString &role, const QByteArray &path, Handler handler)
{
    m_handlers[role].insert(path, std::move(handler));
}

void StandInServer::setDefaultHandler(const QString &role, Handler handler)
{
    m_defaults.insert(role, std::move(handler));
}

QList<RecordedRequest> StandInServer::requests(const QString &role) const
{
    // An empty role returns the whole log, across all roles.
    if (role.isEmpty())
        return m_requests;
    QList<RecordedRequest> out;
    for (const auto &r : m_requests) {
        if (r.role == role)
            out << r;
    }
    return out;
}

QList<RecordedRequest> StandInServer::requests(const QString &role, const QByteArray &path) const
{
    QList<RecordedRequest> out;
    for (const auto &r : m_requests) {
        // Paths are compared raw and without the query, so "/a" matches "/a?x=1".
        if ((role.isEmpty() || r.role == role) && r.path == path)
            out << r;
    }
    return out;
}

RecordedRequest StandInServer::lastRequest(const QString &role) const
{
    const auto list = requests(role);
    // With no requests, this returns a default RecordedRequest with an empty role and connection
    // 0.
    return list.isEmpty() ? RecordedRequest() : list.last();
}

void StandInServer::clearRequests()
{
    // Only the log is cleared. Held replies, unanswered requests and scripted replies stay.
    m_requests.clear();
}

bool StandInServer::waitForRequests(int count, int timeoutMs) const
{
    // count is compared with the whole log, so after clearRequests() it counts from zero. Each
    // spin processes events for up to 20 ms.
    QDeadlineTimer deadline(timeoutMs);
    while (m_requests.size() < count && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return m_requests.size() >= count;
}

void StandInServer::onNewConnection(const QString &role, QTcpServer *server)
{
    // A TLS server can have several handshakes finished at once, so every pending socket is
    // drained.
    while (QTcpSocket *socket = server->nextPendingConnection()) {
        m_buffers.insert(socket, {});
        m_roles.insert(socket, role);
        // Connections are numbered from 1 in the order they were taken, across all roles.
        m_connections.insert(socket, ++m_nextConnection);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket, role] {
            // The delay is read at each arrival, so changing it affects only bytes that come
            // later.
            const int delay = m_arrivalDelays.value(role);
            if (delay <= 0) {
                onReadyRead(socket);
                return;
            }
            // The socket may be gone, or have disconnected and been removed from m_buffers, before
            // the timer fires. Its bytes stay unread in the socket until then.
            QTimer::singleShot(delay, this, [this, socket = QPointer<QTcpSocket>(socket)] {
                if (socket && m_buffers.contains(socket))
                    onReadyRead(socket);
            });
        });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            // Removing the socket from m_buffers is what onReadyRead checks after answering to
            // stop parsing.
            m_buffers.remove(socket);
            m_roles.remove(socket);
            m_connections.remove(socket);
            socket->deleteLater();
        });
    }
}

void StandInServer::onReadyRead(QTcpSocket *socket)
{
    // Bytes are appended to the buffer so that a request split across several reads can be
    // reassembled.
    QByteArray &buffer = m_buffers[socket];
    buffer += socket->readAll();
    // Several requests can arrive on one kept-alive connection.
    for (;;) {
        // Parsing starts only once the blank line ending the headers has arrived; until then the
        // bytes just accumulate.
        const int headerEnd = buffer.indexOf("\r\n\r\n");
        if (headerEnd < 0)
            return;
        // Lines are split on '\n'. The trimming below removes the '\r'.
        const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
        RecordedRequest request;
        request.role = m_roles.value(socket);
        request.connection = m_connections.value(socket);
        // "GET /a?b=1 HTTP/1.1" gives method "GET" and target "/a?b=1", which is split into path
        // "/a" and query "b=1".
        const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
        request.method = requestLine.value(0);
        request.target = requestLine.value(1);
        const int q = request.target.indexOf('?');
        request.path = q < 0 ? request.target : request.target.left(q);
        request.query = q < 0 ? QByteArray() : request.target.mid(q + 1);
        qsizetype contentLength = 0;
        for (int i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines.at(i).trimmed();
            const int colon = line.indexOf(':');
            // A line with no colon, or one that starts with a colon, has no header name and is
            // skipped.
            if (colon <= 0)
                continue;
            const QByteArray name = line.left(colon).trimmed();
            const QByteArray value = line.mid(colon + 1).trimmed();
            request.headers.append({name, value});
            if (name.compare("content-length", Qt::CaseInsensitive) == 0)
                contentLength = value.toLongLong();
        }
        // If the body is incomplete, the buffer is left as it is and the headers are parsed again
        // on the next read. With headerEnd 100 and Content-Length 20, 124 bytes are needed.
        if (buffer.size() < headerEnd + 4 + contentLength)
            return;
        request.body = buffer.mid(headerEnd + 4, contentLength);
        // Only this request's bytes are dropped, so the next request pipelined on the connection
        // is handled by the next pass.
        buffer.remove(0, headerEnd + 4 + contentLength);
        // The request is logged and signalled before its handler runs, even when it will never be
        // answered.
        m_requests.append(request);
        Q_EMIT requestReceived(request);
        respond(socket, request);
        // An immediate close during send() can emit disconnected, which erases this socket's
        // buffer entry. Parsing must stop then.
        if (!m_buffers.contains(socket))
            return;
    }
}

void StandInServer::respond(QTcpSocket *socket, const RecordedRequest &request)
{
    // A handler is looked up by role and then by raw path; the query is ignored.
    Handler handler = m_handlers.value(request.role).value(request.path);
    if (!handler)
        handler = m_defaults.value(request.role);
    ScriptedReply reply = handler ? handler(request) : ScriptedReply::json(R"({"code":0,"msg":"not found"})", 404);
    // The handler has already run, so any state it changes stays changed. Clearing raw and
    // never-answer makes the connection close with nothing written.
    if (m_closing.contains({request.role, request.path})) {
        reply.raw.clear();
        reply.closeWithoutReply = true;
        reply.neverAnswer = false;
    }
    // A never-answered request is tracked but gets no reply. Its socket stays open until the
    // client drops it.
    if (reply.neverAnswer) {
        m_unanswered.append({request.role, request.path, socket, ++m_nextUnansweredId});
        return;
    }

    QByteArray bytes;
    qsizetype head = 0; // what goes out at once when the body trickles
    // raw bytes and closeWithoutReply skip the HTTP framing. head stays 0, so neither of them
    // trickles.
    if (!reply.raw.isEmpty() || reply.closeWithoutReply) {
        bytes = reply.raw;
    } else {
        // For example, a 404 reply starts with "HTTP/1.1 404 Not Found\r\n".
        bytes = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reasonPhrase(reply.status) + "\r\n";
        if (!reply.contentType.isEmpty())
            bytes += "Content-Type: " + reply.contentType + "\r\n";
        for (const auto &h : reply.headers)
            bytes += h.first + ": " + h.second + "\r\n";
        bytes += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
        bytes += "Connection: keep-alive\r\n\r\n";
        // head is the length of the status line and headers, which trickling sends at once.
        head = bytes.size();
        bytes += reply.body;
    }
    const bool close = !reply.raw.isEmpty() || reply.closeWithoutReply;
    const int trickle = head > 0 ? reply.trickleIntervalMs : 0;
    QPointer<QTcpSocket> guard(socket);
    // send copies everything it needs, so it can run later from a delay or a hold. The guard turns
    // it into a no-op once the socket has been deleted.
    auto send = [guard, bytes, close, head, trickle] {
        if (!guard)
            return;
        // A timer parented to the socket sends one body byte per tick. Its copies of the lambda
        // share progress through `sent`. For a 3-byte body at 50 ms, the bytes go out at 50, 100
        // and 150 ms and the timer deletes itself at 200 ms.
        if (trickle > 0) {
            guard->write(bytes.left(head));
            auto *timer = new QTimer(guard);
            auto sent = std::make_shared<qsizetype>(head);
            QObject::connect(timer, &QTimer::timeout, guard, [socket = guard.data(), timer, bytes, sent] {
                if (*sent >= bytes.size()) {
                    timer->deleteLater();
                    return;
                }
                socket->write(bytes.mid((*sent)++, 1));
            });
            timer->start(trickle);
            return;
        }
        guard->write(bytes);
        // For closeWithoutReply, `bytes` is empty, so the connection closes having written
        // nothing.
        if (close) {
            guard->flush();
            guard->disconnectFromHost();
        }
    };
    // A held reply takes precedence over both delays, which it never gets. It counts as unanswered
    // until its closure removes its own entry by id and sends the reply.
    if (m_held.contains({request.role, request.path})) {
        const quint64 id = ++m_nextUnansweredId;
        m_unanswered.append({request.role, request.path, socket, id});
        m_heldReplies.append([this, id, send] {
            m_unanswered.removeIf([id](const Unanswered &u) { return u.id == id; });
            send();
        });
    }
    else if (const int delay = reply.delayMs + m_replyDelays.value(request.role); delay > 0)
        QTimer::singleShot(delay, this, send);
    else
        send();
}

void StandInServer::holdReplies(const QString &role, const QByteArray &path)
{
    // Only requests answered from now on are held; replies already scheduled still go out.
    m_held.insert({role, path});
}

void StandInServer::releaseHeldReplies()
{
    // Holding stops first. The list is taken out before the closures run, so heldReplyCount() is 0
    // while the replies go out.
    m_held.clear();
    const QList<std::function<void()>> replies = std::exchange(m_heldReplies, {});
    for (const auto &send : replies)
        send();
}

int StandInServer::unansweredRequestCount(const QString &role, const QByteArray &path) const
{
    int count = 0;
    for (const Unanswered &u : m_unanswered) {
        // Only requests whose socket still exists and is connected are counted. Never-answered
        // entries stay in the list, and once their client disconnects they simply stop counting.
        if (u.role == role && (path.isEmpty() || u.path == path) && u.socket
            && u.socket->state() == QAbstractSocket::ConnectedState)
            ++count;
    }
    return count;
}

bool StandInServer::releaseHeldReply(int index)
{
    // Taking one out shifts later indices down. If [a,b,c] are held, releaseHeldReply(1) sends b
    // and c moves to index 1. Holding itself goes on.
    if (index < 0 || index >= m_heldReplies.size())
        return false;
    const std::function<void()> send = m_heldReplies.takeAt(index);
    send();
    return true;
}
