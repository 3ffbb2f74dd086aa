#include "platform/system/SecretServiceKeychain.h"

#include "platform/foundation/DelayedCall.h"
#include "platform/foundation/Paths.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusReply>
#include <QFile>
#include <QJsonDocument>
#include <QObject>
#include <QSaveFile>
#include <QTextStream>
#include <QTimer>

#include <algorithm>
#include <vector>

// GLib's headers name a struct member after Qt's `signals` keyword.
#pragma push_macro("signals")
#undef signals
#include <libsecret/secret.h>
#pragma pop_macro("signals")

namespace {

const char kService[] = "Velko";
// The service's name on the bus: libsecret's, which a test may point elsewhere
// (SECRET_SERVICE_BUS_NAME, libsecret's own setting).
QString busName()
{
    return qEnvironmentVariable("SECRET_SERVICE_BUS_NAME", QStringLiteral("org.freedesktop.secrets"));
}
// Beside the data folder's other files: says that the service keeps the folder's
// secrets, so that a start whose service does not answer in time, or answers with
// an error, knows that they exist there (and keeps its changes in memory rather than
// in a file of its own).
const QString kMarkerName = QStringLiteral("keychain.service");

struct GObjectUnref {
    void operator()(gpointer object) const
    {
        if (object)
            g_object_unref(object);
    }
};
template <typename T>
using Ref = std::unique_ptr<T, GObjectUnref>;

struct HashTableUnref {
    void operator()(GHashTable *table) const { g_hash_table_unref(table); }
};
using Attributes = std::unique_ptr<GHashTable, HashTableUnref>;

struct ValueUnref {
    void operator()(SecretValue *value) const { secret_value_unref(value); }
};
using Value = std::unique_ptr<SecretValue, ValueUnref>;

struct CancellableUnref {
    void operator()(GCancellable *cancellable) const { g_object_unref(cancellable); }
};
using Cancellable = std::unique_ptr<GCancellable, CancellableUnref>;

// An asynchronous call's completion, which GLib calls exactly once (cancelled or not)
// on the main loop.
using Finish = std::function<void(GObject *, GAsyncResult *)>;

void finishCall(GObject *source, GAsyncResult *result, gpointer data)
{
    const std::unique_ptr<Finish> finish(static_cast<Finish *>(data));
    (*finish)(source, result);
}

gpointer completion(Finish finish)
{
    return new Finish(std::move(finish));
}

// The error's message; frees it.
QString takeMessage(GError *error)
{
    const QString message = QString::fromUtf8(error->message);
    g_error_free(error);
    return message;
}

bool isCancellation(const GError *error)
{
    return g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
}

// Qt runs the default GLib context where its event dispatcher is GLib's (Debian's Qt,
// unless QT_NO_GLIB is set); elsewhere the context is run from here, so that
// libsecret's answers come in either way.
void ensureGLibContextRuns()
{
    static bool checked = false;
    if (checked || !QCoreApplication::instance())
        return;
    checked = true;
    const QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance();
    if (dispatcher && dispatcher->inherits("QEventDispatcherGlib"))
        return;
    auto *timer = new QTimer(QCoreApplication::instance());
    QObject::connect(timer, &QTimer::timeout, [] {
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
    });
    timer->start(10);
}

// The attributes that name the folder's secret: QtKeychain's, which earlier versions
// wrote it with. A new copy adds the schema and the encoding of the secret, as they did.
Attributes attributesOf(const QString &dataFolder, bool forNewCopy)
{
    GHashTable *table = g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free);
    g_hash_table_insert(table, g_strdup("server"), g_strdup(kService));
    g_hash_table_insert(table, g_strdup("user"), g_strdup(dataFolder.toUtf8().constData()));
    if (forNewCopy) {
        g_hash_table_insert(table, g_strdup("type"), g_strdup("base64"));
        g_hash_table_insert(table, g_strdup("xdg:schema"), g_strdup("org.qt.keychain"));
    }
    return Attributes(table);
}

// The items of a secret: Base64 text of their JSON (as QtKeychain keeps binary data),
// or the JSON itself. Nothing when the bytes are neither.
std::optional<QJsonObject> decode(const QByteArray &secret)
{
    const QByteArray::FromBase64Result decoded =
        QByteArray::fromBase64Encoding(secret, QByteArray::AbortOnBase64DecodingErrors);
    const QJsonDocument document = QJsonDocument::fromJson(decoded ? decoded.decoded : secret);
    if (!document.isObject())
        return std::nullopt;
    return document.object();
}

QString objectPath(gpointer proxy)
{
    return QString::fromUtf8(g_dbus_proxy_get_object_path(G_DBUS_PROXY(proxy)));
}

QString markerIn(const QString &dataFolder)
{
    return dataFolder + QLatin1Char('/') + kMarkerName;
}

void markKeptByService(const QString &dataFolder)
{
    if (QFile::exists(markerIn(dataFolder)))
        return;
    QSaveFile marker(markerIn(dataFolder));
    if (marker.open(QIODevice::WriteOnly)) {
        marker.write("Secret Service\n");
        marker.commit();
    }
}

} // namespace

struct SecretServiceKeychain::Connection {
    Ref<SecretService> service;
    Ref<SecretCollection> defaultCollection;
    std::vector<Ref<SecretItem>> copies;
};

namespace {

using Connection = SecretServiceKeychain::Connection;
using Survey = SecretServiceKeychain::Survey;
using Surveyed = std::function<void(const Survey &, std::shared_ptr<Connection>)>;

// One start's questions about a data folder's secret, asked together and answered
// by a deadline. Giving up cancels what is still out, but for an unlock that the
// service is asking the user for: its window stays (dismissing it from here makes
// GNOME Keyring 42 abort), and an unlock that completes later reads the secrets for
// `late`, when given. Other answers that come later find it finished.
class Inquiry : public std::enable_shared_from_this<Inquiry>
{
public:
    Inquiry(const QString &dataFolder, Surveyed done, Surveyed late)
        : m_folder(dataFolder)
        , m_done(std::move(done))
        , m_late(std::move(late))
        , m_cancellable(g_cancellable_new())
        , m_connection(std::make_shared<Connection>())
    {
    }

    void start(int deadlineMs)
    {
        ensureGLibContextRuns();
        std::weak_ptr<Inquiry> weak = weak_from_this();
        // On the tests' manual clock, as delayed calls are: a test passes the deadline
        // once the service has got as far as it wants, on a machine of any speed.
        DelayedCall::performAfterDelay(&m_context, QStringLiteral("giveUp"), {}, std::max(0, deadlineMs), [weak] {
            if (const std::shared_ptr<Inquiry> self = weak.lock())
                self->giveUp();
        });
        auto self = shared_from_this();
        // A connection of this start's own, to the service on the bus now: libsecret's
        // shared one is made once per process, for the bus name and service of its
        // first start, and a later start in the process (a test's) would keep asking
        // there. It is not cancelled at the deadline: GLib's session bus connection,
        // shared by every GDBus user of the process, may be opening under it, and an
        // opening cancelled half-way fails every later user as cancelled too.
        secret_service_open(SECRET_TYPE_SERVICE, busName().toUtf8().constData(), SECRET_SERVICE_NONE, nullptr,
                            finishCall, completion([self](GObject *, GAsyncResult *result) {
                                GError *error = nullptr;
                                SecretService *service = secret_service_open_finish(result, &error);
                                if (error)
                                    return self->failed(error);
                                self->m_connection->service.reset(service);
                                self->search();
                            }));
    }

private:
    void search()
    {
        if (m_finished)
            return;
        auto self = shared_from_this();
        const Attributes attributes = attributesOf(m_folder, false);
        secret_service_search(m_connection->service.get(), nullptr, attributes.get(), SECRET_SEARCH_ALL,
                              m_cancellable.get(), finishCall,
                              completion([self](GObject *source, GAsyncResult *result) {
                                  GError *error = nullptr;
                                  GList *found = secret_service_search_finish(SECRET_SERVICE(source), result, &error);
                                  if (error)
                                      return self->failed(error);
                                  for (GList *at = found; at; at = at->next) {
                                      auto *item = static_cast<SecretItem *>(at->data);
                                      (secret_item_get_locked(item) ? self->m_locked : self->m_unlocked)
                                          .emplace_back(item);
                                  }
                                  g_list_free(found); // the items' references are ours now
                                  self->m_searched = true;
                                  self->searchedAndAliasRead();
                              }));
        secret_collection_for_alias(m_connection->service.get(), SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE,
                                    m_cancellable.get(), finishCall,
                                    completion([self](GObject *, GAsyncResult *result) {
                                        GError *error = nullptr;
                                        // Nothing, without an error, when no collection carries the alias.
                                        SecretCollection *collection = secret_collection_for_alias_finish(result, &error);
                                        if (error)
                                            g_error_free(error);
                                        self->m_connection->defaultCollection.reset(collection);
                                        self->m_survey.hasDefaultCollection = collection != nullptr;
                                        self->m_aliasRead = true;
                                        self->searchedAndAliasRead();
                                    }));
    }

    void searchedAndAliasRead()
    {
        if (m_finished || !m_searched || !m_aliasRead)
            return;
        if (!m_unlocked.empty())
            read(std::move(m_unlocked));
        else if (!m_locked.empty())
            unlock();
        else
            finish(Survey::Read); // none anywhere
    }

    // The service asks the user for the keyring's password, in a window of its own,
    // which is left to the user (see above): the call has a cancellable of its own.
    void unlock()
    {
        auto self = shared_from_this();
        GList *objects = nullptr;
        for (const Ref<SecretItem> &item : m_locked)
            objects = g_list_append(objects, item.get());
        m_unlocking = true;
        secret_service_unlock(m_connection->service.get(), objects, nullptr, finishCall,
                              completion([self](GObject *source, GAsyncResult *result) {
                                  GError *error = nullptr;
                                  GList *unlocked = nullptr;
                                  const int count =
                                      secret_service_unlock_finish(SECRET_SERVICE(source), result, &unlocked, &error);
                                  g_list_free_full(unlocked, g_object_unref);
                                  if (error)
                                      g_error_free(error);
                                  self->m_unlocking = false;
                                  if (error || count <= 0)
                                      return self->notGiven();
                                  if (self->m_finished) {
                                      // Unlocked after the start gave up: read for `late`.
                                      if (!self->m_late)
                                          return;
                                      self->m_readingLate = true;
                                      self->m_cancellable.reset(g_cancellable_new());
                                      // A read already over has nothing to cancel.
                                      std::weak_ptr<Inquiry> weak = self;
                                      DelayedCall::performAfterDelay(
                                          &self->m_context, QStringLiteral("cancelLateRead"), {},
                                          Keychain::kStartDeadlineMs, [weak] {
                                              if (const std::shared_ptr<Inquiry> inquiry = weak.lock())
                                                  g_cancellable_cancel(inquiry->m_cancellable.get());
                                          });
                                  }
                                  self->read(std::move(self->m_locked));
                              }));
        g_list_free(objects);
    }

    bool asking() const { return !m_finished || m_readingLate; }

    void read(std::vector<Ref<SecretItem>> items)
    {
        if (!asking())
            return;
        m_reading = std::move(items);
        auto self = shared_from_this();
        GList *objects = nullptr;
        for (const Ref<SecretItem> &item : m_reading)
            objects = g_list_append(objects, item.get());
        secret_item_load_secrets(objects, m_cancellable.get(), finishCall,
                                 completion([self](GObject *, GAsyncResult *result) {
                                     GError *error = nullptr;
                                     if (!secret_item_load_secrets_finish(result, &error)) {
                                         if (error)
                                             g_error_free(error);
                                         return self->notGiven();
                                     }
                                     self->choose();
                                 }));
        g_list_free(objects);
    }

    // Copies that differ (one was out of reach when the others were written): the one
    // written last holds the newest items; of copies written in the same second, the
    // default collection's.
    void choose()
    {
        if (!asking())
            return;
        const QString inDefault = m_connection->defaultCollection
            ? objectPath(m_connection->defaultCollection.get()) + QLatin1Char('/')
            : QString();
        std::optional<QJsonObject> newest;
        std::pair<guint64, bool> newestRank{0, false};
        bool differ = false;
        int unreadable = 0;
        for (Ref<SecretItem> &item : m_reading) {
            const Value secret(secret_item_get_secret(item.get()));
            if (!secret)
                continue;
            gsize length = 0;
            const gchar *bytes = secret_value_get(secret.get(), &length);
            const std::optional<QJsonObject> items = decode(QByteArray(bytes, qsizetype(length)));
            if (!items) {
                // Bytes that are not the items (the secret edited or cleared in a keyring
                // manager) under attributes that name this folder's secret: a copy that
                // gives nothing, which the next write replaces like any other.
                ++unreadable;
                m_connection->copies.push_back(std::move(item));
                continue;
            }
            const std::pair<guint64, bool> rank{secret_item_get_modified(item.get()),
                                                !inDefault.isEmpty() && objectPath(item.get()).startsWith(inDefault)};
            if (newest && *newest != *items)
                differ = true;
            if (!newest || rank > newestRank) {
                newest = items;
                newestRank = rank;
            }
            m_connection->copies.push_back(std::move(item));
        }
        m_reading.clear();
        if (!newest && unreadable == 0)
            return notGiven();
        if (unreadable > 0)
            QTextStream(stderr) << "keychain: the secret that the Secret Service keeps for this data folder could not "
                                   "be read (it does not hold the secrets in their form); it counts as none, and the "
                                   "next change to the secrets replaces it"
                                << Qt::endl;
        if (differ)
            QTextStream(stderr) << "keychain: the Secret Service keeps copies of this data folder's secrets that "
                                   "differ; the newest is read, and every copy is written from now on"
                                << Qt::endl;
        m_survey.items = newest.value_or(QJsonObject());
        m_survey.copies = int(m_connection->copies.size());
        finish(Survey::Read);
    }

    void notGiven()
    {
        if (!asking())
            return;
        QTextStream(stderr) << "keychain: the Secret Service keeps this data folder's secret but did not give it"
                            << Qt::endl;
        finish(Survey::NotGiven);
    }

    void failed(GError *error)
    {
        // A cancellation not of this start's own is an error like any other.
        if (!asking() || (isCancellation(error) && g_cancellable_is_cancelled(m_cancellable.get()))) {
            g_error_free(error);
            return; // the deadline has decided
        }
        m_survey.error = takeMessage(error);
        finish(Survey::Failed);
    }

    void giveUp()
    {
        if (m_finished)
            return;
        QTextStream(stderr) << "keychain: the Secret Service did not answer in time" << Qt::endl;
        // Copies found but not read (an unlock nobody answered yet): they exist.
        finish(m_searched && (!m_locked.empty() || !m_unlocked.empty() || !m_reading.empty()) ? Survey::NotGiven
                                                                                             : Survey::NoAnswer);
    }

    void finish(Survey::Outcome outcome)
    {
        if (!asking())
            return;
        const bool late = std::exchange(m_readingLate, false);
        m_finished = true;
        m_survey.outcome = outcome;
        if (outcome != Survey::Read) {
            m_survey.items = QJsonObject();
            m_survey.copies = 0;
            m_connection->copies.clear();
        }
        // Whatever is still out goes, but for the unlock (see above).
        g_cancellable_cancel(m_cancellable.get());
        if (late) {
            if (outcome == Survey::Read)
                std::exchange(m_late, {})(m_survey, m_connection);
            return;
        }
        if (m_unlocking && m_late)
            QTextStream(stderr) << "keychain: the unlock of the Secret Service's keyring is left to the user; once it "
                                   "is done, this run reads the secrets"
                                << Qt::endl;
        const Surveyed done = std::exchange(m_done, {});
        done(m_survey, outcome == Survey::Read ? m_connection : nullptr);
    }

    QString m_folder;
    Surveyed m_done;
    Surveyed m_late;
    Cancellable m_cancellable;
    std::shared_ptr<Connection> m_connection;
    QObject m_context; // the deadlines'
    Survey m_survey;
    bool m_searched = false;
    bool m_aliasRead = false;
    bool m_finished = false;
    bool m_unlocking = false;
    bool m_readingLate = false;
    std::vector<Ref<SecretItem>> m_unlocked;
    std::vector<Ref<SecretItem>> m_locked;
    std::vector<Ref<SecretItem>> m_reading;
};

void surveyFolder(const QString &dataFolder, int deadlineMs, Surveyed done, Surveyed late = {})
{
    auto inquiry = std::make_shared<Inquiry>(dataFolder, std::move(done), std::move(late));
    inquiry->start(deadlineMs);
}

// One write to the service: ends once, with the first failure, when every copy took
// the secret, or when the time-out cancels what is still out.
struct Write {
    std::function<void(bool)> done;
    Cancellable cancellable{g_cancellable_new()};
    int remaining = 0;

    void end(bool ok)
    {
        if (const std::function<void(bool)> call = std::exchange(done, {})) {
            if (!ok)
                g_cancellable_cancel(cancellable.get());
            call(ok);
        }
    }
};

} // namespace

SecretServiceKeychain::SecretServiceKeychain(std::shared_ptr<Connection> connection, int writeTimeoutMs)
    : m_connection(std::move(connection))
    , m_timeoutMs(writeTimeoutMs)
    , m_context(std::make_unique<QObject>())
{
}

SecretServiceKeychain::~SecretServiceKeychain() = default;

void SecretServiceKeychain::writeItems(const QString &dataFolder, const QJsonObject &items, std::function<void(bool)> done)
{
    auto write = std::make_shared<Write>();
    write->done = std::move(done);
    std::weak_ptr<Write> weak = write;
    QTimer::singleShot(m_timeoutMs, m_context.get(), [weak] {
        if (const std::shared_ptr<Write> w = weak.lock())
            w->end(false);
    });

    // QtKeychain's form, which earlier versions read: Base64 text, its "type" attribute says so.
    const QByteArray secret = QJsonDocument(items).toJson(QJsonDocument::Compact).toBase64();
    const Value value(secret_value_new(secret.constData(), secret.size(), "text/plain"));
    std::shared_ptr<Connection> connection = m_connection;

    if (!connection->copies.empty()) {
        write->remaining = int(connection->copies.size());
        for (const Ref<SecretItem> &copy : connection->copies) {
            secret_item_set_secret(copy.get(), value.get(), write->cancellable.get(), finishCall,
                                   completion([write](GObject *source, GAsyncResult *result) {
                                       GError *error = nullptr;
                                       if (!secret_item_set_secret_finish(SECRET_ITEM(source), result, &error)) {
                                           if (error)
                                               g_error_free(error);
                                           return write->end(false);
                                       }
                                       if (--write->remaining == 0)
                                           write->end(true);
                                   }));
        }
        return;
    }
    // A first copy, in the default collection (replacing one that came meanwhile).
    if (!connection->defaultCollection) {
        write->end(false);
        return;
    }
    const Attributes attributes = attributesOf(dataFolder, true);
    secret_item_create(connection->defaultCollection.get(), nullptr, attributes.get(), kService, value.get(),
                       SECRET_ITEM_CREATE_REPLACE, write->cancellable.get(), finishCall,
                       completion([write, connection, dataFolder](GObject *, GAsyncResult *result) {
                           GError *error = nullptr;
                           SecretItem *item = secret_item_create_finish(result, &error);
                           if (!item) {
                               if (error)
                                   g_error_free(error);
                               return write->end(false);
                           }
                           if (!write->done) {
                               g_object_unref(item); // timed out meanwhile: the next write finds it
                               return;
                           }
                           connection->copies.emplace_back(item);
                           markKeptByService(dataFolder);
                           write->end(true);
                       }));
}

bool SecretServiceKeychain::isAvailable()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface())
        return false;
    const QString name = busName();
    if (bus.interface()->isServiceRegistered(name))
        return true;
    const QDBusReply<QStringList> activatable = bus.interface()->activatableServiceNames();
    return activatable.isValid() && activatable.value().contains(name);
}

void SecretServiceKeychain::survey(const QString &dataFolder, int deadlineMs, std::function<void(const Survey &)> done)
{
    surveyFolder(dataFolder, deadlineMs,
                 [done = std::move(done)](const Survey &found, const std::shared_ptr<Connection> &) { done(found); });
}

void SecretServiceKeychain::install(int deadlineMs, std::function<void(bool)> done, UnlockedLate unlockedLate,
                                    int writeTimeoutMs)
{
    const QString folder = Paths::dataDirectory();
    const QString file = Keychain::fileName();
    if (!isAvailable()) {
        Keychain::useFileOnly();
        QTextStream(stderr) << "keychain: no Secret Service on the session bus; secrets are kept in the private file "
                            << file << Qt::endl;
        done(false);
        return;
    }
    // The store the keyring's late unlock offers to the run: taken only by a run still
    // in memory for this folder, and only when the application moves it.
    Surveyed late;
    if (unlockedLate) {
        late = [folder, unlockedLate = std::move(unlockedLate), writeTimeoutMs](const Survey &found,
                                                                              std::shared_ptr<Connection> connection) {
            if (Keychain::storeName() != QLatin1String("memory") || Paths::dataDirectory() != folder)
                return;
            QTextStream(stderr) << "keychain: the Secret Service's keyring was unlocked" << Qt::endl;
            // Whether or not the run moves over, what belongs to the device is readable now.
            Keychain::learnStoredItems(found.items);
            unlockedLate([folder, found, connection, writeTimeoutMs] {
                if (Keychain::storeName() != QLatin1String("memory") || Paths::dataDirectory() != folder)
                    return;
                markKeptByService(folder);
                Keychain::useBackend(
                    std::unique_ptr<KeychainBackend>(new SecretServiceKeychain(connection, writeTimeoutMs)), found.items);
                QTextStream(stderr) << "keychain: secrets are kept by the desktop's Secret Service" << Qt::endl;
            });
        };
    }
    surveyFolder(folder, deadlineMs, [folder, file, done = std::move(done), writeTimeoutMs](
                                         const Survey &found, std::shared_ptr<Connection> connection) {
        QTextStream console(stderr);
        switch (found.outcome) {
        case Survey::Read:
            // Without a default keyring the service is used only where it already keeps
            // this folder's secrets: they are read there and stay there.
            if (found.copies == 0 && !found.hasDefaultCollection) {
                Keychain::useFileOnly();
                console << "keychain: the Secret Service has no default keyring; secrets are kept in the private file "
                        << file << " and move to the Secret Service on a start that finds one" << Qt::endl;
                done(false);
                return;
            }
            if (found.copies > 0)
                markKeptByService(folder);
            Keychain::useBackend(
                std::unique_ptr<KeychainBackend>(new SecretServiceKeychain(std::move(connection), writeTimeoutMs)),
                found.items);
            console << "keychain: secrets are kept by the desktop's Secret Service" << Qt::endl;
            done(true);
            return;
        case Survey::NotGiven:
            Keychain::useFileForReadingOnly();
            console << "keychain: this run keeps its changes to the secrets in memory only; the next start that "
                       "can read them finds them as they were"
                    << Qt::endl;
            done(false);
            return;
        case Survey::NoAnswer:
            if (QFile::exists(markerIn(folder))) {
                Keychain::useFileForReadingOnly();
                console << "keychain: the Secret Service, which keeps this data folder's secrets, did not answer; "
                           "this run keeps its changes to them in memory only"
                        << Qt::endl;
            } else {
                Keychain::useFileOnly();
                console << "keychain: the Secret Service did not answer and keeps no secret of this data folder; "
                           "secrets are kept in the private file "
                        << file << Qt::endl;
            }
            done(false);
            return;
        case Survey::Failed:
            // Where the service keeps this folder's secrets, an error is no more than
            // a start that was not given them: the private file would otherwise take
            // new values made without them, which the next start moves over them.
            if (QFile::exists(markerIn(folder))) {
                Keychain::useFileForReadingOnly();
                console << "keychain: the Secret Service, which keeps this data folder's secrets, answered with an "
                           "error ("
                        << found.error << "); this run keeps its changes to them in memory only" << Qt::endl;
            } else {
                Keychain::useFileOnly();
                console << "keychain: the Secret Service answered with an error (" << found.error
                        << "); secrets are kept in the private file " << file << Qt::endl;
            }
            done(false);
            return;
        }
    }, std::move(late));
}
