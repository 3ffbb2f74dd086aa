#pragma once

#include "platform/net/SessionManager.h"

#include <QNetworkAccessManager>
#include <QStringList>
#include <QUrl>

// The paths of the requests the application's clients have sent to `port` and not
// yet finished, in the order they were started. A request leaves the list once its
// completion has run, so a test can wait for a reply it released to have been
// handled (QTRY_VERIFY(!requestPathsUnderWay(port).contains(path))).
inline QStringList requestPathsUnderWay(int port)
{
    QStringList paths;
    for (const DataTask *task : SessionManager::sharedNetworkAccessManager().findChildren<DataTask *>()) {
        const QUrl url = task->originalRequest().url;
        if (task->state() == DataTask::Running && url.port() == port)
            paths << url.path();
    }
    return paths;
}
