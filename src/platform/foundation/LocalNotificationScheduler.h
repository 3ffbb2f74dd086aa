#pragma once

#include "platform/foundation/LocalNotification.h"

#include <QList>
#include <QObject>
#include <QString>
#include <functional>

class QTimer;

// Keeps the scheduled local notifications in a file of the data folder
// ("local-notifications.json", replaced atomically), so they outlive the process,
// and fires each one while the process runs: a one-shot notification once at its
// date (at once when that date has passed when it is scheduled), a daily one at
// its time of day every day. Firings missed while the process was not running are
// not made up for: nobody was there to see them.
class LocalNotificationScheduler : public QObject
{
    Q_OBJECT
public:
    using Clock = std::function<QDateTime()>;

    // Reads the file at once.
    explicit LocalNotificationScheduler(const QString &fileName, QObject *parent = nullptr);
    ~LocalNotificationScheduler() override;

    // The process's scheduler, over "local-notifications.json" in the data folder,
    // made on first use. Services schedule through it without knowing the
    // application object, which listens to its firings.
    static LocalNotificationScheduler &shared();
    // Drops the shared instance (tests), so the next one reads the data folder again.
    static void resetShared();

    QList<LocalNotification> scheduledLocalNotifications() const;
    void scheduleLocalNotification(const LocalNotification &notification);
    void cancelLocalNotification(const LocalNotification &notification);
    void cancelAllLocalNotifications();

    // When the next notification fires (invalid when none is scheduled).
    QDateTime nextFireDate() const;
    QString fileName() const { return m_fileName; }

    // Tests move time by hand; the default is the system clock.
    void setClock(Clock clock);
    // The time by that clock: the day a daily reminder belongs to, and so the day of
    // whatever it reminds of.
    QDateTime now() const;
    // Fires what is due by the clock now and arms the timer again.
    void fireDueNotifications();

Q_SIGNALS:
    void notificationFired(const LocalNotification &notification);

private:
    struct Entry {
        LocalNotification notification;
        QDateTime next;
    };
    void load();
    void save() const;
    void arm();

    QString m_fileName;
    QList<Entry> m_entries;
    Clock m_clock;
    QTimer *m_timer;
};
