#include "platform/net/LatestRequest.h"

#include "platform/net/SessionManager.h"

#include <utility>

RequestScope::~RequestScope()
{
    for (LatestRequest *holder : std::as_const(m_holders))
        holder->m_scope = nullptr;
}

void RequestScope::end()
{
    ++m_generation;
    // Taken first: a cancelled task's completion may begin another request, or make or
    // free a holder in this scope.
    const QList<LatestRequest *> holders = m_holders;
    for (LatestRequest *holder : holders) {
        if (m_holders.contains(holder))
            holder->cancel();
    }
}

LatestRequest::LatestRequest(RequestScope *scope)
    : m_scope(scope)
    , m_alive(std::make_shared<Alive>(Alive{this}))
{
    if (m_scope)
        m_scope->m_holders << this;
}

LatestRequest::~LatestRequest()
{
    // Nothing answers through the holder any more, not even a completion that the
    // cancellation below runs at once.
    m_alive->holder = nullptr;
    if (m_scope)
        m_scope->m_holders.removeOne(this);
    cancelTasks();
}

LatestRequest::Ticket LatestRequest::begin()
{
    // The ticket moves on first: a superseded task that completes inside its
    // cancellation finds its answer stale.
    const Ticket ticket = ++m_current;
    m_running = true;
    cancelTasks();
    return ticket;
}

void LatestRequest::attach(Ticket ticket, DataTask *task)
{
    if (!task)
        return;
    if (!isCurrent(ticket)) {
        task->cancel();
        return;
    }
    // Tasks of earlier steps have freed themselves once they completed.
    m_tasks.removeIf([](const QPointer<DataTask> &attached) { return attached.isNull(); });
    m_tasks << task;
}

bool LatestRequest::isCurrent(Ticket ticket) const
{
    return m_running && ticket == m_current;
}

bool LatestRequest::finish(Ticket ticket)
{
    if (!isCurrent(ticket))
        return false;
    m_running = false;
    m_tasks.clear();
    return true;
}

void LatestRequest::cancel()
{
    m_running = false;
    ++m_current;
    cancelTasks();
}

void LatestRequest::cancelTasks()
{
    // Taken first: a task's completion may run inside cancel() and begin again.
    const QList<QPointer<DataTask>> tasks = std::exchange(m_tasks, {});
    for (const QPointer<DataTask> &task : tasks) {
        if (task)
            task->cancel();
    }
}
