#include "core/account/QNSignInAttempt.h"

#include "core/account/QNAuthManagementEngine.h"
#include "core/account/QNSessionCookies.h"
#include "platform/foundation/DelayedCall.h"
#include "platform/net/SessionManager.h"

#include <QList>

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

QList<std::function<void()>> &waitingForTheOneUnderWay()
{
    static QList<std::function<void()>> waiting;
    return waiting;
}

// From the event loop: the last task of a sign-in goes while the step its answer led
// to (a login posted, a refusal shown) may still be on the stack.
void runWaitingOnceSettled()
{
    if (waitingForTheOneUnderWay().isEmpty())
        return;
    DelayedCall::onMainQueue(nullptr, [] {
        if (current().requestsOut > 0)
            return;
        const QList<std::function<void()>> waiting = std::exchange(waitingForTheOneUnderWay(), {});
        for (const std::function<void()> &then : waiting)
            then();
    });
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
    runWaitingOnceSettled();
    return QNSignInAttempt(ticket);
}

void QNSignInAttempt::supersede()
{
    holder().cancel();
    endCurrent();
    runWaitingOnceSettled();
}

bool QNSignInAttempt::isAwaitingItsServer()
{
    return current().requestsOut > 0;
}

void QNSignInAttempt::afterTheOneUnderWay(std::function<void()> then)
{
    if (!then)
        return;
    if (!isAwaitingItsServer()) {
        then();
        return;
    }
    waitingForTheOneUnderWay().append(std::move(then));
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
        if (holder().isCurrent(ticket) && --current().requestsOut == 0)
            runWaitingOnceSettled();
    });
}

void QNSignInAttempt::handedSession(const QString &sid) const
{
    if (isCurrent() && !sid.isEmpty())
        current().handedSession = sid;
}
