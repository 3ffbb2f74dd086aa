#include "core/foundation/QNValidator.h"

QString QNValidator::validString(const QJsonValue &value)
{
    if (value.isString())
        return value.toString();
    if (value.isDouble()) {
        const double d = value.toDouble();
        // Integral values print without a fraction, as the servers' ids and codes need.
        if (d == double(qint64(d)) && qAbs(d) < 9.0e15)
            return QString::number(qint64(d));
        return QString::number(d, 'g', 17);
    }
    if (value.isBool())
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    return QString();
}

bool QNValidator::validBool(const QJsonValue &value)
{
    if (value.isBool())
        return value.toBool();
    if (value.isDouble())
        return value.toDouble() != 0;
    if (value.isString()) {
        // A string's boolean value: leading blanks skipped, then "Y", "y", "T", "t" or a
        // non-zero digit (after an optional sign and zeros) mean true.
        const QString s = value.toString().trimmed();
        int i = 0;
        if (i < s.size() && (s[i] == QLatin1Char('+') || s[i] == QLatin1Char('-')))
            ++i;
        while (i < s.size() && s[i] == QLatin1Char('0'))
            ++i;
        if (i >= s.size())
            return false;
        const QChar c = s[i];
        return c == QLatin1Char('Y') || c == QLatin1Char('y') || c == QLatin1Char('T') || c == QLatin1Char('t')
               || (c >= QLatin1Char('1') && c <= QLatin1Char('9'));
    }
    return false;
}

QJsonArray QNValidator::validArray(const QJsonValue &value)
{
    return value.isArray() ? value.toArray() : QJsonArray();
}

QJsonObject QNValidator::validDictionary(const QJsonValue &value)
{
    return value.isObject() ? value.toObject() : QJsonObject();
}
