/*
 * Sends the feedback request and hands its outcome to exactly one of the two callbacks, either of
 * which may be empty.
 */
#include "personal/model/QNFeedbackModel.h"

#include "core/net/QNSessionManager.h"

void QNFeedbackModel::loadFeedbackInfo(const QVariantMap &parameters, Success success, Failure failure)
{
    DataTask *task = QNSessionManager::sharedWWWSessionManager().dataTaskWithMethod(
        "GET", QNRequestEffect::Changes, QStringLiteral("help/advise"), parameters,
        [success, failure](const HTTPURLResponse &, const QJsonValue &object, const Error &error) {
            // A transport error wins over any decoded body, so success never sees a reply that
            // came with an error.
            if (error) {
                if (failure)
                    failure(error);
                return;
            }
            if (success)
                success(object);
        });
    task->resume();
}
