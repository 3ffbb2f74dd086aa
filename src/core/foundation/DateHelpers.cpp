/*
 * Date arithmetic and same-day tests on QDateTime, comparing days in local time through day() and
 * toLocalTime(). The isYesterday overloads shift the date with dateByAddingDays and reuse isToday,
 * so they share its 86400-second window.
 */
#include "core/foundation/DateHelpers.h"

#include "platform/foundation/CheckedNumbers.h"

namespace qn {

int day(const QDateTime &date) {
    return date.toLocalTime().date().day();
}

bool isToday(const QDateTime &date) {
    return isToday(date, QDateTime::currentDateTime());
}

bool isToday(const QDateTime &date, const QDateTime &now) {
    if (!date.isValid() || !now.isValid())
        return false;
    // The window keeps same-numbered days of different months apart: 1 March and 1 April are both
    // day 1, but they lie far more than 86400000 ms apart.
    if (qAbs(date.msecsTo(now)) >= 86400LL * 1000)
        return false;
    return day(date) == day(now);
}

bool isYesterday(const QDateTime &date) {
    return isToday(dateByAddingDays(date, 1));
}

bool isYesterday(const QDateTime &date, const QDateTime &now) {
    return isToday(dateByAddingDays(date, 1), now);
}

QDateTime dateByAddingDays(const QDateTime &date, qint64 days) {
    return date.addSecs(days * 86400);
}

QDateTime dateWithTimeIntervalSince1970(double seconds) {
    const std::optional<qint64> milliseconds = checkedMillisecondsFromSeconds(seconds);
    return milliseconds ? QDateTime::fromMSecsSinceEpoch(*milliseconds) : QDateTime();
}

bool isInSameCalendarDay(const QDateTime &date, const QDateTime &other) {
    if (!date.isValid() || !other.isValid())
        return false;
    return date.toLocalTime().date() == other.toLocalTime().date();
}

} // namespace qn
