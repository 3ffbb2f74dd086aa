#pragma once

#include <QNetworkCookie>
#include <QNetworkCookieJar>

// The cookie store shared by every HTTP client. Cookies with an expiry date are
// kept in a file in the data folder so they outlive the process; session cookies
// live in memory only, and expired cookies are dropped whenever the store is read
// or written.
class PersistentCookieJar : public QNetworkCookieJar
{
    Q_OBJECT
public:
    explicit PersistentCookieJar(const QString &fileName, QObject *parent = nullptr);

    bool setCookiesFromUrl(const QList<QNetworkCookie> &cookieList, const QUrl &url) override;
    bool deleteCookie(const QNetworkCookie &cookie) override;
    QList<QNetworkCookie> cookiesForUrl(const QUrl &url) const override;
    // Every cookie (session ones included) — for logout and tests.
    QList<QNetworkCookie> allStoredCookies() const { return allCookies(); }
    void removeAllCookies();

private:
    void load();
    void save() const;
    void pruneExpired();
    QString m_fileName;
};
