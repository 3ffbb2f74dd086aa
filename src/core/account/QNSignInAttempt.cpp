#include "core/account/QNSignInAttempt.h"

#include "core/account/QNAuthManagementEngine.h"
#include "core/account/QNSessionCookies.h"
#include "platform/net/SessionManager.h"

#include <utility>

namespace {
// What the current sign-in has come to.
struct Progress {
    QString handedSession;
    int requestsOut = 0;
};

Progress &current()
{
    static Progress progress;
    return progress;
}

// A sign-in cut off after its server handed it a session (its profile read still
// out) leaves a session that belongs to nobody: the engine did not take it up, and
// its cookie would go along with every request, beside the session the engine names
// in their header. One that had ended by itself left its session as its last step
// decided.
void endCurrent()
{
    const Progress ended = std::exchange(current(), Progress());
    if (ended.requestsOut > 0 && !ended.handedSession.isEmpty()
        && ended.handedSession != QNAuthManagementEngine::sharedEngine().sid())
        qn::removeSessionCookies(ended.handedSession);
}
} // namespace

LatestRequest &QNSignInAttempt::holder()
{
    // Never destroyed: tasks may still complete while static objects are torn down.
    static LatestRequest *const signIns = new LatestRequest;
    return *signIns;
}

QNSignInAttempt QNSignInAttempt::begin()
{
    const LatestRequest::Ticket ticket = holder().begin();
    endCurrent();
    return QNSignInAttempt(ticket);
}

void QNSignInAttempt::supersede()
{
    holder().cancel();
    endCurrent();
}

bool QNSignInAttempt::isCurrent() const
{
    return holder().isCurrent(m_ticket);
}

void QNSignInAttempt::attach(DataTask *task) const
{
    holder().attach(m_ticket, task);
    if (!task || !isCurrent())
        return;
    ++current().requestsOut;
    QObject::connect(task, &QObject::destroyed, [ticket = m_ticket] {
        if (holder().isCurrent(ticket))
            --current().requestsOut;
    });
}

void QNSignInAttempt::handedSession(const QString &sid) const
{
    if (isCurrent() && !sid.isEmpty())
        current().handedSession = sid;
}
