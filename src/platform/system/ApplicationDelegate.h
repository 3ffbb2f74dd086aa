#pragma once

#include "platform/foundation/Error.h"
#include "platform/foundation/LocalNotification.h"

#include <QByteArray>
#include <QUrl>
#include <QVariantMap>
#include <functional>

class Application;

// The annotation openURL() receives from Application::openURL() is a map holding
// the URL's text exactly as it arrived under this key: QUrl lower-cases scheme and
// host, and applications may tell their own scheme's hosts apart by case.
inline constexpr char kApplicationOpenURLTextKey[] = "ApplicationOpenURLText";

// What the application object tells the application's own code about the
// process's life: launch, activation, URLs handed in, notifications and the push
// registration. Only the launch is required; the rest default to doing nothing.
class ApplicationDelegate
{
public:
    enum BackgroundFetchResult { BackgroundFetchResultNewData = 0, BackgroundFetchResultNoData = 1, BackgroundFetchResultFailed = 2 };
    using FetchCompletionHandler = std::function<void(BackgroundFetchResult)>;

    virtual ~ApplicationDelegate() = default;

    virtual bool didFinishLaunchingWithOptions(Application &application, const QVariantMap &launchOptions) = 0;
    virtual bool handleOpenURL(Application &application, const QUrl &url);
    virtual bool openURL(Application &application, const QUrl &url, const QString &sourceApplication,
                         const QVariant &annotation);
    virtual void applicationDidBecomeActive(Application &application);
    virtual void applicationWillResignActive(Application &application);
    virtual void applicationDidEnterBackground(Application &application);
    virtual void applicationWillEnterForeground(Application &application);
    virtual void didReceiveLocalNotification(Application &application, const LocalNotification &notification);
    virtual void didRegisterForRemoteNotificationsWithDeviceToken(Application &application, const QByteArray &deviceToken);
    virtual void didFailToRegisterForRemoteNotificationsWithError(Application &application, const Error &error);
    virtual void didReceiveRemoteNotification(Application &application, const QVariantMap &userInfo,
                                              FetchCompletionHandler completionHandler);
};
