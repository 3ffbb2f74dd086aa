// The stand-in server program's command line (started from $VELKO_STANDIN_PATH).
#include "core/foundation/QNConfiguration.h"
#include "support/TestMain.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

// "--help" prints the usage and starts nothing; an option or argument the program
// does not know is refused with the usage and a non-zero status, instead of
// starting the servers as if it had not been given. Every case passes
// --free-ports, so that a program that wrongly starts never takes the fixed ports.
class tst_StandInProgram : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void commandLine_data();
    void commandLine();
    void knownOptionsStartTheServers();
    void requestLogKeepsTheConsoleForTheCodes();
};

void tst_StandInProgram::commandLine_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("refused");
    QTest::addColumn<QString>("named"); // what the message must name before the usage

    QTest::newRow("--help") << QStringList{QStringLiteral("--help"), QStringLiteral("--free-ports")} << false << QString();
    QTest::newRow("-h") << QStringList{QStringLiteral("--free-ports"), QStringLiteral("-h")} << false << QString();
    QTest::newRow("unknown option") << QStringList{QStringLiteral("--free-ports"), QStringLiteral("--verbose")}
                                    << true << QStringLiteral("--verbose");
    QTest::newRow("misspelt option") << QStringList{QStringLiteral("--free-ports"), QStringLiteral("--no-new-message")}
                                     << true << QStringLiteral("--no-new-message");
    QTest::newRow("stray argument") << QStringList{QStringLiteral("--free-ports"), QStringLiteral("18801")} << true
                                    << QStringLiteral("18801");
}

void tst_StandInProgram::commandLine()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, refused);
    QFETCH(QString, named);

    QProcess program;
    program.start(qEnvironmentVariable("VELKO_STANDIN_PATH"), arguments);
    QVERIFY2(program.waitForStarted(), qPrintable(program.errorString()));
    const bool ended = program.waitForFinished(30000);
    if (!ended) {
        program.kill();
        program.waitForFinished();
    }
    const QString out = QString::fromUtf8(program.readAllStandardOutput());
    const QString err = QString::fromUtf8(program.readAllStandardError());
    QVERIFY2(ended, "the program started its servers instead of answering the command line");
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);

    // No server was started: no role's address was printed.
    QVERIFY2(!out.contains(QStringLiteral(" at http://")), qPrintable(out));
    const QString usage = refused ? err : out;
    for (const QString &option : {QStringLiteral("--help"), QStringLiteral("--free-ports"), QStringLiteral("--no-new-messages")})
        QVERIFY2(usage.contains(option), qPrintable(usage));
    // The program's own complaint (Qt may add lines of its own about the session).
    QString complaint;
    for (const QString &line : err.split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String("velko-standin: ")))
            complaint += line;
    }
    if (refused) {
        QVERIFY(program.exitCode() != 0);
        QVERIFY2(complaint.contains(named), qPrintable(err));
    } else {
        QCOMPARE(program.exitCode(), 0);
        QVERIFY2(complaint.isEmpty(), qPrintable(err));
    }
}

// The options it knows still start it: every role's address is printed.
void tst_StandInProgram::knownOptionsStartTheServers()
{
    QProcess program;
    program.start(qEnvironmentVariable("VELKO_STANDIN_PATH"),
                  {QStringLiteral("--no-new-messages"), QStringLiteral("--free-ports")});
    QVERIFY2(program.waitForStarted(), qPrintable(program.errorString()));
    QString out;
    const auto printedEveryRole = [&] {
        for (const QString &role : QNConfiguration::serverRoles()) {
            if (!out.contains(QStringLiteral("velko-standin: %1 at http://127.0.0.1:").arg(role)))
                return false;
        }
        return true;
    };
    while (!printedEveryRole() && program.state() == QProcess::Running && program.waitForReadyRead(30000))
        out += QString::fromUtf8(program.readAllStandardOutput());
    const bool started = printedEveryRole();
    program.kill();
    program.waitForFinished();
    QVERIFY2(started, qPrintable(out + QString::fromUtf8(program.readAllStandardError())));
}

// With --request-log, a request's line goes to the file and not to the console, where
// the user signing up looks for the SMS code among the lines.
void tst_StandInProgram::requestLogKeepsTheConsoleForTheCodes()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString log = dir.filePath(QStringLiteral("requests.log"));
    QProcess program;
    program.start(qEnvironmentVariable("VELKO_STANDIN_PATH"),
                  {QStringLiteral("--free-ports"), QStringLiteral("--request-log"), log});
    QVERIFY2(program.waitForStarted(), qPrintable(program.errorString()));
    QString out;
    const QRegularExpression mainAt(QStringLiteral("velko-standin: main at (http://127.0.0.1:\\d+)"));
    while (!mainAt.match(out).hasMatch() && program.state() == QProcess::Running && program.waitForReadyRead(30000))
        out += QString::fromUtf8(program.readAllStandardOutput());
    const QString base = mainAt.match(out).captured(1);
    QVERIFY2(!base.isEmpty(), qPrintable(out + QString::fromUtf8(program.readAllStandardError())));

    QNetworkAccessManager network;
    QNetworkReply *reply = network.get(QNetworkRequest(QUrl(base + QStringLiteral("/help/getHelp?type=1"))));
    QTRY_VERIFY_WITH_TIMEOUT(reply->isFinished(), 30000);
    QCOMPARE(reply->error(), QNetworkReply::NoError);
    delete reply;
    const auto logged = [&] {
        QFile file(log);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    };
    QTRY_VERIFY_WITH_TIMEOUT(logged().contains(QStringLiteral("velko-standin: main GET /help/getHelp")), 30000);
    out += QString::fromUtf8(program.readAllStandardOutput());
    program.kill();
    program.waitForFinished();
    out += QString::fromUtf8(program.readAllStandardOutput());
    QVERIFY2(!out.contains(QStringLiteral("/help/getHelp")), qPrintable(out));
}

VELKO_TEST_GUILESS_MAIN(tst_StandInProgram)
#include "tst_standinprogram.moc"
