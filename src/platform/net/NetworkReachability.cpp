/*
 * Reports whether the network can be reached, using Qt's network-information backend when one is
 * loaded. sharedManager() hands out one instance for the process. startMonitoring() connects the
 * backend's reachability and transport-medium signals to report(), which turns the current reading
 * into a Status and passes it to the callback set with setStatusChangeBlock(). status() can also
 * be read at any time without monitoring.
 */
#include "platform/net/NetworkReachability.h"

#include <QDir>
#include <QFile>
#include <QNetworkInformation>

#include <dlfcn.h>

NetworkReachability &NetworkReachability::sharedManager()
{
    // Made on the first call and kept for the rest of the process.
    static NetworkReachability *manager = new NetworkReachability;
    return *manager;
}

NetworkReachability::Status NetworkReachability::status() const
{
    QNetworkInformation *info = QNetworkInformation::instance();
    // No backend is loaded, so there is nothing to read.
    if (!info)
        return Unknown;
    switch (info->reachability()) {
    case QNetworkInformation::Reachability::Disconnected:
        return NotReachable;
    case QNetworkInformation::Reachability::Unknown:
        return Unknown;
    // Every other reachability level counts as reachable; only a cellular transport gives WWAN,
    // and any other medium (unknown included) is reported as WiFi.
    default:
        return info->transportMedium() == QNetworkInformation::TransportMedium::Cellular ? ReachableViaWWAN
                                                                                           : ReachableViaWiFi;
    }
}

QString NetworkReachability::statusText(Status status)
{
    switch (status) {
    case NotReachable: return QStringLiteral("Not Reachable");
    case ReachableViaWWAN: return QStringLiteral("Reachable via WWAN");
    case ReachableViaWiFi: return QStringLiteral("Reachable via WiFi");
    default: return QStringLiteral("Unknown");
    }
}

void NetworkReachability::loadBackends(const QString &pluginsPath)
{
    // Qt opens the same files later and finds them linked; they stay loaded, as Qt keeps
    // its plugins.
    const QDir dir(pluginsPath + QStringLiteral("/networkinformation"));
    // Load errors are ignored: a file that fails to load only means Qt finds that backend later
    // itself, or not at all.
    for (const QString &name : dir.entryList({QStringLiteral("*.so")}, QDir::Files))
        dlopen(QFile::encodeName(dir.filePath(name)).constData(), RTLD_LAZY | RTLD_LOCAL);
}

void NetworkReachability::startMonitoring()
{
    // A second start would connect the signals twice and report each change twice.
    if (m_monitoring)
        return;
    m_monitoring = true;
    if (!QNetworkInformation::instance())
        QNetworkInformation::loadDefaultBackend();
    if (QNetworkInformation *info = QNetworkInformation::instance()) {
        connect(info, &QNetworkInformation::reachabilityChanged, this, &NetworkReachability::report);
        connect(info, &QNetworkInformation::transportMediumChanged, this, &NetworkReachability::report);
    }
    // Hands the callback the current reading at once, without waiting for a change.
    report();
}

void NetworkReachability::stopMonitoring()
{
    m_monitoring = false;
    // Drops every connection from the backend to this object, which covers both signals connected
    // in startMonitoring().
    if (QNetworkInformation *info = QNetworkInformation::instance())
        info->disconnect(this);
}

void NetworkReachability::report()
{
    // Queued signals that arrive after stopMonitoring(), or before a callback is set, are ignored.
    if (m_monitoring && m_block)
        m_block(status());
}
