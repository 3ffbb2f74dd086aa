#pragma once

#include <QObject>
#include <QString>

class QLocalServer;

// One running instance per data folder. The first instance listens on a local
// socket whose name derives from the data folder; a later instance hands its
// message (a URL) to it and exits, as desktop applications do with their own URL
// schemes. Messages are one line of UTF-8 text each.
class SingleInstance : public QObject
{
    Q_OBJECT
public:
    explicit SingleInstance(const QString &serverName, QObject *parent = nullptr);
    ~SingleInstance() override;

    // "velko-" and a digest of the data folder ($VELKO_HOME or the default).
    static QString serverNameForDataDirectory(const QString &dataDirectory);
    static QString defaultServerName();

    QString serverName() const { return m_name; }
    // Becomes the running instance. False when another instance answers on the
    // name (or the socket cannot be made); a socket left by a crashed instance is
    // cleared and taken over.
    bool listen();
    bool isListening() const;

    // Hands `message` to the instance listening on `serverName`; false when none answers.
    static bool sendMessage(const QString &serverName, const QString &message, int timeoutMs = 1000);

Q_SIGNALS:
    void messageReceived(const QString &message);

private:
    void acceptConnections();

    QString m_name;
    QLocalServer *m_server = nullptr;
};
