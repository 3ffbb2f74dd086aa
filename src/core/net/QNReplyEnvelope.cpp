#include "core/net/QNReplyEnvelope.h"

#include "core/foundation/QNValidator.h"

#include <QJsonObject>

namespace {
// A numeric text counts by its leading integer ("1" and " 1 " are 1, "x" is 0).
int leadingInteger(const QString &text)
{
    const QString t = text.trimmed();
    qsizetype i = 0;
    if (i < t.size() && (t[i] == QLatin1Char('-') || t[i] == QLatin1Char('+')))
        ++i;
    while (i < t.size() && t[i].isDigit() && t[i].unicode() < 128)
        ++i;
    return t.left(i).toInt();
}
} // namespace

QNReplyEnvelope QNReplyEnvelope::fromObject(const QJsonValue &object)
{
    QNReplyEnvelope envelope;
    if (!object.isObject())
        return envelope;
    const QJsonObject o = object.toObject();
    envelope.isEnvelope = true;
    const QJsonValue code = o.value(QStringLiteral("code"));
    if (code.isDouble())
        envelope.code = int(code.toDouble());
    else if (code.isString())
        envelope.code = leadingInteger(code.toString());
    else if (code.isBool())
        envelope.code = code.toBool() ? 1 : 0;
    envelope.data = o.value(QStringLiteral("data"));
    envelope.msg = QNValidator::validString(o.value(QStringLiteral("msg")));
    return envelope;
}
