#include "personal/model/QNScoreInfoModel.h"

#include "core/account/QNAuthManagementEngine.h"
#include "core/net/InvalidLoginState.h"
#include "core/net/QNReplyEnvelope.h"
#include "core/net/QNSessionManager.h"

void QNScoreInfoModel::signInfoOnSuccess(Success success, Failure failure)
{
    const QVariantMap parameters = {{QStringLiteral("busid"), 1},
                                    {QStringLiteral("sid"), QNAuthManagementEngine::sharedEngine().sid()}};
    QNSessionManager::sharedJIFENSessionManager()
        .dataTaskWithMethod("GET", QStringLiteral("sign"), parameters, true,
                            [success, failure](const HTTPURLResponse &, const QJsonValue &object, const Error &error) {
                                if (!object.isObject() || error) {
                                    // A reply that is no envelope says nothing about the sign-in.
                                    const Error reason = error ? error
                                                               : Error(QString::fromLatin1(kQNErrorDomain), 7474,
                                                                       {{QStringLiteral("message"),
                                                                         QStringLiteral("malformed reply")}});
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
                                QNAuthManagementEngine &engine = QNAuthManagementEngine::sharedEngine();
                                // Not when the account logged out while the request was out.
                                if (engine.loginState() == QNLoginStateLoggedIn) {
                                    engine.setScore(item.score());
                                    engine.setSign(1);
                                    engine.refreshStoredData();
                                }
                                if (success)
                                    success(item);
                            })
        ->resume();
}
