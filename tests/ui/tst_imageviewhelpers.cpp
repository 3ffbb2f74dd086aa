#include "platform/ui/ImageCache.h"
#include "platform/ui/ImageView.h"
#include "support/StandInServer.h"
#include "support/TestHome.h"
#include "support/TestMain.h"
#include "ui/ImageViewHelpers.h"

#include <QBuffer>
#include <QRegularExpression>
#include <QtTest>

namespace {
QByteArray png(const QColor &color)
{
    QImage image(QSize(40, 30), QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A chart server with the intraday and daily charts of one stock: each request is
// answered with the next of `colours` (round and round), counted in `served`; and an
// image view, with a cache of its own, showing those two charts.
struct ChartsOfOneStock {
    explicit ChartsOfOneStock(const QString &cacheFolder, QList<QColor> chartColours)
        : colours(std::move(chartColours))
        , cache(cacheFolder)
    {
        for (const QByteArray path : {QByteArray("/min/sh600000.gif"), QByteArray("/kline/sh600000.gif")}) {
            server.setHandler(QStringLiteral("chart"), path, [this](const RecordedRequest &) {
                return ScriptedReply::text(png(colours.at(served++ % colours.size())), "image/gif");
            });
        }
        base = server.baseAddress(QStringLiteral("chart"));
        view.setImageCache(&cache);
        qn::setImageURLStrings(&view, {base + QStringLiteral("/min/sh600000.gif"),
                                       base + QStringLiteral("/kline/sh600000.gif")});
    }
    Q_DISABLE_COPY_MOVE(ChartsOfOneStock)

    StandInServer server{{QStringLiteral("chart")}};
    QList<QColor> colours;
    int served = 0;
    QString base;
    ImageCache cache;
    ImageView view;
};
} // namespace

class tst_ImageViewHelpers : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void refreshURL_data();
    void refreshURL();
    void firstLoadShowsIndicatorLaterOnesThePlaceholder();
    void indexesPastTheEndAreIgnored_data();
    void indexesPastTheEndAreIgnored();
    void refreshesKeepOneImagePerChartInTheCache();
    void aLoadOnItsWayIsLeftToLand();

private:
    TestHome m_home;
};

void tst_ImageViewHelpers::refreshURL_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("expected");
    QTest::newRow("no query") << "http://img/min/sh600000.png" << "http://img/min/sh600000.png?1700000000.250000";
    QTest::newRow("with a query") << "http://img/k.php?code=sh600000" << "http://img/k.php?code=sh600000&1700000000.250000";
}

void tst_ImageViewHelpers::refreshURL()
{
    QFETCH(QString, url);
    QFETCH(QString, expected);
    QCOMPARE(qn::refreshURLString(url, 1700000000.25), expected);
}

void tst_ImageViewHelpers::firstLoadShowsIndicatorLaterOnesThePlaceholder()
{
    ImageView view;
    // Nothing listens there: the loads fail, which leaves the slots as they are.
    qn::setImageURLStrings(&view, {QStringLiteral("http://127.0.0.1:9/min.png"), QStringLiteral("http://127.0.0.1:9/k.png?t=d")});
    QCOMPARE(qn::imageCache(&view).size(), 2);
    qn::setImageIndex(&view, 0);
    const QRegularExpression first(QStringLiteral("^http://127\\.0\\.0\\.1:9/min\\.png\\?\\d+\\.\\d{6}$"));
    QVERIFY2(first.match(view.imageURL().toString()).hasMatch(), qPrintable(view.imageURL().toString()));
    QVERIFY(view.showActivityIndicatorView());

    const QString before = view.imageURL().toString();
    QTRY_VERIFY(!view.isLoading());
    QTest::qWait(5);
    qn::refresh(&view);
    QVERIFY(view.imageURL().toString() != before);

    QPixmap chart(10, 10);
    chart.fill(Qt::red);
    qn::imageCache(&view)[1] = chart;
    qn::setImageIndex(&view, 1);
    QCOMPARE(qn::imageIndex(&view), 1);
    QVERIFY(view.imageURL().toString().startsWith(QStringLiteral("http://127.0.0.1:9/k.png?t=d&")));
    QVERIFY(!view.showActivityIndicatorView());
    QCOMPARE(view.image().cacheKey(), chart.cacheKey());
    // A failed load keeps the placeholder and the slot.
    QTRY_VERIFY(!view.isLoading());
    QCOMPARE(qn::imageCache(&view).at(1).cacheKey(), chart.cacheKey());
}

void tst_ImageViewHelpers::indexesPastTheEndAreIgnored_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<bool>("growList");
    QTest::newRow("index past the URL strings") << 2 << false;
    QTest::newRow("negative index") << -1 << false;
    QTest::newRow("list grown past the cache's slots") << 2 << true;
}

void tst_ImageViewHelpers::indexesPastTheEndAreIgnored()
{
    QFETCH(int, index);
    QFETCH(bool, growList);
    ImageView view;
    qn::setImageURLStrings(&view, {QStringLiteral("http://127.0.0.1:9/a.png"), QStringLiteral("http://127.0.0.1:9/b.png")});
    qn::imageCache(&view);
    if (growList)
        qn::setImageURLStrings(&view, {QStringLiteral("http://127.0.0.1:9/a.png"), QStringLiteral("http://127.0.0.1:9/b.png"),
                                       QStringLiteral("http://127.0.0.1:9/c.png")});
    qn::setImageIndex(&view, index);
    QVERIFY(view.imageURL().isEmpty());
    QCOMPARE(qn::imageCache(&view).size(), 2);
}

// The stock detail refreshes its chart every 5 seconds for as long as it is shown: each
// refresh's chart takes the place of the one before in the image cache, and the view
// shows the newest.
void tst_ImageViewHelpers::refreshesKeepOneImagePerChartInTheCache()
{
    ChartsOfOneStock charts(m_home.path() + QStringLiteral("/ImageCache"),
                            {Qt::red, Qt::green, Qt::blue, Qt::yellow, Qt::cyan, Qt::magenta, Qt::darkRed});
    QVERIFY(charts.server.isListening());
    const QList<QColor> &colours = charts.colours;
    const int &served = charts.served;
    const QString &base = charts.base;
    ImageCache &cache = charts.cache;
    ImageView &view = charts.view;

    qn::setImageIndex(&view, 0);
    QTRY_VERIFY(!view.isLoading());
    qn::setImageIndex(&view, 1);
    QTRY_VERIFY(!view.isLoading());
    QCOMPARE(served, 2);
    for (int i = 2; i < colours.size(); ++i) {
        QTest::qWait(2); // a refresh's time has six decimals: another millisecond, another URL
        qn::refresh(&view);
        QTRY_VERIFY(!view.isLoading());
        QCOMPARE(served, i + 1);
        QCOMPARE(view.image().toImage().pixelColor(0, 0), colours.at(i));
        QCOMPARE(qn::imageCache(&view).at(1).toImage().pixelColor(0, 0), colours.at(i));
        // One chart per address, whatever the number of refreshes.
        QCOMPARE(cache.memoryImageCount(), 2);
    }
    QCOMPARE(cache.imageFromMemory(QUrl(base + QStringLiteral("/kline/sh600000.gif"))).pixelColor(0, 0), colours.last());
    QCOMPARE(cache.imageFromMemory(QUrl(base + QStringLiteral("/min/sh600000.gif"))).pixelColor(0, 0), colours.first());
}

// A server slower than the refreshes: the chart on its way is left to land, with the
// last one shown meanwhile; another index gives it up for its own.
void tst_ImageViewHelpers::aLoadOnItsWayIsLeftToLand()
{
    ChartsOfOneStock charts(m_home.path() + QStringLiteral("/ImageCache"), {Qt::red, Qt::green, Qt::blue, Qt::yellow});
    QVERIFY(charts.server.isListening());
    StandInServer &server = charts.server;
    const QList<QColor> &colours = charts.colours;
    const QString &base = charts.base;
    ImageView &view = charts.view;
    qn::setImageIndex(&view, 0);
    QTRY_VERIFY(!view.isLoading());
    QCOMPARE(view.image().toImage().pixelColor(0, 0), colours.at(0));

    server.holdReplies(QStringLiteral("chart"), "/min/sh600000.gif");
    QTest::qWait(2);
    qn::refresh(&view);
    const QUrl asked = view.imageURL();
    QTRY_COMPARE(server.heldReplyCount(), 1);
    for (int i = 0; i < 3; ++i) {
        QTest::qWait(2);
        qn::refresh(&view);
        QCOMPARE(view.imageURL(), asked);
        QVERIFY(view.isLoading());
        QVERIFY(!view.isActivityIndicatorVisible());
        QCOMPARE(view.image().toImage().pixelColor(0, 0), colours.at(0));
    }
    server.releaseHeldReplies();
    QTRY_VERIFY(!view.isLoading());
    QCOMPARE(server.requests(QStringLiteral("chart"), "/min/sh600000.gif").size(), 2);
    QCOMPARE(view.image().toImage().pixelColor(0, 0), colours.at(1));

    // Held again; a change of index asks for the other chart at once.
    server.holdReplies(QStringLiteral("chart"), "/min/sh600000.gif");
    QTest::qWait(2);
    qn::refresh(&view);
    QTRY_COMPARE(server.heldReplyCount(), 1);
    qn::setImageIndex(&view, 1);
    QVERIFY(view.imageURL().toString().startsWith(base + QStringLiteral("/kline/")));
    QTRY_VERIFY(!view.isLoading());
    // (The held one was made third.)
    QCOMPARE(view.image().toImage().pixelColor(0, 0), colours.at(3));
    server.releaseHeldReplies();
}

VELKO_TEST_MAIN(tst_ImageViewHelpers)
#include "tst_imageviewhelpers.moc"
