#pragma once

#include <QVariant>
#include <memory>

class QSettings;

// The user-defaults store: an INI file "defaults.ini" in the data folder.
// Values written as numbers read back as text; read them with the typed getters.
// Never put secrets here: they belong in the Keychain.
class UserDefaults
{
public:
    static UserDefaults &standardUserDefaults();
    // Drops the shared instance so the next access reads the data folder again (tests).
    static void resetStandardUserDefaults();

    QVariant objectForKey(const QString &key) const;
    bool hasKey(const QString &key) const;
    QString stringForKey(const QString &key) const;
    bool boolForKey(const QString &key) const;
    qint64 integerForKey(const QString &key) const;

    // An invalid QVariant removes the key.
    void setObject(const QVariant &value, const QString &key);
    void setBool(bool value, const QString &key) { setObject(value, key); }
    void setInteger(qint64 value, const QString &key) { setObject(value, key); }
    void removeObjectForKey(const QString &key);
    bool synchronize();

    QString fileName() const;

    explicit UserDefaults(const QString &fileName);
    ~UserDefaults();

private:
    std::unique_ptr<QSettings> m_settings;
};
