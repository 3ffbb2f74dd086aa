#pragma once

#include <QList>
#include <QPointer>
#include <QtGlobal>

class DataTask;

// The one request of a kind whose answer still counts: a list's replacing load, a
// refresh, a read of the user's tags. Starting the next one supersedes the last:
// begin() cancels the task still out and hands out a new ticket, and a completion
// acts only while its ticket is current, so a stale answer (or the cancellation
// error of a superseded task) reaches nobody.
//
//     const LatestRequest::Ticket ticket = m_load.begin();
//     DataTask *task = client.dataTaskWithMethod(..., [this, ticket](...) {
//         if (!m_load.finish(ticket))
//             return; // superseded
//         ...
//     });
//     m_load.attach(ticket, task);
//     task->resume();
//
// Main thread only.
class LatestRequest
{
public:
    using Ticket = quint64;

    LatestRequest() = default;
    // A holder going away cancels what it still holds: its answer has nobody to reach.
    ~LatestRequest();
    LatestRequest(const LatestRequest &) = delete;
    LatestRequest &operator=(const LatestRequest &) = delete;

    // Supersedes the request in progress (cancelling its task) and returns the ticket
    // of the next one.
    Ticket begin();
    // A task that carries the request of `ticket`, cancelled when it is superseded.
    // A request may take several steps (a read, then the questions its answer leads
    // to, side by side): every task attached to it is cancelled. A ticket already
    // superseded cancels the task at once.
    void attach(Ticket ticket, DataTask *task);
    // Whether `ticket` is the latest request and still in progress.
    bool isCurrent(Ticket ticket) const;
    // Ends the request of `ticket` when it is current; returns whether it was, i.e.
    // whether its answer may be used.
    bool finish(Ticket ticket);
    // Supersedes the request in progress without starting another (a screen leaving,
    // a session ending).
    void cancel();
    // Whether a request is in progress.
    bool isRunning() const { return m_running; }

private:
    void cancelTasks();

    Ticket m_current = 0;
    bool m_running = false;
    QList<QPointer<DataTask>> m_tasks;
};
