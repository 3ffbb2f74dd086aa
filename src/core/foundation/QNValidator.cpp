#include "core/foundation/QNValidator.h"

#include "platform/foundation/CheckedNumbers.h"

#include <QRegularExpression>
#include <QVariant>

#include <cmath>

namespace {

// A number's text as the platform prints it: integers exactly (ids beyond 2^53
// included), other values with the fewest of 16 or 17 significant digits that
// read back the same ("0.1", "100000", "1e+16").
QString numberText(const QJsonValue &value) {
    const QVariant variant = value.toVariant();
    if (variant.typeId() == QMetaType::LongLong)
        return QString::number(variant.toLongLong());
    const double d = value.toDouble();
    const QString shorter = QString::asprintf("%.16g", d);
    if (shorter.toDouble() == d)
        return shorter;
    return QString::asprintf("%.17g", d);
}

// The platform's blanks before a string's boolean value: spaces and tabs, not
// line breaks.
bool isBlank(QChar c) {
    return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space;
}

// The leading number of a text as the phone platform's numeric readers take it:
// blanks, then a sign and digits (with a fraction and an exponent when asked).
QString leadingNumber(const QString &text, bool allowFraction) {
    static const QRegularExpression integer(QStringLiteral("^\\s*([+-]?\\d+)"));
    static const QRegularExpression real(QStringLiteral("^\\s*([+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?)"));
    const QRegularExpressionMatch match = (allowFraction ? real : integer).match(text);
    return match.hasMatch() ? match.captured(1) : QString();
}

} // namespace

std::optional<double> QNValidator::validNumber(const QJsonValue &value) {
    double number = 0;
    if (value.isDouble()) {
        number = value.toDouble();
    } else if (value.isBool()) {
        number = value.toBool() ? 1 : 0;
    } else if (value.isString()) {
        const QString text = leadingNumber(value.toString(), true);
        bool ok = false;
        number = text.toDouble(&ok);
        if (!ok)
            return std::nullopt;
    } else {
        return std::nullopt;
    }
    if (!std::isfinite(number))
        return std::nullopt;
    return number;
}

std::optional<double> QNValidator::validTimestamp(const QJsonValue &value) {
    const std::optional<double> seconds = validNumber(value);
    if (!seconds || !checkedMillisecondsFromSeconds(*seconds))
        return std::nullopt;
    return seconds;
}

std::optional<qint64> QNValidator::validInteger(const QJsonValue &value, qint64 minimum, qint64 maximum) {
    std::optional<qint64> whole;
    if (value.isDouble()) {
        const QVariant variant = value.toVariant();
        whole = variant.typeId() == QMetaType::LongLong ? std::optional<qint64>(variant.toLongLong())
                                                        : checkedInteger<qint64>(value.toDouble());
    } else if (value.isBool()) {
        whole = value.toBool() ? 1 : 0;
    } else if (value.isString()) {
        bool ok = false;
        const qint64 parsed = leadingNumber(value.toString(), false).toLongLong(&ok);
        if (ok)
            whole = parsed;
    }
    if (!whole || *whole < minimum || *whole > maximum)
        return std::nullopt;
    return whole;
}

QString QNValidator::validString(const QJsonValue &value) {
    if (value.isString())
        return value.toString();
    if (value.isDouble())
        return numberText(value);
    // Decoded booleans are numbers on the phone platform.
    if (value.isBool())
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    return QString(QLatin1String(""));
}

bool QNValidator::validBool(const QJsonValue &value) {
    if (value.isBool())
        return value.toBool();
    if (value.isDouble())
        return value.toDouble() != 0;
    if (value.isString()) {
        // A string's boolean value: leading blanks, an optional sign, zeros, then
        // "Y", "y", "T", "t" or a digit 1-9 mean true; the rest is not read.
        const QString s = value.toString();
        qsizetype i = 0;
        while (i < s.size() && isBlank(s.at(i)))
            ++i;
        if (i < s.size() && (s.at(i) == QLatin1Char('+') || s.at(i) == QLatin1Char('-')))
            ++i;
        while (i < s.size() && s.at(i) == QLatin1Char('0'))
            ++i;
        if (i >= s.size())
            return false;
        const QChar c = s.at(i);
        return c == QLatin1Char('Y') || c == QLatin1Char('y') || c == QLatin1Char('T') ||
               c == QLatin1Char('t') || (c >= QLatin1Char('1') && c <= QLatin1Char('9'));
    }
    return false;
}

QJsonArray QNValidator::validArray(const QJsonValue &value) {
    return value.isArray() ? value.toArray() : QJsonArray();
}

QJsonObject QNValidator::validDictionary(const QJsonValue &value) {
    return value.isObject() ? value.toObject() : QJsonObject();
}
