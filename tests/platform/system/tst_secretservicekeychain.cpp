// velko-test: secret-service
// The keychain against a real Secret Service: a GNOME Keyring daemon started for
// this test on a D-Bus session of its own (tests/support/with-secret-service.sh).
#include "platform/foundation/Keychain.h"
#include "platform/foundation/Paths.h"
#include "platform/net/SessionManager.h"
#include "platform/system/SecretServiceKeychain.h"
#include "support/SecretServiceHold.h"
#include "support/StandInServer.h"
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
#include <QScopeGuard>
#include <QtTest>

namespace {

const QString kSecrets = QStringLiteral("org.freedesktop.secrets");
const QString kServicePath = QStringLiteral("/org/freedesktop/secrets");
const QString kServiceInterface = QStringLiteral("org.freedesktop.Secret.Service");

// Stands where the keyring daemon looks for the window that asks the user for a
// password (gcr's system prompter): every call it gets is a window the user would
// have seen. It refuses each, so the daemon gives up instead of waiting.
class PromptWatcher : public QDBusVirtualObject
{
public:
    static inline const QString kName = QStringLiteral("org.gnome.keyring.SystemPrompter");
    QString introspect(const QString &) const override { return {}; }
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        if (message.type() != QDBusMessage::MethodCallMessage)
            return false;
        ++prompts;
        connection.send(message.createErrorReply(QDBusError::AccessDenied, QStringLiteral("no prompts in this test")));
        return true;
    }
    int prompts = 0;
};

QDBusMessage serviceCall(const QString &path, const QString &interface, const QString &method,
                         const QVariantList &arguments = {})
{
    QDBusMessage call = QDBusMessage::createMethodCall(kSecrets, path, interface, method);
    call.setArguments(arguments);
    return QDBusConnection::sessionBus().call(call);
}

QString defaultCollection()
{
    const QDBusReply<QDBusObjectPath> reply =
        serviceCall(kServicePath, kServiceInterface, QStringLiteral("ReadAlias"), {QStringLiteral("default")});
    return reply.isValid() ? reply.value().path() : QString();
}

// The secret as the service takes it: (session, parameters, value, content type).
struct Secret {
    QDBusObjectPath session;
    QByteArray parameters;
    QByteArray value;
    QString contentType;
};

QDBusArgument &operator<<(QDBusArgument &argument, const Secret &secret)
{
    argument.beginStructure();
    argument << secret.session << secret.parameters << secret.value << secret.contentType;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, Secret &secret)
{
    argument.beginStructure();
    argument >> secret.session >> secret.parameters >> secret.value >> secret.contentType;
    argument.endStructure();
    return argument;
}

const QString kKeyringInterface = QStringLiteral("org.gnome.keyring.InternalUnsupportedGuiltRiddenInterface");

// The keyrings' password, as the daemon's own interface takes it (no prompt).
Secret masterPassword()
{
    Secret master;
    const QDBusMessage opened = serviceCall(kServicePath, kServiceInterface, QStringLiteral("OpenSession"),
                                            {QStringLiteral("plain"), QVariant::fromValue(QDBusVariant(QString()))});
    if (opened.type() == QDBusMessage::ReplyMessage && opened.arguments().size() == 2)
        master.session = opened.arguments().at(1).value<QDBusObjectPath>();
    master.value = QByteArrayLiteral("velko-test");
    master.contentType = QStringLiteral("text/plain");
    return master;
}

// Gives the alias "default" to the collection at `path`, or takes it away with "/".
bool setDefaultCollection(const QString &path)
{
    return serviceCall(kServicePath, kServiceInterface, QStringLiteral("SetAlias"),
                       {QStringLiteral("default"), QVariant::fromValue(QDBusObjectPath(path))})
               .type()
        == QDBusMessage::ReplyMessage;
}

// Makes a keyring, unlocked, and makes it the default one, as a desktop log-in does
// for the user's "login" keyring, without asking anybody for its password.
QString makeKeyring(const QString &label)
{
    const QVariantMap properties{{QStringLiteral("org.freedesktop.Secret.Collection.Label"), label}};
    const QDBusReply<QDBusObjectPath> made = serviceCall(kServicePath, kKeyringInterface, QStringLiteral("CreateWithMasterPassword"),
                                                         {properties, QVariant::fromValue(masterPassword())});
    if (!made.isValid() || !setDefaultCollection(made.value().path()))
        return {};
    return made.value().path();
}

QString makeLoginKeyring()
{
    return makeKeyring(QStringLiteral("login"));
}

bool lockCollection(const QString &path)
{
    const QDBusMessage locked = serviceCall(kServicePath, kServiceInterface, QStringLiteral("Lock"),
                                            {QVariant::fromValue(QList<QDBusObjectPath>{QDBusObjectPath(path)})});
    return locked.type() == QDBusMessage::ReplyMessage;
}

bool unlockCollection(const QString &path)
{
    return serviceCall(kServicePath, kKeyringInterface, QStringLiteral("UnlockWithMasterPassword"),
                       {QVariant::fromValue(QDBusObjectPath(path)), QVariant::fromValue(masterPassword())})
               .type()
        == QDBusMessage::ReplyMessage;
}

// The data folder's items as a start of its own reads them from the service.
std::optional<QJsonObject> storedItems(const QString &dataFolder)
{
    return SecretServiceKeychain().readItems(dataFolder, QDeadlineTimer(Keychain::kStartDeadlineMs));
}

// The service's copies of a data folder's secret, wherever they are, unlocked.
QStringList copiesOf(const QString &dataFolder)
{
    const QMap<QString, QString> attributes{{QStringLiteral("server"), QStringLiteral("Velko")},
                                            {QStringLiteral("user"), dataFolder}};
    const QDBusMessage found =
        serviceCall(kServicePath, kServiceInterface, QStringLiteral("SearchItems"), {QVariant::fromValue(attributes)});
    QStringList paths;
    if (found.type() != QDBusMessage::ReplyMessage || found.arguments().isEmpty())
        return paths;
    for (const QDBusObjectPath &path : qdbus_cast<QList<QDBusObjectPath>>(found.arguments().at(0)))
        paths << path.path();
    return paths;
}

// While it lives, the prompter's name is this test's and every prompt is refused.
class PromptRefusal
{
public:
    PromptRefusal()
    {
        QDBusConnection bus = QDBusConnection::sessionBus();
        m_registered = bus.registerService(PromptWatcher::kName)
            && bus.registerVirtualObject(QStringLiteral("/"), &m_watcher, QDBusConnection::SubPath);
    }
    ~PromptRefusal()
    {
        QDBusConnection bus = QDBusConnection::sessionBus();
        bus.unregisterObject(QStringLiteral("/"), QDBusConnection::UnregisterTree);
        bus.unregisterService(PromptWatcher::kName);
    }
    bool isRegistered() const { return m_registered; }
    int prompts() const { return m_watcher.prompts; }

private:
    PromptWatcher m_watcher;
    bool m_registered = false;
};

const QString kItemInterface = QStringLiteral("org.freedesktop.Secret.Item");

QVariant itemProperty(const QString &item, const QString &name)
{
    const QDBusMessage reply = serviceCall(item, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
                                           {kItemInterface, name});
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    return qdbus_cast<QDBusVariant>(reply.arguments().at(0)).variant();
}

// The items a copy of the folder's secret holds (its JSON, Base64-encoded as
// QtKeychain wrote it).
QJsonObject itemsIn(const QString &item)
{
    Secret session = masterPassword(); // for its plain session
    const QDBusMessage reply = serviceCall(item, kItemInterface, QStringLiteral("GetSecret"),
                                           {QVariant::fromValue(session.session)});
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    const Secret secret = qdbus_cast<Secret>(reply.arguments().at(0));
    return QJsonDocument::fromJson(QByteArray::fromBase64(secret.value)).object();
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
    client.dataTaskWithRequest(request, [&answered](const HTTPURLResponse &, const QJsonValue &, const Error &) {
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
    if (!Keychain::useBackend(std::make_unique<SecretServiceKeychain>())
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

private:
    // Whether any file of the data folder holds the text.
    bool dataFolderContains(const QByteArray &text) const;

    std::unique_ptr<TestHome> m_home;
};

void tst_SecretServiceKeychain::initTestCase()
{
    QVERIFY2(SecretServiceKeychain::isAvailable(), "no Secret Service: run through tests/support/with-secret-service.sh");
    qDBusRegisterMetaType<Secret>();
    qDBusRegisterMetaType<QMap<QString, QString>>();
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

    QVERIFY(Keychain::useBackend(std::make_unique<SecretServiceKeychain>()));
    QCOMPARE(Keychain::storeName(), QStringLiteral("Secret Service"));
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

    QVERIFY(!SecretServiceKeychain::install());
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
    QVERIFY(SecretServiceKeychain::install());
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
    QVERIFY(Keychain::useBackend(std::make_unique<SecretServiceKeychain>()));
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
        QVERIFY(setDefaultCollection(QStringLiteral("/")));
        QCOMPARE(defaultCollection(), QStringLiteral("/"));
    }

    QVERIFY(SecretServiceKeychain::install());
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
    QVERIFY(SecretServiceKeychain::install());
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
    QVERIFY(Keychain::useBackend(std::make_unique<SecretServiceKeychain>()));
    QVERIFY(Keychain::setString(QStringLiteral("device-kept"), QStringLiteral("com.tamrin.velko.identifierForVendor")));
    QVERIFY(Keychain::waitForPendingWrites());
    Keychain::useFileOnly();

    QVERIFY(lockCollection(login));
    const auto unlockAgain = qScopeGuard([&] { unlockCollection(login); });
    QVERIFY(!SecretServiceKeychain::install());
    QCOMPARE(Keychain::storeName(), QStringLiteral("memory"));
    QVERIFY(!Keychain::contains(QStringLiteral("com.tamrin.velko.identifierForVendor")));
    QVERIFY(!Keychain::keepsChanges());
    QVERIFY(!Keychain::setString(QStringLiteral("device-made"), QStringLiteral("com.tamrin.velko.identifierForVendor")));
    QCOMPARE(Keychain::stringForKey(QStringLiteral("com.tamrin.velko.identifierForVendor")), QStringLiteral("device-made"));
    QVERIFY(Keychain::waitForPendingWrites());
    QVERIFY(!dataFolderContains("device-made"));

    QVERIFY(unlockCollection(login));
    Keychain::useFileOnly();
    QVERIFY(SecretServiceKeychain::install());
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
    QVERIFY(SecretServiceKeychain::install());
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
        QVERIFY(!SecretServiceKeychain::install(200));
    } else {
        QVERIFY(lockCollection(login));
        QVERIFY(!SecretServiceKeychain::install());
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
    QVERIFY(SecretServiceKeychain::install());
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

    QVERIFY(SecretServiceKeychain::install());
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
    QVERIFY(SecretServiceKeychain::install());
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

    QVERIFY(SecretServiceKeychain::install());
    QCOMPARE(Keychain::stringForKey(QStringLiteral("kUserSidInfoKey")), QStringLiteral("sid-newer"));
    QCOMPARE(refusal.prompts(), 0);
}

VELKO_TEST_GUILESS_MAIN(tst_SecretServiceKeychain)
#include "tst_secretservicekeychain.moc"
