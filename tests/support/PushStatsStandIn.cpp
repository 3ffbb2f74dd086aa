#include "support/PushStatsStandIn.h"

#include "support/AccountStandIn.h"
#include "support/StandInReplies.h"

#include <QJsonDocument>
#include <QJsonObject>

PushStatsStandIn::PushStatsStandIn(QObject *parent)
    : QObject(parent)
{
}

void PushStatsStandIn::install(StandInServer &server, const AccountStandIn *accounts)
{
    // Kept as a raw pointer. When it is null, user keys become the session itself and answerTags()
    // does not refuse anonymous reads.
    m_accounts = accounts;
    server.setHandler(QStringLiteral("main"), "/idevice/register",
                      [this](const RecordedRequest &r) { return answerRegistration(r); });
    server.setHandler(QStringLiteral("main"), "/idevice/gettags",
                      [this](const RecordedRequest &r) { return answerTags(r); });
    server.setHandler(QStringLiteral("statistics"), "/appsta.js",
                      [this](const RecordedRequest &r) { return answerStatistics(r); });
}

void PushStatsStandIn::setServerTags(const QJsonArray &tags)
{
    m_serverTags = tags;
    // Dropping the per-user tags makes the new fallback the answer for every user, including users
    // who registered before.
    m_userTags.clear();
}

QJsonArray PushStatsStandIn::serverTags(const QString &sid) const
{
    // A user with no entry gets the fallback. So does an empty sid, whose empty key registration
    // never stores.
    return m_userTags.value(userOfSession(sid), m_serverTags);
}

QString PushStatsStandIn::userOfSession(const QString &sid) const
{
    if (sid.isEmpty())
        return QString();
    if (!m_accounts)
        return QStringLiteral("session:") + sid;
    const QString key = m_accounts->accountForSession(sid);
    // A session the accounts do not know yields an empty user, which both answer methods treat as
    // nobody.
    return key.isEmpty() ? QString() : QStringLiteral("account:") + key;
}

QString PushStatsStandIn::userOf(const RecordedRequest &request) const
{
    const QStringList sessions = StandInReplies::sessionIds(request);
    // Without accounts only the first session id counts. An empty list gives an empty value(0),
    // and so no user.
    if (!m_accounts)
        return userOfSession(sessions.value(0));
    // Only a session the accounts know names a user; an ended one names nobody.
    for (const QString &sid : sessions) {
        const QString user = userOfSession(sid);
        if (!user.isEmpty())
            return user;
    }
    return QString();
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
    // Repeated form keys keep their last value, since QVariantMap::insert replaces.
    for (const auto &pair : request.formItems())
        form.insert(pair.first, pair.second);
    m_registrations << form;
    Q_EMIT registrationReceived(form);
    // A scripted reply still records the registration and emits the signal, but it never changes
    // any tags.
    if (m_registerReply)
        return *m_registerReply;

    // Without a session the server cannot tell whose tags they are (the reset a
    // logout sends comes after the session ended): they change no user's.
    const QString user = userOf(request);
    if (m_registerCode == 1 && !user.isEmpty()
        && form.value(QStringLiteral("method")).toString() == QLatin1String("replace")) {
        QJsonArray tags;
        const QString text = form.value(QStringLiteral("tags")).toString();
        // A tags value of "0" is stored as an empty list. Empty parts are skipped, so "3,,7"
        // stores [3,7].
        if (text != QLatin1String("0")) {
            for (const QString &tag : text.split(QLatin1Char(','), Qt::SkipEmptyParts))
                tags.append(tag.toInt());
        }
        m_userTags.insert(user, tags);
    }
    const QJsonObject reply{{QStringLiteral("code"), m_registerCode},
                            {QStringLiteral("msg"), m_registerCode == 1 ? QStringLiteral("ok")
                                                                        : QStringLiteral("registration refused")}};
    return ScriptedReply::json(QJsonDocument(reply).toJson(QJsonDocument::Compact));
}

ScriptedReply PushStatsStandIn::answerTags(const RecordedRequest &request)
{
    ++m_tagReads;
    Q_EMIT tagsRead();
    const QString user = userOf(request);
    // With accounts, an anonymous read under an accepting code gets a -1 envelope instead of the
    // fallback. Any code other than 1 is answered as scripted, whoever asks.
    if (m_accounts && user.isEmpty() && m_tagsCode == 1)
        return StandInReplies::envelope(-1, QString::fromUtf8("请先登录"));
    QJsonObject reply{{QStringLiteral("code"), m_tagsCode}, {QStringLiteral("msg"), QString()}};
    if (m_tagsCode == 1)
        reply.insert(QStringLiteral("data"), m_userTags.value(user, m_serverTags));
    return ScriptedReply::json(QJsonDocument(reply).toJson(QJsonDocument::Compact));
}

ScriptedReply PushStatsStandIn::answerStatistics(const RecordedRequest &request)
{
    m_statistics << request;
    Q_EMIT eventReceived(request.queryValue(QStringLiteral("session")));
    // The statistics server answers with a script nobody reads.
    return ScriptedReply::text("/* ok */", "text/javascript");
}
