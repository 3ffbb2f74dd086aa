#pragma once

#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QRecursiveMutex>

// The cookie store shared by every HTTP client. Cookies with an expiry date are
// kept in a file in the data folder so they outlive the process; session cookies
// live in memory only, and expired cookies are dropped whenever the store is read
// or written. The store is used by the main thread and the network thread: every
// access takes its lock.
//
// A remembered session's cookie carries the session id, a secret; so with a key
// (32 bytes, which the caller keeps in the keychain) the file is encrypted
// (AES-256-GCM) and holds no cookie in clear. A file the key does not open is
// read as empty; a file of an earlier version, in clear, is read as it is and
// written encrypted from then on.
class PersistentCookieJar : public QNetworkCookieJar
{
    Q_OBJECT
public:
    explicit PersistentCookieJar(const QString &fileName, QObject *parent = nullptr);
    PersistentCookieJar(const QString &fileName, const QByteArray &key, QObject *parent = nullptr);
    static constexpr int kKeySize = 32;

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
    QByteArray m_key; // empty: the file is written in clear
    // Recursive: the base class calls the overridden insert/update from inside setCookiesFromUrl.
    mutable QRecursiveMutex m_mutex;
};
