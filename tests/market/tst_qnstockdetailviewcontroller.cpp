/*
 * Drives QNStockDetailViewController through a ScreenFixture that owns the window, the navigation
 * stack and a scripted server, which records every request under a service key: quotation, chart
 * or watchlist. init builds a fresh fixture and market before each test, and cleanup tears them
 * down. The helpers push a detail onto the 自选股 stack and keep it in m_detail.
 * RepeatingTimer::advanceManualClock steps the detail's refresh timer, so each test counts
 * requests per tick instead of waiting in real time. The tests cover layout, chart URL building,
 * the refresh rhythm and when it stops, quote parsing into the preview stock, turnover arithmetic,
 * the watchlist button and its growing read gaps, sign-out on an ended session, adding and
 * removing with their HUD messages, guards on a pending change, rejected codes, late replies and
 * back-to-back pushes.
 */
#include "app/QNTabBarController.h"
#include "core/account/QNAuthManagementEngine.h"
#include "core/foundation/QNConfiguration.h"
#include "core/net/QNSessionManager.h"
#include "core/services/QNRecordingStatusHUD.h"
#include "market/QNOptionalStocksNoLoginView.h"
#include "market/QNOptionalStocksViewController.h"
#include "market/QNStockDetailViewController.h"
#include "market/QNStampInfoView.h"
#include "market/QNStockSummaryView.h"
#include "market/model/QNOptionalStocksListModel.h"
#include "market/model/QNStockQuotationsListModel.h"
#include "platform/foundation/RepeatingTimer.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TabBar.h"
#include "platform/ui/Window.h"
#include "support/MarketStandIn.h"
#include "support/ScreenFixture.h"
#include "support/Screenshot.h"
#include "support/TestMain.h"
#include "ui/BarButtonItemHelpers.h"
#include "ui/ImageViewHelpers.h"
#include "ui/QNNavigationController.h"
#include "ui/QNTabControl.h"

#include <QAbstractButton>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QtTest>

using namespace std::chrono_literals;

// Registers the HUD call type so a QList of calls can be a QTest data column, fetched with QFETCH
// and compared with QCOMPARE.
Q_DECLARE_METATYPE(QNRecordingStatusHUD::Call)

namespace {

// Service keys under which the fixture's server groups recorded requests: quote fetches, chart
// images, and watchlist reads and changes.
const QString kQuotation = QStringLiteral("quotation");
const QString kChart = QStringLiteral("chart");
const QString kWatchlist = QStringLiteral("watchlist");

// Builds a quote array for one code: the four arguments fill the first four slots and are reused
// in the next five, two fixed figures follow, and "0" pads the array to 31 entries. For example,
// fullQuote("305.12", "301.50", "3.62", "1.20") gives 11 set values and 20 zeros.
QJsonArray fullQuote(const QString &price, const QString &lastClose, const QString &change, const QString &ratio)
{
    QJsonArray values{price, lastClose, change, ratio, lastClose, price, lastClose, price, price, "123400", "2034000"};
    while (values.size() < 31)
        values.append(QStringLiteral("0"));
    return values;
}

// An empty name stands for "no watchlist button"; otherwise the tests expect optional_circle_add
// or optional_circle_reduce.
QString imageNameOfRightItem(QNStockDetailViewController *detail)
{
    BarButtonItem *item = detail->navigationItem()->rightBarButtonItem();
    return item ? qn::imageNameOfBarButton(item->customView()) : QString();
}

} // namespace

class tst_QNStockDetailViewController : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void titleAndLayout();
    void chartURLs_data();
    void chartURLs();
    void tabsLoadTheirCharts();
    void refreshRhythmOnTheWire();
    void quoteFillsThePreviewStock();
    void quotationIsThisStocksEntry();
    void turnoverInTenThousandsOfYuan_data();
    void turnoverInTenThousandsOfYuan();
    void watchlistButton_data();
    void watchlistButton();
    void watchlistButtonAfterAFailedRead_data();
    void watchlistButtonAfterAFailedRead();
    void watchlistReadAgainAfterGrowingGaps_data();
    void watchlistReadAgainAfterGrowingGaps();
    void watchlistReadForAnEndedSessionSignsOut();
    void watchlistButtonComesBackWithTheNextSignIn();
    void addAndRemove_data();
    void addAndRemove();
    void secondTapWhileChangingSendsNothing();
    void changeShowsItIsUnderWay_data();
    void changeShowsItIsUnderWay();
    void malformedCodeSendsNothing_data();
    void malformedCodeSendsNothing();
    void replyAfterTheScreenIsGone();
    void detailsPushedInARow_data();
    void detailsPushedInARow();
    void screenshot();

private:
    QNStockDetailViewController *showDetail(const QString &code, const QString &title = QStringLiteral("浦发银行\nSH:600000"),
                                            const QNStockItemPtr &preview = nullptr);
    // By default the list from MarketStandIn::defaultWatchlist(), which the data rows describe as
    // holding sh600519 but not sh600000.
    void logIn(const QStringList &watchlist = MarketStandIn::defaultWatchlist());
    // Signed in with two stocks on the watchlist tab, whose own read is waited for; the
    // session then ends on the server (it answers reads with -1) and the user opens
    // 浦发银行's detail, as a row does: the detail's first read signs the user out.
    void openDetailAsTheSessionEnds();
    // Blocks until the chart at this tab index is cached with a real width and the image view is
    // idle.
    void waitForChart(int index);
    // Three refreshes, each waited for: its quote asked and answered.
    void threeRefreshes();
    // One tick of the refresh timer, waited for: its quote asked and answered, and a
    // watchlist read it asked (if any) answered. Whether it asked one.
    bool refreshAskedTheWatchlist();

    // Rebuilt by init and torn down by cleanup around every test function.
    ScreenFixture m_f;
    // Set by each init from startMarket; tests script its replies and read the watchlist it keeps
    // per phone.
    MarketStandIn *m_market = nullptr;
    // A QPointer, so it reads null once a pop deletes the controller; replyAfterTheScreenIsGone
    // and the end of refreshRhythmOnTheWire depend on that.
    QPointer<QNStockDetailViewController> m_detail;
};

void tst_QNStockDetailViewController::init()
{
    // If setUp fails, QVERIFY returns from init before the market starts, and the test function
    // fails.
    QVERIFY(m_f.setUp());
    m_market = m_f.startMarket();
}

void tst_QNStockDetailViewController::cleanup()
{
    m_f.tearDown();
}

// Returns nullptr when the 自选股 stack cannot be shown, so each caller's QVERIFY fails before it
// touches the detail.
QNStockDetailViewController *tst_QNStockDetailViewController::showDetail(const QString &code, const QString &title,
                                                                         const QNStockItemPtr &preview)
{
    if (!m_f.showStack(QStringLiteral("自选股")))
        return nullptr;
    // As every caller opens it.
    auto *detail = new QNStockDetailViewController(code);
    // The preview is set before the push, so the first layout can already show the caller's
    // figures.
    if (preview)
        detail->setPreviewStock(preview);
    detail->setTitle(title);
    // Pushed animated; callers wait with QTRY_* before looking at what loaded.
    m_f.nav()->pushViewController(detail, true);
    m_detail = detail;
    return detail;
}

void tst_QNStockDetailViewController::logIn(const QStringList &watchlist)
{
    // The server's watchlist for the demo phone is seeded before signing in, so the first read
    // after sign-in already sees it.
    m_market->setWatchlist(m_f.demoPhone(), watchlist);
    m_f.signIn();
}

void tst_QNStockDetailViewController::openDetailAsTheSessionEnds()
{
    logIn({"sh600519", "sh600000"});
    QVERIFY(m_f.showApplicationTabs(QNTabBarController::TabOptionalStocks));
    auto *watchlist = qobject_cast<QNOptionalStocksViewController *>(m_f.root());
    QVERIFY(watchlist);
    // Waiting for the watchlist screen's own read to end keeps its request out of the detail's
    // count below.
    QTRY_COMPARE(watchlist->stocksTableView()->numberOfRows(0), 2);
    QTRY_VERIFY(!watchlist->isRefreshingWatchlist());
    QVERIFY(!watchlist->noLoginView()->isVisible());

    // From now on every /mystock/get answers code -1. Clearing the log means the single read
    // counted below is the detail's.
    m_market->setScriptedCode("/mystock/get", -1, QStringLiteral("请先登录"));
    m_f.server().clearRequests();
    auto *detail = new QNStockDetailViewController(QStringLiteral("sh600000"));
    detail->setTitle(QNStockDetailViewController::titleForStock(QStringLiteral("浦发银行"), QStringLiteral("sh600000")));
    m_f.nav()->pushViewController(detail, true);
    m_detail = detail;
    // Exactly one read goes out; both models must then be idle before the login state is checked.
    QTRY_COMPARE(m_f.requests(kWatchlist, "/mystock/get").size(), 1);
    QTRY_VERIFY(!m_detail->optionalListModel()->isLoadingOptionalStocks());
    QTRY_VERIFY(!m_detail->quotationModel()->isLoading());
    QCOMPARE(QNAuthManagementEngine::sharedEngine().loginState(), QNLoginStateNotLoggedIn);
}

void tst_QNStockDetailViewController::waitForChart(int index)
{
    ImageView *chart = m_detail->compoundImageView();
    // QList::value returns a null image for an index not cached yet, whose width is 0. The
    // 20-second limit allows for a slow image download.
    QTRY_VERIFY_WITH_TIMEOUT(qn::imageCache(chart).value(index).width() > 0, 20000);
    QTRY_VERIFY(!chart->isLoading());
}

void tst_QNStockDetailViewController::titleAndLayout()
{
    QNStockDetailViewController *detail = showDetail(QStringLiteral("sh600000"));
    QVERIFY(detail);
    QVERIFY(detail->isOnScreen());
    // The bottom bar stays under the detail; viewHeight below subtracts its height.
    QVERIFY(!detail->hidesBottomBarWhenPushed());
    auto *title = qobject_cast<QLabel *>(detail->navigationItem()->titleView());
    QVERIFY(title);
    QVERIFY(title->text().contains(QStringLiteral("浦发银行")));
    QVERIFY(title->text().contains(QStringLiteral("SH:600000")));

    // The scroll view is the screen; the tab bar stays visible under it.
    QCOMPARE(detail->view(), static_cast<QWidget *>(detail->scrollView()));
    QCOMPARE(detail->scrollView()->palette().color(QPalette::Window), QColor(QStringLiteral("#ececec")));
    // Derived rather than fixed: 667 less 64 less TabBar::kHeight, the last because the tab bar
    // stays shown.
    const int viewHeight = 667 - 64 - TabBar::kHeight;
    QCOMPARE(detail->view()->height(), viewHeight);
    // The summary sits at the very top and spans the full 375-point width.
    QCOMPARE(detail->summaryView()->geometry(), QRect(0, 0, 375, 200));
    QNTabControl *tabs = detail->tabControl();
    QCOMPARE(tabs->geometry().top(), 211); // under the 10-point band and its two hairlines
    QCOMPARE(tabs->height(), 45);
    QStringList titles;
    for (const QNTabControlItem &item : tabs->items())
        titles << item.title();
    QCOMPARE(titles, (QStringList{"分时", "日K", "周K", "月K"}));
    // A fresh detail opens on the first tab, 分时.
    QCOMPARE(tabs->selectedIndex(), quint64(0));
    QCOMPARE(tabs->sliderColor(), QColor(QStringLiteral("#ed3232")));
    QCOMPARE(tabs->sliderHeight(), 3.0);
    QCOMPARE(tabs->textColor(), QColor(QStringLiteral("#353535")));
    QCOMPARE(tabs->palette().color(QPalette::Window), QColor(QStringLiteral("#f7f7f7")));

    const QRect panel = detail->imageBackgroundView()->geometry();
    // QRect::bottom() is inclusive, so the panel starts on the first row after the tab control.
    QCOMPARE(panel.top(), tabs->geometry().bottom() + 1);
    QCOMPARE(panel.bottom() + 1, viewHeight - 50); // 50 points above the tab bar
    // 12 + 351 + 12 = 375, so the chart is inset 12 points on each side. It starts 5 points down
    // and takes the rest of the panel's height, so its bottom meets the panel's.
    QCOMPARE(detail->compoundImageView()->geometry(), QRect(12, 5, 351, panel.height() - 5));
    // The scrollable height runs 10 points past the panel's last row.
    QCOMPARE(detail->scrollView()->contentSize().height(), double(panel.bottom() + 1 + 10));
}

// A bare six-digit code gets an exchange prefix: 600000 becomes sh600000 and 000001 becomes
// sz000001, the stock rather than the index. Prefixed codes are kept as given, and a code that
// fails the check gives an empty prefixed, meaning no URLs at all.
void tst_QNStockDetailViewController::chartURLs_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("prefixed");
    QTest::newRow("bare Shanghai code") << "600000" << "sh600000";
    QTest::newRow("bare Shenzhen code is a stock") << "000001" << "sz000001";
    QTest::newRow("prefixed code") << "sz300750" << "sz300750";
    QTest::newRow("index") << "sh000001" << "sh000001";
    QTest::newRow("not a code") << "sh60000" << "";
}

void tst_QNStockDetailViewController::chartURLs()
{
    QFETCH(QString, code);
    QFETCH(QString, prefixed);
    // The example address is set only while the list is built; the fixture's server settings are
    // applied again straight after.
    QNConfiguration::sharedConfiguration().setServerAddress(kChart, QStringLiteral("http://charts.example.com"));
    const QStringList urls = QNStockDetailViewController::chartURLStrings(code);
    m_f.server().applyToConfiguration();
    if (prefixed.isEmpty()) {
        QVERIFY(urls.isEmpty());
        return;
    }
    // One URL per tab, in tab order: min, kline, wkline, mkline.
    QCOMPARE(urls, (QStringList{"http://charts.example.com/appnews/astock_d/min/" + prefixed + ".gif",
                                "http://charts.example.com/appnews/astock_d/kline/" + prefixed + ".gif",
                                "http://charts.example.com/appnews/astock_d/wkline/" + prefixed + ".gif",
                                "http://charts.example.com/appnews/astock_d/mkline/" + prefixed + ".gif"}));
}

void tst_QNStockDetailViewController::tabsLoadTheirCharts()
{
    // A bare code; the requests below show the sh prefix added.
    QVERIFY(showDetail(QStringLiteral("600000")));
    waitForChart(0);
    // The chart query is expected to be digits, a dot and exactly six digits. It is checked on the
    // last chart request.
    const QRegularExpression cacheBuster(QStringLiteral("^\\d+\\.\\d{6}$"));
    QVERIFY(!m_f.requests(kChart, "/appnews/astock_d/min/sh600000.gif").isEmpty());
    QVERIFY(cacheBuster.match(QString::fromLatin1(m_f.requests(kChart).last().query)).hasMatch());

    const QStringList kinds{"min", "kline", "wkline", "mkline"};
    // Visiting the tabs out of order and ending on 0 checks each index-to-kind pairing, not just a
    // step to the next tab.
    for (int tab : {2, 1, 3, 0}) {
        // Cleared for each tab, so every recorded chart request belongs to the tab just selected.
        m_f.server().clearRequests();
        m_detail->tabControl()->performSelection(tab);
        // The chart follows once the slider has arrived.
        QTRY_COMPARE(qn::imageIndex(m_detail->compoundImageView()), tab);
        waitForChart(tab);
        const QList<RecordedRequest> sent = m_f.requests(kChart);
        QVERIFY(!sent.isEmpty());
        for (const RecordedRequest &request : sent)
            QCOMPARE(request.path, QByteArray("/appnews/astock_d/" + kinds.at(tab).toLatin1() + "/sh600000.gif"));
        // The shown image is the one cached at the selected index.
        QCOMPARE(m_detail->compoundImageView()->image(), qn::imageCache(m_detail->compoundImageView()).at(tab));
    }
}

void tst_QNStockDetailViewController::refreshRhythmOnTheWire()
{
    // Not logged in: no watchlist, but quote and chart refresh all the same.
    QVERIFY(showDetail(QStringLiteral("sh600000")));
    // The first showing asks once: as the view loads; as it appears, that question is
    // still on its way and is not asked again.
    QTRY_COMPARE(m_f.requests(kQuotation, "/q.php").size(), 1);
    for (const RecordedRequest &request : m_f.requests(kQuotation, "/q.php")) {
        QCOMPARE(request.queryValue(QStringLiteral("l")), QStringLiteral("sh600000"));
        QCOMPARE(request.queryValue(QStringLiteral("f")), QStringLiteral("json"));
    }
    waitForChart(0);
    // So is the chart: once, not again as the screen appears.
    QVERIFY(m_f.flush());
    // Flushing first makes sure no second chart request is merely late.
    QCOMPARE(m_f.requests(kChart).size(), 1);
    QVERIFY(m_f.requests(kWatchlist).isEmpty());
    QVERIFY(m_detail->updateTimer());
    // The refresh timer exists only while the detail is shown, and its interval is exactly five
    // seconds.
    QCOMPARE(m_detail->updateTimer()->interval(), 5000ms);

    // Every 5 seconds while shown: one quote and the selected chart. (A tick that
    // finds the quote before still on its way leaves it to answer.)
    QTRY_VERIFY(!m_detail->quotationModel()->isLoading());
    m_f.server().clearRequests();
    // 4999 ms gives no tick and one more millisecond gives one, which pins the interval at exactly
    // 5000 ms.
    RepeatingTimer::advanceManualClock(4999ms);
    QVERIFY(m_f.flush());
    QVERIFY(m_f.requests(kQuotation).isEmpty());
    QVERIFY(m_f.requests(kChart).isEmpty());
    RepeatingTimer::advanceManualClock(1ms);
    QTRY_COMPARE(m_f.requests(kQuotation, "/q.php").size(), 1);
    QTRY_COMPARE(m_f.requests(kChart).size(), 1);
    QCOMPARE(m_f.requests(kChart).first().path, QByteArray("/appnews/astock_d/min/sh600000.gif"));
    waitForChart(0);

    // Covered by another screen: nothing more.
    m_f.nav()->pushViewController(new QNBaseViewController, true);
    // Covering the detail drops its timer, so 20 seconds on the manual clock send nothing.
    QVERIFY(!m_detail->updateTimer());
    m_f.server().clearRequests();
    RepeatingTimer::advanceManualClock(20s);
    QVERIFY(m_f.flush());
    QVERIFY(m_f.requests(kQuotation).isEmpty());
    QVERIFY(m_f.requests(kChart).isEmpty());

    // Uncovered: one refresh at once, then the rhythm again.
    m_f.nav()->popViewControllerAnimated(true);
    // Coming back refreshes at once, without waiting for the next five-second tick.
    QTRY_COMPARE(m_f.requests(kQuotation, "/q.php").size(), 1);
    QTRY_COMPARE(m_f.requests(kChart).size(), 1);
    QVERIFY(m_detail->updateTimer());
    waitForChart(0);

    // A tab change loads that chart; later refreshes reload only it.
    m_detail->tabControl()->performSelection(2);
    QTRY_COMPARE(qn::imageIndex(m_detail->compoundImageView()), 2);
    waitForChart(2);
    // The quote must be idle first, or the tick below would find it still on its way and skip it.
    QTRY_VERIFY(!m_detail->quotationModel()->isLoading());
    m_f.server().clearRequests();
    RepeatingTimer::advanceManualClock(5s);
    QTRY_COMPARE(m_f.requests(kQuotation, "/q.php").size(), 1);
    QTRY_COMPARE(m_f.requests(kChart).size(), 1);
    // Only the selected tab's chart reloads: wkline for index 2.
    QCOMPARE(m_f.requests(kChart).first().path, QByteArray("/appnews/astock_d/wkline/sh600000.gif"));
    waitForChart(2);

    // The tab survives leaving and coming back.
    m_f.nav()->pushViewController(new QNBaseViewController, true);
    m_f.server().clearRequests();
    m_f.nav()->popViewControllerAnimated(true);
    // The selected tab is kept across being covered and uncovered.
    QCOMPARE(m_detail->tabControl()->selectedIndex(), quint64(2));
    QTRY_COMPARE(m_f.requests(kChart).size(), 1);
    QCOMPARE(m_f.requests(kChart).first().path, QByteArray("/appnews/astock_d/wkline/sh600000.gif"));

    // Left for good: the timer goes with the screen.
    m_f.nav()->popViewControllerAnimated(true);
    // The pop may delete the controller, so either a null pointer or a missing timer passes; a
    // manual timer count of zero shows none was left behind.
    QTRY_VERIFY(!m_detail || !m_detail->updateTimer());
    QCOMPARE(RepeatingTimer::manualTimerCount(), 0);
}

void tst_QNStockDetailViewController::quoteFillsThePreviewStock()
{
    // Without a preview the summary shows zeros until the first reply.
    QVERIFY(showDetail(QStringLiteral("sh600519"), QStringLiteral("贵州茅台\nSH:600519")));
    // Before any reply the summary shows 0.00 and there is no preview stock.
    QCOMPARE(m_detail->summaryView()->rulingPriceLabel()->text(), QStringLiteral("0.00"));
    QVERIFY(!m_detail->previewStock());
    // Set after the push, so this override is what the detail's reply carries.
    m_market->setQuoteOverride(QStringLiteral("sh600519"), fullQuote("305.12", "301.50", "3.62", "1.20"));
    QTRY_COMPARE(m_detail->summaryView()->rulingPriceLabel()->text(), QStringLiteral("305.12"));
    // The controller creates its own preview stock from the reply.
    QVERIFY(m_detail->previewStock());
    QCOMPARE(m_detail->previewStock()->code(), QStringLiteral("sh600519"));
    // The window is closed so the second part starts from a fresh stack.
    m_f.closeWindow();

    // A caller's record shows at once and receives every newer quotation.
    auto row = std::make_shared<QNStockItem>();
    row->setCode(QStringLiteral("sh600519"));
    row->setName(QStringLiteral("贵州茅台"));
    // The caller's record is built from the bare code and four values only.
    row->setQuotation(std::make_shared<const QNStockQuotation>(
        QNStockQuotation::quotationWithCode(QStringLiteral("600519"), {"300.01", "301.50", "-1.49", "-0.49"})));
    m_f.server().clearRequests();
    QVERIFY(showDetail(QStringLiteral("sh600519"), QStringLiteral("贵州茅台\nSH:600519"), row));
    // Checked without waiting: the caller's figures show before any reply.
    QCOMPARE(m_detail->summaryView()->rulingPriceLabel()->text(), QStringLiteral("300.01"));
    QTRY_COMPARE(m_detail->summaryView()->rulingPriceLabel()->text(), QStringLiteral("305.12"));
    // The same shared pointer is kept, and its quotation is replaced with the newer one; 301.50
    // comes from the override.
    QCOMPARE(m_detail->previewStock(), row);
    QCOMPARE(row->quotation()->rulingPrice(), QStringLiteral("305.12"));
    QCOMPARE(row->quotation()->openingPrice(), QStringLiteral("301.50"));

    // A failed quote keeps the figures shown.
    QTRY_COMPARE(m_f.requests(kQuotation, "/q.php").size(), 1);
    // An HTTP 500 with a JSON body.
    m_f.server().setReply(kQuotation, "/q.php", ScriptedReply::json(R"({"code":0})", 500));
    m_f.server().clearRequests();
    RepeatingTimer::advanceManualClock(5s);
    QTRY_COMPARE(m_f.requests(kQuotation, "/q.php").size(), 1);
    QVERIFY(m_f.flush());
    // After the failed tick both the label and the caller's record still hold 305.12.
    QCOMPARE(m_detail->summaryView()->rulingPriceLabel()->text(), QStringLiteral("305.12"));
    QCOMPARE(row->quotation()->rulingPrice(), QStringLiteral("305.12"));
}

void tst_QNStockDetailViewController::quotationIsThisStocksEntry()
{
    // The index sh000001 shares its digits with the stock sz000001 and comes first.
    const QJsonObject reply{{QStringLiteral("sh000001"), fullQuote("3054.30", "3050.00", "4.30", "0.14")},
                            {QStringLiteral("sz000001"), fullQuote("9.02", "9.12", "-0.10", "-1.10")}};
    m_f.server().setReply(kQuotation, "/q.php", ScriptedReply::json(QJsonDocument(reply).toJson()));
    QVERIFY(showDetail(QStringLiteral("000001"), QStringLiteral("平安银行\nSZ:000001")));
    // The bare 000001 must take the sz000001 entry (9.02), not the first key in the reply.
    QTRY_COMPARE(m_detail->summaryView()->rulingPriceLabel()->text(), QStringLiteral("9.02"));
    // The price colour is checked for this entry, whose change is negative.
    QCOMPARE(m_detail->summaryView()->rulingPriceLabel()->textColor(), QColor(QStringLiteral("#37ba4a")));

    // A reply without this stock's entry: no quotation, zero figures.
    m_f.server().setReply(kQuotation, "/q.php",
                             ScriptedReply::json(QJsonDocument(QJsonObject{{QStringLiteral("sh000001"),
                                                                            fullQuote("3054.30", "3050.00", "4.30", "0.14")}})
                                                     .toJson()));
    // The next tick gets a reply with no sz000001 entry at all.
    RepeatingTimer::advanceManualClock(5s);
    QTRY_COMPARE(m_detail->summaryView()->rulingPriceLabel()->text(), QStringLiteral("0.00"));
    // The preview stock stays, but it now has no quotation, which is why the label falls back to
    // 0.00.
    QVERIFY(m_detail->previewStock());
    QVERIFY(!m_detail->previewStock()->quotation());
}

// Three rows at very different price levels, one of them an index, all checked with the same
// formula.
void tst_QNStockDetailViewController::turnoverInTenThousandsOfYuan_data()
{
    QTest::addColumn<QString>("code");
    QTest::newRow("a stock of a few yuan") << QStringLiteral("sh600000");
    QTest::newRow("a stock of hundreds of yuan") << QStringLiteral("sh600519");
    QTest::newRow("an index") << QStringLiteral("sh000001");
}

void tst_QNStockDetailViewController::turnoverInTenThousandsOfYuan()
{
    QFETCH(QString, code);
    QVERIFY(showDetail(code));
    QNStockSummaryView *summary = m_detail->summaryView();
    // Waits until a real price has arrived, since 0.00 would make the expected turnover zero.
    QTRY_VERIFY(summary->rulingPriceLabel()->text() != QStringLiteral("0.00"));
    const double price = summary->rulingPriceLabel()->text().toDouble();
    const QString hands = summary->handVolumeLabel()->content().text();
    // Copied rather than referenced, so the 万 suffix can be chopped before the figure is parsed.
    QString turnover = summary->moneyVolumeLabel()->content().text();
    QVERIFY2(turnover.endsWith(QStringLiteral("万")), qPrintable(turnover));
    turnover.chop(1);
    // What the day's trades are worth, read off the screen: hands of 100 shares at about
    // today's price, in units of 10,000 yuan.
    const double expected = hands.toDouble() * 100 * price / 10000;
    QVERIFY(expected > 0);
    // Example: 1,000 hands at 10.00 gives 1000 × 100 × 10 / 10000 = 100, so a shown 95万 to 105万
    // passes and anything outside that band fails.
    QVERIFY2(qAbs(turnover.toDouble() - expected) <= expected * 0.05,
             qPrintable(QStringLiteral("成交额 %1万 for %2 手 at %3").arg(turnover, hands).arg(price)));
}

void tst_QNStockDetailViewController::watchlistButton_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<bool>("loggedIn");
    QTest::addColumn<QStringList>("watchlist");
    QTest::addColumn<QString>("readFailure"); // "", "refused", "failed"
    QTest::addColumn<QString>("button");      // image name, or empty for none
    // How many /mystock/get requests the detail must send in total.
    QTest::addColumn<int>("reads");

    const QStringList list = MarketStandIn::defaultWatchlist(); // holds sh600519, not sh600000
    const QString add = QStringLiteral("optional_circle_add");
    const QString remove = QStringLiteral("optional_circle_reduce");
    // Indexes never get a read or a button, whether prefixed or, as for 399006, given as bare
    // digits.
    QTest::newRow("Shanghai index") << "sh000001" << true << list << "" << "" << 0;
    QTest::newRow("Shenzhen index") << "sz399001" << true << list << "" << "" << 0;
    QTest::newRow("growth index by its digits") << "399006" << true << list << "" << "" << 0;
    QTest::newRow("logged out") << "sh600519" << false << list << "" << "" << 0;
    QTest::newRow("on the list") << "sh600519" << true << list << "" << remove << 1;
    // A bare code still matches its prefixed entry on the list.
    QTest::newRow("bare code on the list") << "600519" << true << list << "" << remove << 1;
    QTest::newRow("not on the list") << "sh600000" << true << list << "" << add << 1;
    // The list holds only the index sh000001, so the stock sz000001 with the same digits shows
    // add.
    QTest::newRow("index of the same digits on the list")
        << "sz000001" << true << QStringList{"sh000001"} << "" << add << 1;
    // A refused read (code 0) or a failed one (HTTP 500) costs one read and shows no button.
    QTest::newRow("read refused") << "sh600519" << true << list << "refused" << "" << 1;
    QTest::newRow("read failed") << "sh600519" << true << list << "failed" << "" << 1;
}

void tst_QNStockDetailViewController::watchlistButton()
{
    QFETCH(QString, code);
    QFETCH(bool, loggedIn);
    QFETCH(QStringList, watchlist);
    QFETCH(QString, readFailure);
    QFETCH(QString, button);
    QFETCH(int, reads);

    if (loggedIn)
        logIn(watchlist);
    // "refused" is a well-formed answer with code 0; "failed" is an HTTP 500 with a JSON body.
    if (readFailure == QLatin1String("refused"))
        m_market->setScriptedCode("/mystock/get", 0, QStringLiteral("参数错误"));
    else if (readFailure == QLatin1String("failed"))
        m_f.server().setReply(kWatchlist, "/mystock/get", ScriptedReply::json(R"({"code":1,"data":[]})", 500));

    QVERIFY(showDetail(code));
    QTRY_COMPARE(m_f.requests(kWatchlist).size(), reads);
    // When no button is expected, the read's answer and the first quote are waited for and
    // flushed, so an empty result is not just an answer still on its way.
    if (button.isEmpty()) {
        // Let the read's answer arrive before looking.
        QVERIFY(m_f.flush());
        QTRY_COMPARE(m_f.requests(kQuotation, "/q.php").size(), 1);
        QVERIFY(m_f.flush());
        QCOMPARE(imageNameOfRightItem(m_detail), QString());
    } else {
        QTRY_COMPARE(imageNameOfRightItem(m_detail), button);
        QCOMPARE(m_f.requests(kWatchlist).first().path, QByteArray("/mystock/get"));
    }
    // Checked again after all the waiting, so no extra read went out meanwhile.
    QCOMPARE(m_f.requests(kWatchlist).size(), reads);
}

void tst_QNStockDetailViewController::watchlistButtonAfterAFailedRead_data()
{
    QTest::addColumn<QString>("failure");
    // Only the error-page row holds its reply, to show that a read already on its way is not asked
    // again.
    QTest::addColumn<bool>("late"); // the failure comes three refreshes after the read
    QTest::newRow("time-out") << "time-out" << false;
    QTest::newRow("dropped link") << "dropped" << false;
    QTest::newRow("error page") << "error page" << false;
    QTest::newRow("error page, late") << "error page" << true;
    QTest::newRow("refused") << "refused" << false;
}

// The read that decides the button fails as the screen opens; it is asked again on the
// next refresh (not while it is on its way), and once the button has come, never again.
void tst_QNStockDetailViewController::watchlistButtonAfterAFailedRead()
{
    QFETCH(QString, failure);
    QFETCH(bool, late);
    logIn({"sh600519", "sh600000"});
    QNSessionManager &client = QNSessionManager::sharedMYSTOCKSessionManager();
    // The session manager is shared, so the guard restores the 60-second time-out even when a
    // check returns early.
    const auto restoreTimeOut = qScopeGuard([&client] { client.requestSerializer()->setTimeoutInterval(60); });
    if (failure == u"time-out") {
        // A reply that never comes; with a 0.3-second time-out the client itself gives up.
        m_market->setScriptedReply("/mystock/get", [] {
            ScriptedReply hung;
            hung.neverAnswer = true;
            return hung;
        }());
        client.requestSerializer()->setTimeoutInterval(0.3);
    } else if (failure == u"dropped") {
        ScriptedReply dropped;
        dropped.closeWithoutReply = true;
        m_market->setScriptedReply("/mystock/get", dropped);
    } else if (failure == u"error page") {
        // An HTML page with status 502 instead of JSON.
        m_market->setScriptedReply("/mystock/get", ScriptedReply::text("<html>busy</html>", "text/html", 502));
    } else {
        // A well-formed refusal with code 0.
        m_market->setScriptedCode("/mystock/get", 0, QStringLiteral("系统繁忙"));
    }
    if (late)
        m_f.server().holdReplies(kWatchlist, "/mystock/get");
    QVERIFY(showDetail(QStringLiteral("sh600000")));
    QTRY_VERIFY(!m_f.requests(kWatchlist, "/mystock/get").isEmpty());
    QTRY_VERIFY(!m_detail->quotationModel()->isLoading());
    if (late) {
        // One read at a time: the refreshes meanwhile leave it be.
        threeRefreshes();
        // threeRefreshes reports failure only by marking the test, so the caller must check and
        // return itself.
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(m_f.requests(kWatchlist, "/mystock/get").size(), 1);
        // Releasing the held reply lets the failure arrive only now.
        m_f.server().releaseHeldReplies();
    }
    QTRY_VERIFY(!m_detail->optionalListModel()->isLoadingOptionalStocks());
    QCOMPARE(imageNameOfRightItem(m_detail), QString());

    // The server is mended before the next tick, so the retried read succeeds.
    client.requestSerializer()->setTimeoutInterval(60);
    m_market->clearScriptedCode("/mystock/get");
    QTRY_VERIFY(!m_detail->quotationModel()->isLoading());
    m_f.server().clearRequests();
    // The first tick after the failure asks again, exactly once, and that read paints the remove
    // button.
    RepeatingTimer::advanceManualClock(5s);
    QTRY_COMPARE(imageNameOfRightItem(m_detail), QStringLiteral("optional_circle_reduce"));
    QTRY_VERIFY(!m_detail->quotationModel()->isLoading());
    QCOMPARE(m_f.requests(kWatchlist, "/mystock/get").size(), 1);
    // Painted in the bar, where the user can tap it.
    QWidget *button = m_detail->navigationItem()->rightBarButtonItem()->customView();
    QTRY_VERIFY(button->isVisible());
    // A hit test at the button's centre shows it is on top in the bar, and the white-pixel count
    // shows it is actually drawn.
    const QPoint centre = button->mapTo(m_f.window(), button->rect().center());
    QCOMPARE(m_f.window()->childAt(centre), button);
    QVERIFY(Screenshot::pixelsLike(button, Qt::white) > 20);

    // Three more ticks after the button has come send no further read.
    threeRefreshes();
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(m_f.requests(kWatchlist, "/mystock/get").size(), 1);
}

// Failures of every kind the read can meet: a refusal with code 0, a busy code 5, an error page
// and a time-out.
void tst_QNStockDetailViewController::watchlistReadAgainAfterGrowingGaps_data()
{
    QTest::addColumn<QString>("failure");
    QTest::newRow("refused with 0") << "refused with 0";
    QTest::newRow("refused as busy") << "busy";
    QTest::newRow("error page") << "error page";
    QTest::newRow("time-out") << "time-out";
}

// A read that cannot decide the button is asked again after 5, 10, 20, 40 seconds and
// then every minute, not on every refresh; the first that succeeds paints the button
// and ends the reading.
void tst_QNStockDetailViewController::watchlistReadAgainAfterGrowingGaps()
{
    QFETCH(QString, failure);
    logIn({"sh600519", "sh600000"});
    QNSessionManager &client = QNSessionManager::sharedMYSTOCKSessionManager();
    const auto restoreTimeOut = qScopeGuard([&client] { client.requestSerializer()->setTimeoutInterval(60); });
    if (failure == u"refused with 0") {
        m_market->setScriptedCode("/mystock/get", 0, QStringLiteral("参数错误"));
    } else if (failure == u"busy") {
        m_market->setScriptedCode("/mystock/get", 5, QStringLiteral("系统繁忙"));
    } else if (failure == u"error page") {
        m_market->setScriptedReply("/mystock/get", ScriptedReply::text("<html>busy</html>", "text/html", 502));
    } else {
        ScriptedReply hung;
        hung.neverAnswer = true;
        m_market->setScriptedReply("/mystock/get", hung);
        client.requestSerializer()->setTimeoutInterval(0.3);
    }
    QVERIFY(showDetail(QStringLiteral("sh600000")));
    QTRY_COMPARE(m_f.requests(kWatchlist, "/mystock/get").size(), 1);
    QTRY_VERIFY(!m_detail->optionalListModel()->isLoadingOptionalStocks());
    QTRY_VERIFY(!m_detail->quotationModel()->isLoading());

    // The seconds after opening at which a read went out, over the first minute.
    QList<int> readAt{0};
    // Ticks at 5, 10, … 55 seconds. Reads are expected at 0, 5, 15 and 35: gaps of 5, 10 and 20,
    // so the next is due 40 seconds later.
    for (int second = 5; second < 60; second += 5) {
        if (refreshAskedTheWatchlist())
            readAt << second;
        if (QTest::currentTestFailed())
            return;
    }
    QCOMPARE(readAt, (QList<int>{0, 5, 15, 35}));
    QCOMPARE(m_f.requests(kWatchlist, "/mystock/get").size(), 4);
    QCOMPARE(imageNameOfRightItem(m_detail), QString());
    // A refusal that does not say the session ended leaves the user signed in.
    QCOMPARE(QNAuthManagementEngine::sharedEngine().loginState(), QNLoginStateLoggedIn);

    // The server mends: the read 40 seconds after the last (75 s) decides the button.
    m_market->clearScriptedCode("/mystock/get");
    client.requestSerializer()->setTimeoutInterval(60);
    // At 60, 65 and 70 seconds no read goes out, even though the server now answers well.
    for (int second = 60; second < 75; second += 5) {
        QVERIFY2(!refreshAskedTheWatchlist(), qPrintable(QString::number(second)));
        if (QTest::currentTestFailed())
            return;
    }
    // At 75 seconds (35 + 40) the fifth read goes out and succeeds.
    QVERIFY(refreshAskedTheWatchlist());
    QTRY_COMPARE(imageNameOfRightItem(m_detail), QStringLiteral("optional_circle_reduce"));
    QWidget *button = m_detail->navigationItem()->rightBarButtonItem()->customView();
    QTRY_VERIFY(button->isVisible());
    const QPoint centre = button->mapTo(m_f.window(), button->rect().center());
    QCOMPARE(m_f.window()->childAt(centre), button);
    QVERIFY(Screenshot::pixelsLike(button, Qt::white) > 20);

    // Decided: another minute asks nothing more.
    for (int second = 80; second < 140; second += 5) {
        QVERIFY2(!refreshAskedTheWatchlist(), qPrintable(QString::number(second)));
        if (QTest::currentTestFailed())
            return;
    }
    QCOMPARE(m_f.requests(kWatchlist, "/mystock/get").size(), 5);
}

// The server answers the read with -1: the session has ended. The user is signed out
// at once, as the watchlist's own read would do, so that the watchlist under the
// detail asks to sign in, and no read goes out again.
void tst_QNStockDetailViewController::watchlistReadForAnEndedSessionSignsOut()
{
    openDetailAsTheSessionEnds();
    if (QTest::currentTestFailed())
        return;
    auto *watchlist = qobject_cast<QNOptionalStocksViewController *>(m_f.nav()->rootViewController());
    QVERIFY(watchlist);

    // A minute with the detail open: quotes as ever, no read of the watchlist.
    for (int second = 5; second < 65; second += 5) {
        QVERIFY2(!refreshAskedTheWatchlist(), qPrintable(QString::number(second)));
        if (QTest::currentTestFailed())
            return;
    }
    // The single read is the one answered with -1.
    QCOMPARE(m_f.requests(kWatchlist).size(), 1);
    QCOMPARE(imageNameOfRightItem(m_detail), QString());

    // Back on the watchlist, the sign-in prompt shows at once, without another read.
    m_f.nav()->popViewControllerAnimated(true);
    QNOptionalStocksNoLoginView *prompt = watchlist->noLoginView();
    QTRY_VERIFY(prompt->isVisible());
    const QRect promptArea(prompt->noLoginButton()->mapTo(m_f.window(), QPoint(0, 0)), prompt->noLoginButton()->size());
    // The prompt button's area must hold more than 50 pixels within 10 of the grey (b1,b1,b1), so
    // the prompt is painted, not only flagged visible.
    QVERIFY(Screenshot::pixelsLike(m_f.window()->grab().toImage(), promptArea, QColor(0xb1, 0xb1, 0xb1), 10) > 50);
    QVERIFY(m_f.flush());
    // Popping back sends no read; the prompt comes from the login state alone.
    QCOMPARE(m_f.requests(kWatchlist).size(), 1);
}

// The session ended while the detail was open, and the tries that followed (signed
// out, they send nothing) stretched the gaps to a minute. The user signs in again on
// the personal centre's tab and comes back to the detail: its button is read and
// painted as it shows, not after the minute the failures of the old session set.
void tst_QNStockDetailViewController::watchlistButtonComesBackWithTheNextSignIn()
{
    openDetailAsTheSessionEnds();
    if (QTest::currentTestFailed())
        return;
    // Eighteen ticks, 90 seconds, all without a read, since the user is signed out.
    for (int second = 5; second <= 90; second += 5) {
        QVERIFY2(!refreshAskedTheWatchlist(), qPrintable(QString::number(second)));
        if (QTest::currentTestFailed())
            return;
    }
    QCOMPARE(imageNameOfRightItem(m_detail), QString());

    // To the personal centre, signed in there, and back, as the user goes.
    TabBar *tabBar = m_f.tabs()->tabBar();
    // Switching tabs by a click at the centre of the tab's rectangle, as a user would.
    QTest::mouseClick(tabBar, Qt::LeftButton, {},
                      tabBar->itemRect(QNTabBarController::TabPersonalCenter).center());
    QTRY_VERIFY(!m_detail->isOnScreen());
    // The -1 script is cleared before signing in, so the next read succeeds.
    m_market->clearScriptedCode("/mystock/get");
    m_f.completeSignIn(AccountStandIn::demoAccount());
    QCOMPARE(QNAuthManagementEngine::sharedEngine().loginState(), QNLoginStateLoggedIn);
    QTest::mouseClick(tabBar, Qt::LeftButton, {},
                      tabBar->itemRect(QNTabBarController::TabOptionalStocks).center());
    // The manual clock is not advanced; only the detail showing again can trigger the read.
    QTRY_VERIFY(m_detail->isOnScreen());

    // No tick of the refresh has come (the clock stands): the showing asked.
    QTRY_COMPARE(imageNameOfRightItem(m_detail), QStringLiteral("optional_circle_reduce"));
    QWidget *button = m_detail->navigationItem()->rightBarButtonItem()->customView();
    QTRY_VERIFY(button->isVisible());
    QCOMPARE(m_f.window()->childAt(button->mapTo(m_f.window(), button->rect().center())), button);
    QVERIFY(Screenshot::pixelsLike(button, Qt::white) > 20);
}

// Steps the clock one tick, waits for that tick's quote and for both models to go idle, flushes,
// then compares the read count with the one taken before the tick.
bool tst_QNStockDetailViewController::refreshAskedTheWatchlist()
{
    const qsizetype quotes = m_f.requests(kQuotation, "/q.php").size();
    const qsizetype reads = m_f.requests(kWatchlist, "/mystock/get").size();
    RepeatingTimer::advanceManualClock(5s);
    // The checks run in a void lambda because QTRY_VERIFY and QVERIFY return on failure; this way
    // they leave only the lambda, and callers check currentTestFailed.
    [&] {
        QTRY_VERIFY(m_f.requests(kQuotation, "/q.php").size() > quotes);
        QTRY_VERIFY(!m_detail->quotationModel()->isLoading());
        QTRY_VERIFY(!m_detail->optionalListModel()->isLoadingOptionalStocks());
        QVERIFY(m_f.flush());
    }();
    return m_f.requests(kWatchlist, "/mystock/get").size() > reads;
}

// Each tick must add exactly one quote. Waiting for it to finish keeps the next tick from finding
// it still on its way and skipping it.
void tst_QNStockDetailViewController::threeRefreshes()
{
    for (int tick = 0; tick < 3; ++tick) {
        const qsizetype asked = m_f.requests(kQuotation, "/q.php").size();
        RepeatingTimer::advanceManualClock(5s);
        QTRY_COMPARE(m_f.requests(kQuotation, "/q.php").size(), asked + 1);
        QTRY_VERIFY(!m_detail->quotationModel()->isLoading());
    }
    QVERIFY(m_f.flush());
}

void tst_QNStockDetailViewController::addAndRemove_data()
{
    QTest::addColumn<bool>("onList");
    QTest::addColumn<QString>("answer"); // "accepted", "refused", "failed", "lost"
    QTest::addColumn<QList<QNRecordingStatusHUD::Call>>("hud");
    QTest::addColumn<bool>("onListAfter");

    using Call = QNRecordingStatusHUD::Call;
    // Two expected HUD calls: a message of the given kind, then a dismissal after the delay.
    // Success waits 1 second, failure 2 and an unknown result 3.
    const auto said = [](QNRecordingStatusHUD::Kind kind, const QString &text, double delay) {
        return QList<Call>{{kind, text, 0}, {QNRecordingStatusHUD::DismissWithDelay, QString(), delay}};
    };
    QTest::newRow("add accepted") << false << "accepted" << said(QNRecordingStatusHUD::Success, "添加成功", 1.0) << true;
    QTest::newRow("add refused") << false << "refused" << said(QNRecordingStatusHUD::Failure, "添加失败", 2.0) << false;
    QTest::newRow("add failed") << false << "failed" << said(QNRecordingStatusHUD::Failure, "添加失败", 2.0) << false;
    QTest::newRow("remove accepted") << true << "accepted" << said(QNRecordingStatusHUD::Success, "删除成功", 1.0) << false;
    QTest::newRow("remove refused") << true << "refused" << said(QNRecordingStatusHUD::Failure, "删除失败", 2.0) << true;
    QTest::newRow("remove failed") << true << "failed" << said(QNRecordingStatusHUD::Failure, "删除失败", 2.0) << true;
    // The server made the change, and the link broke before its answer: nothing says
    // that it failed, and the button follows the server's watchlist.
    QTest::newRow("add, its answer lost")
        << false << "lost" << said(QNRecordingStatusHUD::Info, "添加结果未知，请稍后查看自选股", 3.0) << true;
    QTest::newRow("remove, its answer lost")
        << true << "lost" << said(QNRecordingStatusHUD::Info, "删除结果未知，请稍后查看自选股", 3.0) << false;
}

void tst_QNStockDetailViewController::addAndRemove()
{
    QFETCH(bool, onList);
    QFETCH(QString, answer);
    QFETCH(QList<QNRecordingStatusHUD::Call>, hud);
    QFETCH(bool, onListAfter);

    const QString code = QStringLiteral("sh600000");
    // Removal goes to /mystock/dels and addition to /mystock/add.
    const QByteArray path = onList ? "/mystock/dels" : "/mystock/add";
    logIn(onList ? QStringList{"sh600519", code} : QStringList{"sh600519"});
    if (answer == QLatin1String("refused"))
        m_market->setScriptedCode(path, 0, QStringLiteral("操作失败"));
    else if (answer == QLatin1String("failed"))
        m_f.server().setReply(kWatchlist, path, ScriptedReply::json(R"({"code":1})", 500));
    else if (answer == QLatin1String("lost"))
        m_f.server().closeAfterTaking(kWatchlist, path);

    QVERIFY(showDetail(code));
    const QString add = QStringLiteral("optional_circle_add");
    const QString remove = QStringLiteral("optional_circle_reduce");
    QTRY_COMPARE(imageNameOfRightItem(m_detail), onList ? remove : add);

    auto *button = qobject_cast<QAbstractButton *>(m_detail->navigationItem()->rightBarButtonItem()->customView());
    QVERIFY(button);
    // click() fires synchronously, so the request is already out when the checks below run.
    button->click();
    // Nothing is said before the server has answered.
    QVERIFY(QNRecordingStatusHUD::processRecorder().calls().isEmpty());
    // The change counts as pending from the click until the HUD has spoken.
    QVERIFY(m_detail->isWatchlistChangePending());
    QTRY_COMPARE(QNRecordingStatusHUD::processRecorder().calls(), hud);
    QVERIFY(!m_detail->isWatchlistChangePending());

    const QList<RecordedRequest> sent = m_f.requests(kWatchlist, path);
    QCOMPARE(sent.size(), 1);
    // The request carries the stock code and the session id.
    QCOMPARE(sent.first().queryValue(QStringLiteral("code")), code);
    QCOMPARE(sent.first().queryValue(QStringLiteral("sid")), m_f.sid());
    // The server's own watchlist decides the outcome, even when the answer was lost.
    QCOMPARE(m_market->watchlist(m_f.demoPhone()).contains(code), onListAfter);
    // The button image follows that outcome.
    QTRY_COMPARE(imageNameOfRightItem(m_detail), onListAfter ? remove : add);
}

void tst_QNStockDetailViewController::secondTapWhileChangingSendsNothing()
{
    logIn({"sh600519"});
    QVERIFY(showDetail(QStringLiteral("sh600000")));
    QTRY_COMPARE(imageNameOfRightItem(m_detail), QStringLiteral("optional_circle_add"));
    auto *button = qobject_cast<QAbstractButton *>(m_detail->navigationItem()->rightBarButtonItem()->customView());
    // The second tap comes before the event loop can deliver any answer.
    button->click();
    button->click();
    QTRY_COMPARE(imageNameOfRightItem(m_detail), QStringLiteral("optional_circle_reduce"));
    QVERIFY(m_f.flush());
    // One addition only; its HUD message and dismissal are the only two calls.
    QCOMPARE(m_f.requests(kWatchlist, "/mystock/add").size(), 1);
    QCOMPARE(QNRecordingStatusHUD::processRecorder().calls().size(), 2);

    // Once answered, the new button works.
    button = qobject_cast<QAbstractButton *>(m_detail->navigationItem()->rightBarButtonItem()->customView());
    button->click();
    QTRY_COMPARE(imageNameOfRightItem(m_detail), QStringLiteral("optional_circle_add"));
    QCOMPARE(m_f.requests(kWatchlist, "/mystock/dels").size(), 1);
    // Back to the seeded list exactly.
    QCOMPARE(m_market->watchlist(m_f.demoPhone()), QStringList{"sh600519"});
}

void tst_QNStockDetailViewController::changeShowsItIsUnderWay_data()
{
    QTest::addColumn<bool>("onList");
    QTest::newRow("⊕ while the addition is out") << false;
    QTest::newRow("⊖ while the removal is out") << true;
}

// While a slow server has not answered, the bar's ⊕ or ⊖ shows faded and a tap on it
// sends nothing; the answer brings the other button, shown in full.
void tst_QNStockDetailViewController::changeShowsItIsUnderWay()
{
    QFETCH(bool, onList);
    const QString code = QStringLiteral("sh600000");
    const QByteArray path = onList ? "/mystock/dels" : "/mystock/add";
    logIn(onList ? QStringList{"sh600519", code} : QStringList{"sh600519"});
    QVERIFY(showDetail(code));
    const QString add = QStringLiteral("optional_circle_add");
    const QString remove = QStringLiteral("optional_circle_reduce");
    QTRY_COMPARE(imageNameOfRightItem(m_detail), onList ? remove : add);
    // Lets the button paint before its pixels are counted.
    QCoreApplication::processEvents();
    // The button draws in white on the red bar.
    const auto shownButton = [this] { return m_detail->navigationItem()->rightBarButtonItem()->customView(); };
    // The number of white pixels in the idle button, the baseline for the faded and restored
    // checks.
    const int idle = Screenshot::pixelsLike(shownButton(), Qt::white);
    QVERIFY2(idle > 20, qPrintable(QString::number(idle)));

    // Holding the reply keeps the change pending while the button is looked at.
    m_f.server().holdReplies(kWatchlist, path);
    auto *button = qobject_cast<QAbstractButton *>(shownButton());
    QVERIFY(button);
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    QTRY_COMPARE(m_f.requests(kWatchlist, path).size(), 1);
    QCoreApplication::processEvents();
    const int underWay = Screenshot::pixelsLike(shownButton(), Qt::white);
    // Faded means under a quarter of the idle white pixels.
    QVERIFY2(underWay < idle / 4, qPrintable(QStringLiteral("%1 of %2").arg(underWay).arg(idle)));
    Screenshot::save(m_f.window(), onList ? QStringLiteral("stock_detail_removing") : QStringLiteral("stock_detail_adding"));
    // A tap on the faded button sends neither another request on the same path nor the opposite
    // change.
    QTest::mouseClick(shownButton(), Qt::LeftButton, {}, shownButton()->rect().center());
    QVERIFY(m_f.flush());
    QCOMPARE(m_f.requests(kWatchlist, path).size(), 1);
    QCOMPARE(m_f.requests(kWatchlist, onList ? "/mystock/add" : "/mystock/dels").size(), 0);

    m_f.server().releaseHeldReplies();
    QTRY_COMPARE(imageNameOfRightItem(m_detail), onList ? add : remove);
    QCoreApplication::processEvents();
    // Restored means over three quarters of the idle white pixels.
    QVERIFY(Screenshot::pixelsLike(shownButton(), Qt::white) > idle * 3 / 4);
}

// Each row breaks the form the other tests accept: six ASCII digits, optionally after a lower-case
// sh or sz, with nothing else.
void tst_QNStockDetailViewController::malformedCodeSendsNothing_data()
{
    QTest::addColumn<QString>("code");
    QTest::newRow("five digits") << "sh60000";
    QTest::newRow("seven digits") << "sh6000001";
    QTest::newRow("upper-case prefix") << "SH600000";
    QTest::newRow("other exchange") << "hk600000";
    QTest::newRow("letters") << "60000a";
    QTest::newRow("full-width digits") << QString::fromUtf8("６０００００");
    QTest::newRow("path in the code") << "sh600000/../../x";
    QTest::newRow("query in the code") << "sh600000?sid=1";
    QTest::newRow("line break after the code") << "sh600000\n";
    QTest::newRow("empty") << "";
}

void tst_QNStockDetailViewController::malformedCodeSendsNothing()
{
    QFETCH(QString, code);
    QVERIFY(!QNStockDetailViewController::isValidStockCode(code));
    logIn();
    // The title is built from the code, as a row would give it.
    QVERIFY(showDetail(code, QStringLiteral("\nSH:") + code));
    QVERIFY(m_detail->isOnScreen());
    // Twenty seconds is four ticks' worth; nothing may go out to any service, and no timer or
    // button exists.
    RepeatingTimer::advanceManualClock(20s);
    QVERIFY(m_f.flush());
    QVERIFY(m_f.requests(kQuotation).isEmpty());
    QVERIFY(m_f.requests(kChart).isEmpty());
    QVERIFY(m_f.requests(kWatchlist).isEmpty());
    QVERIFY(!m_detail->updateTimer());
    QVERIFY(!m_detail->navigationItem()->rightBarButtonItem());
    QVERIFY(qn::imageURLStrings(m_detail->compoundImageView()).isEmpty());
    QCOMPARE(m_detail->summaryView()->rulingPriceLabel()->text(), QStringLiteral("0.00"));
    // Tapping a tab loads nothing either.
    m_detail->tabControl()->performSelection(1);
    QTRY_COMPARE(m_detail->tabControl()->selectedIndex(), quint64(1));
    QTRY_VERIFY(!m_detail->tabControl()->isAnimating());
    QVERIFY(m_f.flush());
    QVERIFY(m_f.requests(kChart).isEmpty());
}

void tst_QNStockDetailViewController::replyAfterTheScreenIsGone()
{
    logIn();
    ScriptedReply slow = ScriptedReply::json(R"({"sh600519":["305.12","301.50","3.62","1.20"]})");
    // A 100 ms delay makes the quote's answer arrive after the pop.
    slow.delayMs = 100;
    m_f.server().setReply(kQuotation, "/q.php", slow);
    QVERIFY(showDetail(QStringLiteral("sh600519")));
    QTRY_COMPARE(m_f.requests(kQuotation, "/q.php").size(), 1);
    QTRY_COMPARE(m_f.requests(kWatchlist).size(), 1);
    m_f.nav()->popViewControllerAnimated(true);
    // The pop deletes the controller, which the QPointer reports as null.
    QTRY_VERIFY(m_detail.isNull());
    // The answers arrive and find nobody; the next answer shows they have been handled.
    ScriptedReply later = ScriptedReply::json(R"({"code":1})");
    // Its 200 ms delay, longer than the quote's 100 ms, keeps the flush waiting until the slow
    // answers have been delivered.
    later.delayMs = 200;
    m_f.server().setReply(QStringLiteral("main"), "/flush", later);
    QVERIFY(m_f.flush());
    // No refresh timer outlives the controller.
    QCOMPARE(RepeatingTimer::manualTimerCount(), 0);
}

void tst_QNStockDetailViewController::detailsPushedInARow_data()
{
    QTest::addColumn<QString>("firstCode");
    QTest::addColumn<QString>("firstTitle");
    QTest::addColumn<QString>("secondCode");
    QTest::addColumn<QString>("secondTitle");
    // False when both name the same stock, even as sh600519 and bare 600519 with different titles;
    // the stack then refuses the second one.
    QTest::addColumn<bool>("bothShown");

    QTest::newRow("two stocks") << "sh600519" << "贵州茅台\nSH:600519" << "sz000001" << "平安银行\nSZ:000001" << true;
    QTest::newRow("two stocks, no titles") << "sh600519" << "" << "sz000001" << "" << true;
    QTest::newRow("one stock twice") << "sh600519" << "贵州茅台\nSH:600519" << "sh600519" << "贵州茅台\nSH:600519"
                                     << false;
    QTest::newRow("one stock, named apart") << "sh600519" << "贵州茅台\nSH:600519" << "600519" << "茅台\nSH:600519"
                                            << false;
}

// The second push comes while the first detail still slides in, as two opens in quick
// succession give it.
void tst_QNStockDetailViewController::detailsPushedInARow()
{
    QFETCH(QString, firstCode);
    QFETCH(QString, firstTitle);
    QFETCH(QString, secondCode);
    QFETCH(QString, secondTitle);
    QFETCH(bool, bothShown);

    QVERIFY(m_f.showStack(QStringLiteral("自选股")));
    QNNavigationController *nav = m_f.nav();
    ViewController *root = nav->topViewController();
    // Animations are turned on so the second push lands while the first one is still sliding; the
    // guard turns them off again.
    NavigationController::setAnimationsEnabled(true);
    const auto restore = qScopeGuard([] { NavigationController::setAnimationsEnabled(false); });
    // QPointers show whether the stack deleted either controller.
    QPointer<QNStockDetailViewController> first = new QNStockDetailViewController(firstCode);
    first->setTitle(firstTitle);
    QPointer<QNStockDetailViewController> second = new QNStockDetailViewController(secondCode);
    second->setTitle(secondTitle);
    nav->pushViewController(first, true);
    // Confirms the second push really comes mid-animation.
    QVERIFY(nav->isAnimating());
    nav->pushViewController(second, true);
    QTRY_VERIFY(!nav->isAnimating());
    QVERIFY(first);
    QVERIFY(second);

    if (bothShown) {
        QCOMPARE(nav->viewControllers(), (QList<ViewController *>{root, first, second}));
        QVERIFY(second->isOnScreen());
        // Going back from the second detail must reveal the first.
        nav->back();
        QTRY_VERIFY(!nav->isAnimating());
        QVERIFY(first->isOnScreen());
        return;
    }
    // The refused one is still the caller's, untouched by the stack.
    QCOMPARE(nav->viewControllers(), (QList<ViewController *>{root, first}));
    QVERIFY(first->isOnScreen());
    // The refused detail has no parent, keeps its title, never loaded its view and got no back
    // button.
    QCOMPARE(second->parent(), nullptr);
    QCOMPARE(second->title(), secondTitle);
    QVERIFY(!second->isViewLoaded());
    QCOMPARE(second->navigationItem()->leftBarButtonItem(), nullptr);
    // The stack does not hold it, so the test deletes it itself.
    delete second.data();
}

void tst_QNStockDetailViewController::screenshot()
{
    logIn();
    QVERIFY(showDetail(QStringLiteral("sh600000")));
    // Waits for a real price, the add button and the first chart before the first capture.
    QTRY_VERIFY(m_detail->summaryView()->rulingPriceLabel()->text() != QStringLiteral("0.00"));
    QTRY_COMPARE(imageNameOfRightItem(m_detail), QStringLiteral("optional_circle_add"));
    waitForChart(0);
    Screenshot::save(m_f.window(), QStringLiteral("stock_detail_intraday"));
    m_detail->tabControl()->performSelection(1);
    QTRY_COMPARE(qn::imageIndex(m_detail->compoundImageView()), 1);
    waitForChart(1);
    // The tab's slide must finish before the second capture.
    QTRY_VERIFY(!m_detail->tabControl()->isAnimating());
    Screenshot::save(m_f.window(), QStringLiteral("stock_detail_daily"));
}

VELKO_TEST_MAIN(tst_QNStockDetailViewController)
#include "tst_qnstockdetailviewcontroller.moc"
