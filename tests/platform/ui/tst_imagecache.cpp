/*
 * Tests ImageCache and ImageView against a local StandInServer that answers scripted replies under
 * one role. Before each test, init creates a fresh home directory, server and cache, and cleanup
 * deletes them afterwards. Every load passes a recorder completion that stores the image, error,
 * cache tier and call count in a Result the test inspects. Tests poll with QTRY_* for replies that
 * arrive later, and compare directly where the cache must answer before loadImage returns, which
 * it signals with ticket 0. The tests cover the memory and disk tiers, refreshing, stamped
 * addresses, shared requests, cancelling, time-outs, remembered failures, bad URLs, cookies,
 * context lifetime and the view's placeholder.
 */
#include "platform/net/SessionManager.h"
#include "platform/ui/ImageCache.h"
#include "platform/ui/ImageView.h"
#include "support/StandInServer.h"
#include "support/TestHome.h"
#include "support/TestMain.h"

#include <QBuffer>
#include <QDir>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QtTest>

namespace {
const QString kRole = QStringLiteral("image");

// Encodes a solid-colour image as PNG bytes; the default 8x6 size is what downloadThenMemoryHit
// expects back after decoding.
QByteArray png(const QColor &color, const QSize &size = QSize(8, 6))
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A PNG reply of one colour, optionally held back by delayMs so a test can act while the download
// is still in flight.
ScriptedReply pngReply(const QColor &color, int delayMs = 0)
{
    ScriptedReply r = ScriptedReply::text(png(color), "image/png");
    r.delayMs = delayMs;
    return r;
}

// Holds what the last completion call delivered; calls counts every call, so tests can prove a
// completion ran exactly once or never.
struct Result {
    int calls = 0;
    QImage image;
    Error error;
    ImageCache::CacheType type = ImageCache::CacheTypeNone;
};

// The lambda captures a raw pointer, so each Result must outlive any completion that can still
// fire; tests keep it in scope until the call arrives or is shown never to come.
ImageCache::Completion recorder(Result *r)
{
    return [r](const QImage &image, const Error &error, ImageCache::CacheType type, const QUrl &) {
        ++r->calls;
        r->image = image;
        r->error = error;
        r->type = type;
    };
}
} // namespace

class tst_ImageCache : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void downloadThenMemoryHit();
    void diskHitInNewCacheInstance();
    void memoryOnlyStaysOffDisk();
    void refreshCachedFetchesAgain();
    void stampedRefreshesKeepOneImagePerAddress_data();
    void stampedRefreshesKeepOneImagePerAddress();
    void stampedLoadsFinishingOutOfOrderKeepTheNewest();
    void stampedFailuresAreNotRemembered();
    void sameURLInFlightMakesOneRequest();
    void cancelDropsCompletionAndKeepsOthers();
    void cancelLastWaiterStopsDownload();
    void aDownloadEndsItsTimeoutAfterItStarted_data();
    void aDownloadEndsItsTimeoutAfterItStarted();
    void failedURLNotRetriedUnlessAsked_data();
    void failedURLNotRetriedUnlessAsked();
    void badURLsFailAtOnce_data();
    void badURLsFailAtOnce();
    void cookiesOnlyWhereAsked_data();
    void cookiesOnlyWhereAsked();
    void destroyedContextIsNotCalled();
    void imageViewShowsPlaceholderThenImage();
    void imageViewNewLoadReplacesPending();
    void imageViewCancelKeepsPlaceholder();

private:
    QUrl url(const QByteArray &path) const { return QUrl(m_server->baseAddress(kRole) + QString::fromLatin1(path)); }
    // Counts requests the server recorded for a path, which tests use to prove a hit made no new
    // request.
    int requestsFor(const QByteArray &path) const { return int(m_server->requests(kRole, path).size()); }

    TestHome m_home;
    StandInServer *m_server = nullptr;
    ImageCache *m_cache = nullptr;
};

void tst_ImageCache::init()
{
    // Each test starts from an empty home directory, so no disk cache carries over from an earlier
    // test.
    m_home.reset();
    m_server = new StandInServer({kRole}, this);
    QVERIFY(m_server->isListening());
    // The cache's disk directory lives under the test home, so reset() also wipes cached files.
    m_cache = new ImageCache(m_home.path() + QStringLiteral("/ImageCache"), this);
}

void tst_ImageCache::cleanup()
{
    // The cache is deleted before the server, so no download can outlive the server it talks to.
    delete m_cache;
    m_cache = nullptr;
    delete m_server;
    m_server = nullptr;
}

void tst_ImageCache::downloadThenMemoryHit()
{
    m_server->setReply(kRole, "/a.png", pngReply(Qt::red));
    Result first;
    const auto ticket = m_cache->loadImage(url("/a.png"), ImageCache::NoOptions, nullptr, recorder(&first));
    QVERIFY(ticket != 0);
    QTRY_COMPARE(first.calls, 1);
    QVERIFY(first.error.isNull());
    // A fresh download reports CacheTypeNone; only later hits report a tier.
    QCOMPARE(first.type, ImageCache::CacheTypeNone);
    QCOMPARE(first.image.size(), QSize(8, 6));
    QCOMPARE(first.image.pixelColor(0, 0), QColor(Qt::red));

    Result second;
    // A memory hit completes before loadImage returns, which is why calls is compared without QTRY
    // and the ticket is 0.
    QCOMPARE(m_cache->loadImage(url("/a.png"), ImageCache::NoOptions, nullptr, recorder(&second)), 0u);
    QCOMPARE(second.calls, 1);
    QCOMPARE(second.type, ImageCache::CacheTypeMemory);
    QCOMPARE(second.image.pixelColor(0, 0), QColor(Qt::red));
    QCOMPARE(requestsFor("/a.png"), 1);
}

void tst_ImageCache::diskHitInNewCacheInstance()
{
    m_server->setReply(kRole, "/d.png", pngReply(Qt::blue));
    Result first;
    m_cache->loadImage(url("/d.png"), ImageCache::NoOptions, nullptr, recorder(&first));
    QTRY_COMPARE(first.calls, 1);
    // Default options also write the image to disk at the path diskPath reports.
    QVERIFY(QFile::exists(m_cache->diskPath(url("/d.png"))));

    // A second instance on the same directory starts with empty memory, so this load must come
    // from disk, synchronously and without a request.
    ImageCache fresh(m_cache->diskDirectory());
    QVERIFY(fresh.imageFromMemory(url("/d.png")).isNull());
    Result second;
    fresh.loadImage(url("/d.png"), ImageCache::NoOptions, nullptr, recorder(&second));
    QCOMPARE(second.calls, 1);
    QCOMPARE(second.type, ImageCache::CacheTypeDisk);
    QCOMPARE(second.image.pixelColor(0, 0), QColor(Qt::blue));
    QCOMPARE(requestsFor("/d.png"), 1);
    // The disk hit is kept in memory from then on.
    Result third;
    fresh.loadImage(url("/d.png"), ImageCache::NoOptions, nullptr, recorder(&third));
    QCOMPARE(third.type, ImageCache::CacheTypeMemory);
}

void tst_ImageCache::memoryOnlyStaysOffDisk()
{
    m_server->setReply(kRole, "/m.png", pngReply(Qt::green));
    Result r;
    // CacheMemoryOnly keeps the image in memory but writes no file.
    m_cache->loadImage(url("/m.png"), ImageCache::CacheMemoryOnly, nullptr, recorder(&r));
    QTRY_COMPARE(r.calls, 1);
    QVERIFY(!r.image.isNull());
    QVERIFY(!QFile::exists(m_cache->diskPath(url("/m.png"))));
    QVERIFY(!m_cache->imageFromMemory(url("/m.png")).isNull());
}

void tst_ImageCache::refreshCachedFetchesAgain()
{
    m_server->setReply(kRole, "/chart.png", pngReply(Qt::red));
    Result first;
    m_cache->loadImage(url("/chart.png"), ImageCache::NoOptions, nullptr, recorder(&first));
    QTRY_COMPARE(first.calls, 1);

    // The server now answers differently, so the yellow pixel proves the second load really went
    // to the network.
    m_server->setReply(kRole, "/chart.png", pngReply(Qt::yellow));
    Result second;
    // RefreshCached skips the memory hit, so a real ticket comes back and the fresh image replaces
    // the red one in memory.
    QVERIFY(m_cache->loadImage(url("/chart.png"), ImageCache::RefreshCached, nullptr, recorder(&second)) != 0);
    QTRY_COMPARE(second.calls, 1);
    QCOMPARE(second.type, ImageCache::CacheTypeNone);
    QCOMPARE(second.image.pixelColor(0, 0), QColor(Qt::yellow));
    QCOMPARE(requestsFor("/chart.png"), 2);
    QCOMPARE(m_cache->imageFromMemory(url("/chart.png")).pixelColor(0, 0), QColor(Qt::yellow));
}

void tst_ImageCache::stampedRefreshesKeepOneImagePerAddress_data()
{
    QTest::addColumn<QByteArray>("address");
    QTest::addColumn<QByteArray>("otherAddress");
    QTest::newRow("address without a query") << QByteArray("/min/sh600000.gif") << QByteArray("/min/sz000001.gif");
    QTest::newRow("address with a query of its own") << QByteArray("/k.php?code=sh600000")
                                                     << QByteArray("/k.php?code=sz000001");
}

// A chart reloaded past every cache with a new time each time: the memory tier holds
// the newest image of each address, not one image per time asked.
void tst_ImageCache::stampedRefreshesKeepOneImagePerAddress()
{
    QFETCH(QByteArray, address);
    QFETCH(QByteArray, otherAddress);
    // Strips any query to get the path the handler is registered on: "/k.php?code=sh600000" gives
    // "/k.php", while an address with no '?' is kept whole.
    const QByteArray path = address.left(address.indexOf('?') < 0 ? address.size() : address.indexOf('?'));
    const QByteArray otherPath = otherAddress.left(otherAddress.indexOf('?') < 0 ? otherAddress.size()
                                                                                : otherAddress.indexOf('?'));
    const QList<QColor> colours{Qt::red, Qt::green, Qt::blue, Qt::yellow, Qt::cyan, Qt::magenta};
    int served = 0;
    // The other address's image is black; this one's changes with every request.
    const auto handler = [&](const RecordedRequest &request) {
        // One handler serves both paths and tells them apart by target prefix; only this address's
        // requests advance served, so its n-th request gets colours[n % 6].
        const bool other = request.target.startsWith(otherAddress);
        return ScriptedReply::text(png(other ? QColor(Qt::black) : colours.at(served++ % colours.size()), QSize(64, 48)),
                                   "image/png");
    };
    m_server->setHandler(kRole, path, handler);
    m_server->setHandler(kRole, otherPath, handler);
    // Appends a stamp after '?' or, when the address already has a query, after '&'; stamp 1 adds
    // 1700000001.250000, so each i gives a distinct URL of the same address.
    const auto stamped = [this](const QByteArray &at, int stamp) {
        return url(at + (at.contains('?') ? "&" : "?") + QByteArray::number(1700000000 + stamp) + ".250000");
    };
    // Memory only, always refetch, and the URL carries a stamp, which the test expects the cache
    // to key by address rather than by full URL.
    const ImageCache::Options options = ImageCache::CacheMemoryOnly | ImageCache::RefreshCached | ImageCache::StampedURL;

    Result other;
    m_cache->loadImage(stamped(otherAddress, 0), options, nullptr, recorder(&other));
    QTRY_COMPARE(other.calls, 1);

    ImageView view;
    view.setImageCache(m_cache);
    for (int i = 0; i < colours.size(); ++i) {
        Result r;
        // Passing the current image as placeholder keeps the previous chart shown while the next
        // one loads.
        view.setImageWithURL(stamped(address, i + 1), view.image(), options, recorder(&r));
        QTRY_COMPARE(r.calls, 1);
        QVERIFY(r.error.isNull());
        // The view shows the newest chart; the cache holds it in place of the one before,
        // beside the other address's.
        QCOMPARE(view.image().toImage().pixelColor(0, 0), colours.at(i));
        // The count stays at two and the cost at 2 * 12 = 24 (64*48*4 = 12288 bytes, / 1024 = 12
        // per image), proving each new stamp replaced the previous image instead of adding one.
        QCOMPARE(m_cache->memoryImageCount(), 2);
        QCOMPARE(m_cache->memoryCost(), qint64(2 * (64 * 48 * 4 / 1024)));
        // Looking up the unstamped address finds the newest stamped image, colours[i].
        QCOMPARE(m_cache->imageFromMemory(url(address)).pixelColor(0, 0), colours.at(i));
        QCOMPARE(m_cache->imageFromMemory(url(otherAddress)).pixelColor(0, 0), QColor(Qt::black));
    }
    // Six loads made exactly six requests for this address: no load was answered from cache.
    QCOMPARE(served, int(colours.size()));
    // In memory only, as asked: nothing on disk under either URL.
    QVERIFY(!QFile::exists(m_cache->diskPath(url(address))));
    QVERIFY(!QFile::exists(m_cache->diskPath(stamped(address, 1))));

    // A stamp is a version: the same stamp again is the image already loaded, another
    // one (even without RefreshCached) is fetched.
    Result same;
    // Stamp 6 was the last one loaded, so it is a synchronous memory hit (ticket 0) holding
    // colours.last().
    QCOMPARE(m_cache->loadImage(stamped(address, int(colours.size())), ImageCache::StampedURL, nullptr, recorder(&same)),
             0u);
    QCOMPARE(same.type, ImageCache::CacheTypeMemory);
    QCOMPARE(same.image.pixelColor(0, 0), colours.last());
    Result next;
    // Stamp 99 has not been seen, so StampedURL alone triggers a fetch; served rises to seven and
    // memory still holds two images.
    QVERIFY(m_cache->loadImage(stamped(address, 99), ImageCache::StampedURL, nullptr, recorder(&next)) != 0);
    QTRY_COMPARE(next.calls, 1);
    QCOMPARE(next.type, ImageCache::CacheTypeNone);
    QCOMPARE(served, int(colours.size()) + 1);
    QCOMPARE(m_cache->memoryImageCount(), 2);
}

void tst_ImageCache::stampedLoadsFinishingOutOfOrderKeepTheNewest()
{
    // The first stamp's reply comes after the second's.
    m_server->setHandler(kRole, "/chart.gif", [](const RecordedRequest &request) {
        // The stamp arrives as the whole query, so "1" picks the first load, which is answered red
        // after 300 ms; the second is answered blue at once.
        const bool first = request.query == "1";
        ScriptedReply reply = ScriptedReply::text(png(first ? Qt::red : Qt::blue), "image/png");
        reply.delayMs = first ? 300 : 0;
        return reply;
    });
    Result older, newer;
    m_cache->loadImage(url("/chart.gif?1"), ImageCache::StampedURL, nullptr, recorder(&older));
    // Waiting until the server has the first request guarantees the two loads reach it in stamp
    // order.
    QVERIFY(m_server->waitForRequests(1));
    m_cache->loadImage(url("/chart.gif?2"), ImageCache::StampedURL, nullptr, recorder(&newer));
    QTRY_COMPARE(newer.calls, 1);
    QTRY_COMPARE(older.calls, 1);
    // The older load's own completion still gets its red image, even though the cache keeps the
    // newer one.
    QCOMPARE(older.image.pixelColor(0, 0), QColor(Qt::red));
    QCOMPARE(m_cache->memoryImageCount(), 1);
    // The late red reply must not overwrite blue, because stamp 2 is newer than stamp 1.
    QCOMPARE(m_cache->imageFromMemory(url("/chart.gif")).pixelColor(0, 0), QColor(Qt::blue));
}

void tst_ImageCache::stampedFailuresAreNotRemembered()
{
    // Every stamp of this address answers 404.
    m_server->setReply(kRole, "/gone.gif", ScriptedReply::text("missing", "text/plain", 404));
    for (const char *stamp : {"?1", "?2"}) {
        Result r;
        m_cache->loadImage(url(QByteArray("/gone.gif") + stamp), ImageCache::StampedURL, nullptr, recorder(&r));
        QTRY_COMPARE(r.calls, 1);
        QVERIFY(!r.error.isNull());
        // A failed stamped URL is not marked failed, so the next stamp is requested as usual.
        QVERIFY(!m_cache->isFailedURL(url(QByteArray("/gone.gif") + stamp)));
    }
    // Both stamps reached the server, and the failures left no image in memory.
    QCOMPARE(requestsFor("/gone.gif"), 2);
    QCOMPARE(m_cache->memoryImageCount(), 0);
}

void tst_ImageCache::sameURLInFlightMakesOneRequest()
{
    m_server->setReply(kRole, "/shared.png", pngReply(Qt::red, 150));
    Result a, b;
    m_cache->loadImage(url("/shared.png"), ImageCache::NoOptions, nullptr, recorder(&a));
    m_cache->loadImage(url("/shared.png"), ImageCache::NoOptions, nullptr, recorder(&b));
    // The second load joins the first download instead of starting its own.
    QCOMPARE(m_cache->activeDownloadCount(), 1);
    QTRY_COMPARE(a.calls, 1);
    QTRY_COMPARE(b.calls, 1);
    QCOMPARE(b.image.pixelColor(0, 0), QColor(Qt::red));
    QCOMPARE(requestsFor("/shared.png"), 1);

    // Two image views asking for one URL share the request too.
    m_cache->clearMemory();
    m_cache->clearDisk();
    m_server->clearRequests();
    ImageView v1, v2;
    v1.setImageCache(m_cache);
    v2.setImageCache(m_cache);
    v1.setImageWithURL(url("/shared.png"));
    v2.setImageWithURL(url("/shared.png"));
    QTRY_VERIFY(!v1.image().isNull() && !v2.image().isNull());
    QCOMPARE(requestsFor("/shared.png"), 1);
}

void tst_ImageCache::cancelDropsCompletionAndKeepsOthers()
{
    m_server->setReply(kRole, "/slow.png", pngReply(Qt::red, 150));
    Result cancelled, kept;
    const auto t1 = m_cache->loadImage(url("/slow.png"), ImageCache::NoOptions, nullptr, recorder(&cancelled));
    m_cache->loadImage(url("/slow.png"), ImageCache::NoOptions, nullptr, recorder(&kept));
    // Cancelling one ticket drops only that completion; the shared download keeps going for the
    // other waiter.
    m_cache->cancel(t1);
    QTRY_COMPARE(kept.calls, 1);
    QVERIFY(!kept.image.isNull());
    QCOMPARE(cancelled.calls, 0);
    m_cache->cancel(t1); // twice is harmless
    // Ticket 0 is what synchronous answers return, and cancelling it is expected to do nothing.
    m_cache->cancel(0);
}

void tst_ImageCache::cancelLastWaiterStopsDownload()
{
    m_server->setReply(kRole, "/never.png", pngReply(Qt::red, 300));
    Result r;
    const auto ticket = m_cache->loadImage(url("/never.png"), ImageCache::NoOptions, nullptr, recorder(&r));
    // Waiting for the server to see the request makes the cancel hit a download really in flight.
    QVERIFY(m_server->waitForRequests(1));
    m_cache->cancel(ticket);
    // With its only waiter gone the download stops before cancel returns.
    QCOMPARE(m_cache->activeDownloadCount(), 0);
    QTest::qWait(500); // the stand-in's delayed answer arrives in this time; nothing may call back
    QCOMPARE(r.calls, 0);
    // A cancelled load is neither remembered as failed nor cached.
    QVERIFY(!m_cache->isFailedURL(url("/never.png")));
    QVERIFY(m_cache->imageFromMemory(url("/never.png")).isNull());
}

void tst_ImageCache::aDownloadEndsItsTimeoutAfterItStarted_data()
{
    QTest::addColumn<bool>("trickles");
    QTest::newRow("a server that trickles") << true;
    QTest::newRow("a server that hangs") << false;
}

// Whether the bytes stop or only slow to a trickle, the download ends the time-out
// after it started (a byte every 50 ms would bring this image in 10 s and more), and
// the address may be asked again at once.
void tst_ImageCache::aDownloadEndsItsTimeoutAfterItStarted()
{
    QFETCH(bool, trickles);
    ScriptedReply slow = ScriptedReply::text(png(Qt::red, QSize(400, 300)), "image/png");
    // At 50 ms per byte, more than 200 bytes would take over 10 s, far past the 300 ms time-out
    // set below.
    QVERIFY(slow.body.size() > 200);
    if (trickles)
        slow.trickleIntervalMs = 50;
    else
        slow.neverAnswer = true;
    m_server->setReply(kRole, "/slow.png", slow);
    // A 300 ms time-out measured from the start of the download, not from the last byte received.
    m_cache->setDownloadTimeout(std::chrono::milliseconds(300));
    Result r;
    QVERIFY(m_cache->loadImage(url("/slow.png"), ImageCache::NoOptions, nullptr, recorder(&r)) != 0);
    QTRY_COMPARE(r.calls, 1);
    QVERIFY(r.image.isNull());
    // A time-out is reported in the URL error domain with the timed-out code.
    QCOMPARE(r.error.domain, QString::fromLatin1(kURLErrorDomain));
    QCOMPARE(r.error.code, int(URLErrorTimedOut));
    QCOMPARE(m_cache->activeDownloadCount(), 0);
    // A time-out is not remembered as a failure, so the retry below goes out without RetryFailed.
    QVERIFY(!m_cache->isFailedURL(url("/slow.png")));

    // A long time-out again, so the healthy retry is not cut short.
    m_cache->setDownloadTimeout(std::chrono::minutes(1));
    m_server->setReply(kRole, "/slow.png", pngReply(Qt::blue));
    Result again;
    QVERIFY(m_cache->loadImage(url("/slow.png"), ImageCache::NoOptions, nullptr, recorder(&again)) != 0);
    QTRY_COMPARE(again.calls, 1);
    QCOMPARE(again.image.pixelColor(0, 0), QColor(Qt::blue));
    QCOMPARE(requestsFor("/slow.png"), 2);
}

void tst_ImageCache::failedURLNotRetriedUnlessAsked_data()
{
    QTest::addColumn<ScriptedReply>("failure");
    QTest::newRow("not found") << ScriptedReply::text("missing", "text/plain", 404);
    QTest::newRow("server error") << ScriptedReply::text("oops", "text/plain", 500);
    // A 200 status still fails when the body is not an image.
    QTest::newRow("not an image") << ScriptedReply::text("<html></html>", "text/html", 200);
}

void tst_ImageCache::failedURLNotRetriedUnlessAsked()
{
    QFETCH(ScriptedReply, failure);
    m_server->setReply(kRole, "/bad.png", failure);
    Result first;
    m_cache->loadImage(url("/bad.png"), ImageCache::NoOptions, nullptr, recorder(&first));
    QTRY_COMPARE(first.calls, 1);
    QVERIFY(first.image.isNull());
    QVERIFY(!first.error.isNull());
    // Each kind of failure is remembered for the URL.
    QVERIFY(m_cache->isFailedURL(url("/bad.png")));

    m_server->setReply(kRole, "/bad.png", pngReply(Qt::red));
    Result again;
    // A remembered failure answers at once with an error and ticket 0, even though the server
    // would now succeed; no request is sent.
    QCOMPARE(m_cache->loadImage(url("/bad.png"), ImageCache::NoOptions, nullptr, recorder(&again)), 0u);
    QCOMPARE(again.calls, 1);
    QVERIFY(!again.error.isNull());
    QCOMPARE(requestsFor("/bad.png"), 1);

    Result retried;
    // RetryFailed ignores the remembered failure, fetches again and clears the mark on success.
    m_cache->loadImage(url("/bad.png"), ImageCache::RetryFailed, nullptr, recorder(&retried));
    QTRY_COMPARE(retried.calls, 1);
    QVERIFY(retried.error.isNull());
    QVERIFY(!retried.image.isNull());
    QCOMPARE(requestsFor("/bad.png"), 2);
    QVERIFY(!m_cache->isFailedURL(url("/bad.png")));
}

void tst_ImageCache::badURLsFailAtOnce_data()
{
    QTest::addColumn<QUrl>("url");
    // An empty URL, one with no scheme and one with a non-network scheme.
    QTest::newRow("empty") << QUrl();
    QTest::newRow("no scheme") << QUrl(QStringLiteral("just-a-name.png"));
    QTest::newRow("mailto") << QUrl(QStringLiteral("mailto:a@b.cn"));
}

void tst_ImageCache::badURLsFailAtOnce()
{
    QFETCH(QUrl, url);
    Result r;
    // Bad URLs fail synchronously with URLErrorBadURL and start no download.
    QCOMPARE(m_cache->loadImage(url, ImageCache::NoOptions, nullptr, recorder(&r)), 0u);
    QCOMPARE(r.calls, 1);
    QCOMPARE(r.error.code, int(URLErrorBadURL));
    QCOMPARE(m_cache->activeDownloadCount(), 0);
}

void tst_ImageCache::cookiesOnlyWhereAsked_data()
{
    QTest::addColumn<bool>("handleCookies");
    QTest::newRow("without the option") << false;
    QTest::newRow("handling cookies") << true;
}

// The shared jar holds the session cookie: only loads that ask for it send the jar's
// cookies, and only they keep what the image server sets.
void tst_ImageCache::cookiesOnlyWhereAsked()
{
    QFETCH(bool, handleCookies);

    // Without its own manager the cache uses the session's shared one.
    QCOMPARE(m_cache->networkAccessManager(), &SessionManager::sharedNetworkAccessManager());
    QNetworkAccessManager shared;
    auto *jar = new QNetworkCookieJar(&shared);
    shared.setCookieJar(jar);
    // The session cookie sits in this jar for the server root, so a request that uses the jar
    // sends it.
    jar->setCookiesFromUrl({QNetworkCookie("PHPSESSID", "abc123")}, url("/"));
    m_cache->setNetworkAccessManager(&shared);
    QCOMPARE(m_cache->networkAccessManager(), &shared);

    ScriptedReply reply = pngReply(Qt::red);
    reply.headers.append(qMakePair(QByteArray("Set-Cookie"), QByteArray("imagehost=seen; Path=/")));
    m_server->setReply(kRole, "/picture.png", reply);
    Result r;
    // Only HandleCookies makes the load send the jar's cookies and store the Set-Cookie the reply
    // carries.
    m_cache->loadImage(url("/picture.png"), handleCookies ? ImageCache::HandleCookies : ImageCache::NoOptions,
                       nullptr, recorder(&r));
    QTRY_COMPARE(r.calls, 1);
    QVERIFY(!r.image.isNull());
    QCOMPARE(m_server->lastRequest(kRole).header("Cookie").contains("PHPSESSID=abc123"), handleCookies);
    QStringList names;
    for (const QNetworkCookie &cookie : jar->cookiesForUrl(url("/")))
        names << QString::fromLatin1(cookie.name());
    // The image server's cookie reaches the jar only when cookies were handled.
    QCOMPARE(names.contains(QStringLiteral("imagehost")), handleCookies);

    // Passing nullptr restores the shared manager, so the cache does not keep a pointer to the
    // stack manager after this test returns.
    m_cache->setNetworkAccessManager(nullptr);
    QCOMPARE(m_cache->networkAccessManager(), &SessionManager::sharedNetworkAccessManager());
}

void tst_ImageCache::destroyedContextIsNotCalled()
{
    m_server->setReply(kRole, "/ctx.png", pngReply(Qt::red, 100));
    Result gone, alive;
    // A context deleted before the 100 ms reply must suppress its completion, while the one tied
    // to this test still runs.
    auto *context = new QObject;
    m_cache->loadImage(url("/ctx.png"), ImageCache::NoOptions, context, recorder(&gone));
    m_cache->loadImage(url("/ctx.png"), ImageCache::NoOptions, this, recorder(&alive));
    delete context;
    QTRY_COMPARE(alive.calls, 1);
    QCOMPARE(gone.calls, 0);
}

void tst_ImageCache::imageViewShowsPlaceholderThenImage()
{
    m_server->setReply(kRole, "/v.png", pngReply(Qt::red, 100));
    ImageView view;
    view.setImageCache(m_cache);
    // The indicator is expected to be visible while the load runs and hidden once it ends.
    view.setShowActivityIndicatorView(true);
    QPixmap placeholder(4, 4);
    placeholder.fill(Qt::gray);
    Result r;
    view.setImageWithURL(url("/v.png"), placeholder, ImageCache::NoOptions, recorder(&r));
    // The same cacheKey means the view shows the placeholder pixmap itself until the download
    // ends.
    QCOMPARE(view.image().cacheKey(), placeholder.cacheKey());
    QVERIFY(view.isLoading());
    QVERIFY(view.isActivityIndicatorVisible());
    QCOMPARE(view.imageURL(), url("/v.png"));
    QTRY_COMPARE(r.calls, 1);
    QVERIFY(!view.isLoading());
    QVERIFY(!view.isActivityIndicatorVisible());
    QCOMPARE(view.image().toImage().pixelColor(0, 0), QColor(Qt::red));

    // A second view gets the cached image before the call returns.
    ImageView other;
    other.setImageCache(m_cache);
    // The image is now in memory, so this view is filled synchronously and never shows a loading
    // state.
    other.setImageWithURL(url("/v.png"), placeholder);
    QVERIFY(!other.isLoading());
    QCOMPARE(other.image().toImage().pixelColor(0, 0), QColor(Qt::red));
}

void tst_ImageCache::imageViewNewLoadReplacesPending()
{
    m_server->setReply(kRole, "/old.png", pngReply(Qt::red, 200));
    m_server->setReply(kRole, "/new.png", pngReply(Qt::blue));
    ImageView view;
    view.setImageCache(m_cache);
    Result oldResult, newResult;
    // The old reply is delayed 200 ms; the second call must replace the pending load rather than
    // join it.
    view.setImageWithURL(url("/old.png"), QPixmap(), ImageCache::NoOptions, recorder(&oldResult));
    view.setImageWithURL(url("/new.png"), QPixmap(), ImageCache::NoOptions, recorder(&newResult));
    QTRY_COMPARE(newResult.calls, 1);
    // Past the old reply's delay, so a late completion would show by now.
    QTest::qWait(350); // past the old reply's delay: it must not replace the new image
    QCOMPARE(oldResult.calls, 0);
    QCOMPARE(view.image().toImage().pixelColor(0, 0), QColor(Qt::blue));
}

void tst_ImageCache::imageViewCancelKeepsPlaceholder()
{
    m_server->setReply(kRole, "/c.png", pngReply(Qt::red, 150));
    QPixmap placeholder(4, 4);
    placeholder.fill(Qt::gray);
    Result r;
    {
        ImageView view;
        view.setImageCache(m_cache);
        view.setImageWithURL(url("/c.png"), placeholder, ImageCache::NoOptions, recorder(&r));
        // Cancelling ends loading at once, and the 300 ms wait outlasts the 150 ms reply, so the
        // placeholder must stay.
        view.cancelCurrentImageLoad();
        QVERIFY(!view.isLoading());
        QTest::qWait(300);
        QCOMPARE(view.image().cacheKey(), placeholder.cacheKey());
        // A view destroyed while loading must not be called back either.
        view.setImageWithURL(url("/c2.png"), placeholder, ImageCache::NoOptions, recorder(&r));
    }
    // The view went out of scope with its second load pending; r is shared by both loads, so zero
    // calls covers the cancel and the destruction.
    QTest::qWait(100);
    QCOMPARE(r.calls, 0);
}

VELKO_TEST_MAIN(tst_ImageCache)
#include "tst_imagecache.moc"
