#pragma once

#include <QDateTime>
#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>
#include <functional>

// Platform names used by share() and login().
inline constexpr char kSocialPlatformWechatSession[] = "wxsession";
inline constexpr char kSocialPlatformWechatTimeline[] = "wxtimeline";
inline constexpr char kSocialPlatformQzone[] = "qzone";
inline constexpr char kSocialPlatformQQ[] = "qq";
inline constexpr char kSocialPlatformSina[] = "sina";

// The keys the application passes at start-up. Secrets: never printed.
struct SocialServiceKeys {
    QString qqAppId;
    QString qqAppKey;
    QString weChatAppId;
    QString weChatAppSecret;
    QString sinaAppKey;
    QString sinaAppSecret;
    QString sinaRedirectURL;
};

// An outside account as a login returns it.
struct SocialAccount {
    int responseCode = 0; // SocialService::ResultSuccess when the login worked
    QString platformName;
    QString usid;        // QQ open id, Weibo user id, WeChat open id
    QString unionId;     // WeChat union id
    QString userName;
    QString iconURL;
    QString accessToken; // a secret: never printed
    QDateTime expirationDate;
    bool isValid() const { return responseCode == 200 && !usid.isEmpty(); }
};

// What a platform shows beside the posted text: WeChat and QQ a card with a title
// that opens the link, Weibo the link attached as a web-page resource (no title).
struct SocialShareContent {
    QString title;
    QString url;
    bool operator==(const SocialShareContent &) const = default;
};

// One share as the service received it, with the platform's content at the time.
struct SocialShareRecord {
    QString platformName;
    QString text;
    QImage image;
    QString url;
    int resultCode = 0;
    QString title;
};

// Stand-in for the social share and outside-login service (QQ, QQ Zone,
// WeChat chat and timeline, Sina Weibo). Nothing leaves the machine: logins answer
// with a configured account (a demo account per platform by default), and a share,
// which the desktop has no application to post with, answers ResultNotAvailable and
// tells the user so itself (as a phone's share kit speaks for a missing
// application), unless a result is scripted (tests). Every share and login is logged.
// Callbacks run later on the main thread, as when the other application
// returns; each share and login calls back exactly once.
class SocialService : public QObject
{
    Q_OBJECT
public:
    enum App { WeChat, QQ };
    Q_ENUM(App)
    // Result codes: 200 success; the others are this stand-in's failures.
    enum ResultCode {
        ResultSuccess = 200,
        ResultFailed = 500,
        ResultNotInstalled = 503,
        ResultCancelled = 5010,
        ResultUnknownPlatform = 5011,
        ResultNotSetUp = 5012,
        // The platform cannot be reached from this desktop: nothing was posted.
        ResultNotAvailable = 5013,
    };
    Q_ENUM(ResultCode)

    using ShareCallback = std::function<void(int resultCode)>;
    using LoginCallback = std::function<void(const SocialAccount &account)>;

    static SocialService &sharedService();
    static QStringList platformNames();

    void setUp(const QString &appKey, const SocialServiceKeys &keys);
    bool isSetUp() const { return m_setUp; }
    bool hasAppKey() const { return !m_appKey.isEmpty(); }

    bool isWeChatInstalled() const { return m_weChatInstalled; }
    bool isQQInstalled() const { return m_qqInstalled; }
    void setInstalled(App app, bool installed);

    // Shares `text` and `image` to one platform, with the content last set for it.
    // Unknown platforms, platforms whose application is not installed and a service
    // not set up fail with their code. Otherwise the share answers
    // ResultNotAvailable, and the service shows the user unavailableMessage() on
    // the status HUD for two seconds.
    void share(const QString &platformName, const QString &text, const QImage &image, ShareCallback callback);
    // The next share to `platformName` (or to any platform, with an empty name)
    // reports `resultCode` in place of the platform's answer (200, success, as
    // when the platform's application posted); a scripted ResultNotAvailable shows
    // the message as the unscripted answer does.
    void scriptShareResult(const QString &platformName, int resultCode);
    // What the user reads when a share to the platform cannot be made here.
    static QString unavailableMessage(const QString &platformName);
    // A platform's content replaces the whole earlier one and is kept for the whole
    // process: every later share to that platform carries it until it is set again.
    void setShareContent(const QString &platformName, const SocialShareContent &content);
    SocialShareContent shareContent(const QString &platformName) const { return m_shareContents.value(platformName); }
    QList<SocialShareRecord> shareLog() const { return m_shares; }

    // The platforms an outside account can sign in with: "wxsession", "qq", "sina".
    static QStringList loginPlatformNames();
    // The fixed account a platform's authorisation answers with unless setAccount()
    // gave another: its ids, name and avatar address never change; it expires 90
    // days from now. Empty for other platform names.
    static SocialAccount demoAccount(const QString &platformName);

    // Signs in with the outside account of a login platform, as when the platform's
    // own application (WeChat) or its web page (QQ, Weibo) asks the user to
    // authorise. The callback gets the result code and, on success, the account,
    // which the service then holds for that platform (account()). Other platform
    // names, a service not set up and WeChat not installed fail with their code; a
    // scripted result (cancel, failure) is used once and leaves the held account
    // as it was.
    void login(const QString &platformName, LoginCallback callback);
    // The account the platform's authorisation answers with from now on; its
    // response code and platform name are filled in by login().
    void setAccount(const QString &platformName, const SocialAccount &account);
    // The next login on `platformName` (or on any platform, with an empty name)
    // answers `resultCode` without an account: ResultCancelled as when the user
    // declines, ResultFailed as when the platform fails.
    void scriptLoginResult(const QString &platformName, int resultCode);
    // The account held since the last successful login on that platform; an empty
    // account (response code 0) before one.
    SocialAccount account(const QString &platformName) const { return m_heldAccounts.value(platformName); }
    QStringList loginLog() const { return m_logins; }

    // Takes the URLs the outside applications send back (their schemes are
    // derived from the keys: "wx<id>", "tencent<id>", "QQ<hex id>", "wb<key>").
    bool handleOpenURL(const QUrl &url);

    // Forgets scripts, logs, keys, installed answers, configured and held accounts (tests).
    void reset();

Q_SIGNALS:
    void shared(const SocialShareRecord &record);

private:
    SocialService() = default;
    QStringList callbackSchemes() const;

    bool m_setUp = false;
    QString m_appKey;
    SocialServiceKeys m_keys;
    bool m_weChatInstalled = true;
    bool m_qqInstalled = true;
    QHash<QString, QList<int>> m_shareScripts;
    QHash<QString, SocialShareContent> m_shareContents;
    QHash<QString, QList<int>> m_loginScripts;
    QHash<QString, SocialAccount> m_accounts;
    QHash<QString, SocialAccount> m_heldAccounts;
    QList<SocialShareRecord> m_shares;
    QStringList m_logins;
};
