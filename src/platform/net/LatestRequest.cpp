#include "platform/net/LatestRequest.h"

#include "platform/net/SessionManager.h"

#include <utility>

LatestRequest::~LatestRequest()
{
    cancelTasks();
}

LatestRequest::Ticket LatestRequest::begin()
{
    cancelTasks();
    m_running = true;
    return ++m_current;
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
    cancelTasks();
    m_running = false;
    ++m_current;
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
