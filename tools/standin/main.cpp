// The stand-in servers for running the application on one machine: every server
// role on its fixed loopback port, answering with sample data.
#include "LiveFeedData.h"
#include "StandInData.h"
#include "core/foundation/QNConfiguration.h"
#include "support/StandInServer.h"

#include <QCommandLineParser>
#include <QHash>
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

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "The stand-in servers of Velko: every server role on its fixed loopback port (18801 to 18809),\n"
        "answering with sample data. Their addresses are printed once they listen, and so is every\n"
        "SMS code a sign-up or a password recovery asks for (\"code for <phone>: <code>\"), and, unless\n"
        "--request-log sends them to a file, a line per request.\n"
        "Demo account: phone 13800138000 or user name \"velko演示\", password \"velko2016\"."));
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Print this help and exit."));
    // Any free ports instead of the fixed ones: a run beside another stand-in; the
    // printed addresses go into a VELKO_CONFIG file.
    const QCommandLineOption freePorts(QStringLiteral("free-ports"),
                                       QStringLiteral("Listen on any free ports instead of the fixed ones."));
    // The feed stays as seeded, so every poll finds nothing new.
    const QCommandLineOption noNewMessages(QStringLiteral("no-new-messages"),
                                           QStringLiteral("Keep the live feed as it starts (no new messages)."));
    // A slow link (not a hung server): every answer of a role comes that much later.
    const QCommandLineOption replyDelay(QStringLiteral("reply-delay"),
                                        QStringLiteral("Answer every request to <role> <ms> milliseconds late "
                                                       "(\"all\" for every role); may be repeated."),
                                        QStringLiteral("role=ms"));
    // The request lines go to a file: on the console they bury the SMS codes.
    const QCommandLineOption requestLog(QStringLiteral("request-log"),
                                        QStringLiteral("Append the line per request to <file> instead of printing it."),
                                        QStringLiteral("file"));
    parser.addOption(help);
    parser.addOption(freePorts);
    parser.addOption(noNewMessages);
    parser.addOption(replyDelay);
    parser.addOption(requestLog);
    const bool understood = parser.parse(QCoreApplication::arguments());
    if (!understood || !parser.positionalArguments().isEmpty()) {
        QStringList unknown;
        for (const QString &name : parser.unknownOptionNames())
            unknown << (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name;
        QString problem = parser.errorText();
        if (!unknown.isEmpty())
            problem = QStringLiteral("unknown option: %1").arg(unknown.join(u' '));
        else if (understood)
            problem = QStringLiteral("unexpected argument: %1").arg(parser.positionalArguments().join(u' '));
        QTextStream(stderr) << "velko-standin: " << problem << "\n\n" << parser.helpText();
        return 2;
    }
    if (parser.isSet(help)) {
        QTextStream(stdout) << parser.helpText();
        return 0;
    }

    QHash<QString, int> delays;
    for (const QString &value : parser.values(replyDelay)) {
        const QString role = value.section(u'=', 0, 0);
        bool number = false;
        const int ms = value.section(u'=', 1).toInt(&number);
        if (!number || ms < 0 || (role != QLatin1String("all") && !QNConfiguration::serverRoles().contains(role))) {
            QTextStream(stderr) << "velko-standin: --reply-delay wants <role>=<ms> with one of: all, "
                                << QNConfiguration::serverRoles().join(QLatin1String(", ")) << "\n";
            return 2;
        }
        for (const QString &each : role == QLatin1String("all") ? QNConfiguration::serverRoles() : QStringList{role})
            delays.insert(each, ms);
    }

    QList<int> ports;
    if (!parser.isSet(freePorts)) {
        for (const QString &role : QNConfiguration::serverRoles())
            ports << QNConfiguration::standInPort(role);
    }
    StandInServer server(QNConfiguration::serverRoles(), nullptr, ports);
    if (!server.isListening()) {
        QTextStream(stderr) << "velko-standin: a port is taken; is another stand-in running?\n";
        return 1;
    }
    for (auto it = delays.cbegin(); it != delays.cend(); ++it)
        server.setReplyDelay(it.key(), it.value());
    StandInData data(&server);
    data.install();
    if (parser.isSet(requestLog) && !data.logRequestsTo(parser.value(requestLog))) {
        QTextStream(stderr) << "velko-standin: cannot write the request log " << parser.value(requestLog) << "\n";
        return 1;
    }
    if (parser.isSet(noNewMessages)) {
        if (auto *feed = data.findChild<LiveFeedData *>())
            feed->setAddsNewMessages(false);
    }

    QTextStream out(stdout);
    for (const QString &role : QNConfiguration::serverRoles())
        out << "velko-standin: " << role << " at " << server.baseAddress(role) << '\n';
    out.flush();
    return app.exec();
}
