#pragma once

#include <QDateTime>

// Date helpers (the phone code's NSDate(QN)). "Local" is the process's time zone
// (the TZ variable); the calendar is the Gregorian one.
namespace qn {

// Day of the month, 1 to 31, in local time.
int day(const QDateTime &date);

// False when the date lies 86400 seconds or more from now (either way); otherwise
// whether its day of the month equals today's. The overloads with `now` are the
// same rule against a given "now".
bool isToday(const QDateTime &date);
bool isToday(const QDateTime &date, const QDateTime &now);

// isToday() of the date one day (86400 seconds) later.
bool isYesterday(const QDateTime &date);
bool isYesterday(const QDateTime &date, const QDateTime &now);

// The date moved by days × 86400 seconds, with no calendar or daylight-saving
// adjustment.
QDateTime dateByAddingDays(const QDateTime &date, qint64 days);

// The moment `seconds` after 1970-01-01 00:00 UTC; an invalid date for a time no
// calendar shows (NaN, infinities, beyond ±8.64e12 s).
QDateTime dateWithTimeIntervalSince1970(double seconds);

// Whether both dates fall on the same local calendar day (year, month and day).
bool isInSameCalendarDay(const QDateTime &date, const QDateTime &other);

} // namespace qn
