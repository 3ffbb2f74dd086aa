// The stand-in servers for running the application on one machine: every server
// role on its fixed loopback port, answering with sample data.
#include "LiveFeedData.h"
#include "StandInData.h"
#include "core/foundation/QNConfiguration.h"
#include "support/StandInServer.h"

#include <QGuiApplication>
#include <QTextStream>

int main(int argc, char *argv[])
{
    // The chart images carry price labels, and fonts need a GUI application; the
    // servers show no window, so they never need a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("velko-standin"));

    // --free-ports: any free ports instead of the fixed ones (a run beside another
    // stand-in; the addresses printed below go into a VELKO_CONFIG file).
    // --no-new-messages: the feed stays as seeded, so every poll finds nothing new.
    const QStringList arguments = QCoreApplication::arguments();
    QList<int> ports;
    if (!arguments.contains(QStringLiteral("--free-ports"))) {
        for (const QString &role : QNConfiguration::serverRoles())
            ports << QNConfiguration::standInPort(role);
    }
    StandInServer server(QNConfiguration::serverRoles(), nullptr, ports);
    if (!server.isListening()) {
        QTextStream(stderr) << "velko-standin: a port is taken; is another stand-in running?\n";
        return 1;
    }
    StandInData data(&server);
    data.install();
    if (arguments.contains(QStringLiteral("--no-new-messages"))) {
        if (auto *feed = data.findChild<LiveFeedData *>())
            feed->setAddsNewMessages(false);
    }

    QTextStream out(stdout);
    for (const QString &role : QNConfiguration::serverRoles())
        out << "velko-standin: " << role << " at " << server.baseAddress(role) << '\n';
    out.flush();
    return app.exec();
}
