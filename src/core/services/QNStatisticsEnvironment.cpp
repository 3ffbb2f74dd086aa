/*
 * Holds the replaceable clock and device-fact sources of the statistics reports in one instance
 * for the whole process.
 */
#include "core/services/QNStatisticsEnvironment.h"

#include "core/net/QNNetworkStatusManager.h"

#include <QSysInfo>

QNStatisticsEnvironment::QNStatisticsEnvironment()
    : now([] { return QDateTime::currentDateTime(); })
    , networkStatus([] { return QNNetworkStatusManager::sharedNetworkingManager().networkStatus(); })
    , hardwareModelIdentifier([] { return QSysInfo::currentCpuArchitecture(); })
{
}

QNStatisticsEnvironment &QNStatisticsEnvironment::current()
{
    static QNStatisticsEnvironment environment;
    return environment;
}

void QNStatisticsEnvironment::reset()
{
    // Assigning over the same object keeps every reference that current() handed out valid.
    current() = QNStatisticsEnvironment();
}
