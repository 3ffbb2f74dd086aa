#include "platform/net/LatestRequest.h"

#include "platform/net/SessionManager.h"

#include <utility>

LatestRequest::~LatestRequest()
{
    cancelTask();
}

LatestRequest::Ticket LatestRequest::begin()
{
    cancelTask();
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
    m_task = task;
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
    m_task.clear();
    return true;
}

void LatestRequest::cancel()
{
    cancelTask();
    m_running = false;
    ++m_current;
}

void LatestRequest::cancelTask()
{
    // Cleared first: the task's completion may run inside cancel() and begin again.
    if (DataTask *task = std::exchange(m_task, nullptr).data())
        task->cancel();
}
