/*
 * Keeps scheduled local notifications together with the moment each next fires, stores them in a
 * JSON file, and emits notificationFired when a single-shot timer finds them due. Changes to the
 * list go through save() and then arm(), which restarts the timer toward the earliest next date,
 * waiting at most an hour. Loading drops one-shot dates that passed while the program was not
 * running. A replaceable clock supplies "now" for every decision. shared() creates one instance
 * over the data folder's file on first use, and resetShared() destroys it.
 */
#include "platform/foundation/LocalNotificationScheduler.h"

#include "platform/foundation/Paths.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>
#include <QTimer>
#include <memory>

namespace {
// Long waits are cut into pieces so that a clock set forward or a resumed laptop
// is noticed within the hour.
constexpr qint64 kLongestWaitMs = 60 * 60 * 1000;

std::unique_ptr<LocalNotificationScheduler> &sharedInstance()
{
    static std::unique_ptr<LocalNotificationScheduler> scheduler;
    return scheduler;
}
} // namespace

LocalNotificationScheduler &LocalNotificationScheduler::shared()
{
    auto &scheduler = sharedInstance();
    // The path is taken from Paths at creation, so a data folder chosen later is picked up only
    // after resetShared().
    if (!scheduler)
        scheduler = std::make_unique<LocalNotificationScheduler>(Paths::dataFile(QStringLiteral("local-notifications.json")));
    return *scheduler;
}

void LocalNotificationScheduler::resetShared()
{
    sharedInstance().reset();
}

LocalNotificationScheduler::LocalNotificationScheduler(const QString &fileName, QObject *parent)
    : QObject(parent)
    , m_fileName(fileName)
    , m_timer(new QTimer(this))
{
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, &LocalNotificationScheduler::fireDueNotifications);
    // No clock is set yet, so load and arm judge due dates by the system time.
    load();
    arm();
}

LocalNotificationScheduler::~LocalNotificationScheduler() = default;

QList<LocalNotification> LocalNotificationScheduler::scheduledLocalNotifications() const
{
    QList<LocalNotification> list;
    for (const Entry &e : m_entries)
        list << e.notification;
    return list;
}

void LocalNotificationScheduler::scheduleLocalNotification(const LocalNotification &notification)
{
    if (!notification.fireDate.isValid())
        return;
    const QDateTime current = now();
    QDateTime next = notification.nextFireDate(current);
    if (!next.isValid())
        next = current; // a one-shot date already passed fires at once
    m_entries << Entry{notification, next};
    save();
    arm();
}

void LocalNotificationScheduler::cancelLocalNotification(const LocalNotification &notification)
{
    // Removes every equal entry, a notification scheduled twice included; nothing is saved when
    // none matched.
    const auto removed = m_entries.removeIf([&](const Entry &e) { return e.notification == notification; });
    if (removed) {
        save();
        arm();
    }
}

void LocalNotificationScheduler::cancelAllLocalNotifications()
{
    m_entries.clear();
    save();
    arm();
}

QDateTime LocalNotificationScheduler::nextFireDate() const
{
    QDateTime earliest;
    for (const Entry &e : m_entries) {
        if (!earliest.isValid() || e.next < earliest)
            earliest = e.next;
    }
    return earliest;
}

void LocalNotificationScheduler::setClock(Clock clock)
{
    m_clock = std::move(clock);
    arm();
}

QDateTime LocalNotificationScheduler::now() const
{
    return m_clock ? m_clock() : QDateTime::currentDateTime();
}

void LocalNotificationScheduler::fireDueNotifications()
{
    const QDateTime current = now();
    QList<LocalNotification> due;
    for (qsizetype i = 0; i < m_entries.size();) {
        Entry &e = m_entries[i];
        if (e.next > current) {
            ++i;
            continue;
        }
        due << e.notification;
        // Measured from the current time, a daily entry moves to its next day. A one-shot entry
        // gets an invalid date and is removed without advancing i, since removeAt shifts the
        // following entry into place.
        const QDateTime next = e.notification.nextFireDate(current);
        if (next.isValid()) {
            e.next = next;
            ++i;
        } else {
            m_entries.removeAt(i);
        }
    }
    // The timer may have ended a capped one-hour wait with nothing due, so the timer is always
    // rearmed, while saving happens only when something fired.
    if (!due.isEmpty())
        save();
    arm();
    // Receivers may schedule or cancel; the list is settled before they run.
    for (const LocalNotification &n : std::as_const(due))
        Q_EMIT notificationFired(n);
}

void LocalNotificationScheduler::load()
{
    m_entries.clear();
    QFile file(m_fileName);
    if (!file.open(QIODevice::ReadOnly))
        return;
    // A missing key or bad JSON gives an empty array, so the list stays empty.
    const QJsonArray array = QJsonDocument::fromJson(file.readAll()).object().value(QStringLiteral("notifications")).toArray();
    const QDateTime current = now();
    for (const QJsonValue &value : array) {
        const LocalNotification n = LocalNotification::fromJson(value.toObject());
        const QDateTime next = n.nextFireDate(current);
        // A one-shot date that passed while we were not running is dropped.
        if (next.isValid())
            m_entries << Entry{n, next};
    }
}

void LocalNotificationScheduler::save() const
{
    QJsonArray array;
    for (const Entry &e : m_entries)
        array.append(e.notification.toJson());
    QSaveFile file(m_fileName);
    // A file that cannot be opened or committed is left as it was, unreported.
    if (!file.open(QIODevice::WriteOnly))
        return;
    file.write(QJsonDocument(QJsonObject{{QStringLiteral("notifications"), array}}).toJson());
    file.commit();
}

void LocalNotificationScheduler::arm()
{
    m_timer->stop();
    const QDateTime next = nextFireDate();
    if (!next.isValid())
        return;
    // Past dates give 0; a date two days ahead arms for one hour, and that timeout finds nothing
    // due and rearms.
    const qint64 wait = std::clamp<qint64>(now().msecsTo(next), 0, kLongestWaitMs);
    m_timer->start(int(wait));
}
