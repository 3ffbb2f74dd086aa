#pragma once

#include "personal/model/QNScoreItem.h"
#include "platform/foundation/Error.h"

#include <functional>

class LatestRequest;

// The daily sign-in for points: "sign" on the points server, authenticated, with
// "busid" 1 and the session's "sid".
//
// Accepted (code 1): the account engine takes the new balance and the signed-today
// flag and keeps both with the stored profile, so the control row stays "已签到"
// until the next profile says otherwise; then success(record).
// Refused (any other code): failure with a null Error and the server's "msg".
// A transport failure or a reply that is not an object: failure with an error and
// no message. Exactly one callback runs, on the main thread, unless the session the
// sign-in was asked under has ended (a logout, another sign-in) by the time it is
// answered: the points were that session's, so the answer reaches nobody, neither
// the engine nor a callback.
class QNScoreInfoModel
{
public:
    using Success = std::function<void(const QNScoreItem &item)>;
    using Failure = std::function<void(const Error &error, const QString &message)>;

    // With `request` (a holder in the account engine's session scope), the sign-in is
    // that holder's request: its end with the session cancels it, and isRunning()
    // tells the caller whether an answer may still come.
    static void signInfoOnSuccess(Success success, Failure failure, LatestRequest *request = nullptr);

    QNScoreInfoModel() = delete;
};
