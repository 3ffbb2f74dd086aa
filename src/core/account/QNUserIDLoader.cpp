#include "core/account/QNUserIDLoader.h"

#include "core/account/QNAuthManagementEngine.h"
#include "core/account/QNEncryption.h"
#include "core/account/QNPendingLogout.h"
#include "core/account/QNSessionCookies.h"
#include "core/foundation/NumberHelpers.h"
#include "core/foundation/QNConfiguration.h"
#include "core/foundation/QNValidator.h"
#include "core/foundation/StringHelpers.h"
#include "core/net/InvalidLoginState.h"
#include "core/net/QNReplyEnvelope.h"
#include "core/net/QNSessionManager.h"
#include "core/services/QNStatusHUD.h"

#include <QCoreApplication>
#include <QUrl>

#include <QJsonObject>

namespace {
const QByteArray kGet = QByteArrayLiteral("GET");

// Registration may wait on an SMS gateway behind the server; the user should not
// stare at "注册中..." for the client's full minute.
double s_registrationTimeout = 15.0;
constexpr double kHUDDismissDelay = 2.0;

QString text(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

void showHUDError(const QString &message)
{
    QNStatusHUD &hud = QNStatusHUD::shared();
    hud.showErrorWithStatus(message);
    hud.dismissWithDelay(kHUDDismissDelay);
}

// The registration's HUD text for a refusal code.
QString registrationRefusalText(const QNReplyEnvelope &envelope)
{
    switch (envelope.code) {
    case -6:
        return text("用户名已存在");
    case -7:
    case -5:
    case -4:
    case -3:
    case -2:
    case -1:
        return envelope.msg.isEmpty() ? text("注册失败") : envelope.msg;
    default:
        return text("注册失败");
    }
}
} // namespace

void QNUserIDLoader::fail(const Failure &failure, const Error &error)
{
    if (failure)
        failure(error);
}

Error QNUserIDLoader::encryptionError()
{
    return Error(QString::fromLatin1(kQNErrorDomain), kQNEncryptionFailedErrorCode,
                 {{QStringLiteral("name"), QStringLiteral("encryption failed")},
                  {QString::fromLatin1(kLocalizedDescriptionKey),
                   QStringLiteral("The account server's key could not be used; nothing was sent.")}});
}

Error QNUserIDLoader::prepareRefusedError()
{
    return Error(QString::fromLatin1(kQNErrorDomain), kQNPrepareRefusedErrorCode,
                 {{QStringLiteral("name"), QStringLiteral("prepare refused")},
                  {QString::fromLatin1(kLocalizedDescriptionKey),
                   QStringLiteral("The account server gave no one-time token; nothing was sent.")}});
}

QString QNUserIDLoader::sessionIdFromResponse(const HTTPURLResponse &response)
{
    const QString cookie = response.valueForHTTPHeaderField("Set-Cookie");
    if (cookie.isNull())
        return QString();
    return qn::searchCharStart(cookie, QLatin1Char('='), QLatin1Char(';'));
}

QVariantMap QNUserIDLoader::preparedParameters()
{
    // The signed timestamp is sent as "timestamp" and so replaces the request
    // builder's own: the server checks the sign against the value it receives.
    const QString timestamp = qn::qn_getCurrentTimeStamp();
    const qint64 rand = qn::qn_randomIntBetweenMin(100000, 1000000);
    const QString salt = QNConfiguration::sharedConfiguration().key(QStringLiteral("signSalt"));
    const QString sign = QNEncryption::encodeMD5For32(timestamp + QString::number(rand) + salt).toLower();
    return {
        {QStringLiteral("timestamp"), timestamp},
        {QStringLiteral("rand"), rand},
        {QStringLiteral("sign"), sign},
    };
}

void QNUserIDLoader::send(const QNSignInAttempt *attempt, QNSessionManager &client, const QString &path,
                          const QVariantMap &parameters, QNRequestEffect effect, Completion completion)
{
    if (!attempt) {
        DataTask *task = client.dataTaskWithMethod(kGet, effect, path, parameters, std::move(completion));
        task->resume();
        return;
    }
    // The network stack would put the reply's cookies into the store as soon as the
    // reply arrives, also for a sign-in superseded by then: a session the user left
    // behind would replace (or outlive) the one they chose. So the request keeps the
    // store out of its hands, and its answer, taken while its sign-in counts, puts
    // them there.
    const QUrl url(client.baseAddress() + QLatin1Char('/') + path);
    DataTask *task = client.dataTaskWithoutCookies(
        kGet, effect, path, parameters, qn::storedCookieHeader(url),
        attempt->whileCurrent([attempt = *attempt, completion = std::move(completion)](
                                  const HTTPURLResponse &response, const QJsonValue &object, const Error &error) {
            qn::storeReplyCookies(response);
            attempt.handedSession(sessionIdFromResponse(response));
            completion(response, object, error);
        }));
    attempt->attach(task);
    task->resume();
}

void QNUserIDLoader::prepare(const QNSignInAttempt *attempt, TokenSuccess success, Failure failure)
{
    send(attempt, QNSessionManager::sharedIDSessionManager(), QStringLiteral("mobile/prepare"), preparedParameters(),
         QNRequestEffect::Reads,
         [success, failure](const HTTPURLResponse &, const QJsonValue &object, const Error &error) {
             const QNReplyEnvelope envelope = QNReplyEnvelope::fromObject(object);
             if (!envelope.isSuccess() || error) {
                 fail(failure, error);
                 return;
             }
             const QJsonObject data = QNValidator::validDictionary(envelope.data);
             if (success)
                 success(QNValidator::validString(data.value(QStringLiteral("token"))),
                         QNValidator::validString(data.value(QStringLiteral("pub_key"))));
         });
}

void QNUserIDLoader::prepareLoginOnSuccess(TokenSuccess success, Failure failure)
{
    prepare(nullptr, std::move(success), std::move(failure));
}

void QNUserIDLoader::login(const QNSignInAttempt &attempt, const QString &loginName, const QString &password,
                           SessionSuccess success, Failure failure)
{
    prepare(
        &attempt,
        [attempt, loginName, password, success, failure](const QString &token, const QString &publicKey) {
            const QString encryptedName = QNEncryption::encryptString(loginName, publicKey);
            const QString encryptedPassword = QNEncryption::encryptString(password, publicKey);
            if (encryptedName.isEmpty() || encryptedPassword.isEmpty()) {
                fail(failure, encryptionError());
                return;
            }
            const QVariantMap parameters = {
                {QStringLiteral("loginname"), encryptedName},
                {QStringLiteral("password"), encryptedPassword},
                {QStringLiteral("remember"), 1},
                {QStringLiteral("token"), token},
            };
            send(&attempt, QNSessionManager::sharedIDSessionManager(), QStringLiteral("user/dologin"), parameters,
                 QNRequestEffect::Changes,
                 [success, failure](const HTTPURLResponse &response, const QJsonValue &object, const Error &error) {
                     if (!QNReplyEnvelope::fromObject(object).isSuccess() || error) {
                         fail(failure, error);
                         return;
                     }
                     if (success)
                         success(sessionIdFromResponse(response));
                 });
        },
        failure);
}

QNUserIDLoader::Completion QNUserIDLoader::userInfoCompletion(UserInfoSuccess success, Failure failure)
{
    return [success, failure](const HTTPURLResponse &, const QJsonValue &object, const Error &error) {
        const QNReplyEnvelope envelope = QNReplyEnvelope::fromObject(object);
        if (!envelope.isSuccess() || error) {
            fail(failure, error);
            return;
        }
        if (success)
            success(QNUserInfo(QNValidator::validDictionary(envelope.data)));
    };
}

DataTask *QNUserIDLoader::achieveUserInformation(UserInfoSuccess success, Failure failure)
{
    DataTask *task = QNSessionManager::sharedWWWSessionManager().dataTaskWithMethod(
        kGet, QNRequestEffect::Reads, QStringLiteral("profile"), {}, userInfoCompletion(std::move(success), std::move(failure)));
    task->resume();
    return task;
}

void QNUserIDLoader::achieveUserInformation(const QNSignInAttempt &attempt, UserInfoSuccess success, Failure failure)
{
    send(&attempt, QNSessionManager::sharedWWWSessionManager(), QStringLiteral("profile"), {}, QNRequestEffect::Reads,
         userInfoCompletion(std::move(success), std::move(failure)));
}

QString QNUserIDLoader::registrationStatus()
{
    return text("注册中...");
}

double QNUserIDLoader::registrationTimeout()
{
    return s_registrationTimeout;
}

void QNUserIDLoader::setRegistrationTimeout(double seconds)
{
    s_registrationTimeout = seconds;
}

void QNUserIDLoader::registerPhoneNumber(const QString &phone, const QString &verifyCode, const QString &password,
                                         const QString &nickName, const QString &token, const QString &pubkey,
                                         Success success, Failure faliure)
{
    const QString encryptedName = QNEncryption::encryptString(nickName, pubkey);
    const QString encryptedPassword = QNEncryption::encryptString(password, pubkey);
    const QString encryptedPhone = QNEncryption::encryptString(phone, pubkey);
    const QString encryptedCode = QNEncryption::encryptString(verifyCode, pubkey);
    if (encryptedName.isEmpty() || encryptedPassword.isEmpty() || encryptedPhone.isEmpty()
        || encryptedCode.isEmpty()) {
        // The screen leaves the wording to the loader, as for every other failure here.
        showHUDError(text("注册失败"));
        fail(faliure, encryptionError());
        return;
    }
    const QVariantMap parameters = {
        {QStringLiteral("username"), encryptedName},
        {QStringLiteral("password"), encryptedPassword},
        {QStringLiteral("phone"), encryptedPhone},
        {QStringLiteral("verima"), encryptedCode},
        {QStringLiteral("token"), token},
    };

    // The shorter timeout belongs to this request alone: changing the shared
    // client's would also cut short other account requests sent meanwhile.
    QNSessionManager &client = QNSessionManager::sharedIDSessionManager();
    URLRequest request = client.qnRequestSerializer()->requestWithNetworkAddress(
        client.baseAddress(), QStringLiteral("user/doregisterphone"), kGet, parameters, false);
    request.timeoutInterval = s_registrationTimeout;

    QNStatusHUD::shared().showWithStatus(registrationStatus());
    DataTask *task = client.dataTaskWithRequest(
        request, QNRequestEffect::Changes,
        [success, faliure](const HTTPURLResponse &, const QJsonValue &object, const Error &error) {
            if (error) {
                // The server may well have created the account (a slow SMS gateway
                // behind it), and a second try with the same token is refused
                // ("token无效"): "注册失败" would send the user round in circles, while
                // signing in may just work.
                if (isOutcomeUnknown(error)) {
                    QNStatusHUD::shared().showNote(text("注册结果未知，请尝试直接登录"));
                } else {
                    showHUDError(text("注册失败"));
                }
                fail(faliure, error);
                return;
            }
            const QNReplyEnvelope envelope = QNReplyEnvelope::fromObject(object);
            if (!envelope.isSuccess()) {
                showHUDError(registrationRefusalText(envelope));
                fail(faliure, Error());
                return;
            }
            QNStatusHUD &hud = QNStatusHUD::shared();
            hud.showSuccessWithStatus(text("注册成功"));
            hud.dismissWithDelay(kHUDDismissDelay);
            if (success)
                success();
        });
    task->resume();
}

void QNUserIDLoader::achieveVerifyCode(const QString &phone, const QString &find, TokenSuccess success,
                                       Failure failure)
{
    prepare(
        nullptr,
        [phone, find, success, failure](const QString &token, const QString &publicKey) {
            const QString encryptedPhone = QNEncryption::encryptString(phone, publicKey);
            if (encryptedPhone.isEmpty()) {
                fail(failure, encryptionError());
                return;
            }
            QVariantMap parameters = {
                {QStringLiteral("phone"), encryptedPhone},
                {QStringLiteral("token"), token},
            };
            if (!find.isNull())
                parameters.insert(QStringLiteral("find"), find);
            DataTask *task = QNSessionManager::sharedIDSessionManager().dataTaskWithMethod(
                kGet, QNRequestEffect::Changes, QStringLiteral("user/getmobilecode"), parameters,
                [token, publicKey, success, failure](const HTTPURLResponse &, const QJsonValue &object,
                                                     const Error &error) {
                    // The server may have sent the SMS. Its code can be checked only
                    // with this request's pair, and a second request would send
                    // another SMS and spend the wait: the screens take it as sent.
                    if (isOutcomeUnknown(error)) {
                        QNStatusHUD::shared().showNote(text("验证码可能已发送，请查看短信"));
                        if (success)
                            success(token, publicKey);
                        return;
                    }
                    if (error) {
                        fail(failure, error);
                        return;
                    }
                    const QNReplyEnvelope envelope = QNReplyEnvelope::fromObject(object);
                    if (!envelope.isSuccess()) {
                        // An empty error HUD would tell the user nothing.
                        showHUDError(envelope.msg.isEmpty() ? text("获取验证码失败") : envelope.msg);
                        fail(failure, Error());
                        return;
                    }
                    if (success)
                        success(token, publicKey);
                });
            task->resume();
        },
        [failure](const Error &error) {
            // A refused prepare must not look like a refused code request, whose
            // message the user has already seen.
            fail(failure, error ? error : prepareRefusedError());
        });
}

QNUserIDLoader::Completion QNUserIDLoader::replyWithSession(ReplySessionSuccess success, Failure failure)
{
    return [success, failure](const HTTPURLResponse &response, const QJsonValue &object, const Error &error) {
        if (error) {
            fail(failure, error);
            return;
        }
        if (success)
            success(object, sessionIdFromResponse(response));
    };
}

void QNUserIDLoader::thirdLogin(const QNSignInAttempt &attempt, int type, const QString &openid,
                                ReplySessionSuccess success, Failure failure)
{
    const QVariantMap parameters = {
        {QStringLiteral("type"), type},
        {QStringLiteral("openid"), openid},
    };
    send(&attempt, QNSessionManager::sharedIDSessionManager(), QStringLiteral("callback/login"), parameters,
         QNRequestEffect::Changes, replyWithSession(std::move(success), std::move(failure)));
}

void QNUserIDLoader::thirdValidate(const QNSignInAttempt &attempt, const QString &name, ReplySuccess success,
                                   Failure failure)
{
    send(&attempt, QNSessionManager::sharedIDSessionManager(), QStringLiteral("callback/name"),
         {{QStringLiteral("name"), name}}, QNRequestEffect::Reads,
         [success, failure](const HTTPURLResponse &, const QJsonValue &object, const Error &error) {
             if (error) {
                 fail(failure, error);
                 return;
             }
             if (success)
                 success(object);
         });
}

void QNUserIDLoader::thirdRegister(const QNSignInAttempt &attempt, const QString &name, const QString &token,
                                   int channel, const QString &openid, ReplySessionSuccess success, Failure failure)
{
    Q_UNUSED(token); // a token handed in may be spent already; a fresh one is fetched
    prepare(
        &attempt,
        [attempt, name, channel, openid, success, failure](const QString &freshToken, const QString &) {
            // Without a token the server could only refuse; nothing is sent then.
            if (freshToken.isEmpty()) {
                fail(failure, prepareRefusedError());
                return;
            }
            const QVariantMap parameters = {
                {QStringLiteral("name"), name},
                {QStringLiteral("token"), freshToken},
                {QStringLiteral("type"), channel},
                {QStringLiteral("openid"), openid},
            };
            send(&attempt, QNSessionManager::sharedIDSessionManager(), QStringLiteral("callback/reg"), parameters,
                 QNRequestEffect::Changes, replyWithSession(success, failure));
        },
        [failure](const Error &error) { fail(failure, error ? error : prepareRefusedError()); });
}

void QNUserIDLoader::logoutOnSuccess(Success success)
{
    QNAuthManagementEngine &engine = QNAuthManagementEngine::sharedEngine();
    const QString sid = engine.sid();
    // The request takes the session's cookie with it when it is sent, so the
    // session can end on the device right after: a server that is offline or
    // refuses must not keep the user signed in here. Until the server answers,
    // the session stays pending and its logout goes out again later (next start,
    // network back).
    QNPendingLogout::remember(sid);
    QNPendingLogout::send(sid, true);
    // A run that may not write the cookie file (its key out of the keychain's reach)
    // signed in by itself: the session it ends lived in its memory only, and the file
    // keeps the remembered one for the next start.
    qn::removeSessionCookies(sid);
    engine.logout();
    if (success)
        QMetaObject::invokeMethod(QCoreApplication::instance(), success, Qt::QueuedConnection);
}
