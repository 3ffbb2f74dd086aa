#pragma once

#include <QJsonValue>
#include <QString>

// The servers' reply envelope {"code", "data", "msg"}. Only a JSON object is an
// envelope: a text or an array decoded from a 2xx reply reads as a refusal (code 0),
// and so does a missing reply.
struct QNReplyEnvelope {
    bool isEnvelope = false;
    int code = 0;
    QJsonValue data;
    QString msg;

    static QNReplyEnvelope fromObject(const QJsonValue &object);
    bool isSuccess() const { return isEnvelope && code == 1; }
};
