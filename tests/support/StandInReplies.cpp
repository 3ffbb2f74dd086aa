#include "support/StandInReplies.h"

#include "support/AccountStandIn.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace StandInReplies {

ScriptedReply envelope(int code, const QString &msg, const QJsonValue &data)
{
    QJsonObject reply{{QStringLiteral("code"), code}, {QStringLiteral("msg"), msg}};
    if (!data.isUndefined())
        reply.insert(QStringLiteral("data"), data);
    return ScriptedReply::json(QJsonDocument(reply).toJson(QJsonDocument::Compact));
}

QStringList sessionIds(const RecordedRequest &request)
{
    QStringList ids;
    ids << request.queryValue(QStringLiteral("sid"));
    for (const auto &header : request.headers) {
        if (header.second == "Cookie:sid")
            ids << QString::fromLatin1(header.first) << QString::fromLatin1(header.first).toLower();
    }
    for (const QByteArray &cookie : request.header("Cookie").split(';')) {
        const QByteArray c = cookie.trimmed();
        if (c.startsWith("PHPSESSID="))
            ids << QString::fromLatin1(c.mid(10));
    }
    ids.removeAll(QString());
    return ids;
}

QString accountPhone(const RecordedRequest &request, const QHash<QString, QString> &sessions,
                     const AccountStandIn *accounts)
{
    for (const QString &sid : sessionIds(request)) {
        if (sessions.contains(sid))
            return sessions.value(sid);
        if (accounts) {
            const QString phone = accounts->accountPhoneForSession(sid);
            if (!phone.isEmpty())
                return phone;
        }
    }
    return QString();
}

} // namespace StandInReplies
