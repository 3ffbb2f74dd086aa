/*
 * Keeps one process per data folder on a local socket. The first process to call listen() owns the
 * socket named by serverNameForDataDirectory(). Later processes call the static sendMessage() to
 * pass it one newline-terminated line, which acceptConnections() splits back into lines and emits
 * as messageReceived.
 */
#include "platform/system/SingleInstance.h"

#include "platform/foundation/Paths.h"

#include <QCryptographicHash>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>

namespace {
// Nobody sends more than a URL; a peer that streams endlessly is cut off.
constexpr qint64 kMaxMessageBytes = 64 * 1024;
} // namespace

SingleInstance::SingleInstance(const QString &serverName, QObject *parent)
    : QObject(parent)
    , m_name(serverName)
{
}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::serverNameForDataDirectory(const QString &dataDirectory)
{
    // Hashing the absolute path lets a relative and an absolute spelling of the same folder share
    // one name. The name is "velko-" plus the first 16 hex digits of the SHA-256 digest, 22
    // characters in all.
    const QByteArray canonical = QDir(dataDirectory).absolutePath().toUtf8();
    return QStringLiteral("velko-")
        + QString::fromLatin1(QCryptographicHash::hash(canonical, QCryptographicHash::Sha256).toHex().left(16));
}

QString SingleInstance::defaultServerName()
{
    return serverNameForDataDirectory(Paths::dataDirectory());
}

bool SingleInstance::isListening() const
{
    return m_server && m_server->isListening();
}

bool SingleInstance::listen()
{
    if (isListening())
        return true;
    {
        // A live instance accepts within 500 ms, so this process must not take over; the probe
        // disconnects when the block ends.
        QLocalSocket probe;
        probe.connectToServer(m_name);
        if (probe.waitForConnected(500))
            return false;
    }
    // Nobody answers: whatever socket file is left belongs to a dead instance.
    QLocalServer::removeServer(m_name);
    if (!m_server) {
        // The server is made once and reused if listen() is called again after a failure; the
        // option limits connections to the current user.
        m_server = new QLocalServer(this);
        m_server->setSocketOptions(QLocalServer::UserAccessOption);
        connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::acceptConnections);
    }
    return m_server->listen(m_name);
}

void SingleInstance::acceptConnections()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        // Each socket deletes itself on disconnect. Only complete lines are read, so a partial
        // line stays buffered until its newline arrives.
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (socket->bytesAvailable() > kMaxMessageBytes) {
                socket->abort();
                return;
            }
            while (socket->canReadLine()) {
                const QString line = QString::fromUtf8(socket->readLine()).trimmed();
                if (!line.isEmpty())
                    Q_EMIT messageReceived(line);
            }
        });
    }
}

bool SingleInstance::sendMessage(const QString &serverName, const QString &message, int timeoutMs)
{
    QLocalSocket socket;
    socket.connectToServer(serverName);
    if (!socket.waitForConnected(timeoutMs))
        return false;
    QByteArray line = message.toUtf8();
    // Newlines become spaces so the receiver sees a single line: a message with two lines arrives
    // as one, the break turned into a space.
    line.replace('\n', ' ');
    socket.write(line + '\n');
    const bool written = socket.waitForBytesWritten(timeoutMs);
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(timeoutMs);
    return written;
}
