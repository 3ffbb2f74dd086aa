#pragma once

#include <QList>
#include <QPointer>
#include <QtGlobal>

#include <memory>
#include <utility>

class DataTask;
class LatestRequest;

// Requests that end together: those asked about one list (which a replacing load
// supersedes when it lands) or under one signed-in session (which a logout or another
// sign-in ends). end() supersedes the request in progress of every holder in the
// scope, whatever kind it is: its tasks are cancelled and its answer reaches nobody.
//
// Main thread only. A scope outlives the holders in it, or ends them as it goes.
class RequestScope
{
public:
    RequestScope() = default;
    ~RequestScope();
    RequestScope(const RequestScope &) = delete;
    RequestScope &operator=(const RequestScope &) = delete;

    void end();
    // Counts the ends: a value taken when a request was asked and compared when it is
    // answered tells whether the scope ended in between.
    quint64 generation() const { return m_generation; }

private:
    friend class LatestRequest;
    quint64 m_generation = 0;
    QList<LatestRequest *> m_holders;
};

// The one request of a kind whose answer still counts: a list's replacing load, a
// refresh, a read of the user's tags. Starting the next one supersedes the last:
// begin() cancels the task still out and hands out a new ticket, and a completion
// wrapped by answer() acts only while its ticket is current, so a stale answer (or the
// cancellation error of a superseded task) reaches nobody.
//
//     const LatestRequest::Ticket ticket = m_load.begin();
//     DataTask *task = client.dataTaskWithMethod(..., m_load.answer(ticket, [this](...) {
//         ... // the latest answer: the holder, a member of this object, is alive
//     }));
//     m_load.attach(ticket, task);
//     task->resume();
//
// Main thread only.
class LatestRequest
{
public:
    using Ticket = quint64;

    // In `scope`, when given: its end supersedes this holder's request too.
    explicit LatestRequest(RequestScope *scope = nullptr);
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

    // `then` wrapped as the completion of the request of `ticket`: it runs, with the
    // completion's arguments, only while the holder lives and the ticket is current,
    // and ends the request first (as finish). Each completion of one request (its
    // success and its failure, say) is wrapped with the same ticket: the first to run
    // ends it. A step that leads to another keeps the request going with
    // `Step::Continues` (see answerStep).
    template <typename F>
    auto answer(Ticket ticket, F then)
    {
        return [alive = m_alive, ticket, then = std::move(then)](auto &&...arguments) mutable {
            if (LatestRequest *holder = alive->holder; holder && holder->finish(ticket))
                then(std::forward<decltype(arguments)>(arguments)...);
        };
    }
    // As answer(), for a step that is not the request's last (a read whose answer leads
    // to further questions): it runs while the ticket is current and leaves the
    // request in progress; the last step's completion is wrapped by answer().
    template <typename F>
    auto answerStep(Ticket ticket, F then)
    {
        return [alive = m_alive, ticket, then = std::move(then)](auto &&...arguments) mutable {
            if (LatestRequest *holder = alive->holder; holder && holder->isCurrent(ticket))
                then(std::forward<decltype(arguments)>(arguments)...);
        };
    }

private:
    friend class RequestScope;
    struct Alive {
        LatestRequest *holder;
    };

    void cancelTasks();

    Ticket m_current = 0;
    bool m_running = false;
    QList<QPointer<DataTask>> m_tasks;
    RequestScope *m_scope = nullptr;
    std::shared_ptr<Alive> m_alive;
};
