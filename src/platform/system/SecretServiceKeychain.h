#pragma once

#include "platform/foundation/Keychain.h"

#include <QObject>

// The desktop's Secret Service (GNOME Keyring, KeePassXC, …) as the keychain's store,
// through QtKeychain: the items of one data folder are one secret of the service
// "Velko" named by the folder's path, their JSON as the secret.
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
    // Makes it the keychain's store when one answers and has a default collection
    // (moving the private file's items over) and says on the console which store
    // keeps the secrets.
    static bool install();

private:
    int m_timeoutMs;
};
