#pragma once

#include "platform/net/LatestRequest.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <utility>

class DataTask;
class QNAuthManagementEngine;

// One sign-in, whichever road it takes: the own account's, an outside account's, or
// the user-name completion that makes an account for an outside one and signs it in.
// Every road begins one through the account engine's loginWithType and hands it to the
// loader's calls and the steps that follow them.
//
// The newest sign-in is the one that counts. Beginning one supersedes the one still
// out, whatever road either came by, and so does a logout: the older one's requests
// are cancelled on the wire, and its callbacks run no more, so it shows no message,
// sets no login state, stores no account and posts no login result. The sessions its
// server may still hand out never reach the cookie store, since the requests of a
// sign-in put their reply's cookies there only when their answer is taken, while their
// sign-in counts. A session it was handed before it was cut off (its login answered,
// its profile read still out) has its cookie dropped again. A sign-in whose screen the
// user merely left is not superseded: it completes, and says so wherever the user is.
//
// A value: copies name the same sign-in. Main thread only.
class QNSignInAttempt
{
public:
    // The sign-ins of one account engine, which owns it: the one under way, how many
    // of its requests are out, and the work that waits for it to be answered. Nothing
    // of it outlives the engine, and clear() drops it all while the engine lives.
    class Book : public std::enable_shared_from_this<Book>
    {
    public:
        explicit Book(const QNAuthManagementEngine &engine);
        Book(const Book &) = delete;
        Book &operator=(const Book &) = delete;

        // Supersedes the sign-in under way, if any, and begins the next.
        QNSignInAttempt begin();
        // Supersedes the sign-in under way, if any, without another.
        void supersede();
        // Whether the sign-in under way waits for its server (a request of it is out):
        // what it comes to, a login or not, is still open.
        bool isAwaitingItsServer() const;
        // Runs `then` once no sign-in waits for its server: at once when none does,
        // else from the event loop after the last answer of the one under way (or of a
        // sign-in that supersedes it) has been taken, so whatever it came to has
        // happened.
        void afterTheOneUnderWay(std::function<void()> then);
        // Supersedes the sign-in under way and drops, undone, what waited for it.
        void clear();

    private:
        friend class QNSignInAttempt;
        void endCurrent();
        void runWaitingOnceSettled();

        const QNAuthManagementEngine &m_engine;
        LatestRequest m_signIns;
        // What the current sign-in has come to.
        QString m_handedSession;
        int m_requestsOut = 0;
        QList<std::function<void()>> m_waiting;
    };

    // No sign-in: never current.
    QNSignInAttempt() = default;

    // No newer sign-in began and no logout came since this one began, and the book
    // it was begun in is still kept.
    bool isCurrent() const;
    // A task that carries a request of this sign-in: cancelled when it is superseded
    // (at once when it already is).
    void attach(DataTask *task) const;
    // `then` wrapped so that it runs, with its arguments, only while this sign-in is
    // current.
    template <typename F>
    auto whileCurrent(F then) const
    {
        return [attempt = *this, then = std::move(then)](auto &&...arguments) mutable {
            if (attempt.isCurrent())
                then(std::forward<decltype(arguments)>(arguments)...);
        };
    }
    // The server handed this sign-in the session `sid`, whose cookie is in the store
    // now: dropped from there if the sign-in is superseded while requests of it are
    // still out and the account engine has not taken the session up.
    void handedSession(const QString &sid) const;

private:
    QNSignInAttempt(std::weak_ptr<Book> book, LatestRequest::Ticket ticket)
        : m_book(std::move(book))
        , m_ticket(ticket)
    {
    }

    // The book outlives no engine; the values, the tasks and the calls that name it
    // may.
    std::weak_ptr<Book> m_book;
    LatestRequest::Ticket m_ticket = 0;
};
