/*
 * Reads one member of a JSON object as text, and keeps a missing or null member apart by returning
 * a null QString.
 */
#include "personal/model/SubscribeValues.h"

#include "core/foundation/QNValidator.h"

namespace qn {

QString subscribeValue(const QJsonObject &object, QLatin1String key)
{
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull())
        return QString();
    return QNValidator::validString(value);
}

} // namespace qn
