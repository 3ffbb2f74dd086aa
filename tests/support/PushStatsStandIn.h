#pragma once

#include "support/StandInServer.h"

#include <QJsonArray>
#include <QObject>
#include <QStringList>
#include <QVariantMap>
#include <optional>

// The push and statistics endpoints of the stand-in servers: "idevice/register"
// and "idevice/gettags" on the main role, "appsta.js" on the statistics role.
// They record what arrives and answer with scriptable codes and tags; the
// registrations change nothing unless tagsFollowRegistrations is set.
class PushStatsStandIn : public QObject
{
    Q_OBJECT
public:
    explicit PushStatsStandIn(QObject *parent = nullptr);

    // Installs the three handlers on `server` (which must outlive their use).
    void install(StandInServer &server);

    // "code" of the "idevice/register" replies (default 1, accepted).
    void setRegisterCode(int code) { m_registerCode = code; }
    // Answers registrations with this reply instead (a transport failure, an error
    // page) until cleared.
    void setRegisterReply(const std::optional<ScriptedReply> &reply) { m_registerReply = reply; }
    // "code" and "data" of the "idevice/gettags" replies (default 1 and []).
    void setTagsCode(int code) { m_tagsCode = code; }
    void setServerTags(const QJsonArray &tags) { m_serverTags = tags; }
    // Served tags follow each accepted "replace" registration ("0" serves []).
    void setTagsFollowRegistrations(bool follow) { m_tagsFollowRegistrations = follow; }
    QJsonArray serverTags() const { return m_serverTags; }

    // The form fields of each registration, in arrival order.
    QList<QVariantMap> registrations() const { return m_registrations; }
    int tagReads() const { return m_tagReads; }
    // The "session" value of each statistics request, and the requests themselves.
    QStringList events() const;
    QList<RecordedRequest> statisticsRequests() const { return m_statistics; }
    void clear();

Q_SIGNALS:
    void registrationReceived(const QVariantMap &form);
    void tagsRead();
    void eventReceived(const QString &session);

private:
    ScriptedReply answerRegistration(const RecordedRequest &request);
    ScriptedReply answerTags(const RecordedRequest &request);
    ScriptedReply answerStatistics(const RecordedRequest &request);

    int m_registerCode = 1;
    std::optional<ScriptedReply> m_registerReply;
    int m_tagsCode = 1;
    QJsonArray m_serverTags;
    bool m_tagsFollowRegistrations = false;
    QList<QVariantMap> m_registrations;
    int m_tagReads = 0;
    QList<RecordedRequest> m_statistics;
};
