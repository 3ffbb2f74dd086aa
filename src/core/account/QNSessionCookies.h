#pragma once

#include <QByteArray>
#include <QString>

class QUrl;
struct HTTPURLResponse;

// The shared cookie store seen from the account's side: requests that keep it out of
// their own hands (see QNSessionManager::dataTaskWithoutCookies) take and give their
// cookies through these. Main thread.
namespace qn {

// The "Cookie" header the cookie store would give a request to `url` now; empty when
// it holds none for it.
QByteArray storedCookieHeader(const QUrl &url);
// Puts the cookies `response` sets into the store, as the network stack does for a
// request that handles its own cookies.
void storeReplyCookies(const HTTPURLResponse &response);
// Drops the stored cookies whose value is the session id `sid`; nothing for an empty one.
void removeSessionCookies(const QString &sid);

} // namespace qn
