#pragma once

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

// A decoded reply as one line a test can compare: "<none>" for no object, "text:" and
// the text for a text, compact JSON for an object or an array.
inline QString describeDecodedReply(const QJsonValue &v)
{
    if (v.isUndefined())
        return QStringLiteral("<none>");
    if (v.isString())
        return QStringLiteral("text:") + v.toString();
    if (v.isObject())
        return QString::fromUtf8(QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact));
    if (v.isArray())
        return QString::fromUtf8(QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact));
    return QStringLiteral("<other>");
}
