#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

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
    // The array itself, else an empty array.
    static QJsonArray validArray(const QJsonValue &value);
    // The object itself, else an empty object.
    static QJsonObject validDictionary(const QJsonValue &value);

    QNValidator() = delete;
};
