// The stand-in servers for running the application on one machine: every server
// role on its fixed loopback port, answering with sample data.
#include "core/foundation/QNConfiguration.h"
#include "support/StandInServer.h"
#include "StandInData.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("velko-standin"));

    QList<int> ports;
    for (const QString &role : QNConfiguration::serverRoles())
        ports << QNConfiguration::standInPort(role);
    StandInServer server(QNConfiguration::serverRoles(), nullptr, ports);
    if (!server.isListening()) {
        QTextStream(stderr) << "velko-standin: a port is taken; is another stand-in running?\n";
        return 1;
    }
    StandInData data(&server);
    data.install();

    QTextStream out(stdout);
    for (const QString &role : QNConfiguration::serverRoles())
        out << "velko-standin: " << role << " at " << server.baseAddress(role) << '\n';
    out.flush();
    return app.exec();
}
