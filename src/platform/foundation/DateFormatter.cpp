/*
 * Turns dates into text and back through one shared reading of the pattern. tokenize() splits the
 * pattern into runs of one letter and merged literal text, and both directions walk those tokens.
 * Formatting moves the instant into the formatter's zone, or local time, then appends each field's
 * text. Parsing moves one cursor through the string and records each field over fixed defaults. It
 * then checks that the whole string was used and builds the date from the parsed offset, else the
 * set zone, else local time; any mismatch yields an invalid QDateTime.
 */
#include "platform/foundation/DateFormatter.h"

#include <QList>

namespace {

// One piece of a pattern: a letter with its run length, or literal text with a null letter and
// count 0.
struct Token {
    QChar letter; // null for literal text
    int count = 0;
    QString literal;
};

// Only ASCII letters make fields, so digits, punctuation and letters such as 'é' are literal text.
bool isPatternLetter(QChar c) {
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
           (c >= QLatin1Char('A') && c <= QLatin1Char('Z'));
}

QList<Token> tokenize(const QString &pattern) {
    QList<Token> tokens;
    // Joins text onto a literal token that ends the list, so "yyyy'-'-MM" yields one literal "--"
    // between the year and month tokens; the abutting check in parsing then sees the real next
    // token.
    auto appendLiteral = [&tokens](const QString &text) {
        // An opening quote at the pattern's end leaves empty text, which adds no token.
        if (text.isEmpty())
            return;
        if (!tokens.isEmpty() && tokens.last().letter.isNull())
            tokens.last().literal += text;
        else
            tokens.append(Token{QChar(), 0, text});
    };
    const qsizetype n = pattern.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = pattern.at(i);
        // Outside quotes, two quotes in a row are one literal quote, so "HH''mm" writes "09'30".
        if (c == QLatin1Char('\'')) {
            if (i + 1 < n && pattern.at(i + 1) == QLatin1Char('\'')) {
                appendLiteral(QStringLiteral("'"));
                i += 2;
                continue;
            }
            // Quoted text up to the closing quote ('' inside stands for a quote).
            QString text;
            ++i;
            // An unterminated quote takes the rest of the pattern as literal text.
            while (i < n) {
                if (pattern.at(i) == QLatin1Char('\'')) {
                    if (i + 1 < n && pattern.at(i + 1) == QLatin1Char('\'')) {
                        text += QLatin1Char('\'');
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                text += pattern.at(i++);
            }
            appendLiteral(text);
        } else if (isPatternLetter(c)) {
            int count = 0;
            // A run ends where the letter changes: "yyMM" is y with count 2, then M with count 2.
            while (i < n && pattern.at(i) == c) {
                ++count;
                ++i;
            }
            tokens.append(Token{c, count, QString()});
        } else {
            appendLiteral(QString(c));
            ++i;
        }
    }
    return tokens;
}

// Pads with zeros to `count` digits but never cuts: padded(7, 3) is "007", and padded(2024, 2)
// stays "2024".
QString padded(qint64 value, int count) {
    return QString::number(value).rightJustified(count, QLatin1Char('0'));
}

// Writes the sign, two hour digits, an optional colon and two minute digits, and drops leftover
// seconds: 28800 gives "+0800" or "+08:00", and -19800 gives "-0530".
QString offsetText(int seconds, bool colon) {
    const QChar sign = seconds < 0 ? QLatin1Char('-') : QLatin1Char('+');
    const int minutes = qAbs(seconds) / 60;
    return sign + padded(minutes / 60, 2) + (colon ? QStringLiteral(":") : QString()) +
           padded(minutes % 60, 2);
}

// The run length picks the name width: 1 to 3 letters short, 4 long, 5 or more narrow.
QLocale::FormatType nameFormat(int count) {
    if (count >= 5)
        return QLocale::NarrowFormat;
    return count == 4 ? QLocale::LongFormat : QLocale::ShortFormat;
}

// These are the fields parsing reads as digits; M and L with 3 or more letters are still listed
// here, but parsing reads them as names.
bool isNumericField(QChar c) {
    return QStringLiteral("yMLdHkhKmsS").contains(c);
}

} // namespace

QString DateFormatter::stringFromDate(const QDateTime &input) const {
    if (!input.isValid())
        return QString();
    // Fields are read after moving the instant into the set zone, or local time, so the same
    // QDateTime prints differently under different zones.
    const QDateTime date = m_timeZone ? input.toTimeZone(*m_timeZone) : input.toLocalTime();
    const QDate day = date.date();
    const QTime time = date.time();
    QString out;
    for (const Token &t : tokenize(m_format)) {
        if (t.letter.isNull()) {
            out += t.literal;
            continue;
        }
        const int n = t.count;
        switch (t.letter.unicode()) {
        case 'y': {
            // Years before year 1 print as positive era years, so -1 prints 1. yy keeps the two
            // low digits (2024 gives "24"), and other counts pad (yyyy with year 5 gives "0005").
            const int year = day.year() > 0 ? day.year() : -day.year(); // the era's year
            out += n == 2 ? padded(year % 100, 2) : padded(year, n);
            break;
        }
        case 'Y': {
            int weekYear = 0;
            // The ISO week-year can differ from the calendar year near New Year: 2021-01-01 falls
            // in week 53 of 2020, so Y prints 2020.
            day.weekNumber(&weekYear);
            out += n == 2 ? padded(weekYear % 100, 2) : padded(weekYear, n);
            break;
        }
        case 'M':
        case 'L':
            // One or two letters give the number, three or more a locale name; L uses the
            // standalone form.
            if (n <= 2)
                out += padded(day.month(), n);
            else if (t.letter == QLatin1Char('L'))
                out += m_locale.standaloneMonthName(day.month(), nameFormat(n));
            else
                out += m_locale.monthName(day.month(), nameFormat(n));
            break;
        case 'd':
            out += padded(day.day(), n);
            break;
        case 'D':
            out += padded(day.dayOfYear(), n);
            break;
        case 'E':
            out += m_locale.dayName(day.dayOfWeek(), nameFormat(n));
            break;
        case 'a':
            // Hours 0 to 11 count as AM.
            out += time.hour() < 12 ? m_locale.amText() : m_locale.pmText();
            break;
        case 'H':
            out += padded(time.hour(), n);
            break;
        case 'k':
            // k runs from 1 to 24, so midnight prints as 24.
            out += padded(time.hour() == 0 ? 24 : time.hour(), n);
            break;
        case 'h':
            // h runs from 1 to 12: hours 0 and 12 print 12, and 13 prints 1.
            out += padded(time.hour() % 12 == 0 ? 12 : time.hour() % 12, n);
            break;
        case 'K':
            out += padded(time.hour() % 12, n);
            break;
        case 'm':
            out += padded(time.minute(), n);
            break;
        case 's':
            out += padded(time.second(), n);
            break;
        case 'S': {
            // Digits are cut, not rounded: 457 ms gives "4" for S and "45" for SS, and SSSSS pads
            // to "45700".
            const QString ms = padded(time.msec(), 3);
            out += n <= 3 ? ms.left(n) : ms + QString(n - 3, QLatin1Char('0'));
            break;
        }
        case 'Z': {
            // This is the converted date's offset in seconds east of UTC; with ZZZZ and ZZZZZ, a
            // zero offset prints "GMT" or "Z" alone.
            const int offset = date.offsetFromUtc();
            if (n <= 3)
                out += offsetText(offset, false);
            else if (n == 4)
                out += QStringLiteral("GMT") + (offset == 0 ? QString() : offsetText(offset, true));
            else
                out += offset == 0 ? QStringLiteral("Z") : offsetText(offset, true);
            break;
        }
        default:
            // An unknown letter is repeated as it stands, so GG prints "GG".
            out += QString(n, t.letter);
            break;
        }
    }
    return out;
}

QDateTime DateFormatter::dateFromString(const QString &string) const {
    const QList<Token> tokens = tokenize(m_format);
    qsizetype pos = 0;
    const qsizetype len = string.size();

    // Fields the pattern lacks keep these values. The hours stay -1 until seen, so an h field can
    // be joined with a, and H can win over both.
    int year = 2000, month = 1, dayOfMonth = 1, minute = 0, second = 0, msec = 0;
    int hour24 = -1, hour12 = -1; // -1: not in the string
    bool pm = false;
    std::optional<int> offset;

    // Reads digits: exactly `width` of them, or (width 0) as many as there are.
    auto readNumber = [&](int width, int *value, int *digits) {
        qsizetype end = pos;
        // With no width, at most nine digits are read, which always fits in an int.
        const qsizetype limit = width > 0 ? qMin(len, pos + width) : qMin(len, pos + 9);
        while (end < limit && string.at(end) >= QLatin1Char('0') && string.at(end) <= QLatin1Char('9'))
            ++end;
        // A fixed width needs exactly that many digits; there is no sign, and a shorter run fails.
        if (end == pos || (width > 0 && end - pos != width))
            return false;
        *value = string.mid(pos, end - pos).toInt();
        *digits = int(end - pos);
        pos = end;
        return true;
    };
    // Matches the longest of the names (case-insensitive); gives its index.
    auto readName = [&](const QStringList &names, int *index) {
        // The strict > keeps the earlier name when lengths tie; preferring the longest lets
        // "September" win over "Sep".
        int best = -1;
        qsizetype bestLength = 0;
        for (int i = 0; i < names.size(); ++i) {
            const QString &name = names.at(i);
            if (!name.isEmpty() && name.size() > bestLength &&
                QStringView(string).mid(pos).startsWith(name, Qt::CaseInsensitive)) {
                best = i;
                bestLength = name.size();
            }
        }
        if (best < 0)
            return false;
        *index = best;
        pos += bestLength;
        return true;
    };
    auto readOffset = [&]() -> bool {
        int sign = 1;
        // GMT alone means UTC, while GMT followed by a sign falls through to read signed hours and
        // minutes. The GMT match is case-sensitive.
        if (QStringView(string).mid(pos).startsWith(QLatin1String("GMT"))) {
            pos += 3;
            if (pos >= len || (string.at(pos) != QLatin1Char('+') && string.at(pos) != QLatin1Char('-'))) {
                offset = 0;
                return true;
            }
        } else if (pos < len && string.at(pos) == QLatin1Char('Z')) {
            ++pos;
            offset = 0;
            return true;
        }
        if (pos >= len || (string.at(pos) != QLatin1Char('+') && string.at(pos) != QLatin1Char('-')))
            return false;
        sign = string.at(pos) == QLatin1Char('-') ? -1 : 1;
        ++pos;
        int hours = 0, minutes = 0, digits = 0;
        if (!readNumber(2, &hours, &digits))
            return false;
        // The colon is optional, so "+0530" and "+05:30" both give 19800 seconds, and "-08:00"
        // gives -28800.
        if (pos < len && string.at(pos) == QLatin1Char(':'))
            ++pos;
        if (!readNumber(2, &minutes, &digits) || hours > 23 || minutes > 59)
            return false;
        offset = sign * (hours * 3600 + minutes * 60);
        return true;
    };

    for (qsizetype ti = 0; ti < tokens.size(); ++ti) {
        const Token &t = tokens.at(ti);
        if (t.letter.isNull()) {
            // Literal text must match exactly, case included.
            if (!QStringView(string).mid(pos).startsWith(t.literal))
                return QDateTime();
            pos += t.literal.size();
            continue;
        }
        const QChar c = t.letter;
        const bool names = (c == QLatin1Char('M') || c == QLatin1Char('L')) && t.count >= 3;
        if (isNumericField(c) && !names) {
            // Abutting numeric fields ("yyyyMMdd") take exactly their pattern width.
            const bool abutting = ti + 1 < tokens.size() && !tokens.at(ti + 1).letter.isNull() &&
                                  isNumericField(tokens.at(ti + 1).letter);
            int value = 0, digits = 0;
            if (!readNumber(abutting ? t.count : 0, &value, &digits))
                return QDateTime();
            switch (c.unicode()) {
            case 'y':
                year = value;
                // Only a yy field that met exactly two digits is windowed, so "2024" under a
                // non-abutting yy stays 2024.
                if (t.count == 2 && digits == 2) {
                    // Two-digit years land within 80 years before and 20 after today.
                    const int now = QDate::currentDate().year();
                    // With a current year of 2025: 1945 - 45 = 1900, plus 30 gives 1930, which is
                    // below 1945, so the year becomes 2030; 50 gives 1950. The window runs from
                    // 1945 to 2044.
                    year = (now - 80) - ((now - 80) % 100) + value;
                    if (year < now - 80)
                        year += 100;
                }
                break;
            case 'M':
            case 'L':
                month = value;
                break;
            case 'd':
                dayOfMonth = value;
                break;
            case 'H':
                if (value > 23)
                    return QDateTime();
                hour24 = value;
                break;
            case 'k':
                if (value < 1 || value > 24)
                    return QDateTime();
                // k's 24 is midnight, stored as hour 0.
                hour24 = value % 24;
                break;
            case 'h':
                if (value < 1 || value > 12)
                    return QDateTime();
                // h's 12 becomes 0, so 12 with AM is midnight and 12 with PM is noon.
                hour12 = value % 12;
                break;
            case 'K':
                if (value > 11)
                    return QDateTime();
                hour12 = value;
                break;
            case 'm':
                minute = value;
                break;
            case 's':
                second = value;
                break;
            case 'S': {
                // Restores leading zeros that toInt dropped before taking milliseconds: "0045"
                // gives 45 with 4 digits, back to "0045", so 4 ms. "5" becomes "500", so 500 ms.
                QString fraction = QString::number(value).rightJustified(digits, QLatin1Char('0'));
                msec = fraction.left(3).leftJustified(3, QLatin1Char('0')).toInt();
                break;
            }
            }
            continue;
        }
        int index = 0;
        switch (c.unicode()) {
        case 'M':
        case 'L': {
            QStringList monthNames;
            for (int m = 1; m <= 12; ++m)
                monthNames << m_locale.monthName(m, QLocale::LongFormat);
            for (int m = 1; m <= 12; ++m)
                monthNames << m_locale.monthName(m, QLocale::ShortFormat);
            if (!readName(monthNames, &index))
                return QDateTime();
            // Long names come first, then short ones, so index 20 (the ninth short name) maps to
            // 20 % 12 + 1 = 9.
            month = index % 12 + 1;
            break;
        }
        case 'E': {
            QStringList dayNames;
            for (int d = 1; d <= 7; ++d)
                dayNames << m_locale.dayName(d, QLocale::LongFormat)
                         << m_locale.dayName(d, QLocale::ShortFormat);
            // The matched index is dropped, so a weekday that disagrees with the date still
            // parses.
            if (!readName(dayNames, &index))
                return QDateTime();
            break;
        }
        case 'a':
            if (!readName({m_locale.amText(), m_locale.pmText()}, &index))
                return QDateTime();
            // Index 1 is the PM text.
            pm = index == 1;
            break;
        case 'Z':
            if (!readOffset())
                return QDateTime();
            break;
        default:
            // Fields with no parser here, such as D, Y or any other letter, make the whole parse
            // fail.
            return QDateTime();
        }
    }
    // Text left after the last token fails the parse.
    if (pos != len)
        return QDateTime();

    int hour = 0;
    // A 24-hour field wins over h or K, and an a field with no h or K leaves the hour at 0.
    if (hour24 >= 0)
        hour = hour24;
    else if (hour12 >= 0)
        hour = hour12 + (pm ? 12 : 0);
    const QDate date(year, month, dayOfMonth);
    const QTime time(hour, minute, second, msec);
    // Out-of-range values such as month 13, day 31 in April or minute 60 fail here rather than
    // rolling over.
    if (!date.isValid() || !time.isValid())
        return QDateTime();
    // A parsed offset wins over the formatter's zone, which wins over local time.
    if (offset)
        return QDateTime(date, time, Qt::OffsetFromUTC, *offset);
    if (m_timeZone)
        return QDateTime(date, time, *m_timeZone);
    return QDateTime(date, time, Qt::LocalTime);
}
