#pragma once

#include "platform/foundation/Keychain.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QStringList>

// The desktop's Secret Service (GNOME Keyring, KeePassXC, …) as the keychain's store,
// over its D-Bus interface: the items of one data folder are one secret of the
// service "Velko" named by the folder's path, their JSON as the secret (in the form
// QtKeychain gives such a secret, which earlier versions wrote through).
//
// A start asks the service once about the folder, within one deadline: where its
// copies are (in any collection, locked or not), which collection is the default
// one, and the secrets of the copies it may read. Writes go to every copy that was
// read, wherever it is, so that no copy is left stale beside another; a folder
// without a copy gets a new one in the default collection.
class SecretServiceKeychain : public QObject, public KeychainBackend
{
public:
    // A write that the store has not answered after `timeoutMs` (a locked keyring
    // whose unlock prompt nobody answers, say) counts as refused.
    explicit SecretServiceKeychain(int timeoutMs = 10000, QObject *parent = nullptr);

    QString name() const override { return QStringLiteral("Secret Service"); }
    std::optional<QJsonObject> readItems(const QString &dataFolder, QDeadlineTimer deadline) override;
    void writeItems(const QString &dataFolder, const QJsonObject &items, std::function<void(bool)> done) override;

    // Whether a Secret Service is on the session bus, running or started on demand.
    static bool isAvailable();
    // Makes it the keychain's store when one answers by `deadlineMs` and either has a
    // default collection (keyring) or already holds this data folder's secret
    // somewhere (moving the private file's items over), and says on the console
    // which store keeps the secrets. Without a default collection and without the
    // secret, the first write would make the service ask the user, in a window of
    // its own, for the password of a new keyring: the private file stays the store.
    // When the service holds the secret but does not give it, or does not answer in
    // time, the private file is kept for reading only (Keychain::useFileForReadingOnly).
    static bool install(int deadlineMs = Keychain::kStartDeadlineMs);

    // What one start learnt of a data folder's secret.
    struct Survey {
        // The items as readItems gives them: nothing when the service holds them but
        // did not give them, or did not answer in time.
        std::optional<QJsonObject> items;
        QString defaultCollection; // empty when there is none
        QStringList copies;        // the copies that were read: where writes go
    };

private:
    Survey survey(const QString &dataFolder, QDeadlineTimer deadline);
    void create(const QString &dataFolder, const QByteArray &secret, std::function<void(bool)> end);

    int m_timeoutMs;
    QHash<QString, Survey> m_surveys;
    // Folders whose surveyed items were handed out: a later read asks again.
    QSet<QString> m_handedOut;
};
