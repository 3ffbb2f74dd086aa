#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QJsonObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

// A store for the keychain's items other than its private file: the desktop's secret
// store, plugged in at start-up by a layer that can reach it (this one links QtCore
// only). The items of one data folder travel together: read once, written whole.
class KeychainBackend
{
public:
    virtual ~KeychainBackend() = default;
    // For the console ("Secret Service").
    virtual QString name() const = 0;
    // Every item stored for the data folder (an empty object when the store holds
    // none); nothing when the store holds them but would not give them, or had not
    // answered by `deadline`. May wait for it, the event loop running.
    virtual std::optional<QJsonObject> readItems(const QString &dataFolder, QDeadlineTimer deadline) = 0;
    // Replaces the items stored for the data folder. `done` runs once on the main
    // thread with whether the store took them (perhaps before this returns; a store
    // that does not answer gets done(false) after a time-out of its own).
    virtual void writeItems(const QString &dataFolder, const QJsonObject &items, std::function<void(bool)> done) = 0;
};

// A small secret store: items by key. Values never go to the console or the user
// defaults. Main thread only; every call answers at once.
//
// Alone it keeps the items in "keychain.json" inside the data folder, readable by the
// user only (0600) and replaced atomically on every write. With a backend (the
// desktop's Secret Service) the items are read from it once per data folder, kept in
// memory and written through to it after each change; a write it refuses sends
// every item back to the private file, which is the store from then on, so nothing
// is lost. A backend that holds the items but would not give them, or that does
// not answer in time, leaves the file for reading only (useFileForReadingOnly):
// "no item stored" and "store unavailable" are told apart by keepsChanges().
class Keychain
{
public:
    // The setters return whether the change is kept: in the file, or with the
    // backend (whose refusal sends it to the file). A change kept in memory only is
    // still read back during the run, and reported as not kept.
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

    // Makes `backend` the store: reads its items and moves the private file's over
    // (they are the newer ones: written while the backend was not there), then
    // removes the file; all of it by `deadline`. False otherwise: when the backend
    // did not give its items, the file is kept for reading only; when it did but did
    // not take the file's, the file holds every item and is the store.
    static bool useBackend(std::unique_ptr<KeychainBackend> backend,
                           QDeadlineTimer deadline = QDeadlineTimer(kStartDeadlineMs));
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
    // "file", "memory" (see useFileForReadingOnly) or the backend's name.
    static QString storeName();
    // Runs the event loop until the backend has every change or `timeoutMs` passed;
    // true when nothing is left to write. The application calls it before it quits.
    static bool waitForPendingWrites(int timeoutMs = 5000);

private:
    static QJsonObject items();
    static bool store(const QJsonObject &items);
};
