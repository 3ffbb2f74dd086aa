#pragma once

// The kind of data network, as the statistics report it:
// 0 none, 1 2G, 2 3G, 3 4G, 4 unknown, 5 Wi-Fi.
class QNNetworkStatusManager
{
public:
    static QNNetworkStatusManager &sharedNetworkingManager();
    int networkStatus() const;

    // Maps a raw reading to 0…5; anything out of range is "unknown".
    static int statusFromReading(int reading);

private:
    QNNetworkStatusManager() = default;
};
