/*
 * Moves cookies between the shared persistent cookie jar and the requests that bypass it, and
 * deletes a session's cookies by their value.
 */
#include "core/account/QNSessionCookies.h"

#include "platform/net/HTTPURLResponse.h"
#include "platform/net/PersistentCookieJar.h"
#include "platform/net/SessionManager.h"

#include <QList>
#include <QNetworkCookie>
#include <QUrl>

QByteArray qn::storedCookieHeader(const QUrl &url)
{
    QList<QByteArray> pairs;
    for (const QNetworkCookie &cookie : SessionManager::sharedCookieJar().cookiesForUrl(url))
        pairs << cookie.toRawForm(QNetworkCookie::NameAndValueOnly);
    // Name=value pairs only, joined as a Cookie header value; two cookies give "a=1; b=2".
    return pairs.join("; ");
}

void qn::storeReplyCookies(const HTTPURLResponse &response)
{
    QList<QNetworkCookie> cookies;
    // Each field on its own: the joined form of valueForHTTPHeaderField puts ", "
    // between cookies, and an expiry date holds a comma of its own.
    for (const auto &[name, value] : response.headers) {
        // Header names compare case-insensitively, so "set-cookie" counts too; each matching field
        // may hold several cookies.
        if (name.compare("Set-Cookie", Qt::CaseInsensitive) == 0)
            cookies << QNetworkCookie::parseCookies(value);
    }
    if (!cookies.isEmpty())
        SessionManager::sharedCookieJar().setCookiesFromUrl(cookies, response.url);
}

void qn::removeSessionCookies(const QString &sid)
{
    if (sid.isEmpty())
        return;
    PersistentCookieJar &jar = SessionManager::sharedCookieJar();
    for (const QNetworkCookie &cookie : jar.allStoredCookies()) {
        // Matches on the value alone, so a cookie of any name that carries this session id is
        // deleted.
        if (QString::fromLatin1(cookie.value()) == sid)
            jar.deleteCookie(cookie);
    }
}
