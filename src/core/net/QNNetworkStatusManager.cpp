#include "core/net/QNNetworkStatusManager.h"

#include <QNetworkInformation>

QNNetworkStatusManager &QNNetworkStatusManager::sharedNetworkingManager()
{
    static QNNetworkStatusManager manager;
    return manager;
}

int QNNetworkStatusManager::statusFromReading(int reading)
{
    return (reading >= 0 && reading <= 5) ? reading : 4;
}

int QNNetworkStatusManager::networkStatus() const
{
    // A desktop has no cellular indicator: read what the system's network
    // information backend says, and call a wired or wireless link Wi-Fi.
    static bool loaded = QNetworkInformation::loadDefaultBackend();
    QNetworkInformation *info = loaded ? QNetworkInformation::instance() : nullptr;
    if (!info)
        return 4;
    switch (info->reachability()) {
    case QNetworkInformation::Reachability::Disconnected:
        return 0;
    case QNetworkInformation::Reachability::Unknown:
        return 4;
    default:
        break;
    }
    switch (info->transportMedium()) {
    case QNetworkInformation::TransportMedium::Ethernet:
    case QNetworkInformation::TransportMedium::WiFi:
        return 5;
    case QNetworkInformation::TransportMedium::Cellular:
        return 3;
    default:
        return statusFromReading(4);
    }
}
