#pragma once

#include <QString>
#include <QStringList>

// The server sessions whose logout the account server has not answered yet.
//
// A logout ends the session on the device at once: the user asked to sign out,
// and a server that is offline must not keep them signed in here. Its
// "user/logout" may then never reach the server, whose session would stay open
// for whoever holds its id. So the session id waits here until the server has
// ended it (code 1) or said that it does not hold it (code -1, "请先登录"); any
// other answer (a busy server, an error page) or none leaves it waiting, and the
// logout goes out again on the next start and whenever the network comes back.
// At most kMaximumPendingSessions wait: a session older than the newest ones has
// long expired on the server.
//
// With those logouts go the device's push tags reset that the push server has
// not accepted yet (QNPushModel::sendPendingTagsReset), so that a signed-out
// device stops getting its last user's pushes.
//
// A session id is a secret: the pending ones live in the keychain, never in the
// user defaults or on the console. No logout lets its answer reach the cookie
// store: it may come after the user has signed in again, and a server that
// clears its session cookie on logout would clear the new session's. A logout
// sent again names its session by "sid" alone and carries no cookie, since by
// then the cookie store may hold a newer session of the user's, which it must not
// end; the current session is never sent.
//
// Main thread only.
class QNPendingLogout
{
public:
    // The most sessions kept waiting.
    static constexpr int kMaximumPendingSessions = 20;

    // Keeps `sid` (not empty) until the server ends it, dropping the oldest beyond
    // kMaximumPendingSessions.
    static void remember(const QString &sid);
    static void forget(const QString &sid);
    // Oldest first.
    static QStringList pendingSessions();

    // Sends "user/logout" with "sid" now, unless a logout of that session is on its
    // way. With `withCookies` (the logout of the session the store still holds) the
    // store's cookies for it, as they are now, go along as a header of the request's
    // own. The server's ending the session, or saying it does not hold it, forgets
    // `sid`.
    static void send(const QString &sid, bool withCookies);
    // Sends the logout of every pending session that is not on its way, without
    // cookies, and the device's push tags reset still owed. A pending session that
    // is the account engine's current one is forgotten instead: it is in use again,
    // and ending it is the user's call.
    static void sendPending();

    // The keychain item holding the pending session ids (a JSON array of texts).
    static QString keychainKey();

    QNPendingLogout() = delete;
};
