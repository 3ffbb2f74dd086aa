#include "app/QNAppDelegate.h"

#include "app/ApplicationAPNS.h"
#include "app/LaunchScreen.h"
#include "app/QNProgressStatusHUD.h"
#include "app/QNTabBarController.h"
#include "core/account/QNAccountConstants.h"
#include "core/account/QNAuthManagementEngine.h"
#include "core/account/QNPendingLogout.h"
#include "core/account/QNUserIDLoader.h"
#include "core/foundation/QNConfiguration.h"
#include "core/services/FreshInstallation.h"
#include "core/services/QNLifeCycleConstants.h"
#include "core/services/QNPushModel.h"
#include "core/services/QNRemindEngine.h"
#include "core/services/QNStatisticsModel.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/NetworkReachability.h"
#include "platform/system/Application.h"
#include "platform/system/SocialService.h"
#include "platform/system/UpdatePrompt.h"
#include "platform/ui/Window.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QHash>
#include <QThread>
#include <QTextStream>

namespace {
int g_launchPauseMs = 1000;

const QString kOwnScheme = QStringLiteral("velko");

QString config(const char *name)
{
    return QNConfiguration::sharedConfiguration().key(QString::fromLatin1(name));
}

void consoleLine(const QString &line)
{
    QTextStream(stderr) << line << Qt::endl;
}

void clearBadge(Application &application)
{
    // Setting 1 first makes the platform drop delivered notifications even when
    // the badge was already 0.
    application.setApplicationIconBadgeNumber(1);
    application.setApplicationIconBadgeNumber(0);
}
} // namespace

QNAppDelegate::QNAppDelegate(QObject *parent)
    : QObject(parent)
    , m_profileRefresh(&QNAuthManagementEngine::sharedEngine().sessionRequests())
{
}

QNAppDelegate::~QNAppDelegate()
{
    if (m_hud)
        QNStatusHUD::setShared(nullptr);
    delete m_window.data();
}

void QNAppDelegate::keyringUnlockedLate(const std::function<void()> &moveToTheService)
{
    QNAuthManagementEngine::sharedEngine().takeUpStoredSession(moveToTheService, [](bool tookUp) {
        if (!tookUp)
            QTextStream(stderr) << "velko: the keyring was unlocked; this run keeps the sign-in it made itself, and "
                                   "the next start reads the stored one\n";
        // The start asked for the device token while the keyring was locked and got
        // none, and nothing asks again: every push registration of the run would go
        // without it. The token is the device's whichever sign-in the run goes on
        // with. Read once that is decided, as a start's token comes after its restore:
        // it starts the tags read over, and the registration that leads to carries it.
        if (QNPushModel::sharedModel().deviceToken().isEmpty()) {
            const QByteArray token = Application::remoteNotificationDeviceToken();
            if (!token.isEmpty())
                takeDeviceToken(token);
        }
    });
}

void QNAppDelegate::setLaunchPauseMilliseconds(int milliseconds)
{
    g_launchPauseMs = std::max(0, milliseconds);
}

int QNAppDelegate::launchPauseMilliseconds()
{
    return g_launchPauseMs;
}

bool QNAppDelegate::didFinishLaunchingWithOptions(Application &application, const QVariantMap &)
{
    // Screens report through the core's HUD interface; the window's HUD shows it.
    m_hud = std::make_unique<QNProgressStatusHUD>();
    QNStatusHUD::setShared(m_hud.get());

    application.setStatusBarLightContent(true);

    // The login state comes back before any screen is made: the feed's first page,
    // loaded as the window shows, depends on it (a signed-in user's own questions
    // come from another path), and so do the personal centre and the watchlist.
    QNAuthManagementEngine::sharedEngine().initCheck();

    m_window = new Window;
    m_window->setWindowTitle(QStringLiteral("Velko"));

    m_tabBarController = new QNTabBarController;
    m_window->setRootViewController(m_tabBarController);
    application.makeKeyAndVisible(m_window);
    auto *launchScreen = new LaunchScreen(m_window);

    checkAppIfFreshInstallation();

    // Sessions logged out while the account server could not be reached are ended
    // there now, and again whenever the network comes back.
    QNPendingLogout::sendPending();
    NetworkReachability &reachability = NetworkReachability::sharedManager();
    reachability.setStatusChangeBlock([](NetworkReachability::Status status) {
        consoleLine(QStringLiteral("Reachability: %1").arg(int(status)));
        if (status == NetworkReachability::ReachableViaWiFi || status == NetworkReachability::ReachableViaWWAN)
            QNPendingLogout::sendPending();
    });
    reachability.startMonitoring();

    application.setStatusBarHidden(false);
    configureAndTriggerVersionCheck();
    configureSocialService();

    // The launch screen stays up a moment longer, blocking as start-up does.
    if (g_launchPauseMs > 0) {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        QThread::msleep(ulong(g_launchPauseMs));
    }
    delete launchScreen;

    registerForRemoteNotificationTypesOnApplication(application);
    return true;
}

bool QNAppDelegate::handleOpenURL(Application &, const QUrl &url)
{
    return SocialService::sharedService().handleOpenURL(url);
}

bool QNAppDelegate::openURL(Application &, const QUrl &url, const QString &, const QVariant &annotation)
{
    // QUrl lower-cases scheme and host, but both are matched exactly as written.
    QString written = annotation.toMap().value(QString::fromLatin1(kApplicationOpenURLTextKey)).toString();
    if (written.isEmpty())
        written = url.toString(QUrl::FullyEncoded);
    const bool ownScheme = written.startsWith(kOwnScheme + QLatin1Char(':'));
    if (!ownScheme)
        return SocialService::sharedService().handleOpenURL(url);

    static const QHash<QString, const char *> kHosts = {
        {QStringLiteral("newsBefore"), kOpenNewsBeforeNotification},
        {QStringLiteral("marking"), kOpenMarketMarkingNotification},
        {QStringLiteral("replay"), kOpenMarketReplayNotification},
    };
    QString host;
    const QString rest = written.mid(kOwnScheme.size() + 1);
    if (rest.startsWith(QLatin1String("//"))) {
        host = rest.mid(2).section(QLatin1Char('/'), 0, 0).section(QLatin1Char('?'), 0, 0).section(QLatin1Char('#'), 0, 0);
        host = host.section(QLatin1Char('@'), -1).section(QLatin1Char(':'), 0, 0);
    }
    if (const auto it = kHosts.constFind(host); it != kHosts.cend())
        NotificationCenter::defaultCenter().post(QString::fromLatin1(it.value()));
    return true;
}

void QNAppDelegate::applicationDidBecomeActive(Application &application)
{
    QNStatisticsModel::sharedStatisticsModel().reportLaunchAction();
    QNAuthManagementEngine &engine = QNAuthManagementEngine::sharedEngine();
    if (engine.loginState() == QNLoginStateLoggedIn) {
        QNStatisticsModel::sharedStatisticsModel().reportLoginAction();
        // The profile of this session only: its end (a logout, another sign-in) leaves
        // the answer to nobody, so an old account's name never lands on a new one's.
        const LatestRequest::Ticket ticket = m_profileRefresh.begin();
        m_profileRefresh.attach(
            ticket, QNUserIDLoader::achieveUserInformation(
                        m_profileRefresh.answer(ticket,
                                                [this](const QNUserInfo &userInfo) {
                                                    QNAuthManagementEngine::sharedEngine().setUserInfo(userInfo);
                                                    // Marked as no login result, so a login waiting for its
                                                    // result is not completed by it.
                                                    NotificationCenter::defaultCenter().post(
                                                        QString::fromLatin1(kAchieveUserInfoNotification), nullptr,
                                                        {{QString::fromLatin1(kUserSourceTypeKey),
                                                          int(QNUserSourceTypeNotLogin)}});
                                                    configureSignInRemind();
                                                }),
                        m_profileRefresh.answer(ticket, [](const Error &) {})));
    } else {
        configureSignInRemind();
    }
    clearBadge(application);
}

void QNAppDelegate::applicationWillEnterForeground(Application &application)
{
    clearBadge(application);
    UpdatePrompt::sharedPrompt().checkVersionDaily();
}

void QNAppDelegate::didReceiveLocalNotification(Application &application, const LocalNotification &)
{
    const QString key = QString::fromLatin1(kAlartLocalNotificationKey);
    for (const LocalNotification &scheduled : application.scheduledLocalNotifications()) {
        if (scheduled.userInfo.contains(key))
            NotificationCenter::defaultCenter().post(QString::fromLatin1(kOpenPersonalCenterNotification));
    }
    application.setApplicationIconBadgeNumber(std::max(0, application.applicationIconBadgeNumber() - 1));
}

QString QNAppDelegate::deviceTokenString(const QByteArray &deviceToken)
{
    return QString::fromLatin1(deviceToken.toHex());
}

void QNAppDelegate::didRegisterForRemoteNotificationsWithDeviceToken(Application &, const QByteArray &deviceToken)
{
    takeDeviceToken(deviceToken);
}

void QNAppDelegate::takeDeviceToken(const QByteArray &deviceToken)
{
    const QString token = deviceTokenString(deviceToken);
    // The token is a device secret: the console only learns that one arrived.
    consoleLine(QStringLiteral("My token is: <%1 hexadecimal digits, kept in the keychain>").arg(token.size()));
    QNPushModel::sharedModel().setDeviceToken(token);
}

void QNAppDelegate::didFailToRegisterForRemoteNotificationsWithError(Application &, const Error &error)
{
    consoleLine(QStringLiteral("Failed to get token, error: %1 %2 %3")
                    .arg(error.domain)
                    .arg(error.code)
                    .arg(error.localizedDescription()));
}

void QNAppDelegate::didReceiveRemoteNotification(Application &application, const QVariantMap &userInfo,
                                                 FetchCompletionHandler completionHandler)
{
    qn::didReceiveRemoteNotification(application, userInfo, std::move(completionHandler));
}

void QNAppDelegate::configureAndTriggerVersionCheck()
{
    UpdatePrompt &prompt = UpdatePrompt::sharedPrompt();
    prompt.setAppId(config("storeId"));
    prompt.setLookupURL(QUrl(config("storeLookupUrl")));
    prompt.setPresentingWindow(m_window);
    prompt.setForceLanguageLocalization(QStringLiteral("zh-Hans"));
    prompt.checkVersion();
}

void QNAppDelegate::configureSocialService()
{
    SocialServiceKeys keys;
    keys.qqAppId = config("qqAppId");
    keys.qqAppKey = config("qqAppKey");
    keys.weChatAppId = config("wechatAppId");
    keys.weChatAppSecret = config("wechatAppSecret");
    keys.sinaAppKey = config("weiboAppKey");
    keys.sinaAppSecret = config("weiboAppSecret");
    keys.sinaRedirectURL = config("weiboRedirectUrl");
    SocialService::sharedService().setUp(config("shareAppKey"), keys);
}

void QNAppDelegate::configureSignInRemind()
{
    const bool wanted = UserDefaults::standardUserDefaults().boolForKey(QString::fromLatin1(kShouldStartRemind));
    if (!wanted || QNAuthManagementEngine::sharedEngine().hasSignedToday())
        QNRemindEngine::shutdownClock();
    else
        QNRemindEngine::startClock();
}

void QNAppDelegate::registerForRemoteNotificationTypesOnApplication(Application &application)
{
    application.registerUserNotificationSettings(Application::TypeBadge | Application::TypeSound
                                                 | Application::TypeAlert);
    application.registerForRemoteNotifications();
}

void QNAppDelegate::checkAppIfFreshInstallation()
{
    qn::checkAppIfFreshInstallation();
}
