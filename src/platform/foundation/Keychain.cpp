#include "platform/foundation/Keychain.h"

#include "platform/foundation/Paths.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFile>
#include <QHash>
#include <QJsonDocument>
#include <QPointer>
#include <QSaveFile>
#include <QTextStream>
#include <QTimer>

#include <algorithm>

namespace {

const QString kFileName = QStringLiteral("keychain.json");

// The backend in use and the items of the data folder they were read for.
struct BackendState {
    std::unique_ptr<KeychainBackend> backend;
    QString folder;
    QJsonObject items;
    bool writing = false; // a write is with the backend
    bool dirty = false;   // the items changed after that write began
    bool flushAtQuit = false;
    // useFileForReadingOnly(): the items of each data folder as read from its file and
    // changed since, never written.
    bool fileReadOnly = false;
    QHash<QString, QJsonObject> memoryItems;
};

BackendState &state()
{
    static BackendState s;
    return s;
}

QString fileIn(const QString &folder)
{
    return folder + QLatin1Char('/') + kFileName;
}

QJsonObject readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

bool writeFile(const QString &path, const QJsonObject &items)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // Restrict the temporary file before any secret is written to it.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write(QJsonDocument(items).toJson(QJsonDocument::Compact));
    return file.commit();
}

void consoleLine(const QString &line)
{
    QTextStream(stderr) << "keychain: " << line << Qt::endl;
}

// False when the backend refused the items or had not answered by `deadline` (its
// late answer is then dropped).
bool writeAndWait(KeychainBackend &backend, const QString &folder, const QJsonObject &items, QDeadlineTimer deadline)
{
    auto result = std::make_shared<std::optional<bool>>();
    QEventLoop loop;
    QPointer<QEventLoop> guard(&loop);
    backend.writeItems(folder, items, [result, guard](bool ok) {
        *result = ok;
        if (guard)
            guard->quit();
    });
    if (!result->has_value()) {
        if (!deadline.isForever())
            QTimer::singleShot(std::max<qint64>(0, deadline.remainingTime()), &loop, &QEventLoop::quit);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    return result->value_or(false);
}

void dropBackend(BackendState &s)
{
    s.backend.reset();
    s.folder.clear();
    s.items = QJsonObject();
    s.writing = false;
    s.dirty = false;
}

void endFileReadOnly(BackendState &s)
{
    s.fileReadOnly = false;
    s.memoryItems.clear();
}

// The private file of `folder` holds `items` and is the store from now on; when it
// cannot be written either, they are kept in memory for the run. (Copies: they may
// be the state's own, which is cleared first.)
void fallBackToFile(BackendState &s, QString folder, QJsonObject items)
{
    dropBackend(s);
    if (writeFile(fileIn(folder), items))
        return;
    consoleLine(QStringLiteral("the private file %1 cannot be written either; changes are kept until the application quits")
                    .arg(fileIn(folder)));
    s.fileReadOnly = true;
    s.memoryItems.insert(folder, items);
}

// Reads the backend's items for the folder and moves the private file's over. False
// when the backend is not the store: it did not give its items (the file is then
// for reading only), or it did not take the file's (the file then holds them all).
bool loadFromBackend(BackendState &s, const QString &folder, QDeadlineTimer deadline)
{
    const QString name = s.backend->name();
    const std::optional<QJsonObject> stored = s.backend->readItems(folder, deadline);
    if (!stored) {
        consoleLine(QStringLiteral("the %1 did not give this data folder's secrets; changes are kept until the "
                                   "application quits, and the private file is not written")
                        .arg(name));
        dropBackend(s);
        s.fileReadOnly = true;
        return false;
    }
    QJsonObject items = *stored;
    const QString file = fileIn(folder);
    if (QFile::exists(file)) {
        const QJsonObject old = readFile(file);
        for (auto it = old.begin(); it != old.end(); ++it)
            items.insert(it.key(), it.value());
        if (!old.isEmpty() && !writeAndWait(*s.backend, folder, items, deadline)) {
            // Every item is known here: none is lost, and a later start moves them over.
            consoleLine(QStringLiteral("the %1 did not take the secrets; they are kept in the private file").arg(name));
            fallBackToFile(s, folder, items);
            return false;
        }
        QFile::remove(file);
    }
    s.folder = folder;
    s.items = items;
    return true;
}

// The backend's state for the current data folder, loading it when the folder
// changed; nothing when the private file is the store, or memory.
BackendState *backendState()
{
    BackendState &s = state();
    if (!s.backend)
        return nullptr;
    const QString folder = Paths::dataDirectory();
    if (s.folder != folder && !loadFromBackend(s, folder, QDeadlineTimer(Keychain::kStartDeadlineMs)))
        return nullptr;
    return &s;
}

void writeThrough()
{
    BackendState &s = state();
    if (!s.backend)
        return;
    if (s.writing) {
        s.dirty = true;
        return;
    }
    s.writing = true;
    s.dirty = false;
    KeychainBackend *backend = s.backend.get();
    backend->writeItems(s.folder, s.items, [backend](bool ok) {
        BackendState &s = state();
        if (s.backend.get() != backend)
            return; // replaced meanwhile
        s.writing = false;
        if (!ok) {
            // Nothing may be lost: the items go to the private file, the store from now on.
            consoleLine(QStringLiteral("the %1 did not take the secrets; they are kept in the private file")
                            .arg(backend->name()));
            fallBackToFile(s, s.folder, s.items);
            return;
        }
        if (s.dirty)
            writeThrough();
    });
}

} // namespace

QString Keychain::fileName()
{
    return Paths::dataFile(kFileName);
}

QJsonObject Keychain::items()
{
    if (const BackendState *s = backendState())
        return s->items;
    BackendState &s = state();
    if (s.fileReadOnly) {
        const QString folder = Paths::dataDirectory();
        if (!s.memoryItems.contains(folder))
            s.memoryItems.insert(folder, readFile(fileIn(folder)));
        return s.memoryItems.value(folder);
    }
    return readFile(fileName());
}

bool Keychain::store(const QJsonObject &items)
{
    BackendState *s = backendState();
    if (!s) {
        if (state().fileReadOnly) {
            state().memoryItems.insert(Paths::dataDirectory(), items);
            return false;
        }
        return writeFile(fileName(), items);
    }
    s->items = items;
    writeThrough();
    return true;
}

bool Keychain::useBackend(std::unique_ptr<KeychainBackend> backend, QDeadlineTimer deadline)
{
    BackendState &s = state();
    dropBackend(s);
    endFileReadOnly(s);
    if (!backend)
        return false;
    s.backend = std::move(backend);
    if (!loadFromBackend(s, Paths::dataDirectory(), deadline))
        return false;
    if (!s.flushAtQuit && QCoreApplication::instance()) {
        s.flushAtQuit = true;
        QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, [] { waitForPendingWrites(); });
    }
    return true;
}

void Keychain::useFileOnly()
{
    dropBackend(state());
    endFileReadOnly(state());
}

void Keychain::useFileForReadingOnly()
{
    BackendState &s = state();
    dropBackend(s);
    endFileReadOnly(s);
    s.fileReadOnly = true;
}

bool Keychain::keepsChanges()
{
    return backendState() || !state().fileReadOnly;
}

QString Keychain::storeName()
{
    const BackendState &s = state();
    if (s.backend)
        return s.backend->name();
    return s.fileReadOnly ? QStringLiteral("memory") : QStringLiteral("file");
}

bool Keychain::waitForPendingWrites(int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    if (!state().writing)
        return true;
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&loop, &deadline] {
        if (!state().writing || deadline.hasExpired())
            loop.quit();
    });
    poll.start();
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    return !state().writing;
}

QString Keychain::stringForKey(const QString &key)
{
    const QJsonValue v = items().value(key);
    return v.isObject() ? QString() : v.toString();
}

bool Keychain::setString(const QString &value, const QString &key)
{
    QJsonObject all = items();
    all.insert(key, value);
    return store(all);
}

QByteArray Keychain::dataForKey(const QString &key)
{
    const QJsonValue v = items().value(key);
    if (!v.isObject())
        return {};
    return QByteArray::fromBase64(v.toObject().value(QStringLiteral("data")).toString().toLatin1());
}

bool Keychain::setData(const QByteArray &value, const QString &key)
{
    QJsonObject all = items();
    all.insert(key, QJsonObject{{QStringLiteral("data"), QString::fromLatin1(value.toBase64())}});
    return store(all);
}

bool Keychain::removeItemForKey(const QString &key)
{
    QJsonObject all = items();
    if (!all.contains(key))
        return true;
    all.remove(key);
    return store(all);
}

bool Keychain::contains(const QString &key)
{
    return items().contains(key);
}
