#pragma once

#include "platform/foundation/Keychain.h"

#include <QJsonObject>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

// The desktop's Secret Service (GNOME Keyring, KeePassXC, …) as the keychain's store,
// through libsecret: sessions with the service are encrypted where it offers it (all
// the common ones do), and every call is asynchronous on the GLib main loop, which
// Qt's event dispatcher runs. The items of one data folder are one secret of the
// service "Velko" named by the folder's path, their JSON as the secret (in the form
// QtKeychain gives such a secret, which earlier versions wrote through, so that their
// items stay readable).
//
// A start asks the service once about the folder, within one deadline: where its
// copies are (in any collection, locked or not), which collection is the default
// one, and the secrets of the copies it may read (unlocking them when only locked
// ones exist: the service asks the user, and a start that gives up dismisses the
// question). Writes go to every copy that was read, wherever it is, so that no copy
// is left stale beside another; a folder without a copy gets a new one in the
// default collection. A copy whose secret does not read as the items (edited or
// cleared in a keyring manager) gives none, and the next write replaces it.
class SecretServiceKeychain : public KeychainBackend
{
public:
    // What one start learnt of a data folder's secret.
    struct Survey {
        enum Outcome {
            Read,      // the items (none when the service holds no copy, or none that reads as items)
            NotGiven,  // copies exist but were not given: locked, refused, or not in time
            NoAnswer,  // the service did not answer by the deadline
            Failed,    // the service answered with an error (no such service, …)
        };
        Outcome outcome = NoAnswer;
        QJsonObject items;
        bool hasDefaultCollection = false;
        int copies = 0;    // read, and written from now on
        QString error;     // Failed: what the service said
    };
    struct Connection; // what the service gave: its session, the copies, the default collection

    ~SecretServiceKeychain() override;

    QString name() const override { return QStringLiteral("Secret Service"); }
    void writeItems(const QString &dataFolder, const QJsonObject &items, std::function<void(bool)> done) override;

    // Whether a Secret Service is on the session bus, running or started on demand.
    static bool isAvailable();
    // Asks the service about the data folder within `deadlineMs` and makes the
    // keychain's store from the answer, saying on the console which store keeps the
    // secrets; `done` runs once on the main thread with whether the service is the
    // store. A write the service has not answered after `writeTimeoutMs` counts as
    // refused.
    //   - The items read: the service is the store, where it holds this folder's
    //     secret or has a default collection (keyring). Without either, the first write
    //     would make the service ask the user, in a window of its own, for the password
    //     of a new keyring: the private file stays the store.
    //   - Copies that exist but were not given (locked, the unlock refused or not
    //     answered in time): the run keeps its changes in memory
    //     (Keychain::useFileForReadingOnly).
    //   - No answer by the deadline, or an error (an activatable service that fails
    //     to start, say): the same, when this data folder's secrets are known to be
    //     kept by the service; otherwise as no service.
    //   - No service: the private file.
    // The unlock prompt of a start that gave up is left to the user (dismissing it
    // makes GNOME Keyring 42 abort). When it is answered with the password later,
    // `unlockedLate` is offered `move`, which makes the service the store of the run
    // with what it holds (the run's changes kept in memory meanwhile are dropped);
    // the application calls it when the run may take up the stored items. A run that
    // stays in memory can read what the service holds by Keychain::storedDataForKey.
    using UnlockedLate = std::function<void(const std::function<void()> &move)>;
    static void install(int deadlineMs, std::function<void(bool)> done, UnlockedLate unlockedLate = {},
                        int writeTimeoutMs = 10000);
    // One start's questions about a folder's secret, for a caller of its own (a test).
    static void survey(const QString &dataFolder, int deadlineMs, std::function<void(const Survey &)> done);

private:
    SecretServiceKeychain(std::shared_ptr<Connection> connection, int writeTimeoutMs);

    std::shared_ptr<Connection> m_connection;
    int m_timeoutMs;
    std::unique_ptr<QObject> m_context; // the write time-outs'
};
