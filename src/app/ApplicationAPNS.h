#pragma once

#include "platform/system/ApplicationDelegate.h"

#include <QVariantMap>

class Application;

namespace qn {

// An arriving push: only one the user opened (the application is inactive while
// it is delivered) posts kReceiveImportantMessageNotification with the payload as
// userInfo; in front or in the background nothing is shown. The completion
// handler, when given, always gets "new data".
void didReceiveRemoteNotification(Application &application, const QVariantMap &userInfo,
                                  ApplicationDelegate::FetchCompletionHandler completionHandler);

} // namespace qn
