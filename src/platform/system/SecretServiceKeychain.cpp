#include "platform/system/SecretServiceKeychain.h"

#include "platform/foundation/Paths.h"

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

#include <algorithm>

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

using Secrets = QMap<QDBusObjectPath, SecretValue>;

const QString kBusName = QStringLiteral("org.freedesktop.secrets");
const QString kPromptInterface = QStringLiteral("org.freedesktop.Secret.Prompt");

// Waits for a prompt of the service (an unlock, a new item in a locked keyring):
// calls `done` once, when the user answered it or it was dismissed. The prompt is
// the service's window; going away before it completes leaves it to the user.
class PromptWatcher : public QObject
{
    Q_OBJECT
public:
    using Done = std::function<void(bool completed, const QVariant &result)>;

    PromptWatcher(const QString &path, int timeoutMs, Done done, QObject *parent)
        : QObject(parent), m_path(path), m_done(std::move(done))
    {
        QDBusConnection bus = QDBusConnection::sessionBus();
        // Listening before the prompt is shown: it may complete at once.
        bus.connect(kBusName, m_path, kPromptInterface, QStringLiteral("Completed"), this,
                    SLOT(completed(bool,QDBusVariant)));
        QDBusMessage show = QDBusMessage::createMethodCall(kBusName, m_path, kPromptInterface, QStringLiteral("Prompt"));
        show << QString(); // no window of ours to stand over
        auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(show, timeoutMs), this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *call) {
            call->deleteLater();
            if (call->isError())
                finish(false, {});
        });
    }

    ~PromptWatcher() override
    {
        QDBusConnection::sessionBus().disconnect(kBusName, m_path, kPromptInterface, QStringLiteral("Completed"), this,
                                                 SLOT(completed(bool,QDBusVariant)));
    }

private Q_SLOTS:
    void completed(bool dismissed, const QDBusVariant &result) { finish(!dismissed, result.variant()); }

private:
    void finish(bool completed, const QVariant &result)
    {
        if (auto done = std::exchange(m_done, {}))
            done(completed, result);
    }

    QString m_path;
    Done m_done;
};

} // namespace secretservice

namespace {

using secretservice::kBusName;
using secretservice::PromptWatcher;
using secretservice::Secrets;
using secretservice::SecretValue;
using Attributes = QMap<QString, QString>;

const QString kService = QStringLiteral("Velko");
const QString kServicePath = QStringLiteral("/org/freedesktop/secrets");
const QString kServiceInterface = QStringLiteral("org.freedesktop.Secret.Service");
const QString kItemInterface = QStringLiteral("org.freedesktop.Secret.Item");

void registerTypes()
{
    static const bool registered = [] {
        qDBusRegisterMetaType<SecretValue>();
        qDBusRegisterMetaType<Secrets>();
        qDBusRegisterMetaType<Attributes>();
        return true;
    }();
    Q_UNUSED(registered);
}

// What is left of a deadline, as a D-Bus call's time-out takes it.
int remainingMs(QDeadlineTimer deadline)
{
    return deadline.isForever() ? 60000 : int(std::clamp<qint64>(deadline.remainingTime(), 0, 60000));
}

QDBusMessage serviceCall(const QString &method, const QVariantList &arguments = {})
{
    QDBusMessage call = QDBusMessage::createMethodCall(kBusName, kServicePath, kServiceInterface, method);
    call.setArguments(arguments);
    return call;
}

// The attributes that name the folder's secret (QtKeychain's, which earlier versions
// wrote it with: it adds a schema and the encoding of the secret).
Attributes searchAttributes(const QString &dataFolder)
{
    return {{QStringLiteral("server"), kService}, {QStringLiteral("user"), dataFolder}};
}

QStringList paths(const QVariant &argument)
{
    QStringList list;
    for (const QDBusObjectPath &path : qdbus_cast<QList<QDBusObjectPath>>(argument))
        list << path.path();
    return list;
}

QList<QDBusObjectPath> objectPaths(const QStringList &list)
{
    QList<QDBusObjectPath> out;
    for (const QString &path : list)
        out << QDBusObjectPath(path);
    return out;
}

// The items of a secret: Base64 text of their JSON (as QtKeychain keeps binary data),
// or the JSON itself. Nothing when the secret is not ours.
std::optional<QJsonObject> decode(const QByteArray &secret)
{
    const QByteArray::FromBase64Result decoded =
        QByteArray::fromBase64Encoding(secret, QByteArray::AbortOnBase64DecodingErrors);
    const QJsonDocument document = QJsonDocument::fromJson(decoded ? decoded.decoded : secret);
    if (!document.isObject())
        return std::nullopt;
    return document.object();
}

void closeSession(const QString &session)
{
    QDBusConnection::sessionBus().call(QDBusMessage::createMethodCall(kBusName, session,
                                                                      QStringLiteral("org.freedesktop.Secret.Session"),
                                                                      QStringLiteral("Close")),
                                       QDBus::NoBlock);
}

// Opens a plain session with the service and hands `secret`, wrapped for it, to
// `then`; `end(false)` when the service refuses the session or does not answer.
void withPlainSession(QObject *context, int timeoutMs, const QByteArray &secret, const std::function<void(bool)> &end,
                      std::function<void(const SecretValue &)> then)
{
    auto *opened = new QDBusPendingCallWatcher(
        QDBusConnection::sessionBus().asyncCall(
            serviceCall(QStringLiteral("OpenSession"), {QStringLiteral("plain"), QVariant::fromValue(QDBusVariant(QString()))}),
            timeoutMs),
        context);
    QObject::connect(opened, &QDBusPendingCallWatcher::finished, context,
                     [secret, end, then = std::move(then)](QDBusPendingCallWatcher *call) {
                         call->deleteLater();
                         const QDBusMessage reply = call->reply();
                         if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 2)
                             return end(false);
                         SecretValue value;
                         value.session = qdbus_cast<QDBusObjectPath>(reply.arguments().at(1));
                         value.value = secret;
                         value.contentType = QStringLiteral("text/plain");
                         then(value);
                     });
}

// One start's questions about a data folder's secret, asked together and answered
// by a deadline. Answers that come later reach nobody: whatever asked them is gone.
class Inquiry : public QObject
{
public:
    explicit Inquiry(const QString &dataFolder) : m_folder(dataFolder) {}

    SecretServiceKeychain::Survey run(QDeadlineTimer deadline)
    {
        m_deadline = deadline;
        registerTypes();
        ask(serviceCall(QStringLiteral("SearchItems"), {QVariant::fromValue(searchAttributes(m_folder))}),
            [this](const QDBusMessage &reply) {
                m_searched = true;
                if (reply.type() == QDBusMessage::ReplyMessage && reply.arguments().size() == 2) {
                    m_unlocked = paths(reply.arguments().at(0));
                    m_locked = paths(reply.arguments().at(1));
                } else {
                    m_failed = true;
                    QTextStream(stderr) << "keychain: the Secret Service did not answer ("
                                        << (reply.type() == QDBusMessage::ErrorMessage ? reply.errorName() : QStringLiteral("no answer"))
                                        << ")" << Qt::endl;
                }
                searchedAndAliasRead();
            });
        ask(serviceCall(QStringLiteral("ReadAlias"), {QStringLiteral("default")}), [this](const QDBusMessage &reply) {
            m_aliasRead = true;
            // "/" is the service's way of saying that no collection carries the alias.
            if (reply.type() == QDBusMessage::ReplyMessage && reply.arguments().size() == 1) {
                const QString path = qdbus_cast<QDBusObjectPath>(reply.arguments().at(0)).path();
                if (path != QLatin1String("/"))
                    m_survey.defaultCollection = path;
            }
            searchedAndAliasRead();
        });
        if (!m_finished) {
            QTimer::singleShot(remainingMs(m_deadline), &m_loop, [this] {
                QTextStream(stderr) << "keychain: the Secret Service did not answer in time" << Qt::endl;
                m_loop.quit();
            });
            m_loop.exec(QEventLoop::ExcludeUserInputEvents);
        }
        return m_survey;
    }

private:
    // Every question goes out at once, allowed what is left of the start's time.
    void ask(const QDBusMessage &call, std::function<void(const QDBusMessage &)> answered)
    {
        auto *watcher = new QDBusPendingCallWatcher(
            QDBusConnection::sessionBus().asyncCall(call, std::max(1, remainingMs(m_deadline))), this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this,
                [answered = std::move(answered)](QDBusPendingCallWatcher *done) {
                    done->deleteLater();
                    answered(done->reply());
                });
    }

    void searchedAndAliasRead()
    {
        if (!m_searched || !m_aliasRead)
            return;
        if (m_failed)
            finish();
        else if (!m_unlocked.isEmpty())
            read(m_unlocked);
        else if (!m_locked.isEmpty())
            unlock();
        else
            finish(QJsonObject()); // none anywhere
    }

    // The service asks the user for the keyring's password, in a window of its own.
    void unlock()
    {
        ask(serviceCall(QStringLiteral("Unlock"), {QVariant::fromValue(objectPaths(m_locked))}),
            [this](const QDBusMessage &reply) {
                if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 2)
                    return notGiven();
                const QString prompt = qdbus_cast<QDBusObjectPath>(reply.arguments().at(1)).path();
                if (prompt == QLatin1String("/"))
                    return read(m_locked);
                new PromptWatcher(prompt, std::max(1, remainingMs(m_deadline)),
                                  [this](bool completed, const QVariant &) {
                                      if (completed)
                                          read(m_locked);
                                      else
                                          notGiven();
                                  },
                                  this);
            });
    }

    void read(const QStringList &items)
    {
        // The session bus is the user's own: the "plain" session, which every service
        // offers, hands the secrets over as they are.
        ask(serviceCall(QStringLiteral("OpenSession"), {QStringLiteral("plain"), QVariant::fromValue(QDBusVariant(QString()))}),
            [this, items](const QDBusMessage &opened) {
                if (opened.type() != QDBusMessage::ReplyMessage || opened.arguments().size() != 2)
                    return finish();
                const QString session = qdbus_cast<QDBusObjectPath>(opened.arguments().at(1)).path();
                ask(serviceCall(QStringLiteral("GetSecrets"),
                                {QVariant::fromValue(objectPaths(items)), QVariant::fromValue(QDBusObjectPath(session))}),
                    [this, session](const QDBusMessage &reply) {
                        closeSession(session);
                        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1)
                            return notGiven();
                        const Secrets secrets = qdbus_cast<Secrets>(reply.arguments().at(0));
                        for (auto it = secrets.begin(); it != secrets.end(); ++it) {
                            // Someone else's secret under our name is left alone.
                            if (const std::optional<QJsonObject> items = decode(it.value().value))
                                m_read.insert(it.key().path(), *items);
                        }
                        choose();
                    });
            });
    }

    // Copies that differ (one was out of reach when the others were written): the
    // one written last holds the newest items.
    void choose()
    {
        if (m_read.isEmpty())
            return notGiven();
        m_survey.copies = m_read.keys();
        const QJsonObject first = m_read.first();
        if (std::all_of(m_read.begin(), m_read.end(), [&first](const QJsonObject &items) { return items == first; }))
            return finish(first);
        auto modified = std::make_shared<QHash<QString, qulonglong>>();
        auto remaining = std::make_shared<qsizetype>(m_read.size());
        for (auto it = m_read.begin(); it != m_read.end(); ++it) {
            const QString item = it.key();
            QDBusMessage get = QDBusMessage::createMethodCall(kBusName, item, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                              QStringLiteral("Get"));
            get << kItemInterface << QStringLiteral("Modified");
            ask(get, [this, item, modified, remaining](const QDBusMessage &reply) {
                if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
                    modified->insert(item, qdbus_cast<QDBusVariant>(reply.arguments().at(0)).variant().toULongLong());
                if (--*remaining > 0)
                    return;
                // Of copies written in the same second, the default collection's.
                const QString inDefault = m_survey.defaultCollection + QLatin1Char('/');
                QString newest;
                for (auto it = m_read.begin(); it != m_read.end(); ++it) {
                    const auto rank = [&](const QString &path) {
                        return std::make_pair(modified->value(path),
                                              !m_survey.defaultCollection.isEmpty() && path.startsWith(inDefault));
                    };
                    if (newest.isEmpty() || rank(it.key()) > rank(newest))
                        newest = it.key();
                }
                finish(m_read.value(newest));
            });
        }
    }

    void notGiven()
    {
        QTextStream(stderr) << "keychain: the Secret Service keeps this data folder's secret but did not give it"
                            << Qt::endl;
        finish();
    }

    void finish(std::optional<QJsonObject> items = std::nullopt)
    {
        if (m_finished)
            return;
        m_finished = true;
        m_survey.items = std::move(items);
        if (!m_survey.items)
            m_survey.copies.clear();
        m_loop.quit();
    }

    QString m_folder;
    QDeadlineTimer m_deadline;
    QEventLoop m_loop;
    SecretServiceKeychain::Survey m_survey;
    bool m_searched = false;
    bool m_aliasRead = false;
    bool m_failed = false;
    bool m_finished = false;
    QStringList m_unlocked;
    QStringList m_locked;
    QMap<QString, QJsonObject> m_read;
};

} // namespace

SecretServiceKeychain::SecretServiceKeychain(int timeoutMs, QObject *parent)
    : QObject(parent), m_timeoutMs(timeoutMs)
{
}

SecretServiceKeychain::Survey SecretServiceKeychain::survey(const QString &dataFolder, QDeadlineTimer deadline)
{
    Inquiry inquiry(dataFolder);
    Survey found = inquiry.run(deadline);
    m_surveys.insert(dataFolder, found);
    m_handedOut.remove(dataFolder);
    return found;
}

std::optional<QJsonObject> SecretServiceKeychain::readItems(const QString &dataFolder, QDeadlineTimer deadline)
{
    // The start's survey answers the first read; a later one (the folder left and
    // come back to) finds what was written since.
    if (!m_surveys.contains(dataFolder) || m_handedOut.contains(dataFolder))
        survey(dataFolder, deadline);
    m_handedOut.insert(dataFolder);
    return m_surveys.value(dataFolder).items;
}

void SecretServiceKeychain::writeItems(const QString &dataFolder, const QJsonObject &items, std::function<void(bool)> done)
{
    registerTypes();
    // Calls `done` once: with false at the first failure, or when the service has not
    // answered in time.
    auto finish = std::make_shared<std::function<void(bool)>>(std::move(done));
    auto *timer = new QTimer(this);
    timer->setSingleShot(true);
    const auto end = [finish, timer = QPointer<QTimer>(timer)](bool ok) {
        if (timer)
            timer->deleteLater();
        if (auto call = std::exchange(*finish, {}))
            call(ok);
    };
    connect(timer, &QTimer::timeout, this, [end] { end(false); });
    timer->start(m_timeoutMs);

    // QtKeychain's form, which earlier versions read: Base64 text, its "type" attribute says so.
    const QByteArray secret = QJsonDocument(items).toJson(QJsonDocument::Compact).toBase64();
    const QStringList copies = m_surveys.value(dataFolder).copies;
    if (copies.isEmpty()) {
        create(dataFolder, secret, end);
        return;
    }
    withPlainSession(this, m_timeoutMs, secret, end, [this, copies, end](const SecretValue &value) {
        auto remaining = std::make_shared<qsizetype>(copies.size());
        const QString session = value.session.path();
        for (const QString &item : copies) {
            QDBusMessage set = QDBusMessage::createMethodCall(kBusName, item, kItemInterface, QStringLiteral("SetSecret"));
            set << QVariant::fromValue(value);
            auto *watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(set, m_timeoutMs), this);
            connect(watcher, &QDBusPendingCallWatcher::finished, this, [remaining, session, end](QDBusPendingCallWatcher *w) {
                w->deleteLater();
                if (w->isError()) {
                    closeSession(session);
                    end(false);
                } else if (--*remaining == 0) {
                    closeSession(session);
                    end(true);
                }
            });
        }
    });
}

// A first copy, in the default collection (with replace, in case one came meanwhile).
void SecretServiceKeychain::create(const QString &dataFolder, const QByteArray &secret, std::function<void(bool)> end)
{
    const QString collection = m_surveys.value(dataFolder).defaultCollection;
    if (collection.isEmpty())
        return end(false);
    withPlainSession(this, m_timeoutMs, secret, end,
            [this, dataFolder, collection, end](const SecretValue &value) {
                const QString session = value.session.path();
                Attributes attributes = searchAttributes(dataFolder);
                attributes.insert(QStringLiteral("type"), QStringLiteral("base64"));
                attributes.insert(QStringLiteral("xdg:schema"), QStringLiteral("org.qt.keychain"));
                const QVariantMap properties{
                    {QStringLiteral("org.freedesktop.Secret.Item.Label"), kService},
                    {QStringLiteral("org.freedesktop.Secret.Item.Attributes"), QVariant::fromValue(attributes)}};
                QDBusMessage make = QDBusMessage::createMethodCall(kBusName, collection,
                                                                   QStringLiteral("org.freedesktop.Secret.Collection"),
                                                                   QStringLiteral("CreateItem"));
                make << properties << QVariant::fromValue(value) << true;
                auto *made = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(make, m_timeoutMs), this);
                connect(made, &QDBusPendingCallWatcher::finished, this, [this, dataFolder, session, end](QDBusPendingCallWatcher *w) {
                    w->deleteLater();
                    closeSession(session);
                    const QDBusMessage answer = w->reply();
                    if (answer.type() != QDBusMessage::ReplyMessage || answer.arguments().size() != 2)
                        return end(false);
                    const auto madeAt = [this, dataFolder, end](const QString &item) {
                        if (item.isEmpty() || item == QLatin1String("/"))
                            return end(false);
                        m_surveys[dataFolder].copies = {item};
                        end(true);
                    };
                    const QString item = qdbus_cast<QDBusObjectPath>(answer.arguments().at(0)).path();
                    const QString prompt = qdbus_cast<QDBusObjectPath>(answer.arguments().at(1)).path();
                    if (prompt == QLatin1String("/"))
                        return madeAt(item);
                    // The collection is locked: the service asks the user to unlock it.
                    new PromptWatcher(prompt, m_timeoutMs,
                                      [madeAt, end](bool completed, const QVariant &result) {
                                          if (!completed)
                                              return end(false);
                                          madeAt(qdbus_cast<QDBusObjectPath>(result).path());
                                      },
                                      this);
                });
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

bool SecretServiceKeychain::install(int deadlineMs)
{
    QTextStream console(stderr);
    if (!isAvailable()) {
        Keychain::useFileOnly();
        console << "keychain: no Secret Service on the session bus; secrets are kept in the private file "
                << Keychain::fileName() << Qt::endl;
        return false;
    }
    const QDeadlineTimer deadline(deadlineMs);
    const QString folder = Paths::dataDirectory();
    auto service = std::make_unique<SecretServiceKeychain>();
    const Survey found = service->survey(folder, deadline);
    // Without a default keyring the service is used only where it already keeps this
    // folder's secrets: they are read there and stay there.
    if (found.items && found.copies.isEmpty() && found.defaultCollection.isEmpty()) {
        Keychain::useFileOnly();
        console << "keychain: the Secret Service has no default keyring; secrets are kept in the private file "
                << Keychain::fileName() << " and move to the Secret Service on a start that finds one" << Qt::endl;
        return false;
    }
    // Otherwise the keychain says why when it does not take it.
    if (!Keychain::useBackend(std::move(service), deadline))
        return false;
    console << "keychain: secrets are kept by the desktop's Secret Service" << Qt::endl;
    return true;
}

#include "SecretServiceKeychain.moc"
