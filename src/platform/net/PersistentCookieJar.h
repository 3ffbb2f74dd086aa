#pragma once

#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QRecursiveMutex>

// The cookie store shared by every HTTP client. Cookies with an expiry date are
// kept in a file in the data folder so they outlive the process; session cookies
// live in memory only, and expired cookies are dropped whenever the store is read
// or written. The store is used by the main thread and the network thread: every
// access takes its lock.
class PersistentCookieJar : public QNetworkCookieJar
{
    Q_OBJECT
public:
    explicit PersistentCookieJar(const QString &fileName, QObject *parent = nullptr);

    bool setCookiesFromUrl(const QList<QNetworkCookie> &cookieList, const QUrl &url) override;
    bool deleteCookie(const QNetworkCookie &cookie) override;
    QList<QNetworkCookie> cookiesForUrl(const QUrl &url) const override;
    bool insertCookie(const QNetworkCookie &cookie) override;
    bool updateCookie(const QNetworkCookie &cookie) override;
    // Every cookie (session ones included) — for logout and tests.
    QList<QNetworkCookie> allStoredCookies() const;
    // The unexpired cookies of a list that go with a request to url, as the store
    // would pick them (the list is typically a copy of allStoredCookies()).
    static QList<QNetworkCookie> matchingCookies(const QList<QNetworkCookie> &cookies, const QUrl &url);
    void removeAllCookies();

private:
    void load();
    void save() const;
    void pruneExpired();
    QString m_fileName;
    // Recursive: the base class calls the overridden insert/update from inside setCookiesFromUrl.
    mutable QRecursiveMutex m_mutex;
};
