#include "support/ConsoleCapture.h"
#include "support/TestMain.h"

#include <QScopeGuard>
#include <QtTest>

#include <cstdio>
#include <sys/resource.h>

class tst_ConsoleCapture : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void recordsAndPassesOnWhatItTook();
    void captureThatCannotStartFailsTheTest_data();
    void captureThatCannotStartFailsTheTest();
};

// A capture inside another stands for the console: what the inner one took (QTest's
// own lines among it, as a failing check writes them) reaches the outer one too.
void tst_ConsoleCapture::recordsAndPassesOnWhatItTook()
{
    QByteArray inner;
    ConsoleCapture console;
    QVERIFY(console.isCapturing());
    {
        ConsoleCapture capture;
        QVERIFY(capture.isCapturing());
        printf("to standard output\n");
        fprintf(stderr, "to standard error\n");
        // QTest writes it to its own log as "QWARN  : …".
        qWarning("a warning of Qt's");
        inner = capture.text();
    }
    const QByteArray passedOn = console.text();

    for (const QByteArray &line : {QByteArray("to standard output"), QByteArray("to standard error"),
                                   QByteArray("QWARN"), QByteArray("a warning of Qt's")})
        QVERIFY2(inner.contains(line), inner.constData());
    QVERIFY2(passedOn.contains(inner), passedOn.constData());
}

void tst_ConsoleCapture::captureThatCannotStartFailsTheTest_data()
{
    QTest::addColumn<QString>("obstacle");
    QTest::newRow("a temporary folder that takes no file") << "temporary folder";
    QTest::newRow("no descriptor left to keep the console's") << "descriptors";
}

// A capture that cannot take the console fails the test that made it, where it made
// it, so that a check on what it took cannot pass on nothing; what is written
// meanwhile still reaches the console. (The failure is expected here: QTest logs it
// as XFAIL, with its place, which the capture around it, standing for the console,
// reads.)
void tst_ConsoleCapture::captureThatCannotStartFailsTheTest()
{
    QFETCH(QString, obstacle);
    int madeAt = 0;
    ConsoleCapture console;
    QVERIFY(console.isCapturing());
    bool capturing = true;
    QByteArray took = "(not read)";
    {
        const QByteArray tmpdir = qgetenv("TMPDIR");
        rlimit limits {};
        getrlimit(RLIMIT_NOFILE, &limits);
        const auto restore = qScopeGuard([&] {
            qputenv("TMPDIR", tmpdir);
            if (tmpdir.isNull())
                qunsetenv("TMPDIR");
            setrlimit(RLIMIT_NOFILE, &limits);
        });
        if (obstacle == QLatin1String("temporary folder")) {
            // Not even root makes files there.
            qputenv("TMPDIR", "/proc");
        } else {
            // Room for the capture's file and nothing more: the lowest free
            // descriptor is the last one allowed.
            const int lowestFree = dup(STDIN_FILENO);
            QVERIFY(lowestFree >= 0);
            close(lowestFree);
            rlimit tight = limits;
            tight.rlim_cur = rlim_t(lowestFree + 1);
            QVERIFY(setrlimit(RLIMIT_NOFILE, &tight) == 0);
        }
        QEXPECT_FAIL("", "the capture cannot start", Continue);
        madeAt = __LINE__ + 1;
        ConsoleCapture capture;
        capturing = capture.isCapturing();
        printf("written while the capture could not start\n");
        took = capture.text();
    }
    const QByteArray said = console.text();

    QVERIFY(!capturing);
    QCOMPARE(took, QByteArray());
    const QByteArray place = "tst_consolecapture.cpp(" + QByteArray::number(madeAt) + ")";
    QVERIFY2(said.contains("XFAIL") && said.contains(place), said.constData());
    QVERIFY2(said.contains("written while the capture could not start"), said.constData());
}

VELKO_TEST_GUILESS_MAIN(tst_ConsoleCapture)
#include "tst_consolecapture.moc"
