#include "support/ConsoleCapture.h"
#include "support/TestMain.h"

#include <QtTest>

#include <cstdio>

class tst_ConsoleCapture : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void recordsAndPassesOnWhatItTook();
};

// A capture inside another stands for the console: what the inner one took (QTest's
// own lines among it, as a failing check writes them) reaches the outer one too.
void tst_ConsoleCapture::recordsAndPassesOnWhatItTook()
{
    QByteArray inner;
    ConsoleCapture console;
    {
        ConsoleCapture capture;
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

VELKO_TEST_GUILESS_MAIN(tst_ConsoleCapture)
#include "tst_consolecapture.moc"
