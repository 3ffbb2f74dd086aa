#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QVariant>

// The text form of decoded values in diagnostic lines (the phone code's
// NSDictionary(Log) and NSArray(Log)), printing Chinese text as characters.
//
// An object prints as "{\n", then per entry (in the object's own order) a tab,
// the key, " = ", the value's text and ",\n", then "}"; an array as "[\n", then each
// element's text and ",\n", then "]". The last comma of the finished text is then
// removed, so the last entry ends in a bare line break; an empty collection prints
// as "{\n}" or "[\n]". Nested collections print the same way (without extra
// indentation), strings as themselves, numbers as decimal text, booleans as 1 or 0,
// JSON null as "<null>", a missing value as "(null)".
namespace qn {

QString descriptionWithLocale(const QJsonValue &value);
QString descriptionWithLocale(const QJsonObject &object);
QString descriptionWithLocale(const QJsonArray &array);

// QVariantMap / QVariantHash print as objects, QVariantList / QStringList as arrays,
// other values by QVariant::toString(); an invalid QVariant as "(null)" and a null
// pointer value as "<null>".
QString descriptionWithLocale(const QVariant &value);

} // namespace qn
