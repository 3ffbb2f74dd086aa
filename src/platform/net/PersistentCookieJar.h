#pragma once

#include <QNetworkCookie>
#include <QMutex>
#include <QNetworkCookieJar>
#include <QRecursiveMutex>
#include <QTimer>

#include <optional>

// The cookie store shared by every HTTP client. Cookies with an expiry date are
// kept in a file in the data folder so they outlive the process; session cookies
// live in memory only, and expired cookies are dropped whenever the store is read
// or written. The store is used by the main thread and the network thread: every
// access takes its lock.
//
// A remembered session's cookie carries the session id, a secret; so with a key
// (32 bytes, which the caller keeps in the keychain) the file is encrypted
// (AES-256-GCM) and holds no cookie in clear. A file of an earlier version, in
// clear, is read as it is and sealed at once. A file the key does not open is read
// as empty and moved aside (see unopenedFileName) before the file is written again:
// it may be a remembered session whose key comes back.
//
// A store whose key will not outlast the run (the keychain keeps changes in memory
// only, so the key that seals the file may be out of reach) reads the file and keeps
// every change in memory: nothing it writes could be opened at the next start. One
// whose key is still on its way to the keychain starts writing once it is kept
// (startWritingFile).
//
// Each change is written once, after the change and outside the lock that every
// request takes; a write that fails is tried again (at the next change, or after
// retryInterval), always with the newest state.
class PersistentCookieJar : public QNetworkCookieJar
{
    Q_OBJECT
public:
    enum class FileUse { ReadAndWrite, ReadOnly };

    explicit PersistentCookieJar(const QString &fileName, QObject *parent = nullptr);
    PersistentCookieJar(const QString &fileName, const QByteArray &key, QObject *parent = nullptr);
    PersistentCookieJar(const QString &fileName, const QByteArray &key, FileUse use, QObject *parent = nullptr);
    static constexpr int kKeySize = 32;
    // Where a file the key did not open goes before the file is written again (an
    // earlier one there is replaced).
    static QString unopenedFileName(const QString &fileName);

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
    // Whether changes reach the file (a store made for reading only keeps them in
    // memory, until startWritingFile).
    bool writesFile() const;
    // From now on changes reach the file, beginning with the state held now: for a
    // store whose key is now kept where the next start finds it.
    void startWritingFile();
    // The file's key is within reach now (the keychain's store gave it late): the
    // file's cookies are read with it, under those this run was given since, and the
    // file is written from now on.
    void openWithKey(const QByteArray &key);
    // How long after a failed write the store tries again (when no change came first).
    static void setRetryInterval(int milliseconds);
    // How many times the file was replaced since the store was made.
    int fileWrites() const;

private:
    // The cookies to write, in the order the store changed.
    struct Snapshot {
        QByteArray lines;
        quint64 generation = 0;
    };
    // True when the file was in clear.
    bool load();
    // Runs `change` under m_mutex; when it is the outermost change in progress and it
    // changed something, writes the state it left, once, after the lock is let go.
    // (The base class calls the overridden deleteCookie and insertCookie from inside
    // setCookiesFromUrl and updateCookie: only the outermost change writes.)
    template <typename Change>
    bool changing(Change change);
    // With m_mutex held; nothing when the file is not written.
    std::optional<Snapshot> snapshot();
    // Without m_mutex, which every request takes: sealing and writing take their time.
    // False when the file could not be written.
    bool write(const Snapshot &snapshot);
    // Takes the state held now and writes it (a retry, or the first write).
    void writeNow();
    // From any thread: a retry after retryInterval, in the store's own thread.
    void retryLater();
    void pruneExpired();
    QString m_fileName;
    QByteArray m_key; // empty: the file is written in clear
    // Recursive: the base class calls the overridden insert/update from inside setCookiesFromUrl.
    mutable QRecursiveMutex m_mutex;
    bool m_writesFile;        // under m_mutex
    int m_changeDepth = 0;    // under m_mutex
    bool m_changedInside = false; // under m_mutex
    quint64 m_generation = 0; // under m_mutex
    // Taken by the writes alone, one at a time; the latest snapshot wins.
    mutable QMutex m_fileMutex;
    quint64 m_attempted = 0;  // under m_fileMutex: the newest snapshot a write began with
    bool m_unopened = false;  // under m_fileMutex: the file is one the key did not open
    int m_fileWrites = 0;     // under m_fileMutex
    QTimer m_retry;           // in the store's thread
};
