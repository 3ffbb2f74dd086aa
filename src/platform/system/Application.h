#pragma once

#include "platform/foundation/LocalNotification.h"
#include "platform/foundation/LocalNotificationScheduler.h"
#include "platform/foundation/WeakDelegate.h"
#include "platform/system/ApplicationDelegate.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QVariantMap>
#include <memory>

class QWidget;

// The process's application object, as a phone platform has one: its state
// (active, inactive, background), the badge number, the local notifications, the
// push registration and the entry points through which URLs and pushes reach the
// application delegate.
//
// On a desktop the key window stands for the screen: its first show after launch
// and every restore from minimised make the application active (restoring
// announces the return to the foreground first); minimising or hiding it sends
// the application to the background. Focus moving to another window changes
// nothing. The badge is shown in the key window's title, "Title (3)".
//
// Main thread only.
class Application : public QObject
{
    Q_OBJECT
public:
    enum State { StateActive = 0, StateInactive = 1, StateBackground = 2 };
    Q_ENUM(State)
    enum UserNotificationType { TypeNone = 0, TypeBadge = 1, TypeSound = 2, TypeAlert = 4 };

    static Application &sharedApplication();
    // Drops the shared instance (tests), so the next one reads the data folder again.
    static void resetSharedApplication();

    ApplicationDelegate *delegate() const { return m_delegate.get(); }
    void setDelegate(ApplicationDelegate *delegate) { m_delegate = delegate; }

    // Runs the delegate's launch, then makes the application active when the key
    // window is up. Once per process; later calls answer false and do nothing.
    bool launch(ApplicationDelegate *delegate, const QVariantMap &launchOptions = {});
    bool hasLaunched() const { return m_launched; }

    State applicationState() const { return m_state; }

    // The window that stands for the screen; shown here. Its title at this point
    // is the one the badge is appended to.
    void makeKeyAndVisible(QWidget *window);
    QWidget *keyWindow() const;

    int applicationIconBadgeNumber() const { return m_badge; }
    // Negative numbers count as 0.
    void setApplicationIconBadgeNumber(int number);

    bool isStatusBarHidden() const { return m_statusBarHidden; }
    void setStatusBarHidden(bool hidden) { m_statusBarHidden = hidden; }
    bool isStatusBarLightContent() const { return m_statusBarLight; }
    void setStatusBarLightContent(bool light) { m_statusBarLight = light; }

    // Local notifications (persisted in the data folder).
    QList<LocalNotification> scheduledLocalNotifications() const;
    void scheduleLocalNotification(const LocalNotification &notification);
    void cancelAllLocalNotifications();
    LocalNotificationScheduler &localNotificationScheduler();
    // Whether fired notifications may go to the desktop's notification service
    // (tests turn it off); otherwise they show inside the window.
    void setDesktopNotificationsEnabled(bool enabled) { m_desktopNotifications = enabled; }

    // Push registration. The token is 32 random bytes made on the first
    // registration and kept in the keychain, so it stays the same across runs; it
    // reaches the delegate later on the main thread, as the push service's answer would.
    // A run whose keychain keeps its changes in memory makes none: it reads the kept one
    // where the keyring gave it late (Keychain::storedDataForKey), and otherwise has none.
    int registeredUserNotificationTypes() const { return m_notificationTypes; }
    void registerUserNotificationSettings(int types);
    void registerForRemoteNotifications();
    static QByteArray remoteNotificationDeviceToken();

    // Where pushes come in. `userOpened`: the user tapped the notification, so the
    // application is inactive while the delegate hears of it and becomes active
    // afterwards; otherwise it is delivered in whatever state the application is in.
    void receiveRemoteNotification(const QVariantMap &payload, bool userOpened,
                                   ApplicationDelegate::FetchCompletionHandler completionHandler = {});
    // Where URLs come in (command line, a second instance, the desktop's URL handler),
    // as text; the delegate gets it parsed and, in the annotation, as written.
    // Text that is not an absolute URL is refused (false) without reaching the delegate.
    bool openURL(const QString &urlText, const QString &sourceApplication = QString());

    // The state changes the key window causes; public so headless runs can drive them.
    void enterForeground();
    void enterBackground();

Q_SIGNALS:
    void applicationStateChanged(Application::State state);
    void badgeNumberChanged(int number);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    Application();
    ~Application() override;
    void becomeActive();
    void setState(State state);
    void updateWindowTitle();
    void localNotificationFired(const LocalNotification &notification);

    WeakDelegate<ApplicationDelegate> m_delegate;
    bool m_launched = false;
    bool m_launching = false;
    State m_state = StateInactive;
    // A QObject pointer keeps QtWidgets out of this header (the core includes it).
    QPointer<QObject> m_keyWindowObject;
    QString m_baseTitle;
    int m_badge = 0;
    bool m_statusBarHidden = false;
    bool m_statusBarLight = false;
    bool m_desktopNotifications = true;
    int m_notificationTypes = TypeNone;
    QPointer<LocalNotificationScheduler> m_scheduler;

    friend struct std::default_delete<Application>;
};
