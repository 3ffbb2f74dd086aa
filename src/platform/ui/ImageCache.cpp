/*
 * Loads images by URL through a memory cache, a disk folder and the network, and hands each result
 * to a completion. loadImage() checks the URL, the set of failed URLs, memory and then disk; on a
 * miss it joins or creates a Fetch keyed by URL and options, and startFetch() issues one GET for
 * it. finishFetch() decodes the reply, remembers lasting failures, stores a decoded image in
 * memory and, if any waiter allows it, on disk, then calls every waiter. The tickets that
 * loadImage returns let cancel() drop a single waiter and abort the request once none remain.
 * Stamped URLs share one slot per address, and that slot keeps the version asked for last.
 */
#include "platform/ui/ImageCache.h"

#include "platform/foundation/Paths.h"
#include "platform/net/SessionManager.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>
#include <QTimer>

namespace {
QString keyFor(const QUrl &url)
{
    // The fully encoded URL text is the key for memory, failures and fetches, so spellings that
    // encode alike share one entry.
    return url.toString(QUrl::FullyEncoded);
}

// Where an image is kept: a stamped URL without its stamp, the last query item.
QString storageKeyFor(const QUrl &url, bool stamped)
{
    // Drops the query from its last '&' onward, and drops the whole query when it has only one
    // item: a?w=100&v=7 is stored under a?w=100, and a?v=7 under a with no query.
    if (!stamped || !url.hasQuery())
        return keyFor(url);
    QUrl address = url;
    const QString query = url.query(QUrl::FullyEncoded);
    const qsizetype separator = query.lastIndexOf(QLatin1Char('&'));
    address.setQuery(separator < 0 ? QString() : query.left(separator), QUrl::StrictMode);
    return keyFor(address);
}

QString hashedName(const QString &key)
{
    // A file name is the hex MD5 of its key, a fixed-length name with no path characters.
    return QString::fromLatin1(QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Md5).toHex());
}

QImage decode(const QByteArray &data)
{
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // Auto-transform applies the image's orientation metadata; a null result means the data could
    // not be decoded.
    reader.setAutoTransform(true);
    return reader.read();
}

// Builds an Error in the URL error domain that carries the description and the failing URL, plus
// the HTTP status when it is nonzero.
Error urlError(int code, const QString &description, const QUrl &url, int status = 0)
{
    QVariantMap info{{QString::fromLatin1(kLocalizedDescriptionKey), description},
                     {QStringLiteral("NSErrorFailingURLKey"), url.toString()}};
    if (status)
        info.insert(QStringLiteral("statusCode"), status);
    return Error(QString::fromLatin1(kURLErrorDomain), code, info);
}

int urlErrorCode(QNetworkReply::NetworkError e)
{
    // Any Qt network error not listed here counts as a bad server response.
    switch (e) {
    case QNetworkReply::ConnectionRefusedError: return URLErrorCannotConnectToHost;
    case QNetworkReply::HostNotFoundError: return URLErrorCannotFindHost;
    case QNetworkReply::TimeoutError: return URLErrorTimedOut;
    case QNetworkReply::OperationCanceledError: return URLErrorCancelled;
    case QNetworkReply::RemoteHostClosedError: return URLErrorNetworkConnectionLost;
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::TemporaryNetworkFailureError: return URLErrorNotConnectedToInternet;
    case QNetworkReply::ProtocolUnknownError: return URLErrorBadURL;
    default: return URLErrorBadServerResponse;
    }
}
} // namespace

ImageCache &ImageCache::sharedCache()
{
    // Created on first use and never deleted.
    static ImageCache *cache = new ImageCache();
    return *cache;
}

ImageCache::ImageCache(const QString &diskDirectory, QObject *parent)
    : QObject(parent), m_directory(diskDirectory.isEmpty() ? Paths::dataFile(QStringLiteral("ImageCache")) : diskDirectory)
{
    // Cost is counted in kilobytes of decoded pixels, so 64 * 1024 allows 64 MB.
    m_memory.setMaxCost(64 * 1024); // kilobytes
}

ImageCache::~ImageCache()
{
    // Pending replies are disconnected first, so finishFetch cannot run on a cache being
    // destroyed; then they are aborted and deleted later.
    for (auto it = m_fetches.begin(); it != m_fetches.end(); ++it) {
        if (it->reply) {
            it->reply->disconnect(this);
            it->reply->abort();
            it->reply->deleteLater();
        }
    }
}

void ImageCache::setNetworkAccessManager(QNetworkAccessManager *manager)
{
    m_manager = manager;
}

QNetworkAccessManager *ImageCache::networkAccessManager()
{
    if (m_manager)
        return m_manager;
    // Asked again each time: the shared stack may be rebuilt (a fresh data folder).
    return &SessionManager::sharedNetworkAccessManager();
}

namespace {
// Gives no cookie and keeps none.
class NoCookieJar : public QNetworkCookieJar
{
public:
    using QNetworkCookieJar::QNetworkCookieJar;
    QList<QNetworkCookie> cookiesForUrl(const QUrl &) const override { return {}; }
    bool setCookiesFromUrl(const QList<QNetworkCookie> &, const QUrl &) override { return false; }
};
} // namespace

QNetworkAccessManager *ImageCache::cookielessNetworkAccessManager()
{
    // A request's cookie attributes do not keep the jar's cookies out of it, so loads
    // that must not carry them go through a stack of their own.
    if (!m_cookielessManager) {
        m_cookielessManager = new QNetworkAccessManager(this);
        m_cookielessManager->setCookieJar(new NoCookieJar(m_cookielessManager));
        // Replies are deleted by finishFetch() or cancel(), not by the manager.
        m_cookielessManager->setAutoDeleteReplies(false);
    }
    return m_cookielessManager;
}

void ImageCache::setMemoryLimit(qint64 kilobytes)
{
    // Kept at 1 or above, so a zero or negative limit still leaves room for one entry of cost 1.
    m_memory.setMaxCost(qMax<qint64>(1, kilobytes));
}

QString ImageCache::diskPath(const QUrl &url) const
{
    // The path under the full URL key; store() writes stamped images under their storage key
    // instead.
    return m_directory + QLatin1Char('/') + hashedName(keyFor(url));
}

QImage ImageCache::imageFromMemory(const QUrl &url) const
{
    // The lookup uses the URL's full key.
    if (const Entry *entry = m_memory.object(keyFor(url)))
        return entry->image;
    return {};
}

QImage ImageCache::imageFromDisk(const QUrl &url) const
{
    // Reads and decodes the file synchronously; a missing or undecodable file gives a null image.
    QFile file(diskPath(url));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return decode(file.readAll());
}

void ImageCache::storeImage(const QImage &image, const QByteArray &data, const QUrl &url, bool toDisk)
{
    store(image, data, url, toDisk, false, 0);
}

void ImageCache::store(const QImage &image, const QByteArray &data, const QUrl &url, bool toDisk, bool stamped,
                       quint64 order)
{
    // Null images are never stored. A stamped load that finishes after a later-ordered one of the
    // same address is dropped.
    if (image.isNull())
        return;
    const QString key = storageKeyFor(url, stamped);
    // Stamped loads of one address may finish out of order: the one asked for last stays.
    if (const Entry *kept = stamped ? m_memory.object(key) : nullptr; kept && kept->order > order)
        return;
    // Cost is the decoded size in kilobytes, at least 1: a 1000x1000 ARGB32 image is 4,000,000
    // bytes, a cost of 3906. The entry keeps the exact URL key, so loadImage can tell whether the
    // stored version is the one asked for.
    const qint64 cost = qMax<qint64>(1, image.sizeInBytes() / 1024);
    m_memory.insert(key, new Entry{image, keyFor(url), order}, cost);
    if (!toDisk || data.isEmpty())
        return;
    QDir().mkpath(m_directory);
    // QSaveFile writes to a temporary file and only replaces the target on commit, so a
    // half-written file never replaces a complete one.
    QSaveFile file(m_directory + QLatin1Char('/') + hashedName(key));
    if (file.open(QIODevice::WriteOnly)) {
        file.write(data);
        file.commit();
    }
}

void ImageCache::removeImage(const QUrl &url)
{
    m_memory.remove(keyFor(url));
    QFile::remove(diskPath(url));
}

void ImageCache::clearMemory()
{
    m_memory.clear();
}

void ImageCache::clearDisk()
{
    // Deletes the whole folder; store() recreates it with mkpath on its next write.
    QDir(m_directory).removeRecursively();
}

bool ImageCache::isFailedURL(const QUrl &url) const
{
    return m_failed.contains(keyFor(url));
}

void ImageCache::complete(const Waiter &waiter, const QImage &image, const Error &error, CacheType type, const QUrl &url)
{
    // A waiter that had a context is skipped once that context is destroyed; a waiter without one
    // always gets its completion.
    if (waiter.hasContext && !waiter.context)
        return;
    if (waiter.completion)
        waiter.completion(image, error, type, url);
}

ImageCache::Ticket ImageCache::loadImage(const QUrl &url, Options options, QObject *context, Completion completion)
{
    Waiter waiter;
    waiter.context = context;
    waiter.hasContext = context != nullptr;
    waiter.memoryOnly = options.testFlag(CacheMemoryOnly);
    waiter.completion = std::move(completion);

    const QString scheme = url.scheme().toLower();
    // Only http, https, file and qrc are accepted; anything else completes at once with BadURL and
    // ticket 0.
    if (!url.isValid() || url.isEmpty() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")
                                            && scheme != QLatin1String("file") && scheme != QLatin1String("qrc"))) {
        complete(waiter, QImage(), urlError(URLErrorBadURL, QStringLiteral("unsupported URL"), url), CacheTypeNone, url);
        return 0;
    }
    const QString key = keyFor(url);
    const bool stamped = options.testFlag(StampedURL);
    // An unstamped URL that failed before completes with an error straight away unless RetryFailed
    // is set.
    if (!stamped && m_failed.contains(key) && !options.testFlag(RetryFailed)) {
        complete(waiter, QImage(), urlError(URLErrorBadServerResponse, QStringLiteral("the URL failed before"), url),
                 CacheTypeNone, url);
        return 0;
    }
    const bool refresh = options.testFlag(RefreshCached);
    if (!refresh) {
        // A stamp asks for that very version: another stamp's image will not do.
        if (const Entry *entry = m_memory.object(storageKeyFor(url, stamped)); entry && entry->urlKey == key) {
            complete(waiter, entry->image, Error(), CacheTypeMemory, url);
            return 0;
        }
    }
    // A disk hit is decoded synchronously, kept in memory only, because the file already exists,
    // and reported as CacheTypeDisk.
    if (!refresh && !stamped) {
        QFile file(diskPath(url));
        if (file.open(QIODevice::ReadOnly)) {
            const QByteArray data = file.readAll();
            const QImage image = decode(data);
            if (!image.isNull()) {
                storeImage(image, QByteArray(), url, false);
                complete(waiter, image, Error(), CacheTypeDisk, url);
                return 0;
            }
            // A damaged file must not hide the image for good.
            file.remove();
        }
    }

    // Only loads that wait on the network get a ticket; immediate results return 0, which cancel()
    // ignores.
    waiter.ticket = m_nextTicket++;
    const Ticket ticket = waiter.ticket;
    // A load with cookies never shares the request of one without, nor the reverse.
    const bool cookies = options.testFlag(HandleCookies);
    QString fetchKey = key;
    if (cookies)
        fetchKey += QStringLiteral(" with cookies");
    if (stamped)
        fetchKey += QStringLiteral(" stamped");
    auto it = m_fetches.find(fetchKey);
    // A matching fetch already running just gains this waiter, and this call's RefreshCached does
    // not restart it.
    if (it != m_fetches.end()) {
        it->waiters.append(std::move(waiter));
        return ticket;
    }
    Fetch fetch;
    fetch.waiters.append(std::move(waiter));
    fetch.stamped = stamped;
    // Orders increase with every new fetch, so store() can tell which stamped load was asked for
    // last.
    fetch.order = m_nextOrder++;
    m_fetches.insert(fetchKey, std::move(fetch));
    startFetch(fetchKey, url, refresh, cookies);
    return ticket;
}

void ImageCache::startFetch(const QString &fetchKey, const QUrl &url, bool refresh, bool cookies)
{
    QNetworkRequest request(url);
    // A refresh always goes to the network; otherwise the network is preferred.
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         refresh ? QNetworkRequest::AlwaysNetwork : QNetworkRequest::PreferNetwork);
    // Images have their own disk cache; keeping them in the shared URL cache too would store them twice.
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setRawHeader("Accept", "image/*;q=0.8");
    // The shared jar holds the session cookie: an image host gets it only where asked.
    QNetworkAccessManager *manager = cookies ? networkAccessManager() : cookielessNetworkAccessManager();
    QNetworkReply *reply = manager->get(request);
    // The reply is recorded on its fetch before control returns to the event loop, so finishFetch
    // and the timeout can match it.
    m_fetches[fetchKey].reply = reply;
    connect(reply, &QNetworkReply::finished, this, [this, fetchKey, reply] { finishFetch(fetchKey, reply); });
    // Counted from the start, not from the last bytes: a server that sends a few bytes a
    // second would otherwise keep the download, and the spinner, for as long as it likes.
    QTimer::singleShot(m_downloadTimeout, reply, [this, fetchKey, reply] {
        // The timer has the reply as its context, so it is dropped if the reply is deleted first;
        // the check also skips a fetch that is gone or now holds another reply.
        auto it = m_fetches.find(fetchKey);
        if (it == m_fetches.end() || it->reply != reply)
            return;
        it->timedOut = true;
        reply->abort();
    });
}

void ImageCache::finishFetch(const QString &fetchKey, QNetworkReply *reply)
{
    // The reply is released before anything else. A fetch that is no longer registered, or that
    // holds a different reply, is ignored.
    reply->disconnect(this);
    reply->deleteLater();
    auto it = m_fetches.find(fetchKey);
    if (it == m_fetches.end() || it->reply != reply)
        return;
    const Fetch fetch = std::move(*it);
    m_fetches.erase(it);

    // The URL comes from the request itself, so for a stamped load it keeps its stamp.
    const QUrl url = reply->request().url();
    const QString key = keyFor(url);
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    QImage image;
    QByteArray data;
    Error error;
    // A timeout aborts the reply, so it is reported here as a timeout rather than as the abort's
    // cancellation.
    if (fetch.timedOut) {
        error = urlError(URLErrorTimedOut, QStringLiteral("The request timed out."), url, status);
    } else if (reply->error() != QNetworkReply::NoError || status >= 400) {
        // An HTTP status of 400 or more with no network error counts as a bad server response.
        const int code = reply->error() == QNetworkReply::NoError ? int(URLErrorBadServerResponse)
                                                                  : urlErrorCode(reply->error());
        error = urlError(code, reply->errorString(), url, status);
        // Passing failures (timeouts, lost connections) may be retried; other failures are remembered.
        if (!fetch.stamped && code != URLErrorCancelled && code != URLErrorTimedOut
            && code != URLErrorNotConnectedToInternet && code != URLErrorNetworkConnectionLost)
            m_failed.insert(key);
    } else {
        data = reply->readAll();
        image = decode(data);
        if (image.isNull()) {
            error = urlError(URLErrorCannotDecodeContentData, QStringLiteral("the data is not an image"), url, status);
            if (!fetch.stamped)
                m_failed.insert(key);
        }
    }
    // A decoded image clears any earlier failure and goes to disk if at least one waiter did not
    // ask for memory only; then every waiter gets the same result with CacheTypeNone.
    if (!image.isNull()) {
        m_failed.remove(key);
        bool toDisk = false;
        for (const Waiter &w : fetch.waiters)
            toDisk = toDisk || !w.memoryOnly;
        store(image, data, url, toDisk, fetch.stamped, fetch.order);
    }
    for (const Waiter &w : fetch.waiters)
        complete(w, image, error, CacheTypeNone, url);
}

void ImageCache::cancel(Ticket ticket)
{
    // Searches every fetch for the ticket; an unknown ticket does nothing.
    if (!ticket)
        return;
    for (auto it = m_fetches.begin(); it != m_fetches.end(); ++it) {
        auto &waiters = it->waiters;
        for (qsizetype i = 0; i < waiters.size(); ++i) {
            if (waiters.at(i).ticket != ticket)
                continue;
            waiters.removeAt(i);
            // Removing the last waiter erases the fetch and then aborts its reply, already
            // disconnected, so finishFetch never runs for it.
            if (waiters.isEmpty()) {
                QNetworkReply *reply = it->reply;
                m_fetches.erase(it);
                if (reply) {
                    reply->disconnect(this);
                    reply->abort();
                    reply->deleteLater();
                }
            }
            return;
        }
    }
}
