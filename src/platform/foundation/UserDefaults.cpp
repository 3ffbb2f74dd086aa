#include "platform/foundation/UserDefaults.h"

#include "platform/foundation/Paths.h"

#include <QSettings>

namespace {
std::unique_ptr<UserDefaults> &sharedDefaults()
{
    static std::unique_ptr<UserDefaults> instance;
    return instance;
}
} // namespace

UserDefaults &UserDefaults::standardUserDefaults()
{
    auto &instance = sharedDefaults();
    if (!instance)
        instance = std::make_unique<UserDefaults>(Paths::dataFile(QStringLiteral("defaults.ini")));
    return *instance;
}

void UserDefaults::resetStandardUserDefaults()
{
    if (auto &instance = sharedDefaults())
        instance->synchronize();
    sharedDefaults().reset();
}

UserDefaults::UserDefaults(const QString &fileName)
    : m_settings(std::make_unique<QSettings>(fileName, QSettings::IniFormat))
{
}

UserDefaults::~UserDefaults() = default;

QVariant UserDefaults::objectForKey(const QString &key) const
{
    return m_settings->value(key);
}

bool UserDefaults::hasKey(const QString &key) const
{
    return m_settings->contains(key);
}

QString UserDefaults::stringForKey(const QString &key) const
{
    return m_settings->value(key).toString();
}

bool UserDefaults::boolForKey(const QString &key) const
{
    const QVariant v = m_settings->value(key);
    if (v.typeId() == QMetaType::QString) {
        const QString s = v.toString().trimmed().toLower();
        return s == QLatin1String("true") || s == QLatin1String("yes") || s.toLongLong() != 0;
    }
    return v.toBool();
}

qint64 UserDefaults::integerForKey(const QString &key) const
{
    return m_settings->value(key).toLongLong();
}

void UserDefaults::setObject(const QVariant &value, const QString &key)
{
    if (!value.isValid() || value.isNull())
        m_settings->remove(key);
    else
        m_settings->setValue(key, value);
}

void UserDefaults::removeObjectForKey(const QString &key)
{
    m_settings->remove(key);
}

bool UserDefaults::synchronize()
{
    m_settings->sync();
    return m_settings->status() == QSettings::NoError;
}

QString UserDefaults::fileName() const
{
    return m_settings->fileName();
}
