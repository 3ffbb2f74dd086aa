/*
 * Runs the share and outside-login service as one process-wide object. setUp(), setInstalled(),
 * setAccount(), setShareContent() and the script calls fill its state. share() and login() each
 * choose a result code by a fixed order of checks, log the call and hand the result to their
 * callback through DelayedCall on the main queue. Scripted results sit in per-platform queues,
 * with the empty name as a shared fallback queue, and each entry is used once.
 */
#include "platform/system/SocialService.h"

#include "platform/foundation/DelayedCall.h"
#include "platform/ui/ProgressHUD.h"

SocialService &SocialService::sharedService()
{
    // Made on first use and never deleted, so the reference stays valid for the whole process.
    static SocialService *service = new SocialService();
    return *service;
}

QStringList SocialService::platformNames()
{
    return {QString::fromLatin1(kSocialPlatformWechatSession), QString::fromLatin1(kSocialPlatformWechatTimeline),
            QString::fromLatin1(kSocialPlatformQzone), QString::fromLatin1(kSocialPlatformQQ),
            QString::fromLatin1(kSocialPlatformSina)};
}

void SocialService::setUp(const QString &appKey, const SocialServiceKeys &keys)
{
    m_appKey = appKey;
    m_keys = keys;
    m_setUp = true;
}

// Any App value other than WeChat sets the QQ flag, which covers both QQ platform names.
void SocialService::setInstalled(App app, bool installed)
{
    if (app == WeChat)
        m_weChatInstalled = installed;
    else
        m_qqInstalled = installed;
}

// Queues are first in, first out. On a set-up service, after scriptShareResult("qq", 500) and
// scriptShareResult("", 200), two shares to qq answer 500 then 200, and a third falls back to
// ResultNotAvailable.
void SocialService::scriptShareResult(const QString &platformName, int resultCode)
{
    m_shareScripts[platformName].append(resultCode);
}

QStringList SocialService::loginPlatformNames()
{
    return {QString::fromLatin1(kSocialPlatformWechatSession), QString::fromLatin1(kSocialPlatformQQ),
            QString::fromLatin1(kSocialPlatformSina)};
}

SocialAccount SocialService::demoAccount(const QString &platformName)
{
    SocialAccount account;
    // Names outside the login list get a default account with response code 0 and no ids, so the
    // final else below serves only sina.
    if (!loginPlatformNames().contains(platformName))
        return account;
    account.platformName = platformName;
    // Ids in each platform's own shape: WeChat's 28-character open and union ids, QQ's
    // 32 hexadecimal digits, Weibo's 10-digit user number.
    if (platformName == QLatin1String(kSocialPlatformWechatSession)) {
        account.usid = QStringLiteral("oVk3x0DemoWeChatOpen00000001");
        account.unionId = QStringLiteral("oUn1x0DemoWeChatUnion0000001");
        account.userName = QStringLiteral("微信演示用户");
    } else if (platformName == QLatin1String(kSocialPlatformQQ)) {
        account.usid = QStringLiteral("0F3A4B5C6D7E8F90A1B2C3D4E5F60718");
        account.userName = QStringLiteral("QQ演示用户");
    } else {
        account.usid = QStringLiteral("5528491037");
        account.userName = QStringLiteral("微博演示用户");
    }
    account.iconURL = QStringLiteral("https://social.example/avatar/%1_demo.png").arg(platformName);
    account.accessToken = QStringLiteral("demo-access-token-") + platformName;
    // Computed on each call, so two calls give different expiry times.
    account.expirationDate = QDateTime::currentDateTimeUtc().addDays(90);
    return account;
}

void SocialService::setAccount(const QString &platformName, const SocialAccount &account)
{
    m_accounts.insert(platformName, account);
}

void SocialService::scriptLoginResult(const QString &platformName, int resultCode)
{
    m_loginScripts[platformName].append(resultCode);
}

namespace {
// Both WeChat platform names depend on the one WeChat installed flag; sina has no installed flag
// at all.
bool isWeChatPlatform(const QString &name)
{
    return name == QLatin1String(kSocialPlatformWechatSession) || name == QLatin1String(kSocialPlatformWechatTimeline);
}
bool isQQPlatform(const QString &name)
{
    return name == QLatin1String(kSocialPlatformQQ) || name == QLatin1String(kSocialPlatformQzone);
}
} // namespace

void SocialService::setShareContent(const QString &platformName, const SocialShareContent &content)
{
    m_shareContents.insert(platformName, content);
}

QString SocialService::unavailableMessage(const QString &platformName)
{
    static const QHash<QString, QString> kNames{
        {QString::fromLatin1(kSocialPlatformWechatSession), QStringLiteral("微信好友")},
        {QString::fromLatin1(kSocialPlatformWechatTimeline), QStringLiteral("朋友圈")},
        {QString::fromLatin1(kSocialPlatformQzone), QStringLiteral("QQ空间")},
        {QString::fromLatin1(kSocialPlatformQQ), QStringLiteral("QQ好友")},
        {QString::fromLatin1(kSocialPlatformSina), QStringLiteral("新浪微博")},
    };
    // An unknown name appears in the message as the name itself.
    return QStringLiteral("电脑版不能分享到%1\n可复制链接后分享").arg(kNames.value(platformName, platformName));
}

void SocialService::share(const QString &platformName, const QString &text, const QImage &image, ShareCallback callback)
{
    // The desktop has none of the platforms' applications to post with.
    int code = ResultNotAvailable;
    // Order matters here. A scripted result is taken only when the platform is known, the service
    // is set up and the application is installed. A share that fails earlier therefore leaves the
    // script queued for the next one.
    if (!platformNames().contains(platformName))
        code = ResultUnknownPlatform;
    else if (!m_setUp)
        code = ResultNotSetUp;
    else if ((isWeChatPlatform(platformName) && !m_weChatInstalled) || (isQQPlatform(platformName) && !m_qqInstalled))
        code = ResultNotInstalled;
    else if (!m_shareScripts.value(platformName).isEmpty())
        code = m_shareScripts[platformName].takeFirst();
    else if (!m_shareScripts.value(QString()).isEmpty())
        code = m_shareScripts[QString()].takeFirst();

    // A platform with no content set gives an empty url and title in the record.
    const SocialShareContent content = m_shareContents.value(platformName);
    const SocialShareRecord record{platformName, text, image, content.url, code, content.title};
    // Every share, failed or not, is logged and signalled before its callback runs.
    m_shares.append(record);
    Q_EMIT shared(record);
    if (code == ResultNotAvailable) {
        // Said before the sheet's owner hears back, which says nothing of its own
        // for a share that did not happen.
        ProgressHUD::showInfo(unavailableMessage(platformName));
        ProgressHUD::dismissWithDelay(2.0);
    }
    // The callback is handed to DelayedCall rather than called here; a null callback is skipped.
    DelayedCall::onMainQueue(this, [callback = std::move(callback), code] {
        if (callback)
            callback(code);
    });
}

void SocialService::login(const QString &platformName, LoginCallback callback)
{
    // Logged first, so unknown platforms and failed logins appear in loginLog() too.
    m_logins.append(platformName);
    SocialAccount account;
    account.platformName = platformName;
    if (!loginPlatformNames().contains(platformName)) {
        account.responseCode = ResultUnknownPlatform;
    } else if (!m_setUp) {
        account.responseCode = ResultNotSetUp;
    } else if (isWeChatPlatform(platformName) && !m_weChatInstalled) {
        // QQ and Weibo fall back to their web page; WeChat signs in only through its application.
        account.responseCode = ResultNotInstalled;
    } else if (!m_loginScripts.value(platformName).isEmpty()) {
        // A scripted code yields an account holding only the platform name and that code.
        account.responseCode = m_loginScripts[platformName].takeFirst();
    } else if (!m_loginScripts.value(QString()).isEmpty()) {
        account.responseCode = m_loginScripts[QString()].takeFirst();
    } else {
        // A configured account's own responseCode and platformName are overwritten here, so
        // setAccount() need not fill them.
        account = m_accounts.contains(platformName) ? m_accounts.value(platformName) : demoAccount(platformName);
        account.platformName = platformName;
        account.responseCode = ResultSuccess;
    }
    // Only success replaces the held account; any failure leaves the previous one in place.
    if (account.responseCode == ResultSuccess)
        m_heldAccounts.insert(platformName, account);
    // The account is captured by value, so a later setAccount() or login does not change what this
    // callback receives.
    DelayedCall::onMainQueue(this, [callback = std::move(callback), account] {
        if (callback)
            callback(account);
    });
}

// Schemes are lowercased for the case-insensitive match in handleOpenURL(). With qqAppId "255"
// this gives "tencent255" and "qq000000ff", the id as eight hex digits. A non-numeric id gives
// only the tencent scheme, and an empty key adds nothing.
QStringList SocialService::callbackSchemes() const
{
    QStringList schemes;
    if (!m_keys.weChatAppId.isEmpty())
        schemes << m_keys.weChatAppId.toLower();
    if (!m_keys.qqAppId.isEmpty()) {
        schemes << (QStringLiteral("tencent") + m_keys.qqAppId).toLower();
        bool ok = false;
        const qulonglong id = m_keys.qqAppId.toULongLong(&ok);
        if (ok)
            schemes << QStringLiteral("qq%1").arg(id, 8, 16, QLatin1Char('0')).toLower();
    }
    if (!m_keys.sinaAppKey.isEmpty())
        schemes << (QStringLiteral("wb") + m_keys.sinaAppKey).toLower();
    return schemes;
}

bool SocialService::handleOpenURL(const QUrl &url)
{
    // Only the scheme is checked; host, path and query are ignored. Before setUp() every URL is
    // refused.
    if (!m_setUp || !url.isValid() || url.scheme().isEmpty())
        return false;
    return callbackSchemes().contains(url.scheme().toLower());
}

void SocialService::reset()
{
    m_setUp = false;
    m_appKey.clear();
    m_keys = {};
    // The installed flags return to true, their initial values, not false.
    m_weChatInstalled = true;
    m_qqInstalled = true;
    m_shareScripts.clear();
    m_shareContents.clear();
    m_loginScripts.clear();
    m_accounts.clear();
    m_heldAccounts.clear();
    m_shares.clear();
    m_logins.clear();
}
