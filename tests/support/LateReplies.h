#pragma once

#include "platform/foundation/RepeatingTimer.h"
#include "platform/net/RequestSerializer.h"
#include "platform/net/SessionManager.h"
#include "platform/ui/ImageCache.h"
#include "support/StandInServer.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QHash>
#include <QList>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QObject>
#include <QPair>
#include <QSet>
#include <QTest>
#include <chrono>

// A slow link, not a hung server: every request to the paths added is answered, but
// `latency` late on the manual clock. Each reply is held as it is asked and sent once
// advance() has moved the clock `latency` past the step at which the application
// asked it, so "an answer 17 s late" costs no real time and ticks of the screens'
// timers fall inside it as they would. Holding replies of other paths on the same
// server beside it is not supported (the held replies are counted in order).
//
// The clock stands still until the application has caught up: after each step
// advance() waits until every request the application has under way (its clients'
// and the shared image cache's) has reached the server and waits there for a held
// answer, so a request sent at a step is counted from that step however slow the
// machine, and an answer released at a step has been taken, with whatever it leads
// to asked, before the clock moves on.
//
// A latency the clients would not wait for (their time-out runs on the wall clock,
// not on this one) is refused: advance() then fails at once.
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

    // The time-out every client of the application starts with.
    static std::chrono::milliseconds clientTimeOut()
    {
        return std::chrono::milliseconds(qRound64(RequestSerializer().timeoutInterval() * 1000));
    }

    // Every reply of `role` to `path` ("/bk/get") comes late from now on.
    void add(const QString &role, const QByteArray &path)
    {
        m_paths.insert({role, path});
        m_server.holdReplies(role, path);
    }

    // Moves the manual clock on by `by`, one second at a time. The application catches
    // up (above) first and after each second; then the replies that have become due
    // go out, in the order they were asked, and it catches up again. False when the
    // latency is refused or the application did not catch up.
    bool advance(std::chrono::milliseconds by)
    {
        using namespace std::chrono_literals;
        if (m_latency >= clientTimeOut()) {
            qWarning("LateReplies: an answer %lld ms late comes after the clients' time-out of %lld ms; "
                     "the application would have given up on it",
                     qint64(m_latency.count()), qint64(clientTimeOut().count()));
            return false;
        }
        // What was asked before the clock moves is counted from now.
        if (!catchUp())
            return false;
        for (std::chrono::milliseconds moved{0}; moved < by; moved += 1s) {
            const std::chrono::milliseconds step = std::min<std::chrono::milliseconds>(1s, by - moved);
            RepeatingTimer::advanceManualClock(step);
            m_now += step.count();
            if (!catchUp())
                return false;
            bool released = false;
            for (int i = 0; i < m_due.size();) {
                if (m_due.at(i) <= m_now && m_server.releaseHeldReply(i)) {
                    m_due.removeAt(i);
                    released = true;
                } else {
                    ++i;
                }
            }
            if (released && !catchUp())
                return false;
        }
        return true;
    }

    // Waits until every request the application has under way has reached the server
    // and waits there for its answer (on two looks in a row, the events between them
    // handled, so that what an answer leads to by a queued call is asked too). False
    // when that does not happen within a generous wall-clock time.
    bool catchUp()
    {
        QDeadlineTimer deadline(60000);
        int calmLooks = 0;
        while (calmLooks < 2) {
            if (deadline.hasExpired()) {
                qWarning("LateReplies: requests still on their way to the server or answers not taken: %s",
                         qPrintable(underWayDescription()));
                return false;
            }
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            if (isCaughtUp()) {
                ++calmLooks;
            } else {
                calmLooks = 0;
                QTest::qWait(1);
            }
        }
        return true;
    }

private:
    // Per role of the server: requests the application has under way against those the
    // server holds unanswered. A request on its way there, or an answer on its way back
    // or not taken yet, makes the application's count the larger; a request the
    // application gave up makes the server's the larger until the server sees its
    // connection close.
    QHash<QString, QPair<int, int>> counts() const
    {
        QHash<QString, QPair<int, int>> counts;
        QHash<int, QString> roles;
        for (const QString &role : StandInServer::allRoles()) {
            if (m_server.port(role) > 0) {
                roles.insert(m_server.port(role), role);
                counts.insert(role, {0, m_server.unansweredRequestCount(role)});
            }
        }
        const auto count = [&](const QUrl &url) {
            if (url.host() == QLatin1String("127.0.0.1") || url.host() == QLatin1String("localhost")) {
                if (const QString role = roles.value(url.port()); !role.isEmpty())
                    ++counts[role].first;
            }
        };
        QNetworkAccessManager &shared = SessionManager::sharedNetworkAccessManager();
        for (const DataTask *task : shared.findChildren<DataTask *>()) {
            if (task->state() == DataTask::Running)
                count(task->originalRequest().url);
        }
        QList<QNetworkReply *> replies = shared.findChildren<QNetworkReply *>();
        replies += ImageCache::sharedCache().findChildren<QNetworkReply *>();
        for (const QNetworkReply *reply : std::as_const(replies)) {
            if (!reply->isFinished())
                count(reply->url());
        }
        return counts;
    }

    bool isCaughtUp() const
    {
        const QHash<QString, QPair<int, int>> all = counts();
        for (const QPair<int, int> &count : all) {
            if (count.first != count.second)
                return false;
        }
        return true;
    }

    QString underWayDescription() const
    {
        QStringList parts;
        const QHash<QString, QPair<int, int>> all = counts();
        for (auto it = all.cbegin(); it != all.cend(); ++it) {
            if (it->first != it->second)
                parts << QStringLiteral("%1: %2 under way, %3 held").arg(it.key()).arg(it->first).arg(it->second);
        }
        return parts.join(QStringLiteral("; "));
    }

    StandInServer &m_server;
    std::chrono::milliseconds m_latency;
    QSet<QPair<QString, QByteArray>> m_paths;
    QList<qint64> m_due; // when each held reply goes out, in the order the server holds them
    qint64 m_now = 0;
};
