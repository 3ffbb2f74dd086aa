#pragma once

#include "platform/net/LatestRequest.h"
#include "platform/system/ApplicationDelegate.h"

#include <QObject>
#include <QPointer>
#include <memory>

#include "app/QNTabBarController.h"
#include "platform/ui/Window.h"

class QNProgressStatusHUD;

// The application delegate: builds the window with the four-tab shell, restores
// the login state and runs the start-up steps in order, and turns what reaches
// the process from outside (activation, return to the foreground, an opened URL,
// local and remote notifications, the push device token) into calls on the
// process-wide services or into notifications the screens observe. Nothing is
// done on the way to the background.
class QNAppDelegate : public QObject, public ApplicationDelegate
{
    Q_OBJECT
public:
    explicit QNAppDelegate(QObject *parent = nullptr);
    ~QNAppDelegate() override;

    Window *window() const { return m_window; }
    QNTabBarController *tabBarController() const { return m_tabBarController; }

    bool didFinishLaunchingWithOptions(Application &application, const QVariantMap &launchOptions) override;
    bool handleOpenURL(Application &application, const QUrl &url) override;
    bool openURL(Application &application, const QUrl &url, const QString &sourceApplication,
                 const QVariant &annotation) override;
    void applicationDidBecomeActive(Application &application) override;
    void applicationWillEnterForeground(Application &application) override;
    void didReceiveLocalNotification(Application &application, const LocalNotification &notification) override;
    void didRegisterForRemoteNotificationsWithDeviceToken(Application &application,
                                                          const QByteArray &deviceToken) override;
    void didFailToRegisterForRemoteNotificationsWithError(Application &application, const Error &error) override;
    void didReceiveRemoteNotification(Application &application, const QVariantMap &userInfo,
                                      FetchCompletionHandler completionHandler) override;

    // The token as the push server knows it: every byte as two lowercase
    // hexadecimal digits, in order, without separators.
    static QString deviceTokenString(const QByteArray &deviceToken);

    // The keyring was unlocked after the start had given up on it: `moveToTheService`
    // makes the desktop's Secret Service the keychain's store, which the run takes up
    // with the stored sign-in unless it signed in or out by itself meanwhile (a
    // sign-in still waiting for its server is answered first). Either way, the
    // device token that the start could not read is read then.
    static void keyringUnlockedLate(const std::function<void()> &moveToTheService);

    // How long start-up holds the launch screen (1000 ms; tests shorten it).
    static void setLaunchPauseMilliseconds(int milliseconds);
    static int launchPauseMilliseconds();

private:
    void configureAndTriggerVersionCheck();
    void configureSocialService();
    void configureSignInRemind();
    void registerForRemoteNotificationTypesOnApplication(Application &application);
    void checkAppIfFreshInstallation();
    // A device token the push service gave: handed to the push model.
    static void takeDeviceToken(const QByteArray &deviceToken);

    QPointer<Window> m_window;
    QPointer<QNTabBarController> m_tabBarController;
    std::unique_ptr<QNProgressStatusHUD> m_hud;
    // The profile refresh at activation, in the session's scope.
    LatestRequest m_profileRefresh;
};
