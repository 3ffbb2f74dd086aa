/*
 * Serializes a notification to and from JSON, with the fire date stored as UTC ISO text and read
 * back as local time, and computes its next firing after a given moment.
 */
#include "platform/foundation/LocalNotification.h"

#include <QJsonValue>

QJsonObject LocalNotification::toJson() const
{
    return {
        {QStringLiteral("fireDate"), fireDate.toUTC().toString(Qt::ISODateWithMs)},
        {QStringLiteral("alertBody"), alertBody},
        {QStringLiteral("repeatInterval"), int(repeatInterval)},
        {QStringLiteral("badge"), applicationIconBadgeNumber},
        {QStringLiteral("sound"), soundName},
        {QStringLiteral("userInfo"), QJsonObject::fromVariantMap(userInfo)},
    };
}

LocalNotification LocalNotification::fromJson(const QJsonObject &object)
{
    LocalNotification n;
    n.fireDate = QDateTime::fromString(object.value(QStringLiteral("fireDate")).toString(), Qt::ISODateWithMs);
    // An unparsable date stays invalid, which nextFireDate treats as never firing.
    if (n.fireDate.isValid())
        n.fireDate = n.fireDate.toLocalTime();
    n.alertBody = object.value(QStringLiteral("alertBody")).toString();
    // Any stored value other than RepeatDaily, a missing one included, reads as NoRepeat.
    n.repeatInterval = object.value(QStringLiteral("repeatInterval")).toInt() == RepeatDaily ? RepeatDaily : NoRepeat;
    n.applicationIconBadgeNumber = object.value(QStringLiteral("badge")).toInt();
    n.soundName = object.value(QStringLiteral("sound")).toString();
    n.userInfo = object.value(QStringLiteral("userInfo")).toObject().toVariantMap();
    return n;
}

QDateTime LocalNotification::nextFireDate(const QDateTime &after) const
{
    if (!fireDate.isValid() || !after.isValid())
        return {};
    // A date still ahead is returned as is, daily or not.
    if (fireDate > after)
        return fireDate;
    if (repeatInterval != RepeatDaily)
        return {};
    // Local wall-clock time: a daily reminder stays at its hour across DST changes.
    const QDateTime local = fireDate.toLocalTime();
    const QDateTime now = after.toLocalTime();
    // Fire date 08:00, after 09:30 on the 5th: 08:00 that day is not later, so 08:00 on the 6th;
    // after 07:00 gives 08:00 the same day.
    QDateTime candidate(now.date(), local.time());
    if (candidate <= now)
        candidate = QDateTime(now.date().addDays(1), local.time());
    return candidate;
}

bool LocalNotification::operator==(const LocalNotification &o) const
{
    // Every field takes part, so cancelling needs an exact copy of what was scheduled.
    return fireDate == o.fireDate && alertBody == o.alertBody && repeatInterval == o.repeatInterval
        && applicationIconBadgeNumber == o.applicationIconBadgeNumber && soundName == o.soundName
        && userInfo == o.userInfo;
}
