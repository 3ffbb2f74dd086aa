#include "core/foundation/QNConfiguration.h"

#include <QTemporaryDir>
#include <QtTest>

// The store look-up address: configurable, and by default the main server's "/lookup".
class tst_QNConfigurationLookup : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void cleanup();
    void storeLookupUrl_data();
    void storeLookupUrl();
};

void tst_QNConfigurationLookup::cleanup()
{
    qunsetenv("VELKO_CONFIG");
    QNConfiguration::reload();
}

void tst_QNConfigurationLookup::storeLookupUrl_data()
{
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<QString>("expected");
    const QString standIn = QStringLiteral("http://127.0.0.1:%1/lookup").arg(QNConfiguration::standInPort("main"));
    QTest::newRow("no config file: the stand-in main server") << QByteArray() << standIn;
    QTest::newRow("main server moved: the look-up follows")
        << QByteArray("[servers]\nmain=https://www.example.com/\n") << QStringLiteral("https://www.example.com/lookup");
    QTest::newRow("configured under [keys]")
        << QByteArray("[servers]\nmain=https://www.example.com\n[keys]\nstoreLookupUrl=https://store.example/lookup\n")
        << QStringLiteral("https://store.example/lookup");
    QTest::newRow("empty value: the default") << QByteArray("[keys]\nstoreLookupUrl=\n") << standIn;
}

void tst_QNConfigurationLookup::storeLookupUrl()
{
    QFETCH(QByteArray, ini);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    if (!ini.isEmpty()) {
        const QString file = dir.filePath(QStringLiteral("velko.ini"));
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(ini);
        f.close();
        qputenv("VELKO_CONFIG", file.toLocal8Bit());
    } else {
        qunsetenv("VELKO_CONFIG");
    }
    QNConfiguration::reload();
    QCOMPARE(QNConfiguration::sharedConfiguration().key(QStringLiteral("storeLookupUrl")), expected);
}

QTEST_GUILESS_MAIN(tst_QNConfigurationLookup)
#include "tst_qnconfigurationlookup.moc"
