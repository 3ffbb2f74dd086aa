#include "platform/system/SecretServiceKeychain.h"

#include "platform/foundation/Paths.h"

#include <qt6keychain/keychain.h>

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusReply>
#include <QDBusVariant>
#include <QEventLoop>
#include <QJsonDocument>
#include <QMap>
#include <QPointer>
#include <QTextStream>
#include <QTimer>

namespace secretservice {

// A secret as the Secret Service takes it: (session, parameters, value, content type).
struct SecretValue {
    QDBusObjectPath session;
    QByteArray parameters;
    QByteArray value;
    QString contentType;
};

QDBusArgument &operator<<(QDBusArgument &argument, const SecretValue &secret)
{
    argument.beginStructure();
    argument << secret.session << secret.parameters << secret.value << secret.contentType;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, SecretValue &secret)
{
    argument.beginStructure();
    argument >> secret.session >> secret.parameters >> secret.value >> secret.contentType;
    argument.endStructure();
    return argument;
}

} // namespace secretservice

namespace {

using secretservice::SecretValue;
using Attributes = QMap<QString, QString>;

const QString kService = QStringLiteral("Velko");
const QString kBusName = QStringLiteral("org.freedesktop.secrets");
const QString kServicePath = QStringLiteral("/org/freedesktop/secrets");
const QString kServiceInterface = QStringLiteral("org.freedesktop.Secret.Service");

void registerTypes()
{
    static const bool registered = [] {
        qDBusRegisterMetaType<SecretValue>();
        qDBusRegisterMetaType<Attributes>();
        return true;
    }();
    Q_UNUSED(registered);
}

QDBusMessage serviceCall(const QString &method, const QVariantList &arguments = {})
{
    QDBusMessage call = QDBusMessage::createMethodCall(kBusName, kServicePath, kServiceInterface, method);
    call.setArguments(arguments);
    return call;
}

// The default collection's path; empty when there is none or the service did not answer.
QString defaultCollectionPath(int timeoutMs)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return {};
    // Started on demand when it is not running yet, as the keychain's own calls would.
    const QDBusReply<QDBusObjectPath> reply =
        bus.call(serviceCall(QStringLiteral("ReadAlias"), {QStringLiteral("default")}), QDBus::Block, timeoutMs);
    // "/" is the service's way of saying that no collection carries the alias.
    if (!reply.isValid() || reply.value().path() == QLatin1String("/"))
        return {};
    return reply.value().path();
}

// The folder's secrets in every collection, unlocked and locked. QtKeychain names a
// secret by these two attributes (and adds a schema and an encoding of its own).
struct Copies {
    bool answered = false;
    QStringList unlocked;
    QStringList locked;
};

Copies findCopies(const QString &dataFolder, int timeoutMs)
{
    Copies copies;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return copies;
    registerTypes();
    const Attributes attributes{{QStringLiteral("server"), kService}, {QStringLiteral("user"), dataFolder}};
    const QDBusMessage reply =
        bus.call(serviceCall(QStringLiteral("SearchItems"), {QVariant::fromValue(attributes)}), QDBus::Block, timeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 2)
        return copies;
    copies.answered = true;
    const auto paths = [](const QVariant &argument) {
        QStringList list;
        const QList<QDBusObjectPath> found = qdbus_cast<QList<QDBusObjectPath>>(argument);
        for (const QDBusObjectPath &path : found)
            list << path.path();
        return list;
    };
    copies.unlocked = paths(reply.arguments().at(0));
    copies.locked = paths(reply.arguments().at(1));
    return copies;
}

// Starts the job and calls `finished` once: with the job when it ends in time, with
// nullptr when the time-out comes first (the job's late end is then ignored).
void run(QKeychain::Job *job, int timeoutMs, QObject *context, std::function<void(QKeychain::Job *)> finished)
{
    auto once = std::make_shared<std::function<void(QKeychain::Job *)>>(std::move(finished));
    auto *timer = new QTimer(context);
    timer->setSingleShot(true);
    QObject::connect(timer, &QTimer::timeout, context, [once, timer] {
        timer->deleteLater();
        if (auto call = std::exchange(*once, {}))
            call(nullptr);
    });
    QObject::connect(job, &QKeychain::Job::finished, context, [once, timer](QKeychain::Job *done) {
        timer->stop();
        timer->deleteLater();
        if (auto call = std::exchange(*once, {}))
            call(done);
    });
    job->setAutoDelete(true);
    timer->start(timeoutMs);
    job->start();
}

} // namespace

SecretServiceKeychain::SecretServiceKeychain(int timeoutMs, QObject *parent)
    : QObject(parent), m_timeoutMs(timeoutMs)
{
}

std::optional<QJsonObject> SecretServiceKeychain::readItems(const QString &dataFolder)
{
    m_inPlace.remove(dataFolder);
    // QtKeychain looks in every collection, not only the default one.
    auto *job = new QKeychain::ReadPasswordJob(kService);
    job->setKey(dataFolder);
    std::optional<QJsonObject> result;
    bool ended = false;
    bool notFound = false;
    QEventLoop loop;
    run(job, m_timeoutMs, &loop, [&](QKeychain::Job *done) {
        ended = true;
        loop.quit();
        if (!done)
            return;
        if (done->error() == QKeychain::EntryNotFound) {
            notFound = true;
        } else if (done->error() == QKeychain::NoError) {
            const QJsonDocument document =
                QJsonDocument::fromJson(static_cast<QKeychain::ReadPasswordJob *>(done)->binaryData());
            // Someone else's secret under our name is left alone: the file stays the store.
            if (document.isObject())
                result = document.object();
        }
    });
    if (!ended)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    if (notFound) {
        // A secret in a locked collection whose unlock was refused is not found either:
        // it is there all the same, and an empty start would be written over it.
        const Copies copies = findCopies(dataFolder, m_timeoutMs);
        if (copies.answered && copies.unlocked.isEmpty() && copies.locked.isEmpty())
            result = QJsonObject();
    } else if (result) {
        m_inPlace.insert(dataFolder, copiesToUpdateInPlace(dataFolder));
    }
    return result;
}

QStringList SecretServiceKeychain::copiesToUpdateInPlace(const QString &dataFolder) const
{
    const QString defaultCollection = defaultCollectionPath(m_timeoutMs);
    const QStringList unlocked = findCopies(dataFolder, m_timeoutMs).unlocked;
    if (!defaultCollection.isEmpty()) {
        const QString inDefault = defaultCollection + QLatin1Char('/');
        for (const QString &item : unlocked) {
            if (item.startsWith(inDefault))
                return {}; // QtKeychain's writes go there
        }
    }
    return unlocked;
}

void SecretServiceKeychain::writeItems(const QString &dataFolder, const QJsonObject &items,
                                       std::function<void(bool)> done)
{
    const QByteArray json = QJsonDocument(items).toJson(QJsonDocument::Compact);
    const QStringList inPlace = m_inPlace.value(dataFolder);
    if (!inPlace.isEmpty()) {
        // QtKeychain keeps binary data as Base64 text (its "type" attribute says so).
        updateInPlace(inPlace, json.toBase64(), std::move(done));
        return;
    }
    auto *job = new QKeychain::WritePasswordJob(kService);
    job->setKey(dataFolder);
    job->setBinaryData(json);
    run(job, m_timeoutMs, this, [done](QKeychain::Job *finished) {
        if (done)
            done(finished && finished->error() == QKeychain::NoError);
    });
}

void SecretServiceKeychain::updateInPlace(const QStringList &items, const QByteArray &secret,
                                          std::function<void(bool)> done)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    registerTypes();
    // Calls `done` once, with false at the first failure.
    auto finish = std::make_shared<std::function<void(bool)>>(std::move(done));
    const auto end = [finish](bool ok) {
        if (auto call = std::exchange(*finish, {}))
            call(ok);
    };
    // The session bus is the user's own: the "plain" session, which every service
    // offers, hands the secret over as it is.
    const QDBusPendingCall opening = bus.asyncCall(
        serviceCall(QStringLiteral("OpenSession"), {QStringLiteral("plain"), QVariant::fromValue(QDBusVariant(QString()))}),
        m_timeoutMs);
    auto *opened = new QDBusPendingCallWatcher(opening, this);
    connect(opened, &QDBusPendingCallWatcher::finished, this, [this, items, secret, end](QDBusPendingCallWatcher *call) {
        call->deleteLater();
        const QDBusMessage reply = call->reply();
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 2) {
            end(false);
            return;
        }
        SecretValue value;
        value.session = qdbus_cast<QDBusObjectPath>(reply.arguments().at(1));
        value.value = secret;
        value.contentType = QStringLiteral("text/plain");
        auto remaining = std::make_shared<qsizetype>(items.size());
        const QString session = value.session.path();
        for (const QString &item : items) {
            QDBusMessage set = QDBusMessage::createMethodCall(kBusName, item, QStringLiteral("org.freedesktop.Secret.Item"),
                                                              QStringLiteral("SetSecret"));
            set << QVariant::fromValue(value);
            auto *watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(set, m_timeoutMs), this);
            connect(watcher, &QDBusPendingCallWatcher::finished, this, [remaining, session, end](QDBusPendingCallWatcher *w) {
                w->deleteLater();
                if (w->isError()) {
                    end(false);
                } else if (--*remaining == 0) {
                    QDBusConnection::sessionBus().call(
                        QDBusMessage::createMethodCall(kBusName, session, QStringLiteral("org.freedesktop.Secret.Session"),
                                                       QStringLiteral("Close")),
                        QDBus::NoBlock);
                    end(true);
                }
            });
        }
    });
}

bool SecretServiceKeychain::isAvailable()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface())
        return false;
    if (bus.interface()->isServiceRegistered(kBusName))
        return true;
    const QDBusReply<QStringList> activatable = bus.interface()->activatableServiceNames();
    return activatable.isValid() && activatable.value().contains(kBusName);
}

bool SecretServiceKeychain::hasDefaultCollection(int timeoutMs)
{
    return !defaultCollectionPath(timeoutMs).isEmpty();
}

bool SecretServiceKeychain::holdsItems(const QString &dataFolder, int timeoutMs)
{
    const Copies copies = findCopies(dataFolder, timeoutMs);
    return !copies.unlocked.isEmpty() || !copies.locked.isEmpty();
}

bool SecretServiceKeychain::install()
{
    QTextStream console(stderr);
    if (!isAvailable()) {
        console << "keychain: no Secret Service on the session bus; secrets are kept in the private file "
                << Keychain::fileName() << Qt::endl;
        return false;
    }
    const QString folder = Paths::dataDirectory();
    // Without a default keyring the service is used only where it already keeps this
    // folder's secrets: they are read there and stay there.
    if (!hasDefaultCollection() && !holdsItems(folder)) {
        console << "keychain: the Secret Service has no default keyring; secrets are kept in the private file "
                << Keychain::fileName() << " and move to the Secret Service on a start that finds one" << Qt::endl;
        return false;
    }
    if (!Keychain::useBackend(std::make_unique<SecretServiceKeychain>())) {
        // The keychain has said why. Values made now, without the stored ones (a new
        // device identifier, a signed-out session), must not replace them later.
        if (holdsItems(folder)) {
            Keychain::useFileForReadingOnly();
            console << "keychain: the Secret Service keeps this data folder's secrets but did not give them; "
                       "changes are kept until the application quits, and the private file is not written"
                    << Qt::endl;
        }
        return false;
    }
    console << "keychain: secrets are kept by the desktop's Secret Service" << Qt::endl;
    return true;
}
