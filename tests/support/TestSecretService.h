#pragma once

// Helpers for tests against the test's own Secret Service (a GNOME Keyring daemon on a
// D-Bus session of its own: tests/support/with-secret-service.sh). They speak to the
// daemon directly, the way a desktop's log-in and its keyring tools do, to set the
// stage; the code under test speaks through libsecret.
#include "platform/foundation/Keychain.h"
#include "platform/system/SecretServiceKeychain.h"
#include "support/KeychainStart.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QMessageAuthenticationCode>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusVirtualObject>
#include <QProcess>
#include <QStringList>
#include <QtTest>

#include <memory>
#include <optional>

#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

namespace secretservicetest {

inline const QString kSecrets = QStringLiteral("org.freedesktop.secrets");
inline const QString kServicePath = QStringLiteral("/org/freedesktop/secrets");
inline const QString kServiceInterface = QStringLiteral("org.freedesktop.Secret.Service");

// Stands where the keyring daemon looks for the window that asks the user for a
// password (gcr's system prompter): every call it gets is a window the user would
// have seen. It refuses each, so the daemon gives up instead of waiting; or it
// takes each and never comes back with the password, as a window nobody types into.
class PromptWatcher : public QDBusVirtualObject
{
public:
    ~PromptWatcher() override
    {
        BN_free(m_private);
        BN_free(m_prime);
    }
    enum Answer { Refuse, Hold };
    static inline const QString kName = QStringLiteral("org.gnome.keyring.SystemPrompter");
    explicit PromptWatcher(Answer answer = Refuse) : m_answer(answer) {}
    QString introspect(const QString &) const override { return {}; }
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        if (message.type() != QDBusMessage::MethodCallMessage)
            return false;
        ++prompts;
        calls << message.member();
        if (m_answer == Refuse) {
            connection.send(message.createErrorReply(QDBusError::AccessDenied, QStringLiteral("no prompts in this test")));
            return true;
        }
        connection.send(message.createReply());
        if (message.arguments().isEmpty())
            return true;
        m_daemon = message.service();
        m_callback = qdbus_cast<QDBusObjectPath>(message.arguments().at(0)).path();
        // Ready for the daemon's question, as a prompter that opened its window is.
        if (message.member() == QLatin1String("BeginPrompting"))
            ready(QString(), exchange());
        // The question: its secret exchange carries the daemon's public value.
        if (message.member() == QLatin1String("PerformPrompt") && message.arguments().size() >= 4) {
            for (const QString &line : message.arguments().at(3).toString().split(QLatin1Char('\n'))) {
                if (line.startsWith(QLatin1String("public=")))
                    m_daemonPublic = QByteArray::fromBase64(line.mid(7).toLatin1());
            }
        }
        return true;
    }
    int prompts = 0;
    QStringList calls;

    // Whether a question waits for its answer (Hold).
    bool isAsking() const { return !m_daemonPublic.isEmpty(); }
    // Answers the question waiting with `password`, as a user typing it and pressing
    // the window's button would: sealed for the daemon by the prompters' secret
    // exchange (Diffie-Hellman in the IETF 1536-bit group, HKDF-SHA256, AES-128-CBC).
    bool answer(const QByteArray &password)
    {
        if (!isAsking())
            return false;
        BIGNUM *peer = BN_bin2bn(reinterpret_cast<const unsigned char *>(m_daemonPublic.constData()),
                                 int(m_daemonPublic.size()), nullptr);
        BIGNUM *shared = BN_new();
        BN_CTX *context = BN_CTX_new();
        BN_mod_exp(shared, peer, m_private, m_prime, context);
        QByteArray secret(BN_num_bytes(m_prime), Qt::Uninitialized);
        BN_bn2binpad(shared, reinterpret_cast<unsigned char *>(secret.data()), int(secret.size()));
        BN_CTX_free(context);
        BN_free(shared);
        BN_free(peer);
        // HKDF without salt or info: the salt is a hash's length of zeros.
        const QByteArray key =
            QMessageAuthenticationCode::hash(QByteArray("\x01", 1),
                                             QMessageAuthenticationCode::hash(secret, QByteArray(32, '\0'),
                                                                              QCryptographicHash::Sha256),
                                             QCryptographicHash::Sha256)
                .left(16);
        QByteArray iv(16, Qt::Uninitialized);
        RAND_bytes(reinterpret_cast<unsigned char *>(iv.data()), int(iv.size()));
        QByteArray sealed(password.size() + 32, Qt::Uninitialized);
        int length = 0;
        int total = 0;
        EVP_CIPHER_CTX *cipher = EVP_CIPHER_CTX_new();
        EVP_EncryptInit_ex(cipher, EVP_aes_128_cbc(), nullptr, reinterpret_cast<const unsigned char *>(key.constData()),
                           reinterpret_cast<const unsigned char *>(iv.constData()));
        EVP_EncryptUpdate(cipher, reinterpret_cast<unsigned char *>(sealed.data()), &length,
                          reinterpret_cast<const unsigned char *>(password.constData()), int(password.size()));
        total = length;
        EVP_EncryptFinal_ex(cipher, reinterpret_cast<unsigned char *>(sealed.data()) + total, &length);
        total += length;
        EVP_CIPHER_CTX_free(cipher);
        sealed.resize(total);
        m_daemonPublic.clear();
        return ready(QStringLiteral("yes"), exchange() + QStringLiteral("secret=%1\niv=%2\n")
                                                            .arg(QString::fromLatin1(sealed.toBase64()),
                                                                 QString::fromLatin1(iv.toBase64())));
    }

private:
    // Our side of the secret exchange, made once: "[sx-aes-1]" and our public value.
    QString exchange()
    {
        if (!m_prime) {
            static const char kPrime[] =
                "FFFFFFFFFFFFFFFFC90FDAA22168C234C4C6628B80DC1CD129024E088A67CC74020BBEA63B139B22514A08798E3404DD"
                "EF9519B3CD3A431B302B0A6DF25F14374FE1356D6D51C245E485B576625E7EC6F44C42E9A637ED6B0BFF5CB6F406B7ED"
                "EE386BFB5A899FA5AE9F24117C4B1FE649286651ECE45B3DC2007CB8A163BF0598DA48361C55D39A69163FA8FD24CF5F"
                "83655D23DCA3AD961C62F356208552BB9ED529077096966D670C354E4ABC9804F1746C08CA237327FFFFFFFFFFFFFFFF";
            BN_hex2bn(&m_prime, kPrime);
            m_private = BN_new();
            BN_rand(m_private, 1535, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY);
            BIGNUM *generator = BN_new();
            BN_set_word(generator, 2);
            BIGNUM *publicValue = BN_new();
            BN_CTX *context = BN_CTX_new();
            BN_mod_exp(publicValue, generator, m_private, m_prime, context);
            m_public = QByteArray(BN_num_bytes(publicValue), Qt::Uninitialized);
            BN_bn2bin(publicValue, reinterpret_cast<unsigned char *>(m_public.data()));
            BN_CTX_free(context);
            BN_free(publicValue);
            BN_free(generator);
        }
        return QStringLiteral("[sx-aes-1]\npublic=%1\n").arg(QString::fromLatin1(m_public.toBase64()));
    }

    bool ready(const QString &reply, const QString &exchangeText)
    {
        QDBusMessage message = QDBusMessage::createMethodCall(
            m_daemon, m_callback, QStringLiteral("org.gnome.keyring.internal.Prompter.Callback"),
            QStringLiteral("PromptReady"));
        message << reply << QVariantMap() << exchangeText;
        return QDBusConnection::sessionBus().send(message);
    }

    Answer m_answer;
    QString m_daemon;
    QString m_callback;
    QByteArray m_daemonPublic;
    BIGNUM *m_prime = nullptr;
    BIGNUM *m_private = nullptr;
    QByteArray m_public;
};

// Stands on the bus where a Secret Service would, and answers every call with the
// error the bus gives for an activatable service whose program failed to start.
class FailingService : public QDBusVirtualObject
{
public:
    static inline const QString kName = QStringLiteral("org.velko.test.FailingSecrets");
    QString introspect(const QString &) const override { return {}; }
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        if (message.type() != QDBusMessage::MethodCallMessage)
            return false;
        connection.send(message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.Spawn.ChildExited"),
                                                 QStringLiteral("the service's program exited with status 1")));
        return true;
    }
};

// While it lives, the Secret Service that a start asks is the failing one (through
// libsecret's own setting, SECRET_SERVICE_BUS_NAME), on a bus connection of its own
// as a service's process has.
class FailingServiceInPlace
{
public:
    FailingServiceInPlace()
        : m_bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("velko-failing-secrets")))
    {
        m_registered = m_bus.registerService(FailingService::kName)
            && m_bus.registerVirtualObject(QStringLiteral("/"), &m_service, QDBusConnection::SubPath);
        qputenv("SECRET_SERVICE_BUS_NAME", FailingService::kName.toLatin1());
    }
    ~FailingServiceInPlace()
    {
        qunsetenv("SECRET_SERVICE_BUS_NAME");
        m_bus.unregisterObject(QStringLiteral("/"), QDBusConnection::UnregisterTree);
        m_bus.unregisterService(FailingService::kName);
        QDBusConnection::disconnectFromBus(m_bus.name());
    }
    FailingServiceInPlace(const FailingServiceInPlace &) = delete;
    FailingServiceInPlace &operator=(const FailingServiceInPlace &) = delete;
    bool isRegistered() const { return m_registered; }

private:
    QDBusConnection m_bus;
    FailingService m_service;
    bool m_registered = false;
};

inline QDBusMessage serviceCall(const QString &path, const QString &interface, const QString &method,
                         const QVariantList &arguments = {})
{
    QDBusMessage call = QDBusMessage::createMethodCall(kSecrets, path, interface, method);
    call.setArguments(arguments);
    return QDBusConnection::sessionBus().call(call);
}

inline QString defaultCollection()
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

inline QDBusArgument &operator<<(QDBusArgument &argument, const Secret &secret)
{
    argument.beginStructure();
    argument << secret.session << secret.parameters << secret.value << secret.contentType;
    argument.endStructure();
    return argument;
}

inline const QDBusArgument &operator>>(const QDBusArgument &argument, Secret &secret)
{
    argument.beginStructure();
    argument >> secret.session >> secret.parameters >> secret.value >> secret.contentType;
    argument.endStructure();
    return argument;
}

inline const QString kKeyringInterface = QStringLiteral("org.gnome.keyring.InternalUnsupportedGuiltRiddenInterface");

// The keyrings' password, as the daemon's own interface takes it (no prompt).
inline Secret masterPassword()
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
inline bool setDefaultCollection(const QString &path)
{
    return serviceCall(kServicePath, kServiceInterface, QStringLiteral("SetAlias"),
                       {QStringLiteral("default"), QVariant::fromValue(QDBusObjectPath(path))})
               .type()
        == QDBusMessage::ReplyMessage;
}

// Makes a keyring, unlocked, and makes it the default one, as a desktop log-in does
// for the user's "login" keyring, without asking anybody for its password.
inline QString makeKeyring(const QString &label)
{
    const QVariantMap properties{{QStringLiteral("org.freedesktop.Secret.Collection.Label"), label}};
    const QDBusReply<QDBusObjectPath> made = serviceCall(kServicePath, kKeyringInterface, QStringLiteral("CreateWithMasterPassword"),
                                                         {properties, QVariant::fromValue(masterPassword())});
    if (!made.isValid() || !setDefaultCollection(made.value().path()))
        return {};
    return made.value().path();
}

inline QString makeLoginKeyring()
{
    return makeKeyring(QStringLiteral("login"));
}

inline bool lockCollection(const QString &path)
{
    const QDBusMessage locked = serviceCall(kServicePath, kServiceInterface, QStringLiteral("Lock"),
                                            {QVariant::fromValue(QList<QDBusObjectPath>{QDBusObjectPath(path)})});
    return locked.type() == QDBusMessage::ReplyMessage;
}

inline bool unlockCollection(const QString &path)
{
    return serviceCall(kServicePath, kKeyringInterface, QStringLiteral("UnlockWithMasterPassword"),
                       {QVariant::fromValue(QDBusObjectPath(path)), QVariant::fromValue(masterPassword())})
               .type()
        == QDBusMessage::ReplyMessage;
}

// The service's copies of a data folder's secret, wherever they are, unlocked.
inline QStringList copiesOf(const QString &dataFolder)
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

inline const QString kItemInterface = QStringLiteral("org.freedesktop.Secret.Item");

inline QVariant itemProperty(const QString &item, const QString &name)
{
    const QDBusMessage reply = serviceCall(item, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
                                           {kItemInterface, name});
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    return qdbus_cast<QDBusVariant>(reply.arguments().at(0)).variant();
}

// The secret of an unlocked item, as its bytes.
inline QByteArray secretOf(const QString &item)
{
    const Secret session = masterPassword(); // for its plain session
    const QDBusMessage reply = serviceCall(item, kItemInterface, QStringLiteral("GetSecret"),
                                           {QVariant::fromValue(session.session)});
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    return qdbus_cast<Secret>(reply.arguments().at(0)).value;
}

// Gives an item another secret, as the user does in a keyring manager.
inline bool replaceSecretOf(const QString &item, const QByteArray &bytes)
{
    Secret secret = masterPassword(); // for its plain session
    secret.value = bytes;
    return serviceCall(item, kItemInterface, QStringLiteral("SetSecret"), {QVariant::fromValue(secret)}).type()
        == QDBusMessage::ReplyMessage;
}

// Makes an item in the collection at `path`, as another application would; its path.
inline QString makeItem(const QString &collection, const QMap<QString, QString> &attributes, const QByteArray &bytes)
{
    Secret secret = masterPassword();
    secret.value = bytes;
    const QVariantMap properties{{QStringLiteral("org.freedesktop.Secret.Item.Label"), QStringLiteral("another")},
                                 {QStringLiteral("org.freedesktop.Secret.Item.Attributes"), QVariant::fromValue(attributes)}};
    const QDBusMessage made = serviceCall(collection, QStringLiteral("org.freedesktop.Secret.Collection"),
                                          QStringLiteral("CreateItem"), {properties, QVariant::fromValue(secret), false});
    if (made.type() != QDBusMessage::ReplyMessage || made.arguments().isEmpty())
        return {};
    return made.arguments().at(0).value<QDBusObjectPath>().path();
}


// A start's choice of store, waited for as the application waits before it launches;
// whether the service is the store. The service's answers decide, however long they
// take, unless `deadlinePassesWhen` passes the start's deadline (see startKeychain).
inline bool installService(const std::function<bool()> &deadlinePassesWhen = kOnlyTheServiceDecides)
{
    return startKeychain(Keychain::kStartDeadlineMs, {}, deadlinePassesWhen);
}

// While it lives, the prompter's name is this test's and every prompt is refused.
class PromptRefusal
{
public:
    explicit PromptRefusal(PromptWatcher::Answer answer = PromptWatcher::Refuse) : m_watcher(answer)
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
    // The prompter's calls in order (BeginPrompting, …, StopPrompting).
    QStringList calls() const { return m_watcher.calls; }
    bool isAsking() const { return m_watcher.isAsking(); }
    bool answer(const QByteArray &password) { return m_watcher.answer(password); }

private:
    PromptWatcher m_watcher;
    bool m_registered = false;
};


inline void registerTypes()
{
    qDBusRegisterMetaType<Secret>();
    qDBusRegisterMetaType<QMap<QString, QString>>();
}

// Everything said on the test's session bus while it lives, as dbus-monitor prints it
// (any process of the user may watch the session bus so).
class BusMonitor
{
public:
    BusMonitor()
    {
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start(QStringLiteral("dbus-monitor"), {QStringLiteral("--session")});
        // Watching once it has said that it took its name.
        m_started = m_process.waitForStarted(10000)
            && QTest::qWaitFor([this] { return read().contains("NameAcquired"); }, 10000);
    }
    ~BusMonitor()
    {
        m_process.kill();
        m_process.waitForFinished(10000);
    }
    bool isWatching() const { return m_started; }
    // What was said so far (the bus's own traffic included).
    QByteArray text()
    {
        // A call just made is printed a moment later. The bus routes messages in
        // order, so once a question of our own, asked after every call the test has
        // seen answered, is printed, everything before it is too. The question names
        // a name nobody else asks about (other calls the process made may well look
        // like it).
        static int asked = 0;
        const QString marker = QStringLiteral("velko.test.monitor.m%1").arg(++asked);
        QDBusConnection::sessionBus().interface()->isServiceRegistered(marker);
        (void)QTest::qWaitFor([this, &marker] { return read().contains(marker.toLatin1()); }, 30000);
        return read();
    }

private:
    QByteArray read()
    {
        m_text += m_process.readAll();
        return m_text;
    }

    QProcess m_process;
    QByteArray m_text;
    bool m_started = false;
};

} // namespace secretservicetest
