#include "platform/foundation/Keychain.h"

#include "platform/foundation/Paths.h"

#include <QFile>
#include <QJsonDocument>
#include <QSaveFile>

QString Keychain::fileName()
{
    return Paths::dataFile(QStringLiteral("keychain.json"));
}

QJsonObject Keychain::load()
{
    QFile file(fileName());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

bool Keychain::save(const QJsonObject &items)
{
    QSaveFile file(fileName());
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // Restrict the temporary file before any secret is written to it.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write(QJsonDocument(items).toJson(QJsonDocument::Compact));
    return file.commit();
}

QString Keychain::stringForKey(const QString &key)
{
    const QJsonValue v = load().value(key);
    return v.isObject() ? QString() : v.toString();
}

bool Keychain::setString(const QString &value, const QString &key)
{
    QJsonObject items = load();
    items.insert(key, value);
    return save(items);
}

QByteArray Keychain::dataForKey(const QString &key)
{
    const QJsonValue v = load().value(key);
    if (!v.isObject())
        return {};
    return QByteArray::fromBase64(v.toObject().value(QStringLiteral("data")).toString().toLatin1());
}

bool Keychain::setData(const QByteArray &value, const QString &key)
{
    QJsonObject items = load();
    items.insert(key, QJsonObject{{QStringLiteral("data"), QString::fromLatin1(value.toBase64())}});
    return save(items);
}

bool Keychain::removeItemForKey(const QString &key)
{
    QJsonObject items = load();
    if (!items.contains(key))
        return true;
    items.remove(key);
    return save(items);
}

bool Keychain::contains(const QString &key)
{
    return load().contains(key);
}
