#pragma once

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QTcpSocket>
#include <QSet>
#include <QSslConfiguration>
#include <QString>
#include <QStringList>
#include <functional>

class QTcpServer;

using HeaderList = QList<QPair<QByteArray, QByteArray>>;

// One request as it arrived on the wire.
struct RecordedRequest {
    QString role;
    QByteArray method;
    QByteArray target; // raw path and query, exactly as sent
    QByteArray path;   // raw path (before "?")
    QByteArray query;  // raw query (after "?"), still percent-encoded
    HeaderList headers;
    QByteArray body;
    quint64 connection = 0; // the connection it came on: the server numbers those it takes from 1

    QByteArray header(const QByteArray &name) const; // case-insensitive, first match
    bool hasHeader(const QByteArray &name) const;
    // Decoded pairs of the query (or of a form body) in their order on the wire.
    QList<QPair<QString, QString>> queryItems() const;
    QList<QPair<QString, QString>> formItems() const;
    QString queryValue(const QString &key) const;
    QString formValue(const QString &key) const;
    QStringList queryKeys() const;
};

// What the stand-in answers. Besides ordinary replies it can misbehave: send
// raw bytes (malformed or truncated replies), or never answer.
struct ScriptedReply {
    int status = 200;
    QByteArray contentType = "application/json; charset=utf-8";
    QByteArray body;
    HeaderList headers;
    int delayMs = 0;
    // When set, the head goes out at once and the body one byte every this many ms
    // (on the wall clock): a server, or a link, that trickles.
    int trickleIntervalMs = 0;
    bool neverAnswer = false;
    bool closeWithoutReply = false;
    QByteArray raw; // when set, written verbatim and the connection is closed

    static ScriptedReply json(const QByteArray &body, int status = 200);
    static ScriptedReply text(const QByteArray &body, const QByteArray &contentType, int status = 200);
    static ScriptedReply rawBytes(const QByteArray &bytes);
};

// An HTTP/1.1 server on 127.0.0.1 with one port per server role, scripted
// replies per path, and a log of every request.
class StandInServer : public QObject
{
    Q_OBJECT
public:
    using Handler = std::function<ScriptedReply(const RecordedRequest &)>;

    // Listens on 127.0.0.1 (or another loopback address, to stand for another host);
    // port 0 picks free ports. With fixedPorts, role i gets fixedPorts[i]. With a `tls`
    // configuration (TlsStandIn.h) it speaks HTTPS, and its addresses say so.
    explicit StandInServer(const QStringList &roles = allRoles(), QObject *parent = nullptr,
                           const QList<int> &fixedPorts = {},
                           const QHostAddress &address = QHostAddress(QHostAddress::LocalHost),
                           const QSslConfiguration &tls = QSslConfiguration());
    ~StandInServer() override;

    static QStringList allRoles();
    bool isListening() const;
    QString baseAddress(const QString &role) const; // "http://127.0.0.1:PORT" ("https" over TLS)
    int port(const QString &role) const;
    // Points the application's configuration at this server's roles.
    void applyToConfiguration() const;

    // Replies for a role and a path ("/" + path as requested, without the query).
    void setReply(const QString &role, const QByteArray &path, const ScriptedReply &reply);
    void setHandler(const QString &role, const QByteArray &path, Handler handler);
    // Used when no path matches (default: 404 JSON).
    void setDefaultHandler(const QString &role, Handler handler);

    // Every reply to that role goes out `ms` later than it would (on the wall clock:
    // running the application against a slow link by hand; tests hold and release).
    void setReplyDelay(const QString &role, int ms) { m_replyDelays.insert(role, ms); }
    // Every request to that role is taken `ms` after its bytes arrive (on the wall
    // clock): a machine so loaded that what a client sends reaches the server late.
    void setArrivalDelay(const QString &role, int ms) { m_arrivalDelays.insert(role, ms); }

    // Requests to that role and path are taken as usual (the handler does its work,
    // its reply is made), then the connection closes before a byte of the answer: a
    // link that breaks after the server did the work. Until forgetClosing().
    void closeAfterTaking(const QString &role, const QByteArray &path) { m_closing.insert({role, path}); }
    void forgetClosing() { m_closing.clear(); }

    // Replies for that role and path are made as usual but kept back until released,
    // so a test can act while a request is on its way (in the order they were held).
    void holdReplies(const QString &role, const QByteArray &path);
    int heldReplyCount() const { return int(m_heldReplies.size()); }
    // Sends every kept reply and stops holding.
    void releaseHeldReplies();
    // Sends the kept reply at `index` (in the order they were held) and holds on to
    // the others; what is asked from then on is still held. False when there is none.
    bool releaseHeldReply(int index);

    // Requests to that role (and path, when given) still waiting for their answer (held
    // or never answered) on a connection the client has kept open: what a client that
    // gave up on a request without cancelling it leaves behind on a hung server.
    int unansweredRequestCount(const QString &role, const QByteArray &path = QByteArray()) const;

    QList<RecordedRequest> requests(const QString &role = QString()) const;
    QList<RecordedRequest> requests(const QString &role, const QByteArray &path) const;
    RecordedRequest lastRequest(const QString &role = QString()) const;
    void clearRequests();
    // Waits (spinning the event loop) until `count` requests have arrived.
    bool waitForRequests(int count, int timeoutMs = 5000) const;

Q_SIGNALS:
    void requestReceived(const RecordedRequest &request);

private:
    struct Connection;
    void onNewConnection(const QString &role, QTcpServer *server);
    void onReadyRead(QTcpSocket *socket);
    void respond(QTcpSocket *socket, const RecordedRequest &request);

    QHash<QString, QTcpServer *> m_servers;
    QHostAddress m_address;
    bool m_tls = false;
    QHash<QString, QHash<QByteArray, Handler>> m_handlers;
    QHash<QString, Handler> m_defaults;
    QHash<QString, int> m_replyDelays;
    QHash<QString, int> m_arrivalDelays;
    QHash<QTcpSocket *, QByteArray> m_buffers;
    QHash<QTcpSocket *, QString> m_roles;
    QHash<QTcpSocket *, quint64> m_connections;
    quint64 m_nextConnection = 0;
    QList<RecordedRequest> m_requests;
    QSet<QPair<QString, QByteArray>> m_held;
    QSet<QPair<QString, QByteArray>> m_closing;
    QList<std::function<void()>> m_heldReplies;
    struct Unanswered {
        QString role;
        QByteArray path;
        QPointer<QTcpSocket> socket;
        quint64 id;
    };
    QList<Unanswered> m_unanswered;
    quint64 m_nextUnansweredId = 0;
};
