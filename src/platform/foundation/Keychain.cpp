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
#include <utility>

namespace {

const QString kFileName = QStringLiteral("keychain.json");

struct SavedCallback {
    QPointer<QObject> context;
    std::function<void()> then;
};

struct State {
    // The backend and the data folder whose items it holds, kept here in memory.
    std::unique_ptr<KeychainBackend> backend;
    // Counts the stores chosen: a write's answer that comes after another was chosen
    // is not the present backend's (which may well sit where the old one did).
    quint64 generation = 0;
    QString folder;
    QJsonObject items;
    // The items a later start finds, as far as is known: what the backend took last,
    // with what the private file still holds for it.
    QJsonObject kept;
    bool writing = false;     // a write is with the backend
    bool dirty = false;       // the items changed after that write began
    bool refused = false;     // the last write was refused: the next change tries again
    bool fileToRemove = false; // the private file's items were moved over, not yet taken
    bool flushAtQuit = false;
    // useFileForReadingOnly(): the run's changes, never written.
    bool memoryOnly = false;
    // The items of each data folder kept in memory for the run (memoryOnly, or a folder
    // other than the backend's), as read from its file and changed since.
    QHash<QString, QJsonObject> memoryItems;
    // What the backend holds for a data folder kept in memory, given late.
    QHash<QString, QJsonObject> storedLate;
    QList<SavedCallback> whenSaved;
};

State &state()
{
    static State s;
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

enum class Mode { Backend, Memory, File };

Mode mode(const State &s)
{
    if (s.backend)
        return s.folder == Paths::dataDirectory() ? Mode::Backend : Mode::Memory;
    return s.memoryOnly ? Mode::Memory : Mode::File;
}

QJsonObject &memoryItems(State &s)
{
    const QString folder = Paths::dataDirectory();
    auto it = s.memoryItems.find(folder);
    if (it == s.memoryItems.end())
        it = s.memoryItems.insert(folder, readFile(fileIn(folder)));
    return it.value();
}

void runSavedCallbacks(State &s)
{
    const QList<SavedCallback> callbacks = std::exchange(s.whenSaved, {});
    for (const SavedCallback &callback : callbacks) {
        if (callback.context)
            callback.then();
    }
}

void reset(State &s)
{
    ++s.generation;
    s.backend.reset();
    s.folder.clear();
    s.items = QJsonObject();
    s.kept = QJsonObject();
    s.writing = false;
    s.dirty = false;
    s.refused = false;
    s.fileToRemove = false;
    s.memoryOnly = false;
    s.memoryItems.clear();
    s.storedLate.clear();
    // What waited for the backend is not kept by it now: whoever waited keeps waiting
    // for good (a cookie store sealed with a key that went with the backend stays in
    // memory).
    s.whenSaved.clear();
}

void writeThrough()
{
    State &s = state();
    if (!s.backend)
        return;
    if (s.writing) {
        s.dirty = true;
        return;
    }
    s.writing = true;
    s.dirty = false;
    s.backend->writeItems(s.folder, s.items, [generation = s.generation, written = s.items](bool ok) {
        State &s = state();
        if (s.generation != generation)
            return; // another store chosen meanwhile
        s.writing = false;
        if (!ok) {
            if (!s.refused)
                consoleLine(QStringLiteral("the %1 did not take the secrets; they are kept in memory and offered "
                                           "to it again with the next change")
                                .arg(s.backend->name()));
            s.refused = true;
            // A change made while the refused write was out is that next change.
            if (s.dirty)
                writeThrough();
            return;
        }
        if (s.refused)
            consoleLine(QStringLiteral("the %1 took the secrets").arg(s.backend->name()));
        s.refused = false;
        s.kept = written;
        if (s.fileToRemove) {
            s.fileToRemove = false;
            QFile::remove(fileIn(s.folder));
        }
        if (s.dirty)
            writeThrough();
        else
            runSavedCallbacks(s);
    });
}

// The changes the backend has not taken, counted, never named: an item's name may
// itself hold a secret (a booking is named after its session and device), and
// whether it does is the name's maker's to know, not the store's.
struct Unkept {
    int count = 0;
    QString kinds; // "1 added, 2 removed"
};

Unkept unkeptChanges(const State &s)
{
    int added = 0, changed = 0, removed = 0;
    for (auto it = s.items.begin(); it != s.items.end(); ++it) {
        if (!s.kept.contains(it.key()))
            ++added;
        else if (s.kept.value(it.key()) != it.value())
            ++changed;
    }
    for (auto it = s.kept.begin(); it != s.kept.end(); ++it)
        removed += !s.items.contains(it.key());
    QStringList kinds;
    if (added)
        kinds << QStringLiteral("%1 added").arg(added);
    if (changed)
        kinds << QStringLiteral("%1 changed").arg(changed);
    if (removed)
        kinds << QStringLiteral("%1 removed").arg(removed);
    return {added + changed + removed, kinds.join(QStringLiteral(", "))};
}

} // namespace

QString Keychain::fileName()
{
    return Paths::dataFile(kFileName);
}

QJsonObject Keychain::items()
{
    State &s = state();
    switch (mode(s)) {
    case Mode::Backend:
        return s.items;
    case Mode::Memory:
        return memoryItems(s);
    case Mode::File:
        break;
    }
    return readFile(fileName());
}

bool Keychain::store(const QJsonObject &items)
{
    State &s = state();
    switch (mode(s)) {
    case Mode::Backend:
        s.items = items;
        writeThrough();
        return !s.refused;
    case Mode::Memory:
        memoryItems(s) = items;
        return false;
    case Mode::File:
        break;
    }
    return writeFile(fileName(), items);
}

void Keychain::useBackend(std::unique_ptr<KeychainBackend> backend, const QJsonObject &stored)
{
    State &s = state();
    reset(s);
    if (!backend)
        return;
    s.backend = std::move(backend);
    s.folder = Paths::dataDirectory();
    s.items = stored;
    const QString file = fileIn(s.folder);
    const bool hasFile = QFile::exists(file);
    const QJsonObject old = hasFile ? readFile(file) : QJsonObject();
    for (auto it = old.begin(); it != old.end(); ++it)
        s.items.insert(it.key(), it.value());
    s.kept = s.items;
    if (hasFile) {
        if (old.isEmpty()) {
            QFile::remove(file);
        } else {
            // The file goes once the backend holds its items; until then a later
            // start still finds them there.
            s.fileToRemove = true;
            writeThrough();
        }
    }
    if (!s.flushAtQuit && QCoreApplication::instance()) {
        s.flushAtQuit = true;
        QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, [] { waitForPendingWrites(); });
    }
}

void Keychain::useFileOnly()
{
    reset(state());
}

void Keychain::useFileForReadingOnly()
{
    State &s = state();
    reset(s);
    s.memoryOnly = true;
}

bool Keychain::keepsChanges()
{
    return mode(state()) != Mode::Memory;
}

bool Keychain::hasUnsavedChanges()
{
    const State &s = state();
    return s.backend && (s.writing || s.dirty || s.refused);
}

void Keychain::whenSaved(QObject *context, std::function<void()> then)
{
    if (!hasUnsavedChanges()) {
        then();
        return;
    }
    state().whenSaved.append({QPointer<QObject>(context), std::move(then)});
}

QString Keychain::storeName()
{
    const State &s = state();
    switch (mode(s)) {
    case Mode::Backend:
        return s.backend->name();
    case Mode::Memory:
        return QStringLiteral("memory");
    case Mode::File:
        break;
    }
    return QStringLiteral("file");
}

bool Keychain::waitForPendingWrites(int timeoutMs)
{
    State &s = state();
    // A change the backend refused, before the wait or during it, is tried once more
    // (a keyring unlocked meanwhile takes it).
    bool triedAgain = false;
    const quint64 generation = s.generation;
    const auto tryAgain = [&s, &triedAgain, generation] {
        if (triedAgain || s.generation != generation || !s.backend || !s.refused || s.writing)
            return;
        triedAgain = true;
        writeThrough();
    };
    tryAgain();
    if (s.writing) {
        const QDeadlineTimer deadline(timeoutMs);
        QEventLoop loop;
        QTimer poll;
        poll.setInterval(10);
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            tryAgain();
            if (!s.writing || deadline.hasExpired())
                loop.quit();
        });
        poll.start();
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    if (!hasUnsavedChanges())
        return true;
    const Unkept unkept = unkeptChanges(s);
    if (unkept.count > 0) {
        const QString name = s.backend->name();
        const QString changes = unkept.count == 1
            ? QStringLiteral("1 change to them (%1)").arg(unkept.kinds)
            : QStringLiteral("%1 changes to them (%2)").arg(unkept.count).arg(unkept.kinds);
        consoleLine(s.writing ? QStringLiteral("the %1 has not answered the last write of the secrets; %2 may not be "
                                               "kept")
                                    .arg(name, changes)
                              : QStringLiteral("the %1 refused the secrets again; %2 %3 not kept, and the next start "
                                               "reads the secrets as the %1 last took them")
                                    .arg(name, changes,
                                         unkept.count == 1 ? QStringLiteral("is") : QStringLiteral("are")));
    }
    return false;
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

namespace {
QByteArray dataIn(const QJsonObject &items, const QString &key)
{
    const QJsonValue v = items.value(key);
    if (!v.isObject())
        return {};
    return QByteArray::fromBase64(v.toObject().value(QStringLiteral("data")).toString().toLatin1());
}
} // namespace

QByteArray Keychain::dataForKey(const QString &key)
{
    return dataIn(items(), key);
}

void Keychain::learnStoredItems(const QJsonObject &stored)
{
    State &s = state();
    if (mode(s) == Mode::Memory)
        s.storedLate.insert(Paths::dataDirectory(), stored);
}

QByteArray Keychain::storedDataForKey(const QString &key)
{
    State &s = state();
    if (mode(s) != Mode::Memory)
        return dataForKey(key);
    const auto late = s.storedLate.constFind(Paths::dataDirectory());
    return dataIn(late != s.storedLate.cend() ? late.value() : readFile(fileName()), key);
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
