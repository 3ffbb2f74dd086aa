#pragma once

#include <QObject>

class StandInServer;

// The sample replies of the stand-in server program, per role and path.
class StandInData : public QObject
{
    Q_OBJECT
public:
    explicit StandInData(StandInServer *server);
    void install();

private:
    StandInServer *m_server;
};
