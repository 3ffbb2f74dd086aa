#pragma once

#include "platform/foundation/RepeatingTimer.h"
#include "support/StandInServer.h"

#include <QList>
#include <QObject>
#include <QPair>
#include <QSet>
#include <chrono>
#include <functional>

// A slow link, not a hung server: every request to the paths added is answered, but
// `latency` late on the manual clock. Each reply is held as it is asked and sent once
// advance() has moved the clock `latency` past the moment the request arrived, so "an
// answer 17 s late" costs no real time and ticks of the screens' timers fall inside it
// as they would. Holding replies of other paths on the same server beside it is not
// supported (the held replies are counted in order).
class LateReplies : public QObject
{
public:
    LateReplies(StandInServer &server, std::chrono::milliseconds latency)
        : m_server(server)
        , m_latency(latency)
    {
        connect(&server, &StandInServer::requestReceived, this, [this](const RecordedRequest &request) {
            if (m_paths.contains({request.role, request.path}))
                m_due << m_now + m_latency.count();
        });
    }

    // Every reply of `role` to `path` ("/bk/get") comes late from now on.
    void add(const QString &role, const QByteArray &path)
    {
        m_paths.insert({role, path});
        m_server.holdReplies(role, path);
    }

    // Moves the manual clock on by `by`, one second at a time; after each second the
    // replies that have become due go out, in the order they were asked, and `settle`
    // runs (a round trip to the server, so the client takes them and asks what they
    // lead to before the clock moves on). False as soon as `settle` fails.
    bool advance(std::chrono::milliseconds by, const std::function<bool()> &settle)
    {
        using namespace std::chrono_literals;
        for (std::chrono::milliseconds moved{0}; moved < by; moved += 1s) {
            const std::chrono::milliseconds step = std::min<std::chrono::milliseconds>(1s, by - moved);
            RepeatingTimer::advanceManualClock(step);
            m_now += step.count();
            for (int i = 0; i < m_due.size();) {
                if (m_due.at(i) <= m_now && m_server.releaseHeldReply(i))
                    m_due.removeAt(i);
                else
                    ++i;
            }
            if (!settle())
                return false;
        }
        return true;
    }

private:
    StandInServer &m_server;
    std::chrono::milliseconds m_latency;
    QSet<QPair<QString, QByteArray>> m_paths;
    QList<qint64> m_due; // when each held reply goes out, in the order the server holds them
    qint64 m_now = 0;
};
