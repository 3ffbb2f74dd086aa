#include "platform/net/PersistentCookieJar.h"

#include <QDateTime>
#include <QFile>
#include <QMutexLocker>
#include <QNetworkCookie>
#include <QSaveFile>

namespace {
// A plain store holding a given list, for the standard matching of domains and paths.
class CookieList : public QNetworkCookieJar
{
public:
    explicit CookieList(const QList<QNetworkCookie> &cookies) { setAllCookies(cookies); }
};

QList<QNetworkCookie> unexpired(const QList<QNetworkCookie> &cookies)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QList<QNetworkCookie> out;
    for (const QNetworkCookie &c : cookies) {
        if (c.isSessionCookie() || c.expirationDate() > now)
            out << c;
    }
    return out;
}
} // namespace

PersistentCookieJar::PersistentCookieJar(const QString &fileName, QObject *parent)
    : QNetworkCookieJar(parent)
    , m_fileName(fileName)
{
    load();
}

QList<QNetworkCookie> PersistentCookieJar::allStoredCookies() const
{
    QMutexLocker lock(&m_mutex);
    return allCookies();
}

bool PersistentCookieJar::insertCookie(const QNetworkCookie &cookie)
{
    QMutexLocker lock(&m_mutex);
    return QNetworkCookieJar::insertCookie(cookie);
}

bool PersistentCookieJar::updateCookie(const QNetworkCookie &cookie)
{
    QMutexLocker lock(&m_mutex);
    return QNetworkCookieJar::updateCookie(cookie);
}

void PersistentCookieJar::load()
{
    QMutexLocker lock(&m_mutex);
    QFile file(m_fileName);
    if (!file.open(QIODevice::ReadOnly))
        return;
    QList<QNetworkCookie> cookies;
    while (!file.atEnd()) {
        const QByteArray line = file.readLine().trimmed();
        if (!line.isEmpty())
            cookies += QNetworkCookie::parseCookies(line);
    }
    setAllCookies(cookies);
    pruneExpired();
}

void PersistentCookieJar::save() const
{
    QMutexLocker lock(&m_mutex);
    QSaveFile file(m_fileName);
    if (!file.open(QIODevice::WriteOnly))
        return;
    // Session identifiers live in here: keep the file private to the user.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (const QNetworkCookie &c : allCookies()) {
        if (c.isSessionCookie() || c.expirationDate() <= now)
            continue;
        file.write(c.toRawForm(QNetworkCookie::Full));
        file.write("\n");
    }
    file.commit();
}

void PersistentCookieJar::pruneExpired()
{
    QMutexLocker lock(&m_mutex);
    const QList<QNetworkCookie> kept = unexpired(allCookies());
    if (kept.size() != allCookies().size())
        setAllCookies(kept);
}

bool PersistentCookieJar::setCookiesFromUrl(const QList<QNetworkCookie> &cookieList, const QUrl &url)
{
    QMutexLocker lock(&m_mutex);
    const bool changed = QNetworkCookieJar::setCookiesFromUrl(cookieList, url);
    if (changed) {
        pruneExpired();
        save();
    }
    return changed;
}

bool PersistentCookieJar::deleteCookie(const QNetworkCookie &cookie)
{
    QMutexLocker lock(&m_mutex);
    const bool removed = QNetworkCookieJar::deleteCookie(cookie);
    if (removed)
        save();
    return removed;
}

QList<QNetworkCookie> PersistentCookieJar::cookiesForUrl(const QUrl &url) const
{
    QMutexLocker lock(&m_mutex);
    return unexpired(QNetworkCookieJar::cookiesForUrl(url));
}

QList<QNetworkCookie> PersistentCookieJar::matchingCookies(const QList<QNetworkCookie> &cookies, const QUrl &url)
{
    return unexpired(CookieList(cookies).cookiesForUrl(url));
}

void PersistentCookieJar::removeAllCookies()
{
    QMutexLocker lock(&m_mutex);
    setAllCookies({});
    save();
}
