#include "core/account/QNSignInAttempt.h"

#include "core/account/QNAuthManagementEngine.h"
#include "core/account/QNSessionCookies.h"
#include "platform/foundation/DelayedCall.h"
#include "platform/net/SessionManager.h"

QNSignInAttempt::Book::Book(const QNAuthManagementEngine &engine)
    : m_engine(engine)
{
}

// From the event loop: the last task of a sign-in goes while the step its answer led
// to (a login posted, a refusal shown) may still be on the stack.
void QNSignInAttempt::Book::runWaitingOnceSettled()
{
    if (m_waiting.isEmpty())
        return;
    DelayedCall::onMainQueue(nullptr, [book = weak_from_this()] {
        const std::shared_ptr<Book> self = book.lock();
        if (!self || self->m_requestsOut > 0)
            return;
        const QList<std::function<void()>> waiting = std::exchange(self->m_waiting, {});
        for (const std::function<void()> &then : waiting)
            then();
    });
}

// A sign-in cut off after its server handed it a session (its profile read still
// out) leaves a session that belongs to nobody: the engine did not take it up, and
// its cookie would go along with every request, beside the session the engine names
// in their header. One that had ended by itself left its session as its last step
// decided.
void QNSignInAttempt::Book::endCurrent()
{
    const QString handedSession = std::exchange(m_handedSession, QString());
    const int requestsOut = std::exchange(m_requestsOut, 0);
    if (requestsOut > 0 && !handedSession.isEmpty() && handedSession != m_engine.sid())
        qn::removeSessionCookies(handedSession);
}

QNSignInAttempt QNSignInAttempt::Book::begin()
{
    const LatestRequest::Ticket ticket = m_signIns.begin();
    endCurrent();
    runWaitingOnceSettled();
    return QNSignInAttempt(weak_from_this(), ticket);
}

void QNSignInAttempt::Book::supersede()
{
    m_signIns.cancel();
    endCurrent();
    runWaitingOnceSettled();
}

void QNSignInAttempt::Book::clear()
{
    // Dropped first: the sign-in's end would otherwise set them going.
    const QList<std::function<void()>> dropped = std::exchange(m_waiting, {});
    supersede();
}

bool QNSignInAttempt::Book::isAwaitingItsServer() const
{
    return m_requestsOut > 0;
}

void QNSignInAttempt::Book::afterTheOneUnderWay(std::function<void()> then)
{
    if (!then)
        return;
    if (!isAwaitingItsServer()) {
        then();
        return;
    }
    m_waiting.append(std::move(then));
}

bool QNSignInAttempt::isCurrent() const
{
    const std::shared_ptr<Book> book = m_book.lock();
    return book && book->m_signIns.isCurrent(m_ticket);
}

void QNSignInAttempt::attach(DataTask *task) const
{
    const std::shared_ptr<Book> book = m_book.lock();
    if (!task)
        return;
    if (!book) {
        task->cancel();
        return;
    }
    book->m_signIns.attach(m_ticket, task);
    if (!isCurrent())
        return;
    ++book->m_requestsOut;
    QObject::connect(task, &QObject::destroyed, [attempt = *this] {
        const std::shared_ptr<Book> book = attempt.m_book.lock();
        if (book && attempt.isCurrent() && --book->m_requestsOut == 0)
            book->runWaitingOnceSettled();
    });
}

void QNSignInAttempt::handedSession(const QString &sid) const
{
    const std::shared_ptr<Book> book = m_book.lock();
    if (book && isCurrent() && !sid.isEmpty())
        book->m_handedSession = sid;
}
