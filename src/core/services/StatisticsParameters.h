#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariantMap>

// The statistics request's event texts and parameters (the phone code's
// NSString(Session) and NSDictionary(Statistics)).
namespace qn {

// "<local date and time>#page#id=<page>" and "<local date and time>#action#type=<action>",
// the date and time written "yyyy-MM-dd+HH:mm:ss" with the calendar year (never the
// week-based year, which differs in the days around the new year). Without a date
// the event happens now (QNStatisticsEnvironment's clock).
QString sessionWithPageId(const QString &pageId);
QString sessionWithPageId(const QString &pageId, const QDateTime &date);
QString sessionWithActionType(const QString &actionType);
QString sessionWithActionType(const QString &actionType, const QDateTime &date);

// Each name as an event of now, joined with "@" into "session", over the full set.
QVariantMap statisticsParametersWithPages(const QStringList &pages);
QVariantMap statisticsParametersWithActions(const QStringList &actions);
// "datatype" "tvrn", "mos", "userkey", "ua", "softversion", "net", "isupdate", with
// the caller's entries merged over them (the caller's win).
QVariantMap statisticsParametersWithUserInfo(const QVariantMap &userInfo);

// The model name of a hardware model identifier ("iPhone7,1" gives
// "iPhone 6 Plus"); "Simulator" for any identifier the table does not know.
QString statisticsDeviceModelName(const QString &hardwareModelIdentifier);
// "offline", "2g", "3g", "4g", "unkown", "wifi" for 0 to 5 (the server's spelling of
// "unknown"); "unkown" for anything else.
QString statisticsNetworkText(int networkStatus);
// The device's identifier for this vendor, a UUID made on first use and kept in
// the keychain (upper case with "-", as the phone platform gives it).
QString identifierForVendor();

} // namespace qn
