#pragma once

#include "platform/foundation/Error.h"

#include <QJsonValue>
#include <QString>
#include <functional>

// The two account-server requests of password recovery. Class operations only;
// the one-time tokens and keys live with the screens that asked for them.
//
// Every secret (phone number, SMS code, new password) travels RSA-encrypted and
// Base64-encoded with the key that came with the token; the token goes in plain.
// Each call ends in exactly one of its callbacks, on the main thread; an unset
// callback is not called.
class QNResetPasswordModel
{
public:
    using TokenSuccess = std::function<void(const QString &token, const QString &publicKey)>;
    using ReplySuccess = std::function<void(const QJsonValue &object)>;
    using Failure = std::function<void(const Error &error)>;

    // "user/resetpasswordbyios" with the encrypted phone and code: success(the new
    // token and key of the reply's "data"), which the new password travels with.
    // Fails without sending when either secret cannot be encrypted
    // (kQNEncryptionFailedErrorCode); with a null Error when the server refused or
    // accepted without giving both a token and a key; with the transfer's error
    // otherwise.
    static void captchaValidation(const QString &phone, const QString &verifyCode, const QString &token,
                                  const QString &pubkey, TokenSuccess success, Failure failure);
    // "user/resetpassword" with the encrypted password: success(the decoded reply,
    // whatever its "code"). Fails without sending when the password cannot be
    // encrypted (kQNEncryptionFailedErrorCode), else on a transfer error.
    static void resetNewPassword(const QString &password, const QString &token, const QString &pubkey,
                                 ReplySuccess success, Failure failure);

    QNResetPasswordModel() = delete;
};
