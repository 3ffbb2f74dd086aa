#include "StandInData.h"

#include "support/StandInServer.h"

#include <QTextStream>

StandInData::StandInData(StandInServer *server)
    : QObject(server)
    , m_server(server)
{
}

void StandInData::install()
{
    // Until a path has sample data of its own, every role accepts every request
    // with an empty successful envelope, so the application never waits on a
    // missing server.
    for (const QString &role : StandInServer::allRoles()) {
        m_server->setDefaultHandler(role, [](const RecordedRequest &) {
            return ScriptedReply::json(R"({"code":1,"data":{},"msg":""})");
        });
    }
    connect(m_server, &StandInServer::requestReceived, this, [](const RecordedRequest &r) {
        QTextStream(stdout) << "velko-standin: " << r.role << ' ' << r.method << ' ' << r.path << Qt::endl;
    });
}
