#include "personal/model/QNScoreInfoModel.h"

#include "core/account/QNAuthManagementEngine.h"
#include "core/net/InvalidLoginState.h"
#include "core/net/QNReplyEnvelope.h"
#include "core/net/QNSessionManager.h"
#include "platform/net/LatestRequest.h"

void QNScoreInfoModel::signInfoOnSuccess(Success success, Failure failure, LatestRequest *request)
{
    QNAuthManagementEngine &engine = QNAuthManagementEngine::sharedEngine();
    const QVariantMap parameters = {{QStringLiteral("busid"), 1}, {QStringLiteral("sid"), engine.sid()}};
    // A cancelled task may still bring the answer that was already on its way, so the
    // session is compared again when it lands.
    const quint64 session = engine.sessionRequests().generation();
    DataTaskCompletion reply = [success, failure, session](const HTTPURLResponse &, const QJsonValue &object,
                                                           const Error &error) {
        QNAuthManagementEngine &engine = QNAuthManagementEngine::sharedEngine();
        if (engine.sessionRequests().generation() != session)
            return;
        if (!object.isObject() || error) {
            // A reply that is no envelope says nothing about the sign-in.
            const Error reason = error ? error
                                       : Error(QString::fromLatin1(kQNErrorDomain), 7474,
                                               {{QStringLiteral("message"), QStringLiteral("malformed reply")}});
            if (failure)
                failure(reason, QString());
            return;
        }
        const QNReplyEnvelope envelope = QNReplyEnvelope::fromObject(object);
        if (!envelope.isSuccess()) {
            if (failure)
                failure(Error(), envelope.msg);
            return;
        }
        const QNScoreItem item(envelope.data);
        // Not when a server has said meanwhile that nobody is signed in.
        if (engine.loginState() == QNLoginStateLoggedIn) {
            engine.setScore(item.score());
            engine.setSign(1);
            engine.refreshStoredData();
        }
        if (success)
            success(item);
    };
    const LatestRequest::Ticket ticket = request ? request->begin() : 0;
    if (request)
        reply = request->answer(ticket, std::move(reply));
    DataTask *task = QNSessionManager::sharedJIFENSessionManager().dataTaskWithMethod(
        "GET", QNRequestEffect::Changes, QStringLiteral("sign"), parameters, true, std::move(reply));
    if (request)
        request->attach(ticket, task);
    task->resume();
}
