#pragma once

#include "core/account/QNSignInAttempt.h"
#include "core/account/QNUserInfo.h"
#include "core/net/QNRequestEffect.h"
#include "platform/foundation/Error.h"

#include <QJsonValue>
#include <QString>
#include <QVariantMap>
#include <functional>

class DataTask;
class QNSessionManager;

struct HTTPURLResponse;

// An encrypted parameter could not be made (the server's key is unusable, or the
// secret is empty): nothing was sent. Domain kQNErrorDomain.
inline constexpr int kQNEncryptionFailedErrorCode = 747476;
// The signed "mobile/prepare" was refused or gave no token, so the request that
// needed it was not sent. Domain kQNErrorDomain.
inline constexpr int kQNPrepareRefusedErrorCode = 747477;

// The account-server calls of the sign-in, sign-up, outside-account and logout
// screens, and the profile read (main server). Class operations only; the loader
// keeps no state between calls.
//
// Own-account requests first fetch a one-time token and the server's RSA key with
// a signed "mobile/prepare"; every secret then travels RSA-encrypted (Base64).
// Outside-account requests travel in plain.
//
// The calls that sign in (login, the outside-account calls, and the profile read that
// completes a sign-in) run as steps of a sign-in (QNSignInAttempt): their requests are
// cancelled when it is superseded, their callbacks run only while it is current, and
// the cookies their replies set reach the cookie store only then. A caller begins the
// sign-in through the account engine (loginWithType), which then waits for its result.
//
// Every call ends in exactly one of its callbacks, on the main thread (a call of a
// sign-in that is superseded ends in none). A failure carries the transfer's error,
// or a null Error when the server refused a well-formed request (the screens show
// their own text then). Callbacks are optional: an unset one is not called. Secrets
// (passwords, codes, tokens, session ids) never go to the console.
class QNUserIDLoader
{
public:
    using Failure = std::function<void(const Error &error)>;
    using TokenSuccess = std::function<void(const QString &token, const QString &publicKey)>;
    using SessionSuccess = std::function<void(const QString &sid)>;
    using ReplySuccess = std::function<void(const QJsonValue &object)>;
    using ReplySessionSuccess = std::function<void(const QJsonValue &object, const QString &sid)>;
    using UserInfoSuccess = std::function<void(const QNUserInfo &userInfo)>;
    using Success = std::function<void()>;

    // "mobile/prepare", signed: success(token, public key) from "data".
    static void prepareLoginOnSuccess(TokenSuccess success, Failure failure);
    // Prepare, then "user/dologin" with the encrypted login name and password:
    // success(session id from "Set-Cookie").
    static void login(const QNSignInAttempt &attempt, const QString &loginName, const QString &password,
                      SessionSuccess success, Failure failure);
    // "profile" on the main server (the session cookie names the user). Returns the
    // task that carries it, for a caller that may have to cancel it.
    static DataTask *achieveUserInformation(UserInfoSuccess success, Failure failure);
    // The profile read that completes `attempt`.
    static void achieveUserInformation(const QNSignInAttempt &attempt, UserInfoSuccess success, Failure failure);
    // "user/doregisterphone" with the four secrets encrypted with `pubkey`. Shows its
    // own HUD texts; a refusal reaches `faliure` with a null Error. When the answer
    // did not come in time the account may exist: the HUD says so and suggests
    // signing in, and `faliure` gets the time-out.
    static void registerPhoneNumber(const QString &phone, const QString &verifyCode, const QString &password,
                                    const QString &nickName, const QString &token, const QString &pubkey,
                                    Success success, Failure faliure);
    // The status HUD's text while a registration is out.
    static QString registrationStatus();
    // How long the registration request may take, in seconds (15 unless a test moves it).
    static double registrationTimeout();
    static void setRegistrationTimeout(double seconds);
    // Prepare, then "user/getmobilecode" with the encrypted phone and, when `find`
    // is not null, "find". success(token, public key) of the prepare, which the
    // registration then uses. When the code request went out and its answer was
    // lost (its outcome unknown), the SMS may be on its way: the loader says so
    // ("验证码可能已发送，请查看短信") and success gets the pair all the same, so the
    // code that arrives can be used. When no code could be asked for (the prepare
    // failed or was refused: kQNPrepareRefusedErrorCode) or the request failed before
    // it went out, `failure` gets that error and the screen says so; a refusal of
    // the code request itself shows the server's "msg" (or "获取验证码失败" without
    // one) and reaches `failure` with a null Error, so the screen adds nothing.
    static void achieveVerifyCode(const QString &phone, const QString &find, TokenSuccess success, Failure failure);
    // "callback/login": success(reply, session id) whatever the reply's code.
    static void thirdLogin(const QNSignInAttempt &attempt, int type, const QString &openid,
                           ReplySessionSuccess success, Failure failure);
    // "callback/name": success(reply) whatever the reply's code.
    static void thirdValidate(const QNSignInAttempt &attempt, const QString &name, ReplySuccess success,
                              Failure failure);
    // A fresh signed prepare (the given token is not sent), then "callback/reg"
    // with that prepare's token: success(reply, session id) whatever the code. A
    // prepare that fails, is refused or gives no token ends in `failure` (its
    // transfer error, else kQNPrepareRefusedErrorCode) and nothing is registered.
    static void thirdRegister(const QNSignInAttempt &attempt, const QString &name, const QString &token, int channel,
                              const QString &openid, ReplySessionSuccess success, Failure failure);
    // Ends the session: "user/logout" with the engine's "sid" goes out, then the
    // session ends on the device whatever the server will answer (engine logout,
    // stored fields and the keychain's session id, the session's cookies), and
    // success follows on the main thread. Until the server answers, the session
    // is pending (QNPendingLogout) and its logout is sent again later.
    static void logoutOnSuccess(Success success);

    // The failure of a request that was not sent because a secret could not be
    // encrypted (kQNEncryptionFailedErrorCode).
    static Error encryptionError();

    QNUserIDLoader() = delete;

private:
    using Completion = std::function<void(const HTTPURLResponse &, const QJsonValue &, const Error &)>;
    // "timestamp", "rand" and "sign" of a prepare request.
    static QVariantMap preparedParameters();
    // A GET of `path` on `client`; as a step of `attempt` when one is given.
    static void send(const QNSignInAttempt *attempt, QNSessionManager &client, const QString &path,
                     const QVariantMap &parameters, QNRequestEffect effect, Completion completion);
    static void prepare(const QNSignInAttempt *attempt, TokenSuccess success, Failure failure);
    // The profile read's end: the profile, or the transfer's error (null for a refusal).
    static Completion userInfoCompletion(UserInfoSuccess success, Failure failure);
    // The outside-account requests' end: the whole reply and the session id, or the transfer's error.
    static Completion replyWithSession(ReplySessionSuccess success, Failure failure);
    // The session cookie's value in "Set-Cookie"; null without the header.
    static QString sessionIdFromResponse(const HTTPURLResponse &response);
    static Error prepareRefusedError();
    static void fail(const Failure &failure, const Error &error);
};
