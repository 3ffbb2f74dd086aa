#pragma once

#include <QJsonObject>
#include <QString>

namespace qn {
// A member of a subscription reply as text: a string as it stands, a number as its
// decimal text (integers exactly), a boolean as "1" or "0"; a null QString when
// the member is missing or null, and "" for an array or an object.
QString subscribeValue(const QJsonObject &object, QLatin1String key);
} // namespace qn
