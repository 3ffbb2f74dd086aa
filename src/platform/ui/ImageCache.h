#pragma once

#include "platform/foundation/Error.h"
#include "platform/net/RequestSerializer.h"

#include <QCache>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QUrl>
#include <chrono>
#include <functional>

class QNetworkAccessManager;
class QNetworkReply;

// Downloads images by URL and keeps them in memory and on disk
// (Paths::dataFile("ImageCache") unless another folder is given).
//
// - Two loads of the same URL while it is being fetched share one request.
// - A URL that failed is not asked again unless the load passes RetryFailed.
// - RefreshCached fetches again even when the URL is cached; CacheMemoryOnly
//   keeps the result out of the disk cache.
// - StampedURL says that the URL's last query item only defeats caches (a time
//   stamp that changes with every load, as a chart's refresh appends): each tier
//   keeps one image per URL without it, the newest load's, so a refreshed image
//   replaces the one before instead of piling up beside it. Such a load is never
//   answered from disk, nor from memory unless it holds that very stamp, and its
//   failures are not remembered (the stamp is not asked for again).
// - Loads with HandleCookies go through the clients' shared QNetworkAccessManager
//   (SessionManager::sharedNetworkAccessManager(), or the one given to
//   setNetworkAccessManager()), so they send the shared jar's cookies and keep
//   those the reply sets; other loads go through a stack without cookies.
//
// - A download that has not completed downloadTimeout() after it started (a minute,
//   as the HTTP clients give a request) ends as timed out, whether the server hangs
//   or trickles its bytes: neither holds a load longer.
//
// Cache hits and refusals (bad URL, known failed URL) complete before
// loadImage() returns; downloads complete later on the main thread. Every load
// completes exactly once, unless it is cancelled or its context object is gone.
class ImageCache : public QObject
{
    Q_OBJECT
public:
    enum Option {
        NoOptions = 0,
        RetryFailed = 0x1,
        RefreshCached = 0x2,
        CacheMemoryOnly = 0x4,
        HandleCookies = 0x8,
        StampedURL = 0x10,
    };
    Q_DECLARE_FLAGS(Options, Option)

    enum CacheType { CacheTypeNone, CacheTypeDisk, CacheTypeMemory };

    using Completion = std::function<void(const QImage &image, const Error &error, ImageCache::CacheType cacheType,
                                          const QUrl &url)>;
    using Ticket = quint64;

    // The process-wide cache, on the data folder.
    static ImageCache &sharedCache();

    // A cache on `diskDirectory` (default: Paths::dataFile("ImageCache")).
    explicit ImageCache(const QString &diskDirectory = QString(), QObject *parent = nullptr);
    ~ImageCache() override;

    // For loads with HandleCookies. Not owned; null goes back to the shared one.
    void setNetworkAccessManager(QNetworkAccessManager *manager);
    QNetworkAccessManager *networkAccessManager();

    // Loads `url`; `completion` runs on the main thread unless `context` (when
    // given) has been destroyed meanwhile. Returns a ticket for cancel(), 0
    // when the load already completed.
    Ticket loadImage(const QUrl &url, Options options, QObject *context, Completion completion);
    // Forgets this load: its completion never runs. The download stops when no
    // other load waits for it.
    void cancel(Ticket ticket);

    // An image loaded with StampedURL is kept under its URL without the stamp.
    QImage imageFromMemory(const QUrl &url) const;
    QImage imageFromDisk(const QUrl &url) const;
    // Stores encoded bytes (as downloaded) under the URL.
    void storeImage(const QImage &image, const QByteArray &data, const QUrl &url, bool toDisk);
    void removeImage(const QUrl &url);
    void clearMemory();
    void clearDisk();

    bool isFailedURL(const QUrl &url) const;
    QString diskDirectory() const { return m_directory; }
    QString diskPath(const QUrl &url) const;
    // Downloads under way (after de-duplication).
    int activeDownloadCount() const { return int(m_fetches.size()); }
    void setMemoryLimit(qint64 kilobytes);
    // For downloads started from now on.
    std::chrono::milliseconds downloadTimeout() const { return m_downloadTimeout; }
    void setDownloadTimeout(std::chrono::milliseconds timeout) { m_downloadTimeout = timeout; }
    // What the memory tier holds: images, and their decoded size in kilobytes.
    int memoryImageCount() const { return int(m_memory.count()); }
    qint64 memoryCost() const { return m_memory.totalCost(); }

private:
    struct Waiter {
        Ticket ticket = 0;
        QPointer<QObject> context;
        bool hasContext = false;
        bool memoryOnly = false;
        Completion completion;
    };
    struct Fetch {
        QNetworkReply *reply = nullptr;
        QList<Waiter> waiters;
        bool stamped = false;
        bool timedOut = false;
        quint64 order = 0; // when it started: a later fetch's image is the newer one
    };
    struct Entry {
        QImage image;
        QString urlKey;    // the URL it was loaded from, stamp and all
        quint64 order = 0; // the fetch's, or 0 when stored directly
    };

    void startFetch(const QString &fetchKey, const QUrl &url, bool refresh, bool cookies);
    void finishFetch(const QString &fetchKey, QNetworkReply *reply);
    void store(const QImage &image, const QByteArray &data, const QUrl &url, bool toDisk, bool stamped, quint64 order);
    static void complete(const Waiter &waiter, const QImage &image, const Error &error, CacheType type, const QUrl &url);

    QString m_directory;
    QCache<QString, Entry> m_memory;
    QHash<QString, Fetch> m_fetches;
    QSet<QString> m_failed;
    QNetworkAccessManager *cookielessNetworkAccessManager();

    QPointer<QNetworkAccessManager> m_manager;
    QNetworkAccessManager *m_cookielessManager = nullptr;
    Ticket m_nextTicket = 1;
    quint64 m_nextOrder = 1;
    std::chrono::milliseconds m_downloadTimeout{qint64(kDefaultTimeoutInterval * 1000)};
};

Q_DECLARE_OPERATORS_FOR_FLAGS(ImageCache::Options)
