#include "support/PushStatsStandIn.h"

#include <QJsonDocument>
#include <QJsonObject>

PushStatsStandIn::PushStatsStandIn(QObject *parent)
    : QObject(parent)
{
}

void PushStatsStandIn::install(StandInServer &server)
{
    server.setHandler(QStringLiteral("main"), "/idevice/register",
                      [this](const RecordedRequest &r) { return answerRegistration(r); });
    server.setHandler(QStringLiteral("main"), "/idevice/gettags",
                      [this](const RecordedRequest &r) { return answerTags(r); });
    server.setHandler(QStringLiteral("statistics"), "/appsta.js",
                      [this](const RecordedRequest &r) { return answerStatistics(r); });
}

QStringList PushStatsStandIn::events() const
{
    QStringList sessions;
    for (const RecordedRequest &r : m_statistics)
        sessions << r.queryValue(QStringLiteral("session"));
    return sessions;
}

void PushStatsStandIn::clear()
{
    m_registrations.clear();
    m_tagReads = 0;
    m_statistics.clear();
}

ScriptedReply PushStatsStandIn::answerRegistration(const RecordedRequest &request)
{
    QVariantMap form;
    for (const auto &pair : request.formItems())
        form.insert(pair.first, pair.second);
    m_registrations << form;
    Q_EMIT registrationReceived(form);
    if (m_registerReply)
        return *m_registerReply;

    if (m_registerCode == 1 && m_tagsFollowRegistrations
        && form.value(QStringLiteral("method")).toString() == QLatin1String("replace")) {
        QJsonArray tags;
        const QString text = form.value(QStringLiteral("tags")).toString();
        if (text != QLatin1String("0")) {
            for (const QString &tag : text.split(QLatin1Char(','), Qt::SkipEmptyParts))
                tags.append(tag.toInt());
        }
        m_serverTags = tags;
    }
    const QJsonObject reply{{QStringLiteral("code"), m_registerCode},
                            {QStringLiteral("msg"), m_registerCode == 1 ? QStringLiteral("ok")
                                                                        : QStringLiteral("registration refused")}};
    return ScriptedReply::json(QJsonDocument(reply).toJson(QJsonDocument::Compact));
}

ScriptedReply PushStatsStandIn::answerTags(const RecordedRequest &)
{
    ++m_tagReads;
    Q_EMIT tagsRead();
    QJsonObject reply{{QStringLiteral("code"), m_tagsCode}, {QStringLiteral("msg"), QString()}};
    if (m_tagsCode == 1)
        reply.insert(QStringLiteral("data"), m_serverTags);
    return ScriptedReply::json(QJsonDocument(reply).toJson(QJsonDocument::Compact));
}

ScriptedReply PushStatsStandIn::answerStatistics(const RecordedRequest &request)
{
    m_statistics << request;
    Q_EMIT eventReceived(request.queryValue(QStringLiteral("session")));
    // The statistics server answers with a script nobody reads.
    return ScriptedReply::text("/* ok */", "text/javascript");
}
