#pragma once

#include "platform/foundation/Error.h"

#include <QJsonValue>
#include <QVariantMap>
#include <functional>

// Sends feedback: GET "help/advise" on the main application server with the
// parameters as given ("title", "contact", "content"), without the session.
// success(reply) for any decoded reply (the caller reads its code), failure(error)
// after a transport failure. Exactly one callback runs, on the main thread.
class QNFeedbackModel
{
public:
    using Success = std::function<void(const QJsonValue &reply)>;
    using Failure = std::function<void(const Error &error)>;

    static void loadFeedbackInfo(const QVariantMap &parameters, Success success, Failure failure);

    QNFeedbackModel() = delete;
};
