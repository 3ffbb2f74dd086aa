// velko-test: secret-service
// The keychain against a real Secret Service: a GNOME Keyring daemon started for
// this test on a D-Bus session of its own (tests/support/with-secret-service.sh).
#include "platform/foundation/Keychain.h"
#include "platform/foundation/Paths.h"
#include "platform/net/SessionManager.h"
#include "platform/system/SecretServiceKeychain.h"
#include "support/SecretServiceHold.h"
#include "support/StandInServer.h"
#include "support/TestSecretService.h"
#include "support/TestHome.h"
#include "support/TestMain.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusVirtualObject>
#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QtTest>

using namespace secretservicetest;

namespace {

// The data folder's items as a start of its own reads them from the service.
std::optional<QJsonObject> storedItems(const QString &dataFolder)
{
    auto found = std::make_shared<std::optional<SecretServiceKeychain::Survey>>();
    SecretServiceKeychain::survey(dataFolder, Keychain::kStartDeadlineMs,
                                  [found](const SecretServiceKeychain::Survey &survey) { *found = survey; });
    if (!QTest::qWaitFor([found] { return found->has_value(); }, Keychain::kStartDeadlineMs + 10000)
        || (*found)->outcome != SecretServiceKeychain::Survey::Read)
        return std::nullopt;
    return (*found)->items;
}

// The items a copy of the folder's secret holds (its JSON, Base64-encoded as
// QtKeychain wrote it).
QJsonObject itemsIn(const QString &item)
{
    return QJsonDocument::fromJson(QByteArray::fromBase64(secretOf(item))).object();
}

// Puts a copy of the folder's secret `item`, holding `items`, in another collection:
// as a keyring brought over from elsewhere, or an earlier default one, would hold it.
bool copyInto(const QString &collection, const QString &item, const QJsonObject &items)
{
    Secret secret = masterPassword();
    secret.value = QJsonDocument(items).toJson(QJsonDocument::Compact).toBase64();
    const QVariantMap properties{
        {QStringLiteral("org.freedesktop.Secret.Item.Label"), itemProperty(item, QStringLiteral("Label"))},
        {QStringLiteral("org.freedesktop.Secret.Item.Attributes"),
         QVariant::fromValue(qdbus_cast<QMap<QString, QString>>(itemProperty(item, QStringLiteral("Attributes"))))}};
    return serviceCall(collection, QStringLiteral("org.freedesktop.Secret.Collection"), QStringLiteral("CreateItem"),
                       {properties, QVariant::fromValue(secret), false})
               .type()
        == QDBusMessage::ReplyMessage;
}

// Sends a GET through the shared network stack (and its cookie store) and waits for the answer.
bool fetch(const QUrl &url)
{
    SessionManager client(url);
    URLRequest request;
    request.url = url;
    bool answered = false;
    client.dataTaskWithRequest(request, RequestEffect::Reads, [&answered](const HTTPURLResponse &, const QJsonValue &, const Error &) {
        answered = true;
    })->resume();
    return QTest::qWaitFor([&answered] { return answered; }, 10000);
}

QByteArray cookieFileContents()
{
    QFile file(Paths::dataFile(QStringLiteral("cookies.txt")));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// As the application's next start over the same data folder: a network stack made
// again (it reads the cookie file then), and the keychain's store chosen again.
void nextStart()
{
    SessionManager::resetSharedNetworkAccessManager();
    Keychain::useFileOnly();
}


// Writes `sid` as the data folder's secret through the service, then leaves the
// service; returns the one copy the service then holds (empty unless exactly one).
QString storedThroughTheService(const QString &sid)
{
    if (!installService()
        || !Keychain::setString(sid, QStringLiteral("kUserSidInfoKey")) || !Keychain::waitForPendingWrites())
        return {};
    Keychain::useFileOnly();
    const QStringList kept = copiesOf(Paths::dataDirectory());
    return kept.size() == 1 ? kept.first() : QString();
}

// A second keyring ("other") for one test. Once it goes, the keychain is back on its
// file, the login keyring is the default again and the other keyring is gone.
class SecondKeyring
{
public:
    explicit SecondKeyring(const QString &login)
        : m_login(login)
        , m_path(makeKeyring(QStringLiteral("other")))
    {
    }
    ~SecondKeyring()
    {
        Keychain::useFileOnly();
        setDefaultCollection(m_login);
        if (!m_path.isEmpty())
            serviceCall(m_path, QStringLiteral("org.freedesktop.Secret.Collection"), QStringLiteral("Delete"));
    }
    QString path() const { return m_path; }

private:
    QString m_login;
    QString m_path;
};

} // namespace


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
    void withoutDefaultKeyringTheFileKeepsTheSecrets();
    void secretInAnotherKeyringIsReadAndKeptThere_data();
    void secretInAnotherKeyringIsReadAndKeptThere();
    void secretNotGivenIsNeverReplaced();
    void rememberedSessionOutlastsAStartWithoutTheSecrets_data();
    void rememberedSessionOutlastsAStartWithoutTheSecrets();
    void everyCopyOfTheSecretIsWritten_data();
    void everyCopyOfTheSecretIsWritten();
    void newestCopyOfTheSecretIsRead();
    void keyringUnlockedAfterTheStartGaveUpMovesTheRunToTheService();
    void refusedWriteKeepsTheSecretsOffTheDataFolder();
    void aDataFolderTheStartDidNotReadIsKeptInMemory();

private:
    // Whether any file of the data folder holds the text.
    bool dataFolderContains(const QByteArray &text) const;

    std::unique_ptr<TestHome> m_home;
};

void tst_SecretServiceKeychain::initTestCase()
{
    QVERIFY2(SecretServiceKeychain::isAvailable(), "no Secret Service: run through tests/support/with-secret-service.sh");
    registerTypes();
}

void tst_SecretServiceKeychain::init()
{
    m_home = std::make_unique<TestHome>();
    Keychain::useFileOnly();
}

void tst_SecretServiceKeychain::cleanup()
{
    SessionManager::resetSharedNetworkAccessManager();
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

    QVERIFY(installService());
    QCOMPARE(Keychain::storeName(), QStringLiteral("Secret Service"));
    // The file goes once the service holds its items.
    QVERIFY(Keychain::waitForPendingWrites());
    QVERIFY(!QFile::exists(Keychain::fileName()));
    QVERIFY(!dataFolderContains("sid-7f3a9c"));
    QCOMPARE(Keychain::stringForKey(QStringLiteral("kUserSidInfoKey")), QStringLiteral("sid-7f3a9c"));
    QCOMPARE(Keychain::dataForKey(QStringLiteral("RSAUtil_PubKey")), QByteArray("\x30\x82\x01\x0a", 4));

    // The service holds them: a reader of its own (as at the next start) finds them.
    const std::optional<QJsonObject> stored = storedItems(Paths::dataDirectory());
    QVERIFY(stored);
    QCOMPARE(stored->value(QStringLiteral("kUserSidInfoKey")).toString(), QStringLiteral("sid-7f3a9c"));
}

void tst_SecretServiceKeychain::changesAreWrittenThrough()
{
    QVERIFY(installService());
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
    QVERIFY(installService());
    QCOMPARE(Keychain::stringForKey(QStringLiteral("com.tamrin.velko.devicetoken")), QStringLiteral("token-2"));
    QVERIFY(!Keychain::contains(QStringLiteral("com.tamrin.velko.identifierForVendor")));
    QVERIFY(!QFile::exists(Keychain::fileName()));
    QVERIFY(!dataFolderContains("token-2"));
}

void tst_SecretServiceKeychain::dataFoldersKeepTheirOwnItems()
{
    QVERIFY(installService());
    QVERIFY(Keychain::setString(QStringLiteral("first-folder"), QStringLiteral("kUserSidInfoKey")));
    QVERIFY(Keychain::waitForPendingWrites());

    // Another data folder (another installation) starts empty and keeps its own.
    TestHome other;
    QVERIFY(installService());
    QVERIFY(!Keychain::contains(QStringLiteral("kUserSidInfoKey")));
    QVERIFY(Keychain::setString(QStringLiteral("second-folder"), QStringLiteral("kUserSidInfoKey")));
    QVERIFY(Keychain::waitForPendingWrites());
    QCOMPARE(storedItems(other.path()).value_or(QJsonObject()).value(QStringLiteral("kUserSidInfoKey")).toString(),
             QStringLiteral("second-folder"));
    QCOMPARE(storedItems(QDir(m_home->path()).absolutePath())
                 .value_or(QJsonObject())
                 .value(QStringLiteral("kUserSidInfoKey"))
                 .toString(),
             QStringLiteral("first-folder"));
}

// A desktop whose Secret Service has no keyring yet (a fresh machine): the start
// asks nobody for a new keyring's password, the secrets stay in the private file,
// and a later start that finds a keyring moves them there.
void tst_SecretServiceKeychain::withoutDefaultKeyringTheFileKeepsTheSecrets()
{
    PromptRefusal refusal;
    QVERIFY2(refusal.isRegistered(), "the prompter's name is taken");

    // The keyring the session was started with goes: no collection is the default.
    const QString login = defaultCollection();
    QVERIFY(login.startsWith(kServicePath));
    const auto restore = qScopeGuard([] {
        if (defaultCollection() == QLatin1String("/"))
            makeLoginKeyring();
    });
    QCOMPARE(serviceCall(login, QStringLiteral("org.freedesktop.Secret.Collection"), QStringLiteral("Delete")).type(),
             QDBusMessage::ReplyMessage);
    QCOMPARE(defaultCollection(), QStringLiteral("/"));

    // Written by an earlier start.
    QVERIFY(Keychain::setString(QStringLiteral("sid-no-keyring"), QStringLiteral("kUserSidInfoKey")));

    QVERIFY(!installService());
    QCOMPARE(Keychain::storeName(), QStringLiteral("file"));
    QVERIFY(Keychain::setString(QStringLiteral("token-no-keyring"), QStringLiteral("com.tamrin.velko.devicetoken")));
    QVERIFY(Keychain::waitForPendingWrites());
    QFile file(Keychain::fileName());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray kept = file.readAll();
    QVERIFY(kept.contains("sid-no-keyring"));
    QVERIFY(kept.contains("token-no-keyring"));
    QCOMPARE(refusal.prompts(), 0);
    QCOMPARE(defaultCollection(), QStringLiteral("/"));

    // The user has a keyring by the next start: the secrets move there.
    const QString made = makeLoginKeyring();
    QVERIFY(!made.isEmpty());
    QCOMPARE(defaultCollection(), made);
    Keychain::useFileOnly();
    QVERIFY(installService());
    QCOMPARE(Keychain::storeName(), QStringLiteral("Secret Service"));
    QVERIFY(Keychain::waitForPendingWrites());
    QVERIFY(!QFile::exists(Keychain::fileName()));
    const std::optional<QJsonObject> stored = storedItems(Paths::dataDirectory());
    QVERIFY(stored);
    QCOMPARE(stored->value(QStringLiteral("kUserSidInfoKey")).toString(), QStringLiteral("sid-no-keyring"));
    QCOMPARE(stored->value(QStringLiteral("com.tamrin.velko.devicetoken")).toString(), QStringLiteral("token-no-keyring"));
    QCOMPARE(refusal.prompts(), 0);
}

void tst_SecretServiceKeychain::secretInAnotherKeyringIsReadAndKeptThere_data()
{
    QTest::addColumn<bool>("anotherDefault");
    QTest::newRow("no default keyring") << false;
    QTest::newRow("another keyring is the default") << true;
}

// The folder's secret was kept in the "login" keyring, which is no longer the default
// one (the alias went or moved to a keyring made since): the start reads it there, and
// what the run changes goes there, so no value made without it replaces it.
void tst_SecretServiceKeychain::secretInAnotherKeyringIsReadAndKeptThere()
{
    QFETCH(bool, anotherDefault);
    PromptRefusal refusal;
    QVERIFY2(refusal.isRegistered(), "the prompter's name is taken");
    const QString login = defaultCollection();
    QVERIFY(login.startsWith(kServicePath));
    const QString folder = Paths::dataDirectory();

    // Kept by an earlier start.
    QVERIFY(installService());
    QVERIFY(Keychain::setString(QStringLiteral("sid-kept"), QStringLiteral("kUserSidInfoKey")));
    QVERIFY(Keychain::setString(QStringLiteral("device-kept"), QStringLiteral("com.tamrin.velko.identifierForVendor")));
    QVERIFY(Keychain::waitForPendingWrites());
    Keychain::useFileOnly();
    QCOMPARE(copiesOf(folder).size(), 1);

    QString other;
    const auto restore = qScopeGuard([&] {
        Keychain::useFileOnly();
        setDefaultCollection(login);
        if (!other.isEmpty())
            serviceCall(other, QStringLiteral("org.freedesktop.Secret.Collection"), QStringLiteral("Delete"));
    });
    if (anotherDefault) {
        other = makeKeyring(QStringLiteral("other"));
        QVERIFY(!other.isEmpty());
        QCOMPARE(defaultCollection(), other);
    } else {
        // The keyring that was the default is deleted: the alias names nothing (for
        // every client; taken away with SetAlias, GNOME Keyring gives a new client
        // its "login" keyring in its place).
        const QString gone = makeKeyring(QStringLiteral("gone"));
        QVERIFY(!gone.isEmpty());
        QCOMPARE(serviceCall(gone, QStringLiteral("org.freedesktop.Secret.Collection"), QStringLiteral("Delete")).type(),
                 QDBusMessage::ReplyMessage);
        QCOMPARE(defaultCollection(), QStringLiteral("/"));
    }

    QVERIFY(installService());
    QCOMPARE(Keychain::storeName(), QStringLiteral("Secret Service"));
    QCOMPARE(Keychain::stringForKey(QStringLiteral("kUserSidInfoKey")), QStringLiteral("sid-kept"));
    QCOMPARE(Keychain::stringForKey(QStringLiteral("com.tamrin.velko.identifierForVendor")), QStringLiteral("device-kept"));
    QVERIFY(Keychain::setString(QStringLiteral("token-new"), QStringLiteral("com.tamrin.velko.devicetoken")));
    QVERIFY(Keychain::waitForPendingWrites());
    QCOMPARE(Keychain::storeName(), QStringLiteral("Secret Service")); // the write was taken
    QVERIFY(!QFile::exists(Keychain::fileName()));
    // One secret, where it was; no keyring made, nobody asked.
    const QStringList copies = copiesOf(folder);
    QCOMPARE(copies.size(), 1);
    QVERIFY2(copies.first().startsWith(login + QLatin1Char('/')), qPrintable(copies.first()));
    QCOMPARE(defaultCollection(), anotherDefault ? other : QStringLiteral("/"));
    QCOMPARE(refusal.prompts(), 0);

    // A later start, with the login keyring the default again, reads it all back.
    QVERIFY(setDefaultCollection(login));
    Keychain::useFileOnly();
    QVERIFY(installService());
    QCOMPARE(Keychain::stringForKey(QStringLiteral("kUserSidInfoKey")), QStringLiteral("sid-kept"));
    QCOMPARE(Keychain::stringForKey(QStringLiteral("com.tamrin.velko.identifierForVendor")), QStringLiteral("device-kept"));
    QCOMPARE(Keychain::stringForKey(QStringLiteral("com.tamrin.velko.devicetoken")), QStringLiteral("token-new"));
    QCOMPARE(refusal.prompts(), 0);
}

// The keyring that keeps the folder's secret is locked and its unlock is refused: the
// run goes on without the stored values, and what it makes in their place (a new
// device identifier) lasts for the run only; the next start finds the stored ones.
void tst_SecretServiceKeychain::secretNotGivenIsNeverReplaced()
{
    PromptRefusal refusal;
    QVERIFY2(refusal.isRegistered(), "the prompter's name is taken");
    const QString login = defaultCollection();
    QVERIFY(login.startsWith(kServicePath));
    QVERIFY(installService());
    QVERIFY(Keychain::setString(QStringLiteral("device-kept"), QStringLiteral("com.tamrin.velko.identifierForVendor")));
    QVERIFY(Keychain::waitForPendingWrites());
    Keychain::useFileOnly();

    QVERIFY(lockCollection(login));
    const auto unlockAgain = qScopeGuard([&] { unlockCollection(login); });
    QVERIFY(!installService());
    QCOMPARE(Keychain::storeName(), QStringLiteral("memory"));
    QVERIFY(!Keychain::contains(QStringLiteral("com.tamrin.velko.identifierForVendor")));
    QVERIFY(!Keychain::keepsChanges());
    QVERIFY(!Keychain::setString(QStringLiteral("device-made"), QStringLiteral("com.tamrin.velko.identifierForVendor")));
    QCOMPARE(Keychain::stringForKey(QStringLiteral("com.tamrin.velko.identifierForVendor")), QStringLiteral("device-made"));
    QVERIFY(Keychain::waitForPendingWrites());
    QVERIFY(!dataFolderContains("device-made"));

    QVERIFY(unlockCollection(login));
    Keychain::useFileOnly();
    QVERIFY(installService());
    QCOMPARE(Keychain::stringForKey(QStringLiteral("com.tamrin.velko.identifierForVendor")), QStringLiteral("device-kept"));
    QCOMPARE(copiesOf(Paths::dataDirectory()).size(), 1);
}

void tst_SecretServiceKeychain::rememberedSessionOutlastsAStartWithoutTheSecrets_data()
{
    QTest::addColumn<bool>("holdAnswers");
    QTest::newRow("keyring locked, its unlock refused") << false;
    QTest::newRow("service holding its answers past the start's deadline") << true;
}

// A start that cannot read the secrets (the cookie file's key among them) goes on
// with its cookies in memory; the remembered session is back at the next start that
// can, and goes out with the next request.
void tst_SecretServiceKeychain::rememberedSessionOutlastsAStartWithoutTheSecrets()
{
    QFETCH(bool, holdAnswers);
    PromptRefusal refusal;
    QVERIFY2(refusal.isRegistered(), "the prompter's name is taken");
    const QString login = defaultCollection();
    QVERIFY(login.startsWith(kServicePath));

    const QString role = QStringLiteral("account");
    StandInServer server({role});
    QVERIFY(server.isListening());
    const auto setting = [](const QByteArray &cookie) {
        ScriptedReply reply = ScriptedReply::json(R"({"code":1})");
        reply.headers.append({QByteArray("Set-Cookie"), cookie + "; expires=Fri, 01 Jan 2100 00:00:00 GMT; path=/"});
        return reply;
    };
    server.setReply(role, "/user/dologin", setting("PHPSESSID=kept-session"));
    server.setReply(role, "/visit", setting("visit=without-the-key"));
    server.setDefaultHandler(role, [](const RecordedRequest &) { return ScriptedReply::json(R"({"code":1})"); });
    const QString base = server.baseAddress(role);

    // A start with the secrets: a remembered sign-in.
    QVERIFY(installService());
    QVERIFY(fetch(QUrl(base + QStringLiteral("/user/dologin"))));
    QVERIFY(Keychain::waitForPendingWrites());
    const QByteArray remembered = cookieFileContents();
    QVERIFY(!remembered.isEmpty());
    QVERIFY(!remembered.contains("kept-session"));

    // A start without them.
    nextStart();
    const auto unlockAgain = qScopeGuard([&] { unlockCollection(login); });
    if (holdAnswers) {
        SecretServiceHold hold;
        QVERIFY2(hold.isHolding(), "no test service to hold: run through tests/support/with-secret-service.sh");
        QVERIFY(!installService(kDeadlinePassesAtOnce));
    } else {
        QVERIFY(lockCollection(login));
        QVERIFY(!installService());
    }
    QCOMPARE(Keychain::storeName(), QStringLiteral("memory"));
    QVERIFY(!Keychain::keepsChanges());
    // The run goes on: a cookie it is given goes out with its next request, and the
    // remembered session's file stays as it was.
    QVERIFY(fetch(QUrl(base + QStringLiteral("/visit"))));
    QVERIFY(fetch(QUrl(base + QStringLiteral("/profile"))));
    QCOMPARE(server.lastRequest(role).header("Cookie"), QByteArray("visit=without-the-key"));
    QCOMPARE(cookieFileContents(), remembered);
    QVERIFY(!QFile::exists(Keychain::fileName()));

    // The next start with the secrets.
    QVERIFY(unlockCollection(login));
    nextStart();
    QVERIFY(installService());
    QVERIFY(fetch(QUrl(base + QStringLiteral("/profile"))));
    QCOMPARE(server.lastRequest(role).header("Cookie"), QByteArray("PHPSESSID=kept-session"));
    QCOMPARE(refusal.prompts(), holdAnswers ? 0 : 1);
}

void tst_SecretServiceKeychain::everyCopyOfTheSecretIsWritten_data()
{
    QTest::addColumn<bool>("otherIsDefault");
    QTest::newRow("the login keyring is the default") << false;
    QTest::newRow("the other keyring is the default") << true;
}

// The service holds the folder's secret in two keyrings: a change reaches both, so a
// later start reads it whichever copy it finds, and the old session id is gone.
void tst_SecretServiceKeychain::everyCopyOfTheSecretIsWritten()
{
    QFETCH(bool, otherIsDefault);
    PromptRefusal refusal;
    QVERIFY2(refusal.isRegistered(), "the prompter's name is taken");
    const QString login = defaultCollection();
    QVERIFY(login.startsWith(kServicePath));
    const QString folder = Paths::dataDirectory();

    const QString kept = storedThroughTheService(QStringLiteral("sid-old"));
    QVERIFY(!kept.isEmpty());
    const SecondKeyring second(login);
    const QString other = second.path();
    QVERIFY(!other.isEmpty());
    QVERIFY(copyInto(other, kept, itemsIn(kept)));
    QCOMPARE(copiesOf(folder).size(), 2);
    QVERIFY(setDefaultCollection(otherIsDefault ? other : login));

    QVERIFY(installService());
    QCOMPARE(Keychain::stringForKey(QStringLiteral("kUserSidInfoKey")), QStringLiteral("sid-old"));
    QVERIFY(Keychain::setString(QStringLiteral("sid-new"), QStringLiteral("kUserSidInfoKey")));
    QVERIFY(Keychain::waitForPendingWrites());
    QCOMPARE(Keychain::storeName(), QStringLiteral("Secret Service"));

    const QStringList copies = copiesOf(folder);
    QCOMPARE(copies.size(), 2);
    for (const QString &copy : copies)
        QCOMPARE(itemsIn(copy).value(QStringLiteral("kUserSidInfoKey")).toString(), QStringLiteral("sid-new"));
    // A later start, with the other default.
    QVERIFY(setDefaultCollection(otherIsDefault ? login : other));
    Keychain::useFileOnly();
    QVERIFY(installService());
    QCOMPARE(Keychain::stringForKey(QStringLiteral("kUserSidInfoKey")), QStringLiteral("sid-new"));
    QCOMPARE(refusal.prompts(), 0);
}

// Copies that differ (written apart, one out of reach at the time): the one written
// last is read, default keyring or not.
void tst_SecretServiceKeychain::newestCopyOfTheSecretIsRead()
{
    PromptRefusal refusal;
    QVERIFY2(refusal.isRegistered(), "the prompter's name is taken");
    const QString login = defaultCollection();
    QVERIFY(login.startsWith(kServicePath));

    const QString kept = storedThroughTheService(QStringLiteral("sid-older"));
    QVERIFY(!kept.isEmpty());
    const SecondKeyring second(login);
    const QString other = second.path();
    QVERIFY(!other.isEmpty());
    // The service dates a change to the second.
    const qulonglong written = itemProperty(kept, QStringLiteral("Modified")).toULongLong();
    QTRY_VERIFY(qulonglong(QDateTime::currentSecsSinceEpoch()) > written);
    QVERIFY(copyInto(other, kept, QJsonObject{{QStringLiteral("kUserSidInfoKey"), QStringLiteral("sid-newer")}}));
    QVERIFY(setDefaultCollection(login));

    QVERIFY(installService());
    QCOMPARE(Keychain::stringForKey(QStringLiteral("kUserSidInfoKey")), QStringLiteral("sid-newer"));
    QCOMPARE(refusal.prompts(), 0);
}

// The start gave up on a locked keyring while its unlock window was up: the window is
// left to the user, and the password typed into it later gives the run the stored
// secrets, dropping what the run kept in memory meanwhile; changes go to the service
// from then on.
void tst_SecretServiceKeychain::keyringUnlockedAfterTheStartGaveUpMovesTheRunToTheService()
{
    const QString login = defaultCollection();
    QVERIFY(login.startsWith(kServicePath));
    QVERIFY(!storedThroughTheService(QStringLiteral("sid-stored")).isEmpty());
    BusMonitor monitor;
    QVERIFY(monitor.isWatching());
    PromptRefusal window(PromptWatcher::Hold);
    QVERIFY2(window.isRegistered(), "the prompter's name is taken");
    const auto unlockAgain = qScopeGuard([&] { unlockCollection(login); });
    QVERIFY(lockCollection(login));

    // The start gives up once the unlock window is up.
    auto offered = std::make_shared<std::function<void()>>();
    QVERIFY(!startKeychain(
        Keychain::kStartDeadlineMs, [offered](const std::function<void()> &move) { *offered = move; },
        [&window] { return window.isAsking(); }));
    QCOMPARE(Keychain::storeName(), QStringLiteral("memory"));
    QVERIFY(Keychain::stringForKey(QStringLiteral("kUserSidInfoKey")).isEmpty());
    QVERIFY(!Keychain::setString(QStringLiteral("made-without-it"), QStringLiteral("com.tamrin.velko.identifierForVendor")));
    // The window is still up: nothing dismissed it.
    QTRY_VERIFY(window.isAsking());
    QVERIFY(!monitor.text().contains("member=Dismiss"));
    QVERIFY(!*offered);

    QVERIFY(window.answer("velko-test"));
    QTRY_VERIFY(*offered);
    (*offered)();
    QCOMPARE(Keychain::storeName(), QStringLiteral("Secret Service"));
    QVERIFY(Keychain::keepsChanges());
    QCOMPARE(Keychain::stringForKey(QStringLiteral("kUserSidInfoKey")), QStringLiteral("sid-stored"));
    QVERIFY(!Keychain::contains(QStringLiteral("com.tamrin.velko.identifierForVendor")));
    QVERIFY(Keychain::setString(QStringLiteral("token-after"), QStringLiteral("com.tamrin.velko.devicetoken")));
    QVERIFY(Keychain::waitForPendingWrites());
    const std::optional<QJsonObject> stored = storedItems(Paths::dataDirectory());
    QVERIFY(stored);
    QCOMPARE(stored->value(QStringLiteral("kUserSidInfoKey")).toString(), QStringLiteral("sid-stored"));
    QCOMPARE(stored->value(QStringLiteral("com.tamrin.velko.devicetoken")).toString(), QStringLiteral("token-after"));
}

// The keyring locks itself while the run goes on (idle), and refuses a write: the
// secrets wait in memory, never in a file of the data folder, and the cookie store
// whose key was just made keeps its cookies in memory meanwhile; once the keyring
// takes the next change, both are kept, and the next start has the remembered cookie.
void tst_SecretServiceKeychain::refusedWriteKeepsTheSecretsOffTheDataFolder()
{
    PromptRefusal refusal;
    QVERIFY2(refusal.isRegistered(), "the prompter's name is taken");
    const QString login = defaultCollection();
    QVERIFY(login.startsWith(kServicePath));
    StandInServer server({QStringLiteral("account")});
    QVERIFY(server.isListening());
    ScriptedReply remembered = ScriptedReply::json(R"({"code":1})");
    remembered.headers.append(
        {QByteArray("Set-Cookie"), QByteArray("PHPSESSID=while-locked; expires=Fri, 01 Jan 2100 00:00:00 GMT; path=/")});
    server.setReply(QStringLiteral("account"), "/user/dologin", remembered);
    server.setDefaultHandler(QStringLiteral("account"), [](const RecordedRequest &) { return ScriptedReply::json(R"({"code":1})"); });
    const QString base = server.baseAddress(QStringLiteral("account"));

    QVERIFY(storedThroughTheService(QStringLiteral("sid-before")).size());
    QVERIFY(installService());
    const auto unlockAgain = qScopeGuard([&] { unlockCollection(login); });
    QVERIFY(lockCollection(login));
    // The cookie store is made now, with a key of its own that the keyring refuses.
    QVERIFY(fetch(QUrl(base + QStringLiteral("/user/dologin"))));
    QVERIFY(!Keychain::waitForPendingWrites());
    QCOMPARE(Keychain::storeName(), QStringLiteral("Secret Service"));
    QVERIFY(!QFile::exists(Keychain::fileName()));
    QVERIFY(!QFile::exists(Paths::dataFile(QStringLiteral("cookies.txt"))));
    const QByteArray key = Keychain::dataForKey(QStringLiteral("platform.cookieFileKey"));
    QCOMPARE(key.size(), 32);
    QVERIFY(!dataFolderContains(key.toBase64()));
    QVERIFY(!dataFolderContains("sid-before"));
    QVERIFY(!dataFolderContains("while-locked"));

    // Unlocked again: the next change takes everything there.
    QVERIFY(unlockCollection(login));
    Keychain::setString(QStringLiteral("sid-after"), QStringLiteral("kUserSidInfoKey"));
    QVERIFY(Keychain::waitForPendingWrites());
    QTRY_VERIFY(QFile::exists(Paths::dataFile(QStringLiteral("cookies.txt"))));
    QVERIFY(!QFile::exists(Keychain::fileName()));

    nextStart();
    QVERIFY(installService());
    QCOMPARE(Keychain::stringForKey(QStringLiteral("kUserSidInfoKey")), QStringLiteral("sid-after"));
    QVERIFY(fetch(QUrl(base + QStringLiteral("/profile"))));
    QCOMPARE(server.lastRequest(QStringLiteral("account")).header("Cookie"), QByteArray("PHPSESSID=while-locked"));
}

// The store a start chose holds one data folder's items. Another folder, taken up
// later in the run, is read from nowhere that would make a getter wait (its items
// live in memory for the run), and the service's items stay with their folder.
void tst_SecretServiceKeychain::aDataFolderTheStartDidNotReadIsKeptInMemory()
{
    QVERIFY(installService());
    QVERIFY(Keychain::setString(QStringLiteral("first-folder"), QStringLiteral("kUserSidInfoKey")));
    QVERIFY(Keychain::waitForPendingWrites());

    TestHome other;
    bool eventLoopRan = false;
    QTimer::singleShot(0, [&eventLoopRan] { eventLoopRan = true; });
    QVERIFY(!Keychain::contains(QStringLiteral("kUserSidInfoKey")));
    QCOMPARE(Keychain::storeName(), QStringLiteral("memory"));
    QVERIFY(!Keychain::setString(QStringLiteral("second-folder"), QStringLiteral("kUserSidInfoKey")));
    QCOMPARE(Keychain::stringForKey(QStringLiteral("kUserSidInfoKey")), QStringLiteral("second-folder"));
    QVERIFY(!eventLoopRan);
    QVERIFY(!QFile::exists(Keychain::fileName()));
    QCOMPARE(storedItems(QDir(m_home->path()).absolutePath()).value_or(QJsonObject()).value(QStringLiteral("kUserSidInfoKey")).toString(),
             QStringLiteral("first-folder"));
}

VELKO_TEST_GUILESS_MAIN(tst_SecretServiceKeychain)
#include "tst_secretservicekeychain.moc"
