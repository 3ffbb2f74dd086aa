#pragma once

#include <QDateTime>
#include <QString>
#include <functional>

// Where the statistics reports read the clock and the device facts. The defaults
// read the real sources; tests put fixed values in their place (a moment around
// the new year, a network type, a phone model) and reset() them afterwards.
class QNStatisticsEnvironment
{
public:
    // The current local date and time of an event.
    std::function<QDateTime()> now;
    // The network type 0 to 5 of QNNetworkStatusManager.
    std::function<int()> networkStatus;
    // The hardware model identifier ("iPhone7,1"). A desktop has none of the
    // phone's: it reports its processor architecture, which reads as "Simulator".
    std::function<QString()> hardwareModelIdentifier;

    // The one environment of the process (main thread only).
    static QNStatisticsEnvironment &current();
    // Puts the real sources back.
    static void reset();

private:
    QNStatisticsEnvironment();
};
