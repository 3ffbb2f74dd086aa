#pragma once

#include "platform/foundation/Keychain.h"

#include <QHash>
#include <QObject>
#include <QStringList>

// The desktop's Secret Service (GNOME Keyring, KeePassXC, …) as the keychain's store,
// through QtKeychain: the items of one data folder are one secret of the service
// "Velko" named by the folder's path, their JSON as the secret.
//
// The secret is read wherever the service keeps it. QtKeychain writes to the default
// collection (keyring) only, so a secret that lives in another one (the default
// alias moved or went, as GNOME Keyring allows) is updated where it is, over the
// service's own D-Bus interface: a copy in the default collection would leave the
// other one stale beside it, and without a default collection a write through
// QtKeychain would make the service ask the user for a new keyring.
class SecretServiceKeychain : public QObject, public KeychainBackend
{
public:
    // A store that has not answered after `timeoutMs` (a locked keyring whose unlock
    // prompt nobody answers, say) counts as not answering.
    explicit SecretServiceKeychain(int timeoutMs = 10000, QObject *parent = nullptr);

    QString name() const override { return QStringLiteral("Secret Service"); }
    std::optional<QJsonObject> readItems(const QString &dataFolder) override;
    void writeItems(const QString &dataFolder, const QJsonObject &items, std::function<void(bool)> done) override;

    // Whether a Secret Service is on the session bus, running or started on demand.
    static bool isAvailable();
    // Whether the service has a default collection (keyring) to keep new secrets in.
    // Without one, the first write would make the service ask the user, in a window
    // of its own, for the password of a new keyring.
    static bool hasDefaultCollection(int timeoutMs = 10000);
    // Whether the service holds a secret of the data folder in any collection, locked
    // or not (asks nobody for anything).
    static bool holdsItems(const QString &dataFolder, int timeoutMs = 10000);
    // Makes it the keychain's store when one answers and either has a default
    // collection or already holds this data folder's secret somewhere (moving the
    // private file's items over), and says on the console which store keeps the
    // secrets. When the service holds the secret but does not give it, the private
    // file is kept for reading only (Keychain::useFileForReadingOnly).
    static bool install();

private:
    // Every copy of the folder's secret that the service holds unlocked outside its
    // default collection, when it holds none inside it: where a write must go.
    QStringList copiesToUpdateInPlace(const QString &dataFolder) const;
    void updateInPlace(const QStringList &items, const QByteArray &secret, std::function<void(bool)> done);

    int m_timeoutMs;
    // Per data folder, as found by the last read.
    QHash<QString, QStringList> m_inPlace;
};
