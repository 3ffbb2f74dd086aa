#pragma once

#include <QDateTime>
#include <QString>

// The daily sign-in reminder: one local notification at a time of day, repeating
// every day, whose userInfo carries kAlartLocalNotificationKey. Class operations
// only.
class QNRemindEngine
{
public:
    // The reminder text, also the value under kAlartLocalNotificationKey.
    static QString reminderText();

    // startClock("10:30").
    static void startClock();
    // Only while kShouldStartRemind is on: replaces every scheduled notification
    // by the reminder at `time` ("HH:mm").
    static void startClock(const QString &time);
    // Schedules the reminder at `time` ("HH:mm") today (also when that time has
    // passed), repeating daily. Text that does not read as a time schedules nothing.
    static void addClock(const QString &time);
    // Cancels every scheduled local notification of the application.
    static void shutdownClock();

    // Today (by `now`) at `time`; invalid for text that is not "H:mm"/"HH:mm"
    // with an hour 0 to 23 and a minute 0 to 59.
    static QDateTime fireDate(const QString &time, const QDateTime &now);

    QNRemindEngine() = delete;
};
