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

namespace {
// The INI file gives a stored boolean back as the text "true" or "false" (a hand-edited
// file may say "yes").
bool isYes(const QString &text)
{
    return text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0
           || text.compare(QLatin1String("yes"), Qt::CaseInsensitive) == 0;
}

// A fraction read as an integer drops what follows the point; one out of range (or
// not a number) reads as 0 rather than overflowing.
qint64 wholePart(double fraction)
{
    return fraction > -9.2e18 && fraction < 9.2e18 ? static_cast<qint64>(fraction) : 0;
}
} // namespace

bool UserDefaults::boolForKey(const QString &key) const
{
    const QVariant v = m_settings->value(key);
    if (v.typeId() != QMetaType::QString)
        return v.toBool();
    const QString s = v.toString().trimmed();
    if (isYes(s))
        return true;
    // Any number but zero, a fraction too.
    bool ok = false;
    const double number = s.toDouble(&ok);
    return ok && number != 0;
}

qint64 UserDefaults::integerForKey(const QString &key) const
{
    const QVariant v = m_settings->value(key);
    if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float)
        return wholePart(v.toDouble());
    if (v.typeId() != QMetaType::QString)
        return v.toLongLong();
    // The INI file keeps most values as text; a stored boolean must read as the
    // number it was.
    const QString s = v.toString().trimmed();
    bool ok = false;
    const qint64 whole = s.toLongLong(&ok);
    if (ok)
        return whole;
    if (isYes(s))
        return 1;
    const double fraction = s.toDouble(&ok);
    return ok ? wholePart(fraction) : 0;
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
