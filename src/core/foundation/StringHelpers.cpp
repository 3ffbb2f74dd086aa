/*
 * Free helpers in qn for URL queries, percent encoding and decoding, timestamp and date text,
 * whole-string pattern checks, a GB 18030 byte count and a delimited-value search. queryDictionary
 * decodes mailto pairs through URLDecodedString and drops any pair that comes back null. The date
 * helper reads its seconds with the local leadingInt before formatting. Every pattern check goes
 * through wholeMatch, which anchors the pattern and rejects empty text.
 */
#include "core/foundation/StringHelpers.h"

#include "platform/foundation/DateFormatter.h"

#include <QRegularExpression>
#include <QStringConverter>
#include <QStringList>
#include <chrono>
#include <climits>

namespace qn {

QMap<QString, QString> queryDictionary(const QUrl &url) {
    QMap<QString, QString> result;
    if (url.scheme() == QLatin1String("mailto")) {
        const QString rest = url.toString(QUrl::FullyEncoded).mid(7);
        const qsizetype question = rest.indexOf(QLatin1Char('?'));
        result.insert(QStringLiteral("recipient"), question < 0 ? rest : rest.left(question));
        if (question < 0)
            return result;
        for (const QString &piece : rest.mid(question + 1).split(QLatin1Char('&'))) {
            const QStringList parts = piece.split(QLatin1Char('='));
            // "a=b=c" splits into three parts and a bare "flag" into one; both are skipped, and so
            // is an empty piece.
            if (parts.size() != 2)
                continue;
            const QString key = URLDecodedString(parts.at(0));
            const QString value = URLDecodedString(parts.at(1));
            // The phone code stored these unchecked (and crashed on bad escapes).
            if (key.isNull() || value.isNull())
                continue;
            result.insert(key, value);
        }
        return result;
    }
    const QString query = url.query(QUrl::FullyEncoded);
    // Only this branch skips empty pieces, so "a=1&&b=2" yields two pairs.
    for (const QString &piece : query.split(QLatin1Char('&'), Qt::SkipEmptyParts)) {
        const QStringList parts = piece.split(QLatin1Char('='));
        if (parts.size() == 2)
            result.insert(parts.at(0), parts.at(1));
    }
    return result;
}

QString stringByURLEncoding(const QString &string) {
    if (string.isNull())
        return QString();
    // The percent-encoded bytes are all ASCII, so reading them as Latin-1 keeps them unchanged.
    return QString::fromLatin1(QUrl::toPercentEncoding(string));
}

QString URLDecodedString(const QString &string) {
    if (string.isNull())
        return QString();
    auto hexValue = [](QChar c) -> int {
        const ushort u = c.unicode();
        if (u >= '0' && u <= '9')
            return u - '0';
        if (u >= 'a' && u <= 'f')
            return u - 'a' + 10;
        if (u >= 'A' && u <= 'F')
            return u - 'A' + 10;
        return -1;
    };
    // Escapes become bytes; the rest is kept as UTF-8 so that one decoder checks
    // the whole result.
    QByteArray bytes;
    bytes.reserve(string.size());
    const qsizetype n = string.size();
    qsizetype plainStart = 0;
    for (qsizetype i = 0; i < n;) {
        if (string.at(i) != QLatin1Char('%')) {
            ++i;
            continue;
        }
        // Plain text before the escape is flushed as UTF-8. This lets literal characters and
        // escaped bytes such as "%C3%A9" join into one byte stream for the single decode at the
        // end.
        bytes += QStringView(string).mid(plainStart, i - plainStart).toUtf8();
        // Fewer than two characters follow the "%": for "ab%4", n is 4 and i is 2, so 4 >= 4
        // returns null.
        if (i + 2 >= n)
            return QString();
        const int high = hexValue(string.at(i + 1));
        const int low = hexValue(string.at(i + 2));
        if (high < 0 || low < 0)
            return QString();
        // For example, "%4A" gives high 4 and low 10, which is byte 74.
        bytes += char(high * 16 + low);
        i += 3;
        plainStart = i;
    }
    bytes += QStringView(string).mid(plainStart).toUtf8();
    // The stateless decoder keeps nothing for a later call, so an incomplete trailing sequence
    // such as a lone "%C3" counts as an error and the result is null.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
    QString decoded = decoder.decode(bytes);
    if (decoder.hasError())
        return QString();
    // Empty input decodes to a null string; it is turned into an empty one so that null always
    // means a failed decode.
    if (decoded.isNull())
        decoded = QLatin1String(""); // an empty string is not null
    return decoded;
}

QString qn_getCurrentTimeStamp() {
    using namespace std::chrono;
    const auto micros = duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
    // Whole microseconds divided by 1000 give milliseconds with three real decimals. "%f" prints
    // six, so the last three are always zero.
    return QString::asprintf("%f", double(micros) / 1000.0);
}

namespace {
// The platform's intValue: leading blanks, an optional sign, digits; saturated.
int leadingInt(const QString &text) {
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && text.at(i).isSpace())
        ++i;
    bool negative = false;
    if (i < n && (text.at(i) == QLatin1Char('+') || text.at(i) == QLatin1Char('-'))) {
        negative = text.at(i) == QLatin1Char('-');
        ++i;
    }
    qint64 value = 0;
    while (i < n && text.at(i) >= QLatin1Char('0') && text.at(i) <= QLatin1Char('9')) {
        value = value * 10 + (text.at(i).unicode() - '0');
        // Clamping at INT_MAX + 1 on each digit keeps value * 10 inside qint64. It also lets
        // "-2147483648" reach INT_MIN exactly while "99999999999" saturates to INT_MAX.
        if (value > qint64(INT_MAX) + 1)
            value = qint64(INT_MAX) + 1;
        ++i;
    }
    if (negative)
        return int(qMax(-value, qint64(INT_MIN)));
    return int(qMin(value, qint64(INT_MAX)));
}

bool wholeMatch(const QString &string, const QString &pattern,
                QRegularExpression::PatternOptions options = QRegularExpression::NoPatternOption) {
    if (string.isEmpty())
        return false;
    const QRegularExpression re(QRegularExpression::anchoredPattern(pattern), options);
    return re.match(string).hasMatch();
}
} // namespace

QString qn_time_getCurrentDateAndTimeWithTimeString(const QString &timeString) {
    // No leading digits gives 0, so "" or "abc" formats 1970-01-01 00:00:00 UTC shown in local
    // time.
    const QDateTime date = QDateTime::fromSecsSinceEpoch(leadingInt(timeString));
    return DateFormatter(QStringLiteral("yyyy-MM-dd HH:mm:ss")).stringFromDate(date);
}

bool qn_isMobileNumber(const QString &string) {
    // The Unicode option makes \d match any decimal digit, not only ASCII 0-9.
    return wholeMatch(string, QStringLiteral("^1[34578]\\d{9}$"),
                      QRegularExpression::UseUnicodePropertiesOption);
}

bool qn_isEmailString(const QString &string) {
    return wholeMatch(string, QStringLiteral("[A-Z0-9a-z._%+-]+@[A-Za-z0-9.-]+\\.[A-Za-z]{2,4}"));
}

bool qn_isLetterOrNumberString(const QString &string) {
    return wholeMatch(string, QStringLiteral("[A-Z0-9a-z]+"));
}

int qn_getLengthOfString(const QString &string) {
    if (string.isEmpty())
        return 0;
    // The encoder is valid only where the Qt build has a GB18030 codec. In that case the exact
    // encoded size is returned.
    QStringEncoder encoder("GB18030");
    if (encoder.isValid())
        return int(QByteArray(encoder.encode(string)).size());
    // Without ICU's GB 18030: the lengths of characters in GBK and of
    // supplementary ones are right; BMP characters outside GBK (4 bytes) are not.
    int length = 0;
    for (qsizetype i = 0; i < string.size(); ++i) {
        const QChar c = string.at(i);
        // In the fallback, "a中😀" counts 1 + 2 + 4 = 7: a surrogate pair is one 4-byte character,
        // and anything else non-ASCII counts 2.
        if (c.unicode() < 0x80) {
            length += 1;
        } else if (c.isHighSurrogate() && i + 1 < string.size() && string.at(i + 1).isLowSurrogate()) {
            length += 4;
            ++i;
        } else {
            length += 2;
        }
    }
    return length;
}

QString searchCharStart(const QString &string, QChar start, QChar end) {
    const qsizetype length = string.size();
    if (length == 0)
        return QString(QLatin1String(""));
    qsizetype from = 0;
    qsizetype i = 0;
    for (;;) {
        // After a start, the next character is tested only against end. For "a==b;" with '=' and
        // ';', from becomes 2, and the second '=' stays in the value "=b".
        if (string.at(i) == start) {
            from = i + 1;
            ++i;
            // A start as the last character leaves nothing to close, so the result is empty.
            if (i >= length)
                return QString(QLatin1String(""));
        }
        if (string.at(i) == end)
            return string.mid(from, i - from);
        ++i;
        if (i >= length)
            return QString(QLatin1String(""));
    }
}

QString searchInString(const QString &string, QChar start, QChar end) {
    // Same search under a second name.
    return searchCharStart(string, start, end);
}

} // namespace qn
