#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QTimeZone>
#include <optional>

// Formats and parses dates with a Unicode (UTS #35) pattern, like the phone
// platform's date formatter.
//
// Pattern: runs of one ASCII letter are fields, text in single quotes is literal
// ('' is a quote), every other character is literal.
//   y yyyy   calendar year (yy: two low digits)     Y   ISO week-based year
//   M MM     month 1-12 (MMM/MMMM: locale names)    L   as M
//   d dd     day of month                           D   day of year
//   E..EEE   short weekday name, EEEE full name     a   AM/PM
//   H HH     hour 0-23    k hour 1-24    h hour 1-12    K hour 0-11
//   m mm     minute       s ss  second   S..  fraction of a second
//   Z..ZZZ   "+0800"      ZZZZ "GMT+08:00"           ZZZZZ "+08:00"
// Any other letter is written as it is. Numbers always use ASCII digits; names
// come from the locale (default QLocale::c(): "Jan", "Mon", "AM").
//
// Times are shown in, and parsed as, local time unless a time zone is set.
// Parsing must consume the whole string; fields the pattern lacks take their value
// from 2000-01-01 00:00:00, as the platform's formatter does. Parsing understands
// the numeric fields (y, M, d, H, k, h, K, m, s, S), month names, weekday names
// (checked, not used), a and Z; a pattern with other fields parses nothing.
//
// Not thread-safe; one formatter belongs to one thread.
class DateFormatter {
public:
    DateFormatter() = default;
    explicit DateFormatter(const QString &format)
        : m_format(format) {}

    QString dateFormat() const { return m_format; }
    void setDateFormat(const QString &format) { m_format = format; }

    QLocale locale() const { return m_locale; }
    void setLocale(const QLocale &locale) { m_locale = locale; }

    // Unset (the default) means the process's local time, as the TZ variable says.
    std::optional<QTimeZone> timeZone() const { return m_timeZone; }
    void setTimeZone(const std::optional<QTimeZone> &zone) { m_timeZone = zone; }

    // A null string for an invalid date.
    QString stringFromDate(const QDateTime &date) const;
    // An invalid QDateTime when the string does not match the pattern.
    QDateTime dateFromString(const QString &string) const;

private:
    QString m_format;
    QLocale m_locale = QLocale::c();
    std::optional<QTimeZone> m_timeZone;
};
