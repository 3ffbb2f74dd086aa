#pragma once

#include <QObject>

class QFile;
class StandInServer;

// The sample replies of the stand-in server program, per role and path.
class StandInData : public QObject
{
    Q_OBJECT
public:
    explicit StandInData(StandInServer *server);
    void install();
    // Writes the line per request to `path` (appended) instead of the console, where
    // it would bury the SMS codes a user signing up looks for. False when it cannot
    // be opened.
    bool logRequestsTo(const QString &path);

private:
    StandInServer *m_server;
    QFile *m_requestLog = nullptr;
};
