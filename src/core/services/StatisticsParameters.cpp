/*
 * Builds the parameter map for a statistics request: event texts stamped with a formatted local
 * date and joined with "@" into a "session" entry, plus fixed fields for the device, version,
 * network and install state. The date text comes from the shared date formatter. The clock,
 * hardware model and network status come from QNStatisticsEnvironment::current(), and the user key
 * from a UUID kept in the keychain. Page and action lists go through sessionOfEvents with the
 * matching one-argument session function, then through statisticsParametersWithUserInfo, which
 * inserts the caller's entries last.
 */
#include "core/services/StatisticsParameters.h"

#include "core/foundation/QNSharedInstanceManager.h"
#include "core/services/FreshInstallation.h"
#include "core/services/QNServicesConstants.h"
#include "core/services/QNStatisticsEnvironment.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/Keychain.h"

#include <QHash>
#include <QUuid>

namespace qn {

namespace {

// The shared formatter keeps whatever pattern was set last, so the pattern is set before every
// use; 2016-01-01 10:05:00 gives "2016-01-01+10:05:00".
QString eventDateText(const QDateTime &date)
{
    // Lower-case "yyyy": the upper-case pattern is the week-based year, which
    // writes 2016-01-01 as 2015 and 2014-12-29 as 2015.
    DateFormatter &formatter = QNSharedInstanceManager::sharedDateFormatter();
    formatter.setDateFormat(QStringLiteral("yyyy-MM-dd+HH:mm:ss"));
    return formatter.stringFromDate(date);
}

// Maps each name through `event` and joins the results with "@": pages {"a", "b"} give
// "<date>#page#id=a@<date>#page#id=b", and an empty list gives an empty string. With the
// one-argument session functions, each call reads the clock itself, so two events can carry
// different seconds.
QString sessionOfEvents(const QStringList &names, QString (*event)(const QString &))
{
    QStringList events;
    for (const QString &name : names)
        events << event(name);
    return events.join(QLatin1Char('@'));
}

// Built once by statisticsDeviceModelName. Several identifiers may share one name, and because
// insert replaces, a repeated identifier would keep the later name.
QHash<QString, QString> deviceModelNames()
{
    QHash<QString, QString> names;
    const auto add = [&names](std::initializer_list<const char *> identifiers, const char *name) {
        for (const char *identifier : identifiers)
            names.insert(QString::fromLatin1(identifier), QString::fromLatin1(name));
    };
    add({"iPhone3,1", "iPhone3,2", "iPhone3,3"}, "iPhone 4");
    add({"iPhone4,1", "iPhone4,2", "iPhone4,3"}, "iPhone 4S");
    add({"iPhone5,1", "iPhone5,2"}, "iPhone 5");
    add({"iPhone5,3", "iPhone5,4"}, "iPhone 5C");
    add({"iPhone6,1", "iPhone6,2"}, "iPhone 5S");
    add({"iPhone7,2"}, "iPhone 6");
    add({"iPhone7,1"}, "iPhone 6 Plus");
    add({"iPhone8,1"}, "iPhone 6S");
    add({"iPhone8,2"}, "iPhone 6S Plus");
    add({"iPhone8,4"}, "iPhone SE");
    add({"iPad1,1"}, "iPad 1");
    add({"iPad2,1", "iPad2,2", "iPad2,3", "iPad2,4"}, "iPad 2");
    add({"iPad2,5", "iPad2,6", "iPad2,7"}, "iPad Mini");
    add({"iPad3,1", "iPad3,2", "iPad3,3"}, "iPad 3");
    add({"iPad3,4", "iPad3,5", "iPad3,6"}, "iPad 4");
    add({"iPad4,1", "iPad4,2", "iPad4,3"}, "iPad Air");
    add({"iPad4,4", "iPad4,5", "iPad4,6"}, "iPad Mini 2");
    add({"iPad4,7", "iPad4,8", "iPad4,9"}, "iPad Mini 3");
    add({"iPad5,1", "iPad5,2"}, "iPad Mini 4");
    add({"iPad5,3", "iPad5,4"}, "iPad Air 2");
    add({"iPad6,3", "iPad6,4", "iPad6,7", "iPad6,8"}, "iPad Pro");
    add({"iPod1,1"}, "iPod Touch 1st Gen");
    add({"iPod2,1"}, "iPod Touch 2nd Gen");
    add({"iPod3,1"}, "iPod Touch 3rd Gen");
    add({"iPod4,1"}, "iPod Touch 4th Gen");
    add({"iPod5,1"}, "iPod Touch 5th Gen");
    add({"iPod7,1"}, "iPod Touch 6th Gen");
    return names;
}

} // namespace

// The date text comes first, then the kind marker and the value as given, unescaped: page "home"
// at 2016-01-01 09:00:00 gives "2016-01-01+09:00:00#page#id=home".
QString sessionWithPageId(const QString &pageId, const QDateTime &date)
{
    return eventDateText(date) + QStringLiteral("#page#id=") + pageId;
}

QString sessionWithPageId(const QString &pageId)
{
    // Takes now from QNStatisticsEnvironment::current(), so the stamp follows whatever clock the
    // environment supplies.
    return sessionWithPageId(pageId, QNStatisticsEnvironment::current().now());
}

QString sessionWithActionType(const QString &actionType, const QDateTime &date)
{
    return eventDateText(date) + QStringLiteral("#action#type=") + actionType;
}

QString sessionWithActionType(const QString &actionType)
{
    return sessionWithActionType(actionType, QNStatisticsEnvironment::current().now());
}

QVariantMap statisticsParametersWithPages(const QStringList &pages)
{
    // &qn::sessionWithPageId names an overloaded function; the parameter's pointer type selects
    // the one-argument overload, so every page is stamped with now.
    return statisticsParametersWithUserInfo(
        {{QStringLiteral("session"), sessionOfEvents(pages, &qn::sessionWithPageId)}});
}

QVariantMap statisticsParametersWithActions(const QStringList &actions)
{
    return statisticsParametersWithUserInfo(
        {{QStringLiteral("session"), sessionOfEvents(actions, &qn::sessionWithActionType)}});
}

// Fixed fields go in first and the caller's entries after, so QVariantMap::insert lets a caller's
// key, such as "net", replace the computed value.
QVariantMap statisticsParametersWithUserInfo(const QVariantMap &userInfo)
{
    const QNStatisticsEnvironment &environment = QNStatisticsEnvironment::current();
    QVariantMap parameters;
    parameters.insert(QStringLiteral("datatype"), QStringLiteral("tvrn"));
    parameters.insert(QStringLiteral("mos"), QString(QStringLiteral("iphone_") + Device::systemVersion()));
    // Dashes are removed and the letters lower-cased, so a UUID gives 32 lower-case hex digits.
    parameters.insert(QStringLiteral("userkey"), identifierForVendor().remove(QLatin1Char('-')).toLower());
    // Spaces become underscores: "iPhone 6 Plus" is sent as "iPhone_6_Plus", and any unknown
    // identifier as "Simulator".
    parameters.insert(QStringLiteral("ua"),
                      statisticsDeviceModelName(environment.hardwareModelIdentifier()).replace(QLatin1Char(' '),
                                                                                              QLatin1Char('_')));
    parameters.insert(QStringLiteral("softversion"), Device::applicationVersion());
    parameters.insert(QStringLiteral("net"), statisticsNetworkText(environment.networkStatus()));
    parameters.insert(QStringLiteral("isupdate"), isFreshInstallation() ? QStringLiteral("0") : QStringLiteral("1"));
    for (auto it = userInfo.cbegin(); it != userInfo.cend(); ++it)
        parameters.insert(it.key(), it.value());
    return parameters;
}

QString statisticsDeviceModelName(const QString &hardwareModelIdentifier)
{
    // Built on the first call; a function-local static is initialised only once, even with
    // concurrent callers. An empty or unknown identifier gives "Simulator".
    static const QHash<QString, QString> names = deviceModelNames();
    return names.value(hardwareModelIdentifier, QStringLiteral("Simulator"));
}

QString statisticsNetworkText(int networkStatus)
{
    // Status 4 has no case of its own and falls to the default, as do negative and larger values.
    switch (networkStatus) {
    case 0:
        return QStringLiteral("offline");
    case 1:
        return QStringLiteral("2g");
    case 2:
        return QStringLiteral("3g");
    case 3:
        return QStringLiteral("4g");
    case 5:
        return QStringLiteral("wifi");
    default:
        return QStringLiteral("unkown"); // sic: the statistics server expects this spelling
    }
}

// A stored value counts only if it parses as a UUID. An empty or unparsable entry gives a null
// UUID, so a new identifier is made and saved over it.
QString identifierForVendor()
{
    const QString key = QString::fromLatin1(kIdentifierForVendorKeychainKey);
    const QString stored = Keychain::stringForKey(key);
    if (!QUuid::fromString(stored).isNull())
        return stored;
    const QString identifier = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    // Without a keychain the identifier still holds for this process's reports.
    static QString unsaved;
    // If saving fails, the first identifier made in this process is returned by this and every
    // later failing call, which would otherwise each get a fresh UUID. A later call whose save
    // succeeds returns its own new identifier instead.
    if (!Keychain::setString(identifier, key)) {
        if (unsaved.isEmpty())
            unsaved = identifier;
        return unsaved;
    }
    return identifier;
}

} // namespace qn
