// velko-test: secret-service
// The application program itself (VELKO_APP_PATH) while its start waits for the
// desktop's keyring: what a later start hands over in that time is taken once the
// window is up, not lost.
#include "platform/system/SingleInstance.h"
#include "support/SecretServiceHold.h"
#include "support/TestMain.h"

#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

class tst_HandOverDuringStart : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void urlHandedOverWhileTheKeyringIsAwaitedIsTaken();
};

void tst_HandOverDuringStart::urlHandedOverWhileTheKeyringIsAwaitedIsTaken()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString home = folder.filePath(QStringLiteral("home"));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("VELKO_HOME"), home);
    environment.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("velko.instance.info=true"));

    // The keyring does not answer: the first start waits for it, its instance socket
    // already listening.
    SecretServiceHold hold;
    QVERIFY2(hold.isHolding(), "no test service to hold: run through tests/support/with-secret-service.sh");
    QProcess first;
    first.setProcessChannelMode(QProcess::MergedChannels);
    first.setProcessEnvironment(environment);
    first.start(qEnvironmentVariable("VELKO_APP_PATH"), {});
    QVERIFY(first.waitForStarted());
    const auto stopFirst = qScopeGuard([&first] {
        first.kill();
        first.waitForFinished();
    });
    const QString name = SingleInstance::serverNameForDataDirectory(home);
    QTRY_VERIFY_WITH_TIMEOUT(
        [&name] {
            QLocalSocket probe;
            probe.connectToServer(name);
            const bool listening = probe.waitForConnected(100);
            probe.abort();
            return listening;
        }(),
        20000);

    QProcess second;
    second.setProcessChannelMode(QProcess::MergedChannels);
    second.setProcessEnvironment(environment);
    second.start(qEnvironmentVariable("VELKO_APP_PATH"), {QStringLiteral("velko://replay")});
    QVERIFY(second.waitForFinished(20000));
    QCOMPARE(second.exitCode(), 0);
    QVERIFY2(second.readAll().contains("handed over"), "the second start did not hand its address over");

    // The keyring answers; the first start goes on, and takes the address.
    hold.release();
    QByteArray console;
    QTRY_VERIFY_WITH_TIMEOUT((console += first.readAll()).contains("handed over: velko://replay")
                                 || first.state() != QProcess::Running,
                             30000);
    QVERIFY2(console.contains("taking what a later start handed over: velko://replay"), console.constData());
}

VELKO_TEST_GUILESS_MAIN(tst_HandOverDuringStart)
#include "tst_handoverduringstart.moc"
