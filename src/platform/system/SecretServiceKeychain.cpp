#include "platform/system/SecretServiceKeychain.h"

#include <qt6keychain/keychain.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QEventLoop>
#include <QJsonDocument>
#include <QPointer>
#include <QTextStream>
#include <QTimer>

namespace {

const QString kService = QStringLiteral("Velko");
const QString kBusName = QStringLiteral("org.freedesktop.secrets");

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
    auto *job = new QKeychain::ReadPasswordJob(kService);
    job->setKey(dataFolder);
    std::optional<QJsonObject> result;
    bool ended = false;
    QEventLoop loop;
    run(job, m_timeoutMs, &loop, [&](QKeychain::Job *done) {
        ended = true;
        loop.quit();
        if (!done)
            return;
        if (done->error() == QKeychain::EntryNotFound) {
            result = QJsonObject();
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
    return result;
}

void SecretServiceKeychain::writeItems(const QString &dataFolder, const QJsonObject &items,
                                       std::function<void(bool)> done)
{
    auto *job = new QKeychain::WritePasswordJob(kService);
    job->setKey(dataFolder);
    job->setBinaryData(QJsonDocument(items).toJson(QJsonDocument::Compact));
    run(job, m_timeoutMs, this, [done](QKeychain::Job *finished) {
        if (done)
            done(finished && finished->error() == QKeychain::NoError);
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
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    QDBusMessage call = QDBusMessage::createMethodCall(kBusName, QStringLiteral("/org/freedesktop/secrets"),
                                                       QStringLiteral("org.freedesktop.Secret.Service"),
                                                       QStringLiteral("ReadAlias"));
    call << QStringLiteral("default");
    // Started on demand when it is not running yet, as the keychain's own calls would.
    const QDBusReply<QDBusObjectPath> reply = bus.call(call, QDBus::Block, timeoutMs);
    // "/" is the service's way of saying that no collection carries the alias.
    return reply.isValid() && !reply.value().path().isEmpty() && reply.value().path() != QLatin1String("/");
}

bool SecretServiceKeychain::install()
{
    QTextStream console(stderr);
    if (!isAvailable()) {
        console << "keychain: no Secret Service on the session bus; secrets are kept in the private file "
                << Keychain::fileName() << Qt::endl;
        return false;
    }
    if (!hasDefaultCollection()) {
        console << "keychain: the Secret Service has no default keyring; secrets are kept in the private file "
                << Keychain::fileName() << " and move to the Secret Service on a start that finds one" << Qt::endl;
        return false;
    }
    if (!Keychain::useBackend(std::make_unique<SecretServiceKeychain>()))
        return false; // the keychain has said why
    console << "keychain: secrets are kept by the desktop's Secret Service" << Qt::endl;
    return true;
}
