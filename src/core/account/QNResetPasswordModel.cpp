/*
 * Sends the two password-recovery requests to the account server through the shared ID session
 * manager. Each secret is encrypted with the caller's key through QNEncryption::encryptString
 * before anything is sent. captchaValidation turns a phone number and SMS code into the token and
 * key that resetNewPassword then needs for the new password. Both build a GET task, start it, and
 * report from the task's completion through the fail helper or the success callback.
 */
#include "core/account/QNResetPasswordModel.h"

#include "core/account/QNEncryption.h"
#include "core/account/QNUserIDLoader.h"
#include "core/foundation/QNValidator.h"
#include "core/net/QNReplyEnvelope.h"
#include "core/net/QNSessionManager.h"

#include <QJsonObject>

namespace {
const QByteArray kGet = QByteArrayLiteral("GET");

// Calls failure only when it is set, so callers may pass an empty std::function.
void fail(const QNResetPasswordModel::Failure &failure, const Error &error)
{
    if (failure)
        failure(error);
}
} // namespace

void QNResetPasswordModel::captchaValidation(const QString &phone, const QString &verifyCode, const QString &token,
                                             const QString &pubkey, TokenSuccess success, Failure failure)
{
    const QString encryptedPhone = QNEncryption::encryptString(phone, pubkey);
    const QString encryptedCode = QNEncryption::encryptString(verifyCode, pubkey);
    // isEmpty covers both the null result of a failed encryption and the empty result of an empty
    // text. So an empty phone or code also fails as an encryption error, and no request is made.
    if (encryptedPhone.isEmpty() || encryptedCode.isEmpty()) {
        fail(failure, QNUserIDLoader::encryptionError());
        return;
    }
    const QVariantMap parameters = {
        {QStringLiteral("phone"), encryptedPhone},
        {QStringLiteral("code"), encryptedCode},
        {QStringLiteral("token"), token},
    };
    DataTask *task = QNSessionManager::sharedIDSessionManager().dataTaskWithMethod(
        kGet, QNRequestEffect::Changes, QStringLiteral("user/resetpasswordbyios"), parameters,
        [success, failure](const HTTPURLResponse &, const QJsonValue &object, const Error &error) {
            const QNReplyEnvelope envelope = QNReplyEnvelope::fromObject(object);
            // A refusal that arrives without a transfer error passes that error on as it is, so
            // the caller sees a null Error.
            if (!envelope.isSuccess() || error) {
                fail(failure, error);
                return;
            }
            const QJsonObject data = QNValidator::validDictionary(envelope.data);
            const QString newToken = QNValidator::validString(data.value(QStringLiteral("token")));
            const QString newKey = QNValidator::validString(data.value(QStringLiteral("pub_key")));
            // Without both the new password could not travel; the check counts as failed.
            if (newToken.isEmpty() || newKey.isEmpty()) {
                fail(failure, Error());
                return;
            }
            if (success)
                success(newToken, newKey);
        });
    task->resume();
}

void QNResetPasswordModel::resetNewPassword(const QString &password, const QString &token, const QString &pubkey,
                                            ReplySuccess success, Failure failure)
{
    // An empty encryption would reach the server as an empty password.
    const QString encryptedPassword = QNEncryption::encryptString(password, pubkey);
    if (encryptedPassword.isEmpty()) {
        fail(failure, QNUserIDLoader::encryptionError());
        return;
    }
    const QVariantMap parameters = {
        {QStringLiteral("password"), encryptedPassword},
        {QStringLiteral("token"), token},
    };
    DataTask *task = QNSessionManager::sharedIDSessionManager().dataTaskWithMethod(
        kGet, QNRequestEffect::Changes, QStringLiteral("user/resetpassword"), parameters,
        [success, failure](const HTTPURLResponse &, const QJsonValue &object, const Error &error) {
            // The envelope is not checked here: any reply that arrived without a transfer error
            // goes to success, and the caller reads its code.
            if (error) {
                fail(failure, error);
                return;
            }
            if (success)
                success(object);
        });
    task->resume();
}
