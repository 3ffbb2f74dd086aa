/*
 * Schedules the daily sign-in reminder as one repeating local notification. startClock() checks
 * the user-defaults switch, cancels everything scheduled and passes the time to addClock().
 * addClock() turns "HH:mm" into today's fire date through fireDate(), then schedules the
 * notification with the reminder text as its body and in its userInfo.
 */
#include "core/services/QNRemindEngine.h"

#include "core/services/QNLifeCycleConstants.h"
#include "platform/foundation/LocalNotification.h"
#include "platform/foundation/LocalNotificationScheduler.h"
#include "platform/foundation/UserDefaults.h"

#include <QStringList>

QString QNRemindEngine::reminderText()
{
    return QStringLiteral("亲,您今天还没签到哦,点击签到赚积分!");
}

void QNRemindEngine::startClock()
{
    startClock(QStringLiteral("10:30"));
}

void QNRemindEngine::startClock(const QString &time)
{
    // With the switch off the method returns before cancelling, so notifications scheduled earlier
    // stay scheduled.
    if (!UserDefaults::standardUserDefaults().boolForKey(QString::fromLatin1(kShouldStartRemind)))
        return;
    // Cancelling first keeps a single reminder; otherwise each start would add another daily
    // notification.
    shutdownClock();
    addClock(time);
}

QDateTime QNRemindEngine::fireDate(const QString &time, const QDateTime &now)
{
    const QStringList parts = time.split(QLatin1Char(':'));
    if (parts.size() != 2)
        return {};
    bool hourOk = false;
    bool minuteOk = false;
    const int hour = parts.at(0).trimmed().toInt(&hourOk);
    const int minute = parts.at(1).trimmed().toInt(&minuteOk);
    // Example: "7:05" yields hour 7 and minute 5 and passes; "24:00" fails the range check, and
    // "10:3x" fails toInt, so both give an invalid date.
    if (!hourOk || !minuteOk || hour < 0 || hour > 23 || minute < 0 || minute > 59)
        return {};
    // The date is today's in local time, so a time that has already passed still yields today's
    // date; the daily repeat carries it on from there.
    return QDateTime(now.toLocalTime().date(), QTime(hour, minute, 0));
}

void QNRemindEngine::addClock(const QString &time)
{
    LocalNotification notification;
    notification.fireDate = fireDate(time, QDateTime::currentDateTime());
    if (!notification.fireDate.isValid())
        return;
    notification.alertBody = reminderText();
    notification.repeatInterval = LocalNotification::RepeatDaily;
    notification.applicationIconBadgeNumber = 1;
    notification.soundName = QString::fromLatin1(kLocalNotificationDefaultSoundName);
    notification.userInfo = {{QString::fromLatin1(kAlartLocalNotificationKey), notification.alertBody}};
    LocalNotificationScheduler::shared().scheduleLocalNotification(notification);
}

void QNRemindEngine::shutdownClock()
{
    LocalNotificationScheduler::shared().cancelAllLocalNotifications();
}
