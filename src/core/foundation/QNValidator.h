#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

// Type-safe reading of decoded JSON values: JSON null and missing values become
// the neutral value of the asked type.
class QNValidator
{
public:
    static bool isEmptyString(const QString &string) { return string.isEmpty(); }
    static bool isNotEmptyString(const QString &string) { return !string.isEmpty(); }

    // Text of a string; the decimal text of a number; "" for anything else.
    static QString validString(const QJsonValue &value);
    // A number's or a string's boolean value; false for anything else.
    static bool validBool(const QJsonValue &value);
    static QJsonArray validArray(const QJsonValue &value);
    static QJsonObject validDictionary(const QJsonValue &value);
};
