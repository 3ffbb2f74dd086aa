#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <functional>
#include <memory>

class QObject;

// A store for the keychain's items other than its private file: the desktop's secret
// store, plugged in at start-up by a layer that can reach it (this one links QtCore
// only), which reads the data folder's items itself before it hands the store over.
// The items of one data folder travel together: written whole.
class KeychainBackend
{
public:
    virtual ~KeychainBackend() = default;
    // For the console ("Secret Service").
    virtual QString name() const = 0;
    // Replaces the items stored for the data folder. `done` runs once on the main
    // thread with whether the store took them (perhaps before this returns; a store
    // that does not answer gets done(false) after a time-out of its own).
    virtual void writeItems(const QString &dataFolder, const QJsonObject &items, std::function<void(bool)> done) = 0;
};

// A small secret store: items by key. Values never go to the console or the user
// defaults. Main thread only; every call answers at once, and none runs an event
// loop (but waitForPendingWrites, which says so).
//
// Alone it keeps the items in "keychain.json" inside the data folder, readable by the
// user only (0600) and replaced atomically on every write. With a backend (the
// desktop's Secret Service) the items of the data folder it was given for are kept in
// memory and written through to it after each change. A write it refuses (a keyring
// that locked itself, say) leaves the items in memory, and the next change, or the
// application's end, tries again: the secrets never go to the private file while the
// backend is the store. A start whose backend holds the items but would not give
// them, or did not answer in time, keeps the run's changes in memory only
// (useFileForReadingOnly): "no item stored" and "store unavailable" are told apart by
// keepsChanges().
class Keychain
{
public:
    // The setters return whether the change is kept: in the file, or with the
    // backend (as far as is known: it answers later, see whenSaved). A change kept in
    // memory only is still read back during the run, and reported as not kept.
    static QString stringForKey(const QString &key);
    static bool setString(const QString &value, const QString &key);
    static QByteArray dataForKey(const QString &key);
    static bool setData(const QByteArray &value, const QString &key);
    static bool removeItemForKey(const QString &key);
    static bool contains(const QString &key);

    static QString fileName();

    // How long a start may wait for a backend, every question to it together: past
    // it, the run goes on without the backend's items (see useFileForReadingOnly).
    static constexpr int kStartDeadlineMs = 4000;

    // Makes `backend` the store of the current data folder, which it holds `stored`
    // for (as it gave them at start). The private file's items are moved over (they
    // are the newer ones: written while the backend was not there); the file goes once
    // the backend has taken them. Another data folder, taken up later in the run, is
    // one whose stored items were not read: its changes last the run only.
    static void useBackend(std::unique_ptr<KeychainBackend> backend, const QJsonObject &stored);
    // The private file alone again; the backend's items stay where they are.
    static void useFileOnly();
    // For a start whose backend holds this data folder's items but would not give
    // them (a locked keyring whose unlock nobody granted, a store that did not
    // answer): the private file's items are read, and changes are kept in memory
    // for this run only. Nothing made without the stored items (a new device
    // identifier, say) then reaches the file, whose items a later start moves over
    // the backend's. useFileOnly() or useBackend() ends it.
    static void useFileForReadingOnly();
    // Whether a change made now outlasts the run: false while changes are kept in
    // memory only (useFileForReadingOnly), whose setters then return false. An
    // item that is missing then may well be stored where this run cannot read it.
    static bool keepsChanges();
    // For a run that keeps its changes in memory: the items the backend holds for
    // this data folder, given after all (a keyring unlocked after the start had given
    // up on it) while the run goes on with its own. Only storedDataForKey() reads
    // them; another store chosen drops them.
    static void learnStoredItems(const QJsonObject &stored);
    // An item as the store keeps it for the starts to come, whatever this run changed
    // in memory: what learnStoredItems() gave or, before that, what the private file
    // holds. Where changes are kept, what dataForKey() reads.
    static QByteArray storedDataForKey(const QString &key);
    // Whether a change is waiting for the backend: on its way, or refused and waiting
    // for the next try.
    static bool hasUnsavedChanges();
    // Runs `then` once every change made so far is kept (at once when none waits),
    // unless `context` is gone by then. A refused write keeps it waiting for the try
    // that succeeds; another store chosen meanwhile (useFileOnly, …) drops it.
    static void whenSaved(QObject *context, std::function<void()> then);
    // "file", "memory" (see useFileForReadingOnly) or the backend's name.
    static QString storeName();
    // Runs the event loop until the backend has every change or `timeoutMs` passed
    // (a change it refused, before the wait or during it, is tried once more); true
    // when nothing is left to write. Otherwise the console counts the changes that
    // are not kept (never by name: a name may hold a secret). The application calls it
    // before it quits.
    static bool waitForPendingWrites(int timeoutMs = 5000);

private:
    static QJsonObject items();
    static bool store(const QJsonObject &items);
};
