#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

// A small secret store: items by key in "keychain.json" inside the data folder,
// readable by the user only (0600) and replaced atomically on every write.
// Values never go to the console or the user defaults.
class Keychain
{
public:
    static QString stringForKey(const QString &key);
    static bool setString(const QString &value, const QString &key);
    static QByteArray dataForKey(const QString &key);
    static bool setData(const QByteArray &value, const QString &key);
    static bool removeItemForKey(const QString &key);
    static bool contains(const QString &key);

    static QString fileName();

private:
    static QJsonObject load();
    static bool save(const QJsonObject &items);
};
