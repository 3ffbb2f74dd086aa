// velko-test: secret-service
// The keychain against a real Secret Service: a GNOME Keyring daemon started for
// this test on a D-Bus session of its own (tests/support/with-secret-service.sh).
#include "platform/foundation/Keychain.h"
#include "platform/foundation/Paths.h"
#include "platform/system/SecretServiceKeychain.h"
#include "support/TestHome.h"
#include "support/TestMain.h"

#include <QDirIterator>
#include <QFile>
#include <QtTest>

class tst_SecretServiceKeychain : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void fileItemsMoveOverOnFirstStart();
    void changesAreWrittenThrough();
    void dataFoldersKeepTheirOwnItems();

private:
    // Whether any file of the data folder holds the text.
    bool dataFolderContains(const QByteArray &text) const;

    std::unique_ptr<TestHome> m_home;
};

void tst_SecretServiceKeychain::initTestCase()
{
    QVERIFY2(SecretServiceKeychain::isAvailable(), "no Secret Service: run through tests/support/with-secret-service.sh");
}

void tst_SecretServiceKeychain::init()
{
    m_home = std::make_unique<TestHome>();
    Keychain::useFileOnly();
}

void tst_SecretServiceKeychain::cleanup()
{
    Keychain::useFileOnly();
    m_home.reset();
}

bool tst_SecretServiceKeychain::dataFolderContains(const QByteArray &text) const
{
    QDirIterator it(m_home->path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (file.open(QIODevice::ReadOnly) && file.readAll().contains(text))
            return true;
    }
    return false;
}

void tst_SecretServiceKeychain::fileItemsMoveOverOnFirstStart()
{
    // Written by an earlier start that had no Secret Service.
    QVERIFY(Keychain::setString(QStringLiteral("sid-7f3a9c"), QStringLiteral("kUserSidInfoKey")));
    QVERIFY(Keychain::setData(QByteArray("\x30\x82\x01\x0a", 4), QStringLiteral("RSAUtil_PubKey")));
    QVERIFY(QFile::exists(Keychain::fileName()));

    QVERIFY(Keychain::useBackend(std::make_unique<SecretServiceKeychain>()));
    QCOMPARE(Keychain::storeName(), QStringLiteral("Secret Service"));
    QVERIFY(!QFile::exists(Keychain::fileName()));
    QVERIFY(!dataFolderContains("sid-7f3a9c"));
    QCOMPARE(Keychain::stringForKey(QStringLiteral("kUserSidInfoKey")), QStringLiteral("sid-7f3a9c"));
    QCOMPARE(Keychain::dataForKey(QStringLiteral("RSAUtil_PubKey")), QByteArray("\x30\x82\x01\x0a", 4));

    // The service holds them: a reader of its own (as at the next start) finds them.
    SecretServiceKeychain service;
    const std::optional<QJsonObject> stored = service.readItems(Paths::dataDirectory());
    QVERIFY(stored);
    QCOMPARE(stored->value(QStringLiteral("kUserSidInfoKey")).toString(), QStringLiteral("sid-7f3a9c"));
}

void tst_SecretServiceKeychain::changesAreWrittenThrough()
{
    QVERIFY(Keychain::useBackend(std::make_unique<SecretServiceKeychain>()));
    QVERIFY(Keychain::setString(QStringLiteral("token-1"), QStringLiteral("com.tamrin.velko.devicetoken")));
    QVERIFY(Keychain::setString(QStringLiteral("token-2"), QStringLiteral("com.tamrin.velko.devicetoken")));
    QVERIFY(Keychain::setString(QStringLiteral("uuid"), QStringLiteral("com.tamrin.velko.identifierForVendor")));
    QVERIFY(Keychain::removeItemForKey(QStringLiteral("com.tamrin.velko.identifierForVendor")));
    // Callers read their writes at once, from memory.
    QCOMPARE(Keychain::stringForKey(QStringLiteral("com.tamrin.velko.devicetoken")), QStringLiteral("token-2"));
    QVERIFY(Keychain::waitForPendingWrites());

    // As after a restart: everything is read back from the service, nothing from a file.
    Keychain::useFileOnly();
    QVERIFY(!Keychain::contains(QStringLiteral("com.tamrin.velko.devicetoken")));
    QVERIFY(Keychain::useBackend(std::make_unique<SecretServiceKeychain>()));
    QCOMPARE(Keychain::stringForKey(QStringLiteral("com.tamrin.velko.devicetoken")), QStringLiteral("token-2"));
    QVERIFY(!Keychain::contains(QStringLiteral("com.tamrin.velko.identifierForVendor")));
    QVERIFY(!QFile::exists(Keychain::fileName()));
    QVERIFY(!dataFolderContains("token-2"));
}

void tst_SecretServiceKeychain::dataFoldersKeepTheirOwnItems()
{
    QVERIFY(Keychain::useBackend(std::make_unique<SecretServiceKeychain>()));
    QVERIFY(Keychain::setString(QStringLiteral("first-folder"), QStringLiteral("kUserSidInfoKey")));
    QVERIFY(Keychain::waitForPendingWrites());

    // Another data folder (another installation) starts empty and keeps its own.
    TestHome other;
    QVERIFY(!Keychain::contains(QStringLiteral("kUserSidInfoKey")));
    QVERIFY(Keychain::setString(QStringLiteral("second-folder"), QStringLiteral("kUserSidInfoKey")));
    QVERIFY(Keychain::waitForPendingWrites());
    SecretServiceKeychain service;
    QCOMPARE(service.readItems(other.path())->value(QStringLiteral("kUserSidInfoKey")).toString(),
             QStringLiteral("second-folder"));
    QCOMPARE(service.readItems(QDir(m_home->path()).absolutePath())->value(QStringLiteral("kUserSidInfoKey")).toString(),
             QStringLiteral("first-folder"));
}

VELKO_TEST_GUILESS_MAIN(tst_SecretServiceKeychain)
#include "tst_secretservicekeychain.moc"
