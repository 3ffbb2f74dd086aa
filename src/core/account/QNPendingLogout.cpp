#include "core/account/QNPendingLogout.h"

#include "core/account/QNAuthManagementEngine.h"
#include "core/account/QNSessionCookies.h"
#include "core/net/QNReplyEnvelope.h"
#include "core/net/QNSessionManager.h"
#include "core/services/QNPushModel.h"
#include "platform/foundation/Keychain.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>

namespace {

// The servers' answer to a request whose session they do not hold ("请先登录").
constexpr int kNoSuchSessionCode = -1;

// The logouts on their way, by session id. A task is gone once its completion ran
// or the network stack it belonged to was dropped, so neither leaves a session
// marked as on its way for good.
QHash<QString, QPointer<DataTask>> &sending()
{
    static QHash<QString, QPointer<DataTask>> tasks;
    return tasks;
}

bool isSending(const QString &sid)
{
    return !sending().value(sid).isNull();
}

void store(const QStringList &sessions)
{
    const QString key = QNPendingLogout::keychainKey();
    bool stored = false;
    if (sessions.isEmpty()) {
        stored = !Keychain::contains(key) || Keychain::removeItemForKey(key);
    } else {
        const QByteArray text = QJsonDocument(QJsonArray::fromStringList(sessions)).toJson(QJsonDocument::Compact);
        stored = Keychain::setString(QString::fromUtf8(text), key);
    }
    if (!stored)
        qWarning("QNPendingLogout: the sessions still to end on the server could not be kept in the keychain");
}

} // namespace

QString QNPendingLogout::keychainKey()
{
    return QStringLiteral("kPendingLogoutSessionsKey");
}

QStringList QNPendingLogout::pendingSessions()
{
    const QString text = Keychain::stringForKey(keychainKey());
    if (text.isEmpty())
        return {};
    QStringList sessions;
    for (const QJsonValue &value : QJsonDocument::fromJson(text.toUtf8()).array()) {
        if (value.isString() && !value.toString().isEmpty() && !sessions.contains(value.toString()))
            sessions << value.toString();
    }
    return sessions;
}

void QNPendingLogout::remember(const QString &sid)
{
    if (sid.isEmpty())
        return;
    QStringList sessions = pendingSessions();
    if (sessions.contains(sid))
        return;
    sessions << sid;
    while (sessions.size() > kMaximumPendingSessions)
        sessions.removeFirst();
    store(sessions);
}

void QNPendingLogout::forget(const QString &sid)
{
    QStringList sessions = pendingSessions();
    if (sessions.removeAll(sid) > 0)
        store(sessions);
}

void QNPendingLogout::send(const QString &sid, bool withCookies)
{
    if (sid.isEmpty() || isSending(sid))
        return;
    const QVariantMap parameters = {{QStringLiteral("sid"), sid}};
    auto completion = [sid](const HTTPURLResponse &, const QJsonValue &object, const Error &) {
        sending().remove(sid);
        const QNReplyEnvelope envelope = QNReplyEnvelope::fromObject(object);
        if (envelope.isSuccess() || (envelope.isEnvelope && envelope.code == kNoSuchSessionCode))
            forget(sid);
        else
            qWarning("QNPendingLogout: the account server has not ended a session; its logout is sent again later");
    };
    QNSessionManager &client = QNSessionManager::sharedIDSessionManager();
    const QString path = QStringLiteral("user/logout");
    // Even the logout of the session the store holds keeps its answer away from the
    // store: it may come after the user has signed in again, and a server that
    // clears its session cookie on logout would clear the new session's. So the
    // store's cookies of the moment go along as a header of their own.
    const QByteArray cookies =
        withCookies ? qn::storedCookieHeader(QUrl(client.baseAddress() + QLatin1Char('/') + path)) : QByteArray();
    DataTask *task = client.dataTaskWithoutCookies("GET", QNRequestEffect::Changes, path, parameters, cookies, completion);
    sending().insert(sid, task);
    task->resume();
}

void QNPendingLogout::sendPending()
{
    const QString current = QNAuthManagementEngine::sharedEngine().sid();
    for (const QString &sid : pendingSessions()) {
        if (!current.isEmpty() && sid == current)
            forget(sid);
        else
            send(sid, false);
    }
    QNPushModel::sharedModel().sendPendingTagsReset();
}
