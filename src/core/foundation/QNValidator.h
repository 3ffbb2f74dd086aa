#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <limits>
#include <optional>

// Type-safe reading of decoded JSON values: JSON null and missing values become
// the neutral value of the asked type.
class QNValidator {
public:
    // True for a null or empty string.
    static bool isEmptyString(const QString &string) { return string.isEmpty(); }
    static bool isNotEmptyString(const QString &string) { return !string.isEmpty(); }

    // A string itself; a number's decimal text (integers exactly, "5", "0.1");
    // a boolean "1" or "0" (decoded booleans are numbers on the phone platform);
    // "" (empty, not null) for null, missing, arrays and objects.
    static QString validString(const QJsonValue &value);
    // A boolean itself; a number: not zero; a string: its leading blanks, sign and
    // zeros skipped, true when "Y", "y", "T", "t" or 1-9 follows ("yes", "1", " 007",
    // "true"; not "no", "0", "", "false"); false for anything else.
    static bool validBool(const QJsonValue &value);
    // A number: the number itself; the leading number of a text (" 12.5s" is 12.5,
    // "4.5e17s" is 4.5e17); a boolean 1 or 0. Nothing for null, missing, arrays,
    // objects, texts that start with no number and numbers no double holds ("1e999").
    static std::optional<double> validNumber(const QJsonValue &value);
    // Seconds since the epoch: a number as validNumber() reads it, within the range
    // dates are kept in (±8.64e12 s); a time no calendar shows ("time":1e300,
    // "4.5e17s") reads as missing, so turning it into milliseconds stays defined.
    static std::optional<double> validTimestamp(const QJsonValue &value);
    // A whole number within [minimum, maximum]: a number truncated toward zero (ids
    // beyond 2^53 exactly), the leading integer of a text (" 7 ", "-3x"), a boolean
    // 1 or 0. Everything else, and every value outside the range, is nothing: a
    // reply's 1e30 or "99999999999999999999" reads as missing, never as a wrapped
    // or undefined integer.
    static std::optional<qint64> validInteger(const QJsonValue &value,
                                              qint64 minimum = std::numeric_limits<qint64>::min(),
                                              qint64 maximum = std::numeric_limits<qint64>::max());
    // The array itself, else an empty array.
    static QJsonArray validArray(const QJsonValue &value);
    // The object itself, else an empty object.
    static QJsonObject validDictionary(const QJsonValue &value);

    QNValidator() = delete;
};
