#include "market/model/QNConceptListModel.h"
#include "market/model/QNOptionalAddStocksListModel.h"
#include "market/model/StockCodeHelpers.h"
#include "support/MarketStandIn.h"
#include "support/StandInEnvironment.h"
#include "support/TestMain.h"

#include <QImage>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QSet>
#include <QtTest>

namespace {

struct Fetched {
    int status = 0;
    QByteArray body;
};

Fetched fetch(const QString &url)
{
    QNetworkAccessManager manager;
    QNetworkReply *reply = manager.get(QNetworkRequest(QUrl(url)));
    QSignalSpy finished(reply, &QNetworkReply::finished);
    if (!reply->isFinished() && !finished.wait(20000))
        return {};
    Fetched fetched{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll()};
    reply->deleteLater();
    return fetched;
}

int countPixels(const QImage &image, const QColor &color)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Anti-aliased lines keep their colour only near their middle.
            if (std::abs(c.red() - color.red()) + std::abs(c.green() - color.green()) + std::abs(c.blue() - color.blue()) < 24)
                ++count;
        }
    }
    return count;
}

} // namespace

// The sample data the stand-in server program serves must be usable by the
// application: every listed code reads back to its own exchange, and the sector
// sectors name listed stocks.
class tst_MarketStandIn : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void stockListIsRealistic();
    void conceptsNameListedStocks();
    void conceptsChangeDuringTheDay();
    void chartsForEveryKind_data();
    void chartsForEveryKind();
    void chartsRefuseUnknownPaths_data();
    void chartsRefuseUnknownPaths();
    void chartsFollowTheMovingQuote();
    void chartsDoNotFollowTheTimeOfDay();
    void chartSeriesMeetTheQuote();
};

void tst_MarketStandIn::stockListIsRealistic()
{
    MarketStandIn market;
    QVERIFY(market.stockCount() > 3000 && market.stockCount() < 6000);

    QSet<QString> codes;
    QSet<QString> names;
    const QRegularExpression code(QStringLiteral("^(sh6|sz[03])\\d{5}$"));
    const QRegularExpression spell(QStringLiteral("^[A-Z]{2,6}$"));
    for (const MarketStandIn::Stock &stock : market.stocks()) {
        QVERIFY2(code.match(stock.code).hasMatch(), qPrintable(stock.code));
        QVERIFY2(spell.match(stock.spell).hasMatch(), qPrintable(stock.spell));
        QVERIFY(stock.lastClose > 1.0);
        codes.insert(stock.code);
        names.insert(stock.name);
    }
    QCOMPARE(codes.size(), market.stockCount());
    QCOMPARE(names.size(), market.stockCount());

    // The list goes out with bare codes, which must come back to the same exchange.
    const std::optional<QNOptionalAddStocksItemList> items =
        QNOptionalAddStocksListModel::itemsFromReplyBody(market.stockListBody());
    QVERIFY(items);
    QCOMPARE(items->size(), market.stockCount() + 3);
    for (qsizetype i = 0; i < market.stockCount(); ++i)
        QCOMPARE(items->at(i).code(), market.stocks().at(i).code);
    QCOMPARE(items->last().code(), QString::fromLatin1(qn::kGrowthEnterpriseIndexCode));
}

void tst_MarketStandIn::conceptsNameListedStocks()
{
    StandInEnvironment env;
    MarketStandIn market;
    market.install(env.server());
    QNConceptListModel model;
    bool loaded = false;
    model.loadOnSuccess([&](QNBaseListModel &) { loaded = true; });
    QTRY_VERIFY(loaded);
    QVERIFY(!model.todayConcepts().isEmpty());
    QVERIFY(!model.historyConcepts().isEmpty());
    for (const QNConceptItemList &list : {model.todayConcepts(), model.historyConcepts()}) {
        for (const QNConceptItem &sector : list) {
            QVERIFY(!sector.name().isEmpty());
            QVERIFY(sector.leadingStocks().size() >= 2);
            for (const auto &stock : sector.leadingStocks()) {
                const auto listed = market.stock(qn::stockCodeByPrefixedWithExchangeName(stock->code()));
                QVERIFY2(listed, qPrintable(stock->code()));
                QCOMPARE(stock->name(), listed->name);
            }
        }
    }
}

void tst_MarketStandIn::conceptsChangeDuringTheDay()
{
    StandInEnvironment env;
    MarketStandIn market;
    market.install(env.server());
    // The day starts at the first step, whatever the clock says later.
    QCOMPARE(market.conceptStep(), 0);

    const auto load = [&market](int step) {
        market.setConceptStep(step);
        QNConceptListModel model;
        bool loaded = false;
        model.loadOnSuccess([&](QNBaseListModel &) { loaded = true; });
        // A list that never came stays empty and fails the counts below.
        (void)QTest::qWaitFor([&loaded] { return loaded; }, 10000);
        return std::make_pair(model.todayConcepts(), model.historyConcepts());
    };
    // The sector that holds a stock, by name (empty when none does).
    const auto holder = [](const QNConceptItemList &concepts, const QString &code) {
        for (const QNConceptItem &sector : concepts) {
            for (const auto &stock : sector.leadingStocks()) {
                if (stock->code() == code)
                    return sector.name();
            }
        }
        return QString();
    };

    const auto [morning, earlier] = load(0);
    QCOMPARE(morning.size(), MarketStandIn::todayConceptCount(0));
    QCOMPARE(morning.size(), 5);
    const auto [later, earlierLater] = load(1);
    QCOMPARE(later.size(), 6);
    // Sectors keep their places; a new one joins at the end.
    for (qsizetype i = 0; i < morning.size(); ++i)
        QCOMPARE(later.at(i).name(), morning.at(i).name());
    // A moving stock changes sectors, and stands last in its new one.
    const QString moving = QStringLiteral("000069");
    QVERIFY(!holder(morning, moving).isEmpty());
    QVERIFY(holder(later, moving) != holder(morning, moving));
    // The earlier sectors stay as they were.
    QCOMPARE(earlierLater.size(), earlier.size());
    for (qsizetype i = 0; i < earlier.size(); ++i)
        QCOMPARE(earlierLater.at(i).leadingStocks().size(), earlier.at(i).leadingStocks().size());

    // In the end every sector is hot, and no more.
    QCOMPARE(load(100).first.size(), 13);
    QCOMPARE(MarketStandIn::todayConceptCount(-3), 5);
}

void tst_MarketStandIn::chartsForEveryKind_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("code");
    QTest::newRow("intraday") << "min" << "sh600000";
    QTest::newRow("daily") << "kline" << "sz000001";
    QTest::newRow("weekly") << "wkline" << "sz300750";
    QTest::newRow("monthly") << "mkline" << "sh600519";
    QTest::newRow("index") << "kline" << "sh000001";
    QTest::newRow("suspended stock") << "min" << "sz000002";
}

void tst_MarketStandIn::chartsForEveryKind()
{
    QFETCH(QString, kind);
    QFETCH(QString, code);
    StandInEnvironment env;
    MarketStandIn market;
    market.install(env.server());
    const Fetched chart = fetch(env.server().baseAddress(QStringLiteral("chart"))
                                + QStringLiteral("/appnews/astock_d/%1/%2.gif?1469180000.123456").arg(kind, code));
    QCOMPARE(chart.status, 200);
    // PNG bytes under the ".gif" name: clients read images by content.
    QVERIFY(chart.body.startsWith("\x89PNG"));
    const QImage image = QImage::fromData(chart.body);
    QCOMPARE(image.size(), QSize(MarketCharts::kImageWidth, MarketCharts::kImageHeight));
    QCOMPARE(market.chartRequestCount(), 1);
    if (kind == QLatin1String("min")) {
        // The price line is drawn.
        QVERIFY(countPixels(image, QColor(0x2f, 0x6f, 0xd6)) > 100);
    } else {
        // Candles in both colours.
        QVERIFY(countPixels(image, QColor(0xed, 0x32, 0x32)) > 100);
        QVERIFY(countPixels(image, QColor(0x37, 0xba, 0x4a)) > 100);
    }
}

void tst_MarketStandIn::chartsRefuseUnknownPaths_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("unknown stock") << "/appnews/astock_d/min/sh699999.gif";
    QTest::newRow("bare code") << "/appnews/astock_d/min/600000.gif";
    QTest::newRow("unknown kind") << "/appnews/astock_d/hourly/sh600000.gif";
    QTest::newRow("other file type") << "/appnews/astock_d/min/sh600000.png";
    QTest::newRow("deeper path") << "/appnews/astock_d/min/x/sh600000.gif";
}

void tst_MarketStandIn::chartsRefuseUnknownPaths()
{
    QFETCH(QString, path);
    StandInEnvironment env;
    MarketStandIn market;
    market.install(env.server());
    QCOMPARE(fetch(env.server().baseAddress(QStringLiteral("chart")) + path).status, 404);
}

void tst_MarketStandIn::chartsFollowTheMovingQuote()
{
    StandInEnvironment env;
    MarketStandIn market;
    market.install(env.server());
    // A fixed moment, so that only the quote can change the picture.
    market.setChartMoment(QDateTime(QDate(2016, 7, 22), QTime(14, 5)));
    const QString chart = env.server().baseAddress(QStringLiteral("chart")) + QStringLiteral("/appnews/astock_d/min/sh600000.gif");
    const QByteArray before = fetch(chart).body;
    // Without a quote in between the chart stays the same.
    QCOMPARE(fetch(chart).body, before);
    const auto priceBefore = market.dayQuote(QStringLiteral("sh600000"))->price;
    while (market.dayQuote(QStringLiteral("sh600000"))->price == priceBefore)
        QCOMPARE(fetch(env.server().baseAddress(QStringLiteral("quotation")) + QStringLiteral("/q.php?l=sh600000&f=json")).status, 200);
    QVERIFY(fetch(chart).body != before);
}

// What a test is shown does not hang on the hour it runs at: by default every chart
// is drawn as at one trading afternoon, with most of the day's line.
void tst_MarketStandIn::chartsDoNotFollowTheTimeOfDay()
{
    StandInEnvironment env;
    MarketStandIn market;
    market.install(env.server());
    const QDateTime moment = MarketStandIn::defaultChartMoment();
    QVERIFY(moment.date().dayOfWeek() <= 5);
    QVERIFY(MarketCharts::elapsedTradingMinutes(moment.time().hour() * 60 + moment.time().minute()) > 150);
    const QString base = env.server().baseAddress(QStringLiteral("chart"));
    const QStringList charts{base + QStringLiteral("/appnews/astock_d/min/sz000002.gif"),
                             base + QStringLiteral("/appnews/astock_d/kline/sh600000.gif")};
    QList<QByteArray> byDefault;
    for (const QString &chart : charts)
        byDefault << fetch(chart).body;
    market.setChartMoment(moment);
    for (qsizetype i = 0; i < charts.size(); ++i)
        QCOMPARE(fetch(charts.at(i)).body, byDefault.at(i));
}

void tst_MarketStandIn::chartSeriesMeetTheQuote()
{
    MarketStandIn market;
    const MarketCharts::DayQuote quote = *market.dayQuote(QStringLiteral("sh600519"));
    const QDate day(2016, 7, 22);

    // Intraday: one price per minute so far, from the open to the latest price.
    QCOMPARE(MarketCharts::elapsedTradingMinutes(9 * 60 + 30), 1);
    QCOMPARE(MarketCharts::elapsedTradingMinutes(12 * 60), 120);
    QCOMPARE(MarketCharts::elapsedTradingMinutes(14 * 60), 181);
    QCOMPARE(MarketCharts::elapsedTradingMinutes(20 * 60), 240);
    const QList<double> prices = MarketCharts::intradayPrices(quote, 181, day);
    QCOMPARE(prices.size(), 181);
    QCOMPARE(prices.first(), quote.open);
    QCOMPARE(prices.last(), quote.price);
    for (double price : prices)
        QVERIFY(price >= quote.lastClose * 0.9 - 1e-9 && price <= quote.lastClose * 1.1 + 1e-9);

    // Candles: the last holds today's figures and the one before closes at the last close.
    for (auto kind : {MarketCharts::Kind::Daily, MarketCharts::Kind::Weekly, MarketCharts::Kind::Monthly}) {
        const QList<MarketCharts::Candle> candles = MarketCharts::candles(kind, quote, day);
        QCOMPARE(candles.size(), MarketCharts::kCandleCount);
        QCOMPARE(candles.last().close, quote.price);
        QCOMPARE(candles.last().date, day);
        for (const MarketCharts::Candle &candle : candles) {
            QVERIFY(candle.low <= std::min(candle.open, candle.close));
            QVERIFY(candle.high >= std::max(candle.open, candle.close));
            QVERIFY(candle.date.dayOfWeek() <= 5);
        }
        if (kind == MarketCharts::Kind::Daily)
            QCOMPARE(candles.at(candles.size() - 2).close, quote.lastClose);
    }
}

VELKO_TEST_GUILESS_MAIN(tst_MarketStandIn)
#include "tst_marketstandin.moc"
