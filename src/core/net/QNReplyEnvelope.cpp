#include "core/net/QNReplyEnvelope.h"

#include "core/foundation/QNValidator.h"

#include <QJsonObject>

#include <climits>

QNReplyEnvelope QNReplyEnvelope::fromObject(const QJsonValue &object)
{
    QNReplyEnvelope envelope;
    if (!object.isObject())
        return envelope;
    const QJsonObject o = object.toObject();
    envelope.isEnvelope = true;
    // A numeric text counts by its leading integer (" 1 " is 1); a code that is no
    // number, or none an int holds (3000000000), is missing: a refusal.
    envelope.code = int(QNValidator::validInteger(o.value(QStringLiteral("code")), INT_MIN, INT_MAX).value_or(0));
    envelope.data = o.value(QStringLiteral("data"));
    envelope.msg = QNValidator::validString(o.value(QStringLiteral("msg")));
    return envelope;
}
