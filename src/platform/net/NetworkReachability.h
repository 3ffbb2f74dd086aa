#pragma once

#include <QObject>
#include <functional>

// Watches whether the network is reachable. On a desktop the reading comes from
// Qt's network-information backend; without one the status stays "unknown".
class NetworkReachability : public QObject
{
    Q_OBJECT
public:
    enum Status { Unknown = -1, NotReachable = 0, ReachableViaWWAN = 1, ReachableViaWiFi = 2 };

    static NetworkReachability &sharedManager();

    void startMonitoring();
    void stopMonitoring();
    bool isMonitoring() const { return m_monitoring; }
    Status status() const;
    void setStatusChangeBlock(std::function<void(Status)> block) { m_block = std::move(block); }

    static QString statusText(Status status);

    // Links the system's network-information plugins now, so the first reading (the
    // first page report, the monitor) finds them linked. pluginsPath is Qt's plugin
    // folder (QLibraryInfo::PluginsPath). Needs no application object and may run on
    // any thread: start-up does it on a helper thread.
    static void loadBackends(const QString &pluginsPath);

private:
    NetworkReachability() = default;
    void report();
    bool m_monitoring = false;
    std::function<void(Status)> m_block;
};
