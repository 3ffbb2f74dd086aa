#pragma once

#include "support/StandInServer.h"

#include <QHash>
#include <QJsonArray>
#include <QObject>
#include <QStringList>
#include <QVariantMap>
#include <optional>

class AccountStandIn;

// The push and statistics endpoints of the stand-in servers: "idevice/register"
// and "idevice/gettags" on the main role, "appsta.js" on the statistics role.
// They record what arrives and answer with scriptable codes. As the push server
// does, they keep the sender tags per user: an accepted "replace" registration
// made in a user's session sets that user's tags, and the tag read of a session
// serves its user's (the tags set with setServerTags for a user who registered
// none since). A user is the account the session belongs to when an account
// stand-in is given (by its key, whichever road it signed in by), else the
// session itself. With an account stand-in, a tag read whose sessions belong to
// no signed-in account is refused ({"code":-1}): the server cannot tell whose tags
// to serve, and "no tags" would read as the user's choice. Without one, a read
// without any session is served the tags set for every user (model tests).
class PushStatsStandIn : public QObject
{
    Q_OBJECT
public:
    explicit PushStatsStandIn(QObject *parent = nullptr);

    // Installs the three handlers on `server` (which must outlive their use);
    // `accounts` (may be null, else must outlive their use) names the users.
    void install(StandInServer &server, const AccountStandIn *accounts = nullptr);

    // "code" of the "idevice/register" replies (default 1, accepted).
    void setRegisterCode(int code) { m_registerCode = code; }
    // Answers registrations with this reply instead (a transport failure, an error
    // page) until cleared.
    void setRegisterReply(const std::optional<ScriptedReply> &reply) { m_registerReply = reply; }
    // "code" of the "idevice/gettags" replies (default 1).
    void setTagsCode(int code) { m_tagsCode = code; }
    // The tags the server holds for every user from now on (default []), until a
    // user registers others.
    void setServerTags(const QJsonArray &tags);
    // The tags the server holds for the user of a session (what its read serves).
    QJsonArray serverTags(const QString &sid = QString()) const;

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
    // The user a request's session stands for; empty without a session.
    QString userOf(const RecordedRequest &request) const;
    QString userOfSession(const QString &sid) const;

    const AccountStandIn *m_accounts = nullptr;
    int m_tagsCode = 1;
    QJsonArray m_serverTags;
    QHash<QString, QJsonArray> m_userTags;
    QList<QVariantMap> m_registrations;
    int m_tagReads = 0;
    QList<RecordedRequest> m_statistics;
};
