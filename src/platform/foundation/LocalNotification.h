#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QVariantMap>

// One scheduled local notification: when it fires, whether it repeats, what it
// says and the badge it sets. userInfo travels with it and comes back to the
// application delegate unchanged (kept as JSON, so plain values only).
struct LocalNotification {
    enum RepeatInterval { NoRepeat = 0, RepeatDaily = 1 };

    QDateTime fireDate;
    QString alertBody;
    RepeatInterval repeatInterval = NoRepeat;
    int applicationIconBadgeNumber = 0;
    QString soundName; // "default" for the default sound, empty for none
    QVariantMap userInfo;

    QJsonObject toJson() const;
    static LocalNotification fromJson(const QJsonObject &object);

    // The first firing strictly after `after`: the fire date itself, or for a
    // daily notification the same time of day on the first day after `after`.
    // Invalid when a one-shot notification's date has passed or the date is invalid.
    QDateTime nextFireDate(const QDateTime &after) const;

    bool operator==(const LocalNotification &o) const;
};

inline constexpr char kLocalNotificationDefaultSoundName[] = "default";
