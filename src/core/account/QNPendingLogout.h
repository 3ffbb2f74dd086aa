#pragma once

#include <QString>
#include <QStringList>

// The server sessions whose logout the account server has not answered yet.
//
// A logout ends the session on the device at once: the user asked to sign out,
// and a server that is offline must not keep them signed in here. Its
// "user/logout" may then never reach the server, whose session would stay open
// for whoever holds its id. So the session id waits here until the server has
// answered a logout of it (with any reply in its envelope: a refusal says the
// session is unknown or gone), and the logout goes out again on the next start
// and whenever the network comes back.
//
// A session id is a secret: the pending ones live in the keychain, never in the
// user defaults or on the console. A logout sent again names its session by "sid"
// alone and carries no cookie, since by then the cookie store may hold a newer
// session of the user's, which it must not end; the current session is never
// sent.
//
// Main thread only.
class QNPendingLogout
{
public:
    // Keeps `sid` (not empty) until the server answers a logout of it.
    static void remember(const QString &sid);
    static void forget(const QString &sid);
    // Oldest first.
    static QStringList pendingSessions();

    // Sends "user/logout" with "sid" now, unless a logout of that session is on its
    // way. With `withCookies` (the logout of the session the store still holds) the
    // store's cookies for it, as they are now, go along as a header of the request's
    // own; no answer reaches the store. The server's answer forgets `sid`.
    static void send(const QString &sid, bool withCookies);
    // Sends the logout of every pending session that is not on its way, without
    // cookies. A pending session that is the account engine's current one is
    // forgotten instead: it is in use again, and ending it is the user's call.
    static void sendPending();

    // The keychain item holding the pending session ids (a JSON array of texts).
    static QString keychainKey();

    QNPendingLogout() = delete;
};
