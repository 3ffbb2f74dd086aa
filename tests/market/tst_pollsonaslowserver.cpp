#include "app/QNTabBarController.h"
#include "core/foundation/ColorHelpers.h"
#include "market/QNConceptLeadingStockTableViewCell.h"
#include "market/QNConceptLeadingStocksViewController.h"
#include "market/QNConceptsCollectionViewController.h"
#include "market/QNConceptsViewController.h"
#include "market/QNOptionalStocksTableViewCell.h"
#include "market/QNOptionalStocksViewController.h"
#include "market/QNStockDetailViewController.h"
#include "market/QNStockSummaryView.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "platform/ui/Window.h"
#include "support/LateReplies.h"
#include "support/MarketStandIn.h"
#include "support/ScreenFixture.h"
#include "support/Screenshot.h"
#include "support/TestMain.h"
#include "ui/ImageViewHelpers.h"
#include "ui/QNNavigationController.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

using namespace std::chrono_literals;

// The screens that refresh every 5 seconds against a slow link: every answer comes,
// but 8 or 17 seconds after it was asked (on the test clock), so one to several ticks
// fall inside each wait. Whatever the screen asks is left to answer, and what the
// answers bring is painted: the watchlist's rows (the names with the list, the
// figures with the quotes), the concept board's stamps, a stock detail's quote and
// chart, the leading stocks' prices.

namespace {

enum Screen { Watchlist, ConceptBoard, StockDetail, LeadingStocks };

const QString kQuotation = QStringLiteral("quotation");
const QString kWatchlist = QStringLiteral("watchlist");
const QString kMain = QStringLiteral("main");
const QString kChart = QStringLiteral("chart");
const QString kMoutai = QStringLiteral("sh600519");
const QByteArray kMoutaiChart = "/appnews/astock_d/min/sh600519.gif";

QColor red() { return qn::colorWithHexString(QStringLiteral("ed3232")); }

QJsonArray fullQuote(const QString &price)
{
    // A rise: painted in red.
    QJsonArray values{price, "1700.00", "101.50", "5.97", "1700.00", price, "1700.00", price, price, "123400", "2034000"};
    while (values.size() < 31)
        values.append(QStringLiteral("0"));
    return values;
}

QByteArray conceptsReply()
{
    const QJsonArray now{QJsonObject{{"bk_name", QStringLiteral("白酒")},
                                     {"stocks", QJsonArray{QJsonObject{{"code", "600519"}, {"name", "贵州茅台"}, {"sort", 1}}}}}};
    const QJsonArray his{QJsonObject{{"bk_name", QStringLiteral("银行")}, {"stocks", QJsonArray{}}}};
    return QJsonDocument(QJsonObject{{"code", 1}, {"data", QJsonObject{{"now", now}, {"his", his}}}})
        .toJson(QJsonDocument::Compact);
}

// Pixels of `part`, as its window paints it, that are not white.
int inkOf(QWidget *part)
{
    return part->width() * part->height() - Screenshot::pixelsLike(part, Qt::white, 30);
}

} // namespace

class tst_PollsOnASlowServer : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void watchlistRowsAndFigures_data();
    void watchlistRowsAndFigures();
    void everyAnswerIsPainted_data();
    void everyAnswerIsPainted();
    void aChartOnItsWayLeavesTheOneShown();
    void anAnswerTheClientsWouldNotWaitForIsRefused();

private:
    QNOptionalStocksTableViewCell *watchlistRow(int row) const;
    // The watchlist's quote requests (the index strip asks "q.php" too).
    int watchlistQuoteRequests() const;

    ScreenFixture m_f;
    MarketStandIn *m_market = nullptr;
    QPointer<ViewController> m_screen;
};

void tst_PollsOnASlowServer::init()
{
    QVERIFY(m_f.setUp());
    m_market = m_f.startMarket();
    m_market->setQuotesMove(false);
}

void tst_PollsOnASlowServer::cleanup()
{
    m_f.tearDown();
}

QNOptionalStocksTableViewCell *tst_PollsOnASlowServer::watchlistRow(int row) const
{
    auto *screen = qobject_cast<QNOptionalStocksViewController *>(m_screen.data());
    return screen ? qobject_cast<QNOptionalStocksTableViewCell *>(screen->stocksTableView()->cellForRow(IndexPath(0, row)))
                  : nullptr;
}

int tst_PollsOnASlowServer::watchlistQuoteRequests() const
{
    int count = 0;
    for (const RecordedRequest &request : m_f.requests(kQuotation, "/q.php"))
        count += request.queryValue(QStringLiteral("l")).contains(kMoutai) ? 1 : 0;
    return count;
}

void tst_PollsOnASlowServer::watchlistRowsAndFigures_data()
{
    QTest::addColumn<int>("latency");      // seconds
    QTest::addColumn<int>("arrivalDelay"); // milliseconds of the wall clock
    // Slower than the refresh; slower than three refreshes.
    QTest::newRow("8 s late") << 8 << 0;
    QTest::newRow("17 s late") << 17 << 0;
    // What the application asks reaches the server a while after it was sent (a
    // machine under load): each answer is still counted from the moment it was asked.
    QTest::newRow("17 s late, requests reaching the server late") << 17 << 300;
}

// The list, its quotes and a suspension check come one after the other, each
// `latency` late: the names show with the list, the figures with the quotes.
void tst_PollsOnASlowServer::watchlistRowsAndFigures()
{
    QFETCH(int, latency);
    QFETCH(int, arrivalDelay);
    const std::chrono::seconds late(latency);

    m_market->setWatchlist(m_f.demoPhone(), {kMoutai, QStringLiteral("sz000001")});
    m_market->setQuoteOverride(kMoutai, QJsonArray{"1801.50", "1770.00", "31.50", "1.78"});
    // Ping An Bank reads "0": each round asks whether it is suspended.
    m_market->setQuoteOverride(QStringLiteral("sz000001"), QJsonArray{"0", "10.52", "0", "0"});
    m_market->setSuspended(QStringLiteral("sz000001"), true);
    m_f.signIn();
    m_f.server().setArrivalDelay(kWatchlist, arrivalDelay);
    m_f.server().setArrivalDelay(kQuotation, arrivalDelay);
    LateReplies slow(m_f.server(), late);
    slow.add(kWatchlist, "/mystock/get");
    slow.add(kQuotation, "/q.php");
    slow.add(kQuotation, "/esp.php");

    QVERIFY(m_f.showApplicationTabs(QNTabBarController::TabOptionalStocks));
    auto *screen = qobject_cast<QNOptionalStocksViewController *>(m_f.root());
    QVERIFY(screen);
    m_screen = screen;
    QTRY_COMPARE(m_f.requests(kWatchlist, "/mystock/get").size(), 1);

    // The list comes: its names are painted while its quotes are on their way.
    QVERIFY(slow.advance(late));
    QTRY_COMPARE(screen->stocksTableView()->numberOfRows(0), 2);
    QTRY_VERIFY(watchlistRow(1));
    QCOMPARE(watchlistRow(0)->nameLabel()->text(), QStringLiteral("贵州茅台"));
    QCOMPARE(watchlistRow(1)->nameLabel()->text(), QStringLiteral("平安银行"));
    QVERIFY(Screenshot::pixelsLike(watchlistRow(0)->nameLabel(), watchlistRow(0)->nameLabel()->textColor()) > 20);
    QCOMPARE(watchlistRow(0)->priceLabel()->text(), QStringLiteral("0.00"));
    // Asked once, whatever the ticks meanwhile.
    QCOMPARE(m_f.requests(kWatchlist, "/mystock/get").size(), 1);

    // The quotes come: the figures are painted, then the suspension.
    QVERIFY(slow.advance(late));
    QTRY_COMPARE(watchlistRow(0)->priceLabel()->text(), QStringLiteral("1801.50"));
    QCOMPARE(watchlistRow(0)->changeRatioLabel()->text(), QStringLiteral("+1.78%"));
    QVERIFY(Screenshot::pixelsLike(watchlistRow(0)->priceLabel(), red()) > 20);
    QVERIFY(slow.advance(late));
    QTRY_COMPARE(watchlistRow(1)->changeRatioLabel()->text(), QStringLiteral("停牌"));
    QCOMPARE(m_f.requests(kWatchlist, "/mystock/get").size(), 1);
    QCOMPARE(m_f.requests(kQuotation, "/esp.php").size(), 1);

    // The next round: while its list is on its way and once it has come, the rows go
    // on showing their figures until the new quotes replace them.
    m_market->setQuoteOverride(kMoutai, QJsonArray{"1811.00", "1770.00", "41.00", "2.32"});
    QTRY_VERIFY(!screen->isRefreshingWatchlist());
    const qsizetype asked = m_f.requests(kWatchlist, "/mystock/get").size();
    QVERIFY(slow.advance(5s));
    QTRY_COMPARE(m_f.requests(kWatchlist, "/mystock/get").size(), asked + 1);
    QVERIFY(slow.advance(late));
    // The list has come when its quotes are asked.
    QTRY_COMPARE(watchlistQuoteRequests(), 2);
    QCOMPARE(watchlistRow(0)->priceLabel()->text(), QStringLiteral("1801.50"));
    QCOMPARE(watchlistRow(1)->changeRatioLabel()->text(), QStringLiteral("停牌"));
    QVERIFY(Screenshot::pixelsLike(watchlistRow(0)->priceLabel(), red()) > 20);
    QVERIFY(slow.advance(late));
    QTRY_COMPARE(watchlistRow(0)->priceLabel()->text(), QStringLiteral("1811.00"));
    Screenshot::save(m_f.window(), QStringLiteral("watchlist-slow-link"));
}

void tst_PollsOnASlowServer::everyAnswerIsPainted_data()
{
    QTest::addColumn<int>("screen");
    QTest::addColumn<int>("latency");
    const QList<QPair<const char *, Screen>> screens{{"concept board", ConceptBoard},
                                                     {"stock detail", StockDetail},
                                                     {"leading stocks", LeadingStocks}};
    for (const auto &[name, screen] : screens) {
        for (int latency : {8, 17})
            QTest::addRow("%s, %d s late", name, latency) << int(screen) << latency;
    }
}

// One request of each kind, `latency` late: asked once, however many ticks pass
// meanwhile, and painted when it comes.
void tst_PollsOnASlowServer::everyAnswerIsPainted()
{
    QFETCH(int, screen);
    QFETCH(int, latency);
    const std::chrono::seconds late(latency);

    m_market->setQuoteOverride(kMoutai, fullQuote(QStringLiteral("1801.50")));
    m_f.server().setReply(kMain, "/bk/get", ScriptedReply::json(conceptsReply()));
    LateReplies slow(m_f.server(), late);
    QList<QPair<QString, QByteArray>> asked;
    switch (Screen(screen)) {
    case ConceptBoard: {
        slow.add(kMain, "/bk/get");
        asked << qMakePair(kMain, QByteArray("/bk/get"));
        QVERIFY(m_f.showApplicationTabs(QNTabBarController::TabConcepts));
        m_screen = m_f.root();
        break;
    }
    case StockDetail: {
        slow.add(kQuotation, "/q.php");
        slow.add(kChart, kMoutaiChart);
        asked << qMakePair(kQuotation, QByteArray("/q.php")) << qMakePair(kChart, kMoutaiChart);
        QVERIFY(m_f.showStack(QStringLiteral("自选股")));
        auto *detail = new QNStockDetailViewController(kMoutai);
        detail->setTitle(QNStockDetailViewController::titleForStock(QStringLiteral("贵州茅台"), kMoutai));
        m_f.nav()->pushViewController(detail, true);
        m_screen = detail;
        break;
    }
    case LeadingStocks: {
        slow.add(kQuotation, "/q.php");
        asked << qMakePair(kQuotation, QByteArray("/q.php"));
        QVERIFY(m_f.showApplicationTabs(QNTabBarController::TabConcepts));
        const QNConceptItem item = QNConceptItem::conceptWithDictionary(
            QJsonObject{{"bk_name", QStringLiteral("白酒")},
                        {"stocks", QJsonArray{QJsonObject{{"code", "600519"}, {"name", "贵州茅台"}, {"sort", 1}}}}});
        auto *leading = new QNConceptLeadingStocksViewController(item);
        leading->setTitle(item.name());
        m_f.nav()->pushViewController(leading, true);
        m_screen = leading;
        break;
    }
    case Watchlist:
        break;
    }
    for (const auto &[role, path] : asked)
        QTRY_COMPARE(m_f.requests(role, path).size(), 1);

    // A second short of the answer: nothing asked again, nothing to show yet.
    QVERIFY(slow.advance(late - 1s));
    for (const auto &[role, path] : asked)
        QCOMPARE(m_f.requests(role, path).size(), 1);
    QVERIFY(slow.advance(1s));

    switch (Screen(screen)) {
    case ConceptBoard: {
        auto *board = static_cast<QNConceptsViewController *>(m_screen.data());
        QTRY_COMPARE(board->todayConceptsViewController()->rows().size(), 1);
        Button *stamp = board->todayConceptsViewController()->rows().first().first();
        QCOMPARE(stamp->currentTitle(), QStringLiteral("白酒"));
        QVERIFY(Screenshot::pixelsLike(stamp, stamp->backgroundColor(), 10) > stamp->width() * stamp->height() / 2);
        break;
    }
    case StockDetail: {
        auto *detail = static_cast<QNStockDetailViewController *>(m_screen.data());
        QTRY_COMPARE(detail->summaryView()->rulingPriceLabel()->text(), QStringLiteral("1801.50"));
        QVERIFY(Screenshot::pixelsLike(detail->summaryView()->rulingPriceLabel(), red()) > 20);
        ImageView *chart = detail->compoundImageView();
        QTRY_VERIFY(!chart->isLoading());
        QVERIFY(!chart->image().isNull());
        QVERIFY(inkOf(chart) > chart->width() * chart->height() / 10);
        break;
    }
    case LeadingStocks: {
        auto *leading = static_cast<QNConceptLeadingStocksViewController *>(m_screen.data());
        QTRY_VERIFY(leading->tableView()->cellForRow(IndexPath(0, 0)));
        auto *row = qobject_cast<QNConceptLeadingStockTableViewCell *>(leading->tableView()->cellForRow(IndexPath(0, 0)));
        QVERIFY(row);
        QTRY_COMPARE(row->rulePriceLabel()->attributedText().text(), QStringLiteral("1801.50"));
        QVERIFY(Screenshot::pixelsLike(row->rulePriceLabel(), red()) > 20);
        break;
    }
    case Watchlist:
        break;
    }
    Screenshot::save(m_f.window(), QStringLiteral("slow-link-%1-%2s").arg(screen).arg(latency));
}

// The chart the screen shows stays while its refresh is on its way, and that
// refresh is left to land rather than asked again on every tick.
void tst_PollsOnASlowServer::aChartOnItsWayLeavesTheOneShown()
{
    QVERIFY(m_f.showStack(QStringLiteral("自选股")));
    auto *detail = new QNStockDetailViewController(kMoutai);
    detail->setTitle(QNStockDetailViewController::titleForStock(QStringLiteral("贵州茅台"), kMoutai));
    m_f.nav()->pushViewController(detail, true);
    ImageView *chart = detail->compoundImageView();
    QTRY_VERIFY(!qn::imageCache(chart).value(0).isNull());
    QTRY_VERIFY(!chart->isLoading());
    QVERIFY(m_f.flush());
    // Asked once as the screen opened.
    QCOMPARE(m_f.requests(kChart, kMoutaiChart).size(), 1);
    const QImage shown = chart->grab().toImage();

    LateReplies slow(m_f.server(), 17s);
    slow.add(kChart, kMoutaiChart);
    QVERIFY(slow.advance(5s));
    QTRY_COMPARE(m_f.requests(kChart, kMoutaiChart).size(), 2);
    QVERIFY(chart->isLoading());
    QVERIFY(slow.advance(11s));
    QCOMPARE(m_f.requests(kChart, kMoutaiChart).size(), 2);
    QVERIFY(!chart->isActivityIndicatorVisible());
    QCOMPARE(chart->grab().toImage(), shown);

    // The answer comes 17 s after it was asked (a tick in between leaves it be).
    QVERIFY(slow.advance(7s));
    QTRY_VERIFY(!chart->isLoading());
    QCOMPARE(m_f.requests(kChart, kMoutaiChart).size(), 2);
    QVERIFY(inkOf(chart) > chart->width() * chart->height() / 10);
}

// The clients give up on a request after their time-out on the wall clock, which the
// test clock does not move: an answer held that long would claim what no user sees.
void tst_PollsOnASlowServer::anAnswerTheClientsWouldNotWaitForIsRefused()
{
    QVERIFY(m_f.showStack(QStringLiteral("自选股")));
    LateReplies tooLate(m_f.server(), LateReplies::clientTimeOut());
    tooLate.add(kQuotation, "/q.php");
    const QString limit = QString::number(LateReplies::clientTimeOut().count());
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression(QRegularExpression::escape(QStringLiteral(
                             "LateReplies: an answer %1 ms late comes after the clients' time-out of %1 ms").arg(limit))));
    QVERIFY(!tooLate.advance(1s));

    LateReplies late(m_f.server(), LateReplies::clientTimeOut() - 1s);
    QVERIFY(late.advance(1s));
}

VELKO_TEST_MAIN(tst_PollsOnASlowServer)
#include "tst_pollsonaslowserver.moc"
