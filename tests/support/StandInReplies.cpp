#include "support/StandInReplies.h"

#include "support/AccountStandIn.h"

#include <QJsonDocument>
#include <QTest>
#include <QJsonObject>

namespace StandInReplies {

ScriptedReply envelope(int code, const QString &msg, const QJsonValue &data)
{
    QJsonObject reply{{QStringLiteral("code"), code}, {QStringLiteral("msg"), msg}};
    // With no data, envelope(1, "") gives {"code":1,"msg":""}, with no "data" key at all.
    if (!data.isUndefined())
        reply.insert(QStringLiteral("data"), data);
    return ScriptedReply::json(QJsonDocument(reply).toJson(QJsonDocument::Compact));
}

QStringList sessionIds(const RecordedRequest &request)
{
    QStringList ids;
    ids << request.queryValue(QStringLiteral("sid"));
    for (const auto &header : request.headers) {
        // The id is the header's name. Both the name as sent and its lower-case form become
        // candidates.
        if (header.second == "Cookie:sid")
            ids << QString::fromLatin1(header.first) << QString::fromLatin1(header.first).toLower();
    }
    // A missing Cookie header splits into one empty piece, which is skipped. From "a=1;
    // PHPSESSID=xyz", mid(10) drops the ten characters of "PHPSESSID=" and leaves "xyz".
    for (const QByteArray &cookie : request.header("Cookie").split(';')) {
        const QByteArray c = cookie.trimmed();
        if (c.startsWith("PHPSESSID="))
            ids << QString::fromLatin1(c.mid(10));
    }
    // A request without a "sid" parameter adds a null QString first, and this removes it.
    ids.removeAll(QString());
    return ids;
}

QString accountKey(const QString &name, const AccountStandIn *accounts)
{
    const QString key = accounts ? accounts->accountKey(name) : QString();
    return key.isEmpty() ? name : key;
}

QString accountOf(const RecordedRequest &request, const QHash<QString, QString> &sessions,
                  const AccountStandIn *accounts)
{
    for (const QString &sid : sessionIds(request)) {
        if (sessions.contains(sid))
            return accountKey(sessions.value(sid), accounts);
        if (accounts) {
            const QString key = accounts->accountForSession(sid);
            if (!key.isEmpty())
                return key;
        }
    }
    return QString();
}

ScriptedReply captivePortalPage()
{
    return ScriptedReply::text("<!DOCTYPE html><html><head><title>Wi-Fi</title></head>"
                               "<body><form action=\"/login\">Sign in to use the Internet</form></body></html>",
                               "text/html; charset=utf-8");
}

void addRowsOfRepliesThatAreNoData()
{
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QByteArray>("body");
    // The portal row reuses the content type and body that captivePortalPage() produces.
    const ScriptedReply portal = captivePortalPage();
    QTest::newRow("a captive portal's page") << portal.contentType << portal.body;
    QTest::newRow("an empty body") << QByteArray("application/json") << QByteArray();
    QTest::newRow("an array") << QByteArray("application/json") << QByteArray("[]");
}

} // namespace StandInReplies
