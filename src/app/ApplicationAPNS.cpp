/*
 * One free function bridging the delegate's remote-notification callback to the notification
 * center; it keeps no state.
 */
#include "app/ApplicationAPNS.h"

#include "core/services/QNLifeCycleConstants.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/system/Application.h"

void qn::didReceiveRemoteNotification(Application &application, const QVariantMap &userInfo,
                                      ApplicationDelegate::FetchCompletionHandler completionHandler)
{
    if (application.applicationState() == Application::StateInactive)
        NotificationCenter::defaultCenter().post(QString::fromLatin1(kReceiveImportantMessageNotification), nullptr,
                                                 userInfo);
    // The result is reported whether or not anything was posted.
    if (completionHandler)
        completionHandler(ApplicationDelegate::BackgroundFetchResultNewData);
}
