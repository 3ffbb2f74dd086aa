/*
 * Default bodies for the delegate's optional methods: most do nothing, opening a URL answers false
 * until a subclass handles it, and a push's completion handler is still answered.
 */
#include "platform/system/ApplicationDelegate.h"

bool ApplicationDelegate::handleOpenURL(Application &, const QUrl &)
{
    return false;
}

// Drops the source application and the annotation, so a subclass that overrides only handleOpenURL
// still receives URLs; overriding this method bypasses handleOpenURL.
bool ApplicationDelegate::openURL(Application &application, const QUrl &url, const QString &, const QVariant &)
{
    return handleOpenURL(application, url);
}

void ApplicationDelegate::applicationDidBecomeActive(Application &) {}
void ApplicationDelegate::applicationWillResignActive(Application &) {}
void ApplicationDelegate::applicationDidEnterBackground(Application &) {}
void ApplicationDelegate::applicationWillEnterForeground(Application &) {}
void ApplicationDelegate::didReceiveLocalNotification(Application &, const LocalNotification &) {}
void ApplicationDelegate::didRegisterForRemoteNotificationsWithDeviceToken(Application &, const QByteArray &) {}
void ApplicationDelegate::didFailToRegisterForRemoteNotificationsWithError(Application &, const Error &) {}

void ApplicationDelegate::didReceiveRemoteNotification(Application &, const QVariantMap &,
                                                       FetchCompletionHandler completionHandler)
{
    // The handler may be empty, as receiveRemoteNotification defaults it to {}; when set, it hears
    // NoData.
    if (completionHandler)
        completionHandler(BackgroundFetchResultNoData);
}
