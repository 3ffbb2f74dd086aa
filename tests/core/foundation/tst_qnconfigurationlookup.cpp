/*
 * Checks how QNConfiguration resolves two addresses. These are the store look-up key and the
 * "chart" server role, read from an INI file named by the VELKO_CONFIG environment variable. Each
 * data row gives INI text. useIni writes that text to a temporary directory, points the variable
 * at the file (or unsets the variable when the text is empty) and calls reload before the shared
 * configuration is read. cleanup unsets the variable and reloads after every test function, so no
 * file setting leaks into the next test.
 */
#include "core/foundation/QNConfiguration.h"
#include "support/TestMain.h"

#include <QTemporaryDir>
#include <QtTest>

// Addresses with defaults of their own: the store look-up (by default the main
// server's "/lookup") and the chart image server (by default its stand-in port).
class tst_QNConfigurationLookup : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void cleanup();
    void storeLookupUrl_data();
    void storeLookupUrl();
    void chartServer_data();
    void chartServer();

private:
    static void useIni(QTemporaryDir &dir, const QByteArray &ini);
};

void tst_QNConfigurationLookup::cleanup()
{
    // Qt Test runs cleanup after each test function, so the next one starts from the defaults.
    qunsetenv("VELKO_CONFIG");
    QNConfiguration::reload();
}

void tst_QNConfigurationLookup::storeLookupUrl_data()
{
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<QString>("expected");
    // The expected default is built from standInPort("main") rather than a fixed number, so it
    // tracks whatever port the configuration assigns.
    const QString standIn = QStringLiteral("http://127.0.0.1:%1/lookup").arg(QNConfiguration::standInPort("main"));
    QTest::newRow("no config file: the stand-in main server") << QByteArray() << standIn;
    // The configured main address ends in a slash, yet the look-up must not gain a double slash.
    QTest::newRow("main server moved: the look-up follows")
        << QByteArray("[servers]\nmain=https://www.example.com/\n") << QStringLiteral("https://www.example.com/lookup");
    // An explicit key under [keys] wins over the address derived from the main server.
    QTest::newRow("configured under [keys]")
        << QByteArray("[servers]\nmain=https://www.example.com\n[keys]\nstoreLookupUrl=https://store.example/lookup\n")
        << QStringLiteral("https://store.example/lookup");
    // An empty value counts as unset and falls back to the default, not to an empty string.
    QTest::newRow("empty value: the default") << QByteArray("[keys]\nstoreLookupUrl=\n") << standIn;
}

void tst_QNConfigurationLookup::storeLookupUrl()
{
    QFETCH(QByteArray, ini);
    QFETCH(QString, expected);
    // The directory and its file are removed when this function returns. The variable is unset
    // afterwards in cleanup.
    QTemporaryDir dir;
    useIni(dir, ini);
    QCOMPARE(QNConfiguration::sharedConfiguration().key(QStringLiteral("storeLookupUrl")), expected);
}

void tst_QNConfigurationLookup::chartServer_data()
{
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<QString>("expected");
    const QString standIn = QStringLiteral("http://127.0.0.1:18809");
    QTest::newRow("no config file: the stand-in chart server") << QByteArray() << standIn;
    // Moving the main server must not move the chart server; it keeps its own default.
    QTest::newRow("other servers moved: charts stay") << QByteArray("[servers]\nmain=https://www.example.com\n") << standIn;
    QTest::newRow("configured, trailing slash dropped")
        << QByteArray("[servers]\nchart=http://charts.example.com/\n") << QStringLiteral("http://charts.example.com");
}

void tst_QNConfigurationLookup::chartServer()
{
    QFETCH(QByteArray, ini);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    useIni(dir, ini);
    // "chart" must be one of the known server roles for serverAddress to resolve it.
    QVERIFY(QNConfiguration::serverRoles().contains(QStringLiteral("chart")));
    QCOMPARE(QNConfiguration::sharedConfiguration().serverAddress(QStringLiteral("chart")), expected);
}

void tst_QNConfigurationLookup::useIni(QTemporaryDir &dir, const QByteArray &ini)
{
    // Empty INI text means no configuration file at all, not an empty file.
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
    // Reload follows every change of the variable so that sharedConfiguration reflects the new
    // file.
    QNConfiguration::reload();
}

VELKO_TEST_GUILESS_MAIN(tst_QNConfigurationLookup)
#include "tst_qnconfigurationlookup.moc"
