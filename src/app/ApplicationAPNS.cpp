#include "app/ApplicationAPNS.h"

#include "core/services/QNLifeCycleConstants.h"
#include "platform/Application.h"
#include "platform/NotificationCenter.h"

void qn::didReceiveRemoteNotification(Application &application, const QVariantMap &userInfo,
                                      ApplicationDelegate::FetchCompletionHandler completionHandler)
{
    if (application.applicationState() == Application::StateInactive)
        NotificationCenter::defaultCenter().post(QString::fromLatin1(kReceiveImportantMessageNotification), nullptr,
                                                 userInfo);
    if (completionHandler)
        completionHandler(ApplicationDelegate::BackgroundFetchResultNewData);
}
