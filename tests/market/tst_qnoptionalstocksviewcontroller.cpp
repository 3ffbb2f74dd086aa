#include "account/QNLoginViewController.h"
#include "app/QNTabBarController.h"
#include "core/account/QNAccountConstants.h"
#include "core/net/QNSessionManager.h"
#include "core/services/QNRecordingStatusHUD.h"
#include "market/QNMarketIndexesView.h"
#include "market/QNOptionalAddStockTableViewCell.h"
#include "market/QNOptionalAddView.h"
#include "market/QNOptionalAddViewController.h"
#include "market/QNOptionalStocksNoLoginView.h"
#include "market/QNOptionalStocksNoStockView.h"
#include "market/QNOptionalStocksTableViewCell.h"
#include "market/QNOptionalStocksTableViewHandler.h"
#include "market/QNOptionalStocksViewController.h"
#include "market/QNStockDetailViewController.h"
#include "market/model/QNOptionalAddStocksListModel.h"
#include "market/model/QNOptionalStocksIndexModel.h"
#include "market/model/QNOptionalStocksListModel.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RepeatingTimer.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/TabBar.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/Window.h"
#include "support/MarketStandIn.h"
#include "support/RequestsUnderWay.h"
#include "support/ScreenFixture.h"
#include "support/Screenshot.h"
#include "support/StockItemLists.h"
#include "support/TestMain.h"
#include "ui/BarButtonItemHelpers.h"
#include "ui/QNNavigationController.h"

#include <QJsonArray>
#include <QPushButton>
#include <QtTest>

using namespace std::chrono_literals;

Q_DECLARE_METATYPE(QNRecordingStatusHUD::Call)

namespace {

// These are server roles: the quotation server answers the index quotes, the stock quotes and the
// suspension queries, and the watchlist server answers list reads and deletions.
const QString kQuotation = QStringLiteral("quotation");
const QString kWatchlist = QStringLiteral("watchlist");
// Most tests sign in with this three-stock list, and its order is the order in which the rows must
// show.
const QStringList kThree{QStringLiteral("sh600519"), QStringLiteral("sz000001"), QStringLiteral("sh601318")};

bool hasSessionHeader(const RecordedRequest &request, const QString &sid)
{
    return request.header(sid.toLatin1()) == "Cookie:sid";
}

// A bar button is found by object name inside the item's custom view. The result is null when the
// item or its view is missing, so a QVERIFY on it fails instead of crashing.
Button *barButton(BarButtonItem *item, const char *name)
{
    return item && item->customView() ? item->customView()->findChild<Button *>(QString::fromLatin1(name)) : nullptr;
}

} // namespace

class tst_QNOptionalStocksViewController : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void isTheWatchlistTab();
    void loggedOutShowsTheLoginPrompt();
    void emptyListShowsTheAddPrompt();
    void refreshSequenceOnTheWire();
    void timerRunsOnlyWhileShown();
    void noSecondRefreshWhileOneIsOnItsWay();
    void ticksLeaveARefreshOnItsWay();
    void theRefreshButtonSupersedesAHangingRefresh();
    void aHungServerHoldsOneRequestOfAKind_data();
    void aHungServerHoldsOneRequestOfAKind();
    void aHungStepEndsByItsOwnTimeOut_data();
    void aHungStepEndsByItsOwnTimeOut();
    void rowsFollowTheList_data();
    void rowsFollowTheList();
    void rowAndIndexTapsOpenTheDetail();
    void swipeDelete_data();
    void swipeDelete();
    void refreshDuringASwipe_data();
    void refreshDuringASwipe();
    void batchDeleteRemovesExactlyTheTickedStocks();
    void failedBatchDeleteStaysInEditMode();
    void batchDeleteWhoseAnswerIsLostShowsTheServersList_data();
    void batchDeleteWhoseAnswerIsLostShowsTheServersList();
    void deleteWithNothingTickedOrCancelled_data();
    void deleteWithNothingTickedOrCancelled();
    void addedStockAppendsARow();
    void anEditAfterAFailedQuoteRoundStands_data();
    void anEditAfterAFailedQuoteRoundStands();
    void logoutEmptiesTheTable();

private:
    QNOptionalStocksViewController *show();
    void logIn(const QStringList &watchlist);
    QList<RecordedRequest> indexRequests() const;
    QList<RecordedRequest> stockQuoteRequests() const;
    void waitForRows(int count);
    // The next tick's watchlist refresh goes out and hangs (its answer held).
    void hangTheNextRefresh();
    QStringList shownNames() const;
    Button *editButton() const;
    QNOptionalStocksTableViewCell *cellAt(int row) const;
    void saveScreenshot(const QString &name);

    ScreenFixture m_f;
    MarketStandIn *m_market = nullptr;
    // A QPointer, so it reads null once the controller is destroyed.
    QPointer<QNOptionalStocksViewController> m_screen;
};

void tst_QNOptionalStocksViewController::init()
{
    QVERIFY(m_f.setUp());
    m_market = m_f.startMarket();
}

void tst_QNOptionalStocksViewController::cleanup()
{
    m_f.tearDown();
}

QNOptionalStocksViewController *tst_QNOptionalStocksViewController::show()
{
    // Returns null when the tabs cannot be shown or the window cannot be activated, which is why
    // callers wrap it in QVERIFY.
    if (!m_f.showApplicationTabs(QNTabBarController::TabOptionalStocks) || !m_f.activateWindow())
        return nullptr;
    m_screen = qobject_cast<QNOptionalStocksViewController *>(m_f.root());
    return m_screen;
}

void tst_QNOptionalStocksViewController::logIn(const QStringList &watchlist)
{
    // The list is stored on the server before signing in, so the first refresh after sign-in
    // already reads it.
    m_market->setWatchlist(m_f.demoPhone(), watchlist);
    m_f.signIn();
}

QList<RecordedRequest> tst_QNOptionalStocksViewController::indexRequests() const
{
    QList<RecordedRequest> found;
    for (const RecordedRequest &request : m_f.requests(kQuotation, "/q.php")) {
        // The index strip and the rows' quotes share /q.php. They are told apart by the l
        // parameter, which equals the index codes parameter for the strip and lists the stocks for
        // the rows.
        if (request.queryValue(QStringLiteral("l")) == QNOptionalStocksIndexModel::indexCodesParameter())
            found << request;
    }
    return found;
}

QList<RecordedRequest> tst_QNOptionalStocksViewController::stockQuoteRequests() const
{
    QList<RecordedRequest> found;
    for (const RecordedRequest &request : m_f.requests(kQuotation, "/q.php")) {
        if (request.queryValue(QStringLiteral("l")) != QNOptionalStocksIndexModel::indexCodesParameter())
            found << request;
    }
    return found;
}

void tst_QNOptionalStocksViewController::waitForRows(int count)
{
    // Rows can appear before the round's quote and suspension steps end, so this also waits for
    // the refresh to finish before a test reads figures.
    QTRY_COMPARE(m_screen->stocksTableView()->numberOfRows(0), count);
    QTRY_VERIFY(!m_screen->isRefreshingWatchlist());
}

void tst_QNOptionalStocksViewController::hangTheNextRefresh()
{
    // The requests are cleared and the replies held before the clock moves, so the single
    // /mystock/get counted is this tick's own and its answer stays unsent until released.
    m_f.server().clearRequests();
    m_f.server().holdReplies(kWatchlist, "/mystock/get");
    RepeatingTimer::advanceManualClock(5s);
    QTRY_COMPARE(m_f.requests(kWatchlist, "/mystock/get").size(), 1);
}

QStringList tst_QNOptionalStocksViewController::shownNames() const
{
    QStringList names;
    TableView *table = m_screen->stocksTableView();
    for (int row = 0; row < table->numberOfRows(0); ++row) {
        auto *cell = qobject_cast<QNOptionalStocksTableViewCell *>(table->cellForRow(IndexPath(0, row)));
        // A row without a watchlist cell contributes an empty string, which keeps the list aligned
        // with row numbers.
        names << (cell ? cell->nameLabel()->text() : QString());
    }
    return names;
}

Button *tst_QNOptionalStocksViewController::editButton() const
{
    return barButton(m_screen->navigationItem()->leftBarButtonItem(), "editButton");
}

QNOptionalStocksTableViewCell *tst_QNOptionalStocksViewController::cellAt(int row) const
{
    return qobject_cast<QNOptionalStocksTableViewCell *>(m_screen->stocksTableView()->cellForRow(IndexPath(0, row)));
}

void tst_QNOptionalStocksViewController::saveScreenshot(const QString &name)
{
    // Pending events are processed first so the screenshot shows the current paint.
    QCoreApplication::processEvents();
    Screenshot::save(m_f.window(), name);
}

void tst_QNOptionalStocksViewController::isTheWatchlistTab()
{
    QVERIFY(show());
    QCOMPARE(m_screen->title(), QStringLiteral("自选股"));
    QVERIFY(m_screen->isOnScreen());
    QVERIFY(m_f.tabs()->tabBar()->isVisible());
    // The strip heads the table; the table fills the screen above the tab bar.
    QCOMPARE(m_screen->stocksTableView()->tableHeaderView(), static_cast<QWidget *>(m_screen->marketIndexesView()));
    QCOMPARE(m_screen->marketIndexesView()->width(), 375);
    QCOMPARE(m_screen->stocksTableView()->geometry(), m_screen->view()->rect());
    // Refresh and search on the right, the edit button (hidden) on the left.
    BarButtonItem *right = m_screen->navigationItem()->rightBarButtonItem();
    QVERIFY(barButton(right, "optional_navigationbar_refresh"));
    QVERIFY(barButton(right, "optional_navigationbar_search"));
    QVERIFY(editButton());
    QCOMPARE(editButton()->title(), QStringLiteral("编辑股票"));
    // The edit button exists from the start but stays hidden while there are no rows.
    QVERIFY(!editButton()->isVisible());
}

void tst_QNOptionalStocksViewController::loggedOutShowsTheLoginPrompt()
{
    QVERIFY(show());
    QNOptionalStocksNoLoginView *prompt = m_screen->noLoginView();
    QTRY_VERIFY(prompt->isVisible());
    QVERIFY(!m_screen->noStockView()->isVisible());
    QVERIFY(!editButton()->isVisible());
    // It covers the rows below the strip.
    QCOMPARE(prompt->parentWidget(), static_cast<QWidget *>(m_screen->stocksTableView()));
    QCOMPARE(prompt->geometry().top(), m_screen->marketIndexesView()->height());
    // The strip fills in all the same; no watchlist request without an account.
    QTRY_VERIFY(m_screen->marketIndexesView()->marketIndexLabels().first()->text() != QStringLiteral("----"));
    // flush lets any request about to go out be recorded before the check that none reached the
    // watchlist server.
    QVERIFY(m_f.flush());
    QVERIFY(m_f.requests(kWatchlist, "/mystock/get").isEmpty());
    QCOMPARE(prompt->noLoginButton()->title(), QStringLiteral("登录查看自选股"));
    saveScreenshot(QStringLiteral("watchlist-logged-out"));
    const QColor promptGrey(0xb1, 0xb1, 0xb1);
    const QRect promptArea(prompt->noLoginButton()->mapTo(m_f.window(), QPoint(0, 0)), prompt->noLoginButton()->size());
    // More than 50 pixels within 10 of the prompt grey inside the button's area show that the
    // prompt is drawn. The same count must fall to 0 once the prompt hides.
    QVERIFY(Screenshot::pixelsLike(m_f.window()->grab().toImage(), promptArea, promptGrey, 10) > 50);

    // The prompt leads to the sign-in screen, without the tab bar.
    prompt->noLoginButton()->sendTouchUpInside();
    auto *login = qobject_cast<QNLoginViewController *>(m_screen->navigationController()->topViewController());
    QVERIFY(login);
    QVERIFY(login->hidesBottomBarWhenPushed());

    // Signed in and back: the prompt goes at once, though the list is slow to come.
    logIn(kThree);
    // The replies are held before going back, so the prompt can be checked while the first list
    // read is still on its way.
    m_f.server().holdReplies(kWatchlist, "/mystock/get");
    m_screen->navigationController()->popViewControllerAnimated(true);
    QTRY_COMPARE(m_f.requests(kWatchlist, "/mystock/get").size(), 1);
    QVERIFY(m_screen->isRefreshingWatchlist());
    QVERIFY(!prompt->isVisible());
    QCoreApplication::processEvents();
    // Counting pixels checks the window as drawn, not only the visibility flag.
    QCOMPARE(Screenshot::pixelsLike(m_f.window()->grab().toImage(), promptArea, promptGrey, 10), 0);
    m_f.server().releaseHeldReplies();
    waitForRows(3);
    QVERIFY(!prompt->isVisible());
    QVERIFY(editButton()->isVisible());
}

void tst_QNOptionalStocksViewController::emptyListShowsTheAddPrompt()
{
    logIn({});
    QVERIFY(show());
    QNOptionalStocksNoStockView *prompt = m_screen->noStockView();
    QTRY_VERIFY(prompt->isVisible());
    QTRY_VERIFY(!m_screen->isRefreshingWatchlist());
    QVERIFY(!m_screen->noLoginView()->isVisible());
    QVERIFY(!editButton()->isVisible());
    QCOMPARE(m_screen->stocksTableView()->numberOfRows(0), 0);
    QCOMPARE(prompt->hintLabel()->text(), QStringLiteral("暂无股票，点击添加"));
    QTRY_VERIFY(m_screen->marketIndexesView()->marketIndexLabels().first()->text() != QStringLiteral("----"));
    saveScreenshot(QStringLiteral("watchlist-empty"));

    // The prompt's button opens the search with the (empty) watchlist.
    prompt->addButton()->sendTouchUpInside();
    // The search screen gets the current list, empty here, and keeps the tab bar.
    auto *add = qobject_cast<QNOptionalAddViewController *>(m_screen->navigationController()->topViewController());
    QVERIFY(add);
    QVERIFY(add->optionalStocks().isEmpty());
    QVERIFY(!add->hidesBottomBarWhenPushed());
}

void tst_QNOptionalStocksViewController::refreshSequenceOnTheWire()
{
    logIn(kThree);
    // Ping An Bank reads "0": its suspension is asked for, and it is suspended.
    m_market->setQuoteOverride(QStringLiteral("sz000001"), QJsonArray{"0", "10.52", "0", "0"});
    m_market->setSuspended(QStringLiteral("sz000001"), true);
    // A rise, a fall, and the indexes on both sides of their closes.
    m_market->setQuoteOverride(QStringLiteral("sh600519"), QJsonArray{"1801.50", "1770.00", "31.50", "1.78"});
    m_market->setQuoteOverride(QStringLiteral("sh601318"), QJsonArray{"45.12", "45.80", "-0.68", "-1.48"});
    m_market->setQuoteOverride(QStringLiteral("sh000001"), QJsonArray{"3064.08", "3051.22", "12.86", "0.42"});
    m_market->setQuoteOverride(QStringLiteral("sz399001"), QJsonArray{"10412.37", "10487.52", "-75.15", "-0.72"});
    QVERIFY(show());
    waitForRows(3);
    // The suspension request is the round's last step, so once it appears the whole first round
    // has gone out.
    QTRY_COMPARE(m_f.requests(kQuotation, "/esp.php").size(), 1);

    const QList<RecordedRequest> index = indexRequests();
    QCOMPARE(index.size(), 1);
    // The index request carries the session header, while the stock quote request checked below
    // must not.
    QVERIFY(hasSessionHeader(index.first(), m_f.sid()));

    const QList<RecordedRequest> watchlist = m_f.requests(kWatchlist, "/mystock/get");
    QCOMPARE(watchlist.size(), 1);
    QCOMPARE(watchlist.first().queryValue(QStringLiteral("sid")), m_f.sid());
    QCOMPARE(watchlist.first().queryValue(QStringLiteral("bus")), QStringLiteral("1"));
    QCOMPARE(watchlist.first().queryValue(QStringLiteral("busid")), QStringLiteral("1"));
    QVERIFY(hasSessionHeader(watchlist.first(), m_f.sid()));

    const QList<RecordedRequest> quotes = stockQuoteRequests();
    QCOMPARE(quotes.size(), 1);
    // The codes come comma-separated, each with an s_ prefix and in no fixed order, so they are
    // sorted before comparing.
    QStringList asked = quotes.first().queryValue(QStringLiteral("l")).split(QLatin1Char(','));
    asked.sort();
    QCOMPARE(asked, (QStringList{"s_sh600519", "s_sh601318", "s_sz000001"}));
    QCOMPARE(quotes.first().queryValue(QStringLiteral("f")), QStringLiteral("json"));
    QVERIFY(!hasSessionHeader(quotes.first(), m_f.sid()));

    const RecordedRequest suspension = m_f.requests(kQuotation, "/esp.php").first();
    // The suspension request names the stock by its number alone, so sz000001 becomes 000001.
    QCOMPARE(suspension.queryValue(QStringLiteral("code")), QStringLiteral("000001"));
    QVERIFY(hasSessionHeader(suspension, m_f.sid()));

    QCOMPARE(codesOfStockItems(m_screen->watchlist()), kThree);
    QCOMPARE(shownNames(), (QStringList{"贵州茅台", "平安银行", "中国平安"}));
    // The suspended stock shows the suspension badge and a zero price, while the others show their
    // quoted price and signed ratio.
    QCOMPARE(cellAt(1)->changeRatioLabel()->text(), QStringLiteral("停牌"));
    QCOMPARE(cellAt(1)->priceLabel()->text(), QStringLiteral("0.00"));
    QCOMPARE(cellAt(0)->priceLabel()->text(), QStringLiteral("1801.50"));
    QCOMPARE(cellAt(0)->changeRatioLabel()->text(), QStringLiteral("+1.78%"));
    QCOMPARE(cellAt(2)->changeRatioLabel()->text(), QStringLiteral("-1.48%"));
    QVERIFY(editButton()->isVisible());
    QVERIFY(!m_screen->noStockView()->isVisible());
    QVERIFY(!m_screen->noLoginView()->isVisible());
    QTRY_COMPARE(m_screen->marketIndexesView()->marketIndexLabels().first()->text(), QStringLiteral("3064.08"));
    // The change label joins the point change and the percentage with two spaces.
    QCOMPARE(m_screen->marketIndexesView()->marketIndexChangeLabels().at(1)->text(), QStringLiteral("-75.15  -0.72%"));
    saveScreenshot(QStringLiteral("watchlist-rows"));

    // Each tick repeats the whole round.
    m_f.server().clearRequests();
    RepeatingTimer::advanceManualClock(5s);
    QTRY_COMPARE(m_f.requests(kQuotation, "/esp.php").size(), 1);
    QTRY_VERIFY(!m_screen->isRefreshingWatchlist());
    // Exactly one request of each kind goes out, so a tick never doubles a step.
    QCOMPARE(indexRequests().size(), 1);
    QCOMPARE(m_f.requests(kWatchlist, "/mystock/get").size(), 1);
    QCOMPARE(stockQuoteRequests().size(), 1);
}

void tst_QNOptionalStocksViewController::timerRunsOnlyWhileShown()
{
    logIn(kThree);
    QVERIFY(show());
    waitForRows(3);
    QVERIFY(m_screen->updateTimer());
    QCOMPARE(m_screen->updateTimer()->interval(), 5000ms);

    m_f.server().clearRequests();
    // The interval is 5000 ms, so 4999 ms sends nothing and the last millisecond fires the tick.
    RepeatingTimer::advanceManualClock(4999ms);
    QVERIFY(m_f.flush());
    QVERIFY(m_f.requests(kWatchlist, "/mystock/get").isEmpty());
    RepeatingTimer::advanceManualClock(1ms);
    QTRY_COMPARE(m_f.requests(kWatchlist, "/mystock/get").size(), 1);
    QTRY_VERIFY(!m_screen->isRefreshingWatchlist());

    // Another tab: no timer, nothing sent.
    m_f.tabs()->setSelectedIndex(QNTabBarController::TabPersonalCenter);
    QVERIFY(!m_screen->updateTimer());
    m_f.server().clearRequests();
    RepeatingTimer::advanceManualClock(20s);
    QVERIFY(m_f.flush());
    QVERIFY(m_f.requests(kWatchlist, "/mystock/get").isEmpty());

    // Back: one refresh at once and the timer again.
    m_f.tabs()->setSelectedIndex(QNTabBarController::TabOptionalStocks);
    QVERIFY(m_screen->updateTimer());
    QTRY_COMPARE(m_f.requests(kWatchlist, "/mystock/get").size(), 1);
    QTRY_VERIFY(!m_screen->isRefreshingWatchlist());

    // Edit mode stops it; coming back in edit mode neither starts it nor refreshes.
    editButton()->sendTouchUpInside();
    QVERIFY(m_screen->isEditing());
    QVERIFY(!m_screen->updateTimer());
    m_f.tabs()->setSelectedIndex(QNTabBarController::TabPersonalCenter);
    m_f.server().clearRequests();
    m_f.tabs()->setSelectedIndex(QNTabBarController::TabOptionalStocks);
    QVERIFY(!m_screen->updateTimer());
    RepeatingTimer::advanceManualClock(10s);
    QVERIFY(m_f.flush());
    QVERIFY(m_f.requests(kWatchlist, "/mystock/get").isEmpty());
    QVERIFY(m_screen->isEditing());

    // A swiped row stops it until the row is back at rest.
    barButton(m_screen->navigationItem()->rightBarButtonItem(), "cancelButton")->sendTouchUpInside();
    QVERIFY(!m_screen->isEditing());
    QVERIFY(m_screen->updateTimer());
    QVERIFY(m_screen->stocksTableView()->setRowSwipedOpen(IndexPath(0, 1), true));
    QVERIFY(!m_screen->updateTimer());
    m_screen->stocksTableView()->closeSwipedRow();
    QVERIFY(m_screen->updateTimer());
}

void tst_QNOptionalStocksViewController::noSecondRefreshWhileOneIsOnItsWay()
{
    logIn(kThree);
    QVERIFY(show());
    waitForRows(3);
    hangTheNextRefresh();
    QVERIFY(m_screen->isRefreshingWatchlist());
    // The next tick starts no second watchlist refresh.
    RepeatingTimer::advanceManualClock(5s);
    QVERIFY(m_f.flush());
    QCOMPARE(m_f.requests(kWatchlist, "/mystock/get").size(), 1);

    // The list grew meanwhile; the answer's rows are counted against the table's.
    m_market->setWatchlist(m_f.demoPhone(), kThree + QStringList{"sz300059"});
    m_f.server().releaseHeldReplies();
    QTRY_VERIFY(!m_screen->isRefreshingWatchlist());
    // The held answer still lists three stocks, so the table keeps three rows. The next tick then
    // reads the grown list and adds the fourth.
    QCOMPARE(m_screen->stocksTableView()->numberOfRows(0), 3);
    RepeatingTimer::advanceManualClock(5s);
    waitForRows(4);
    QCOMPARE(shownNames().last(), QStringLiteral("东方财富"));
}

// A refresh slower than any number of ticks is left to answer: a tick asks nothing
// while it is on its way (in place of it, the new one would only start the wait
// again), and its answer shows when it comes.
void tst_QNOptionalStocksViewController::ticksLeaveARefreshOnItsWay()
{
    logIn(kThree);
    QVERIFY(show());
    waitForRows(3);
    hangTheNextRefresh();
    // The server's list grows after it took the request it holds.
    m_market->setWatchlist(m_f.demoPhone(), kThree + QStringList{"sz300059"});

    // Six ticks, 30 simulated seconds, pass with the same single request outstanding and the
    // refresh still flagged as running.
    for (int tick = 1; tick <= 6; ++tick) {
        RepeatingTimer::advanceManualClock(5s);
        QVERIFY(m_f.flush());
        QCOMPARE(m_f.requests(kWatchlist, "/mystock/get").size(), 1);
        QVERIFY(m_screen->isRefreshingWatchlist());
    }
    // The answer (three stocks) comes at last and shows; the next tick brings the fourth.
    m_f.server().releaseHeldReplies();
    waitForRows(3);
    QCOMPARE(codesOfStockItems(m_screen->watchlist()), kThree);
    m_f.server().clearRequests();
    RepeatingTimer::advanceManualClock(5s);
    QTRY_COMPARE(m_f.requests(kWatchlist, "/mystock/get").size(), 1);
    waitForRows(4);
    QCOMPARE(shownNames().last(), QStringLiteral("东方财富"));
}

// The user asks for a refresh while one hangs: it goes out at once in place of the
// hanging one, whose answer, when it finally comes, changes nothing.
void tst_QNOptionalStocksViewController::theRefreshButtonSupersedesAHangingRefresh()
{
    logIn(kThree);
    QVERIFY(show());
    waitForRows(3);
    hangTheNextRefresh();
    QVERIFY(m_f.flush());
    // The index requests are counted so far, to show that the button also sends a fresh index
    // request.
    const qsizetype indexAsked = indexRequests().size();
    m_market->setWatchlist(m_f.demoPhone(), kThree + QStringList{"sz300059"});

    // The button sends a new list read while the first still hangs, which makes two requests and
    // two held replies.
    barButton(m_screen->navigationItem()->rightBarButtonItem(), "optional_navigationbar_refresh")->sendTouchUpInside();
    QTRY_COMPARE(m_f.requests(kWatchlist, "/mystock/get").size(), 2);
    QTRY_COMPARE(indexRequests().size(), indexAsked + 1);
    QTRY_COMPARE(m_f.server().heldReplyCount(), 2);
    // Index 1 is the newer held reply, and releasing it alone shows the four-stock list.
    QVERIFY(m_f.server().releaseHeldReply(1));
    waitForRows(4);
    QCOMPARE(shownNames().last(), QStringLiteral("东方财富"));

    // The hanging answer (three stocks) arrives at last and is dropped.
    m_f.server().releaseHeldReplies();
    const int port = m_f.server().port(kWatchlist);
    // This waits until no /mystock/get is under way on the watchlist port, then flushes and
    // processes events, so the old answer has been fully handled before the rows are checked.
    QTRY_VERIFY(!requestPathsUnderWay(port).contains(QStringLiteral("/mystock/get")));
    QVERIFY(m_f.flush());
    QCoreApplication::processEvents();
    QCOMPARE(m_screen->stocksTableView()->numberOfRows(0), 4);
    QCOMPARE(shownNames().last(), QStringLiteral("东方财富"));
}

void tst_QNOptionalStocksViewController::aHungServerHoldsOneRequestOfAKind_data()
{
    QTest::addColumn<QString>("role");
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<int>("kinds"); // kinds of request that go to that path

    QTest::newRow("watchlist server") << kWatchlist << QByteArray("/mystock/get") << 1;
    // The index quotes and the watchlist's quotes.
    QTest::newRow("quotation server") << kQuotation << QByteArray("/q.php") << 2;
    QTest::newRow("suspension answers") << kQuotation << QByteArray("/esp.php") << 1;
}

// A server that takes requests and never answers (the clients wait a minute for
// each) holds one request of each refresh kind: every tick leaves the one on its way
// be.
void tst_QNOptionalStocksViewController::aHungServerHoldsOneRequestOfAKind()
{
    QFETCH(QString, role);
    QFETCH(QByteArray, path);
    QFETCH(int, kinds);

    logIn(kThree);
    // Ping An Bank reads "0": every refresh asks whether it is suspended.
    m_market->setQuoteOverride(QStringLiteral("sz000001"), QJsonArray{"0", "10.52", "0", "0"});
    // This reply never answers. For /q.php, whose kinds is 2, both the strip's request and the
    // rows' quote request hang.
    ScriptedReply hang;
    hang.neverAnswer = true;
    m_f.server().setReply(role, path, hang);
    QVERIFY(show());
    QTRY_COMPARE(m_f.requests(role, path).size(), kinds);

    // Twelve ticks cover 60 simulated seconds, and no new request of a hanging kind may go out
    // during them.
    for (int tick = 1; tick <= 12; ++tick) {
        RepeatingTimer::advanceManualClock(5s);
        QVERIFY(m_f.flush());
    }
    QCOMPARE(m_f.requests(role, path).size(), kinds);
    // Every held request is still open on the server.
    QTRY_COMPARE(m_f.server().unansweredRequestCount(role, path), kinds);
    // The round stays flagged as running while its step hangs.
    QVERIFY(m_screen->isRefreshingWatchlist());
}

void tst_QNOptionalStocksViewController::aHungStepEndsByItsOwnTimeOut_data()
{
    QTest::addColumn<QString>("role");
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QStringList>("askedAgain"); // by the tick after the time-out

    const QStringList everything{"/mystock/get", "/q.php", "/esp.php"};
    QTest::newRow("the list") << kWatchlist << QByteArray("/mystock/get") << everything;
    // The rows stand: their quotes are asked again, not the list first.
    QTest::newRow("its quotes") << kQuotation << QByteArray("/q.php") << QStringList{"/q.php", "/esp.php"};
    QTest::newRow("a suspension") << kQuotation << QByteArray("/esp.php") << everything;
}

// The client gives up on a step that hangs by its own time-out (made short here), not
// on a tick; the next tick asks again from that step.
void tst_QNOptionalStocksViewController::aHungStepEndsByItsOwnTimeOut()
{
    QFETCH(QString, role);
    QFETCH(QByteArray, path);
    QFETCH(QStringList, askedAgain);

    logIn(kThree);
    m_market->setQuoteOverride(QStringLiteral("sz000001"), QJsonArray{"0", "10.52", "0", "0"});
    QVERIFY(show());
    waitForRows(3);
    m_f.server().holdReplies(role, path);
    // The watchlist role is reached through the /mystock session manager, and the quotation role
    // through the other one.
    QNSessionManager &client = role == kWatchlist ? QNSessionManager::sharedMYSTOCKSessionManager()
                                                  : QNSessionManager::sharedHQSessionManager();
    // The time-out is shortened to 0.3 so that a held step fails within the test, and it is set
    // back to 60 before the server releases what it held.
    client.requestSerializer()->setTimeoutInterval(0.3);
    m_f.server().clearRequests();
    RepeatingTimer::advanceManualClock(5s);
    QTRY_VERIFY(!m_f.requests(role, path).isEmpty());
    QTRY_VERIFY(!m_screen->isRefreshingWatchlist());
    // Zero unanswered requests show that the client itself ended the hung request.
    QTRY_COMPARE(m_f.server().unansweredRequestCount(role, path), 0);
    // The rows stay as they were.
    QCOMPARE(shownNames(), (QStringList{"贵州茅台", "平安银行", "中国平安"}));

    client.requestSerializer()->setTimeoutInterval(60);
    // The server thaws; what it held had nobody waiting for it any more.
    m_f.server().releaseHeldReplies();
    m_f.server().clearRequests();
    RepeatingTimer::advanceManualClock(5s);
    // This waits for the suspension step, the round's last, before reading what was asked.
    QTRY_VERIFY(!m_f.requests(kQuotation, "/esp.php").isEmpty());
    QTRY_VERIFY(!m_screen->isRefreshingWatchlist());
    QStringList asked;
    // The paths are checked in round order, so asked lists them as the round sends them, and each
    // path appears once however often it was requested.
    for (const QString &each : {QStringLiteral("/mystock/get"), QStringLiteral("/q.php"), QStringLiteral("/esp.php")}) {
        for (const RecordedRequest &request : m_f.requests(each == QLatin1String("/mystock/get") ? kWatchlist : kQuotation,
                                                           each.toLatin1())) {
            // The index strip asks for its quotes on every tick, whatever the rows do.
            if (request.queryValue(QStringLiteral("l")) != QNOptionalStocksIndexModel::indexCodesParameter()
                && !asked.contains(each))
                asked << each;
        }
    }
    // Traced: after a /q.php time-out the rows stand, so the next tick sends only /q.php and
    // /esp.php. After a time-out of the list read or of the suspension step, the next tick starts
    // again from /mystock/get.
    QCOMPARE(asked, askedAgain);
    QCOMPARE(shownNames(), (QStringList{"贵州茅台", "平安银行", "中国平安"}));
}

void tst_QNOptionalStocksViewController::rowsFollowTheList_data()
{
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QStringList>("after");
    const QStringList five = kThree + QStringList{"sz300059", "sz000002"};
    QTest::newRow("grows from 3 to 5") << kThree << five;
    QTest::newRow("shrinks from 5 to 3") << five << kThree;
    QTest::newRow("same count, other stocks") << kThree << QStringList{"sz300059", "sz000002", "sh600036"};
    QTest::newRow("becomes empty") << kThree << QStringList();
    QTest::newRow("fills from empty") << QStringList() << kThree;
}

void tst_QNOptionalStocksViewController::rowsFollowTheList()
{
    QFETCH(QStringList, before);
    QFETCH(QStringList, after);
    logIn(before);
    QVERIFY(show());
    // One tick carries each list change to the rows, and the empty cases also check the add prompt
    // and the edit button.
    waitForRows(int(before.size()));
    QCOMPARE(m_screen->noStockView()->isVisible(), before.isEmpty());

    m_market->setWatchlist(m_f.demoPhone(), after);
    RepeatingTimer::advanceManualClock(5s);
    waitForRows(int(after.size()));
    QCOMPARE(codesOfStockItems(m_screen->watchlist()), after);
    QStringList names;
    for (const QString &code : after)
        names << m_market->stock(code)->name;
    QCOMPARE(shownNames(), names);
    QCOMPARE(m_screen->noStockView()->isVisible(), after.isEmpty());
    QCOMPARE(editButton()->isVisible(), !after.isEmpty());
    // Each row holds the controller's own item for its position.
    for (int row = 0; row < after.size(); ++row)
        QVERIFY(cellAt(row)->object() == m_screen->watchlist().at(row));
}

void tst_QNOptionalStocksViewController::rowAndIndexTapsOpenTheDetail()
{
    logIn(kThree);
    QVERIFY(show());
    waitForRows(3);
    NavigationController *stack = m_screen->navigationController();

    QTest::mouseClick(cellAt(0), Qt::LeftButton);
    auto *detail = qobject_cast<QNStockDetailViewController *>(stack->topViewController());
    QVERIFY(detail);
    QCOMPARE(detail->stockCode(), QStringLiteral("sh600519"));
    // The title puts the name over the upper-case exchange prefix and the number, here SH:600519.
    QCOMPARE(detail->title(), QStringLiteral("贵州茅台\nSH:600519"));
    // The row's own record: the detail screen writes its quotes into it.
    QVERIFY(detail->previewStock() == m_screen->watchlist().first());
    QVERIFY(!detail->hidesBottomBarWhenPushed());
    stack->popViewControllerAnimated(true);
    // Coming back leaves no row selected.
    QVERIFY(m_screen->stocksTableView()->indexPathsForSelectedRows().isEmpty());

    // The strip's second container is for sz399001, and a tap on it opens a detail screen with no
    // preview record.
    QWidget *shenzhen = m_screen->marketIndexesView()->containerViews().at(1);
    QTest::mouseClick(shenzhen, Qt::LeftButton, {}, shenzhen->rect().center());
    detail = qobject_cast<QNStockDetailViewController *>(stack->topViewController());
    QVERIFY(detail);
    QCOMPARE(detail->stockCode(), QStringLiteral("sz399001"));
    QCOMPARE(detail->title(), QStringLiteral("深证指数\nSZ:399001"));
    QVERIFY(!detail->previewStock());
}

void tst_QNOptionalStocksViewController::swipeDelete_data()
{
    QTest::addColumn<int>("replyCode");
    QTest::addColumn<QStringList>("rowsAfter");
    QTest::addColumn<QString>("message");
    // Reply code 1 is the only one that deletes, while 0, -1 and 5 all keep three rows and show
    // the same failure message.
    QTest::newRow("accepted") << 1 << QStringList{"sh600519", "sh601318"} << QString();
    QTest::newRow("refused") << 0 << kThree << QStringLiteral("删除失败");
    QTest::newRow("session gone") << -1 << kThree << QStringLiteral("删除失败");
    QTest::newRow("unknown answer") << 5 << kThree << QStringLiteral("删除失败");
}

void tst_QNOptionalStocksViewController::swipeDelete()
{
    QFETCH(int, replyCode);
    QFETCH(QStringList, rowsAfter);
    QFETCH(QString, message);
    logIn(kThree);
    QVERIFY(show());
    waitForRows(3);
    if (replyCode != 1)
        m_market->setScriptedCode("/mystock/dels", replyCode, QStringLiteral("no"));

    TableView *table = m_screen->stocksTableView();
    QVERIFY(table->setRowSwipedOpen(IndexPath(0, 1), true));
    // An open row has no timer.
    QVERIFY(!m_screen->updateTimer());
    const QList<QPushButton *> buttons = cellAt(1)->actionButtons();
    QCOMPARE(buttons.size(), 1);
    QCOMPARE(buttons.first()->text(), QStringLiteral("删除"));
    QCOMPARE(buttons.first()->width(), 75);
    QTest::mouseClick(buttons.first(), Qt::LeftButton);
    // The row slides back at once and the timer runs again.
    QCOMPARE(table->swipedOpenRow(), IndexPath());
    QVERIFY(m_screen->updateTimer());

    QTRY_COMPARE(m_f.requests(kWatchlist, "/mystock/dels").size(), 1);
    // The request names the single stock of row 1.
    QCOMPARE(m_f.requests(kWatchlist, "/mystock/dels").first().queryValue(QStringLiteral("code")), QStringLiteral("sz000001"));
    if (message.isEmpty()) {
        waitForRows(2);
        // Success shows no HUD call at all, while failure records a Failure call with the message
        // and keeps three rows.
        QVERIFY(QNRecordingStatusHUD::processRecorder().calls().isEmpty());
    } else {
        const QNRecordingStatusHUD::Call failure{QNRecordingStatusHUD::Failure, message, 0};
        QTRY_VERIFY(QNRecordingStatusHUD::processRecorder().calls().contains(failure));
        waitForRows(3);
    }
    QCOMPARE(codesOfStockItems(m_screen->watchlist()), rowsAfter);
    QVERIFY(m_screen->updateTimer());
    QVERIFY(!m_screen->isEditing());
}

void tst_QNOptionalStocksViewController::refreshDuringASwipe_data()
{
    QTest::addColumn<QStringList>("serverList"); // the watchlist on the server when the refresh comes

    QTest::newRow("same stocks") << kThree;
    QTest::newRow("a stock added elsewhere") << (kThree + QStringList{QStringLiteral("sz300059")});
}

void tst_QNOptionalStocksViewController::refreshDuringASwipe()
{
    QFETCH(QStringList, serverList);
    logIn(kThree);
    QVERIFY(show());
    waitForRows(3);
    TableView *table = m_screen->stocksTableView();
    // The row's rectangle is moved into the table's visible coordinates, and the press starts 30
    // points left of its right edge at mid-height.
    const QRectF row = table->rectForRow(IndexPath(0, 1)).translated(-table->contentOffset());
    const QPoint start(int(row.right()) - 30, int(row.center().y()));
    // A QPointer, so the checks below can tell whether the refresh destroyed this cell.
    QPointer<TableViewCell> cell = table->cellForRow(IndexPath(0, 1));
    QVERIFY(cell);

    // The finger is halfway through a swipe when the 5-second refresh comes and is answered.
    QTest::mousePress(table, Qt::LeftButton, {}, start);
    // Four moves of 10 points leave the row 40 points to the left while the finger is still down.
    for (int step = 1; step <= 4; ++step)
        QTest::mouseMove(table, start - QPoint(10 * step, 0), 20);
    QCOMPARE(cell->swipeOffset(), -40.0);
    // A row that is only being dragged, and is not yet open, keeps the timer, so this tick does
    // refresh.
    QVERIFY(m_screen->updateTimer());
    m_market->setWatchlist(m_f.demoPhone(), serverList);
    m_f.server().clearRequests();
    RepeatingTimer::advanceManualClock(5s);
    QTRY_COMPARE(m_f.requests(kWatchlist, "/mystock/get").size(), 1);
    QTRY_VERIFY(!m_screen->isRefreshingWatchlist());
    QVERIFY(m_f.flush());
    // Flushing and processing events let the refresh's answer reach the table before the cell is
    // inspected.
    QCoreApplication::processEvents();

    // The row stays where the finger holds it, its delete button half out.
    QVERIFY(cell);
    // The same cell object still stands at row 1, even when the server's list grew, with its
    // content 40 points left and its delete button partly showing.
    QCOMPARE(table->cellForRow(IndexPath(0, 1)), cell.data());
    QCOMPARE(cell->contentView()->x(), -40);
    QVERIFY(cell->isVisible());
    QCOMPARE(cell->actionButtons().size(), 1);
    QVERIFY(cell->actionButtons().first()->isVisible());

    // The rest of the swipe opens it.
    for (int step = 5; step <= 12; ++step)
        QTest::mouseMove(table, start - QPoint(10 * step, 0), 20);
    // Eight more moves bring the drag to 120 points, and on release the row opens and settles at
    // -75, the delete button's width.
    QTest::mouseRelease(table, Qt::LeftButton, {}, start - QPoint(120, 0), 200);
    QCOMPARE(table->swipedOpenRow(), IndexPath(0, 1));
    QCOMPARE(table->cellForRow(IndexPath(0, 1)), cell.data());
    QCOMPARE(cell->contentView()->x(), -75);
    QPushButton *remove = cell->actionButtons().first();
    QCOMPARE(remove->text(), QStringLiteral("删除"));
    const QPoint onRemove = remove->mapTo(m_f.window(), remove->rect().center());
    // childAt shows that the delete button is the topmost widget at its centre, so a tap there
    // reaches it.
    QCOMPARE(m_f.window()->childAt(onRemove), static_cast<QWidget *>(remove));
    saveScreenshot(QStringLiteral("watchlist_swiped_through_refresh"));

    // Once the row is back at rest the list catches up with the server.
    table->closeSwipedRow();
    QVERIFY(m_screen->updateTimer());
    RepeatingTimer::advanceManualClock(5s);
    waitForRows(int(serverList.size()));
    QCOMPARE(codesOfStockItems(m_screen->watchlist()), serverList);
}

void tst_QNOptionalStocksViewController::batchDeleteRemovesExactlyTheTickedStocks()
{
    logIn(kThree);
    QVERIFY(show());
    waitForRows(3);

    // A refresh is on its way when the user starts editing; the server's list has
    // meanwhile gained a stock at the top, which would shift every row.
    m_f.server().holdReplies(kWatchlist, "/mystock/get");
    m_f.server().clearRequests();
    RepeatingTimer::advanceManualClock(5s);
    QTRY_COMPARE(m_f.requests(kWatchlist, "/mystock/get").size(), 1);
    m_market->setWatchlist(m_f.demoPhone(), QStringList{"sz002415"} + kThree);

    editButton()->sendTouchUpInside();
    QVERIFY(m_screen->isEditing());
    // Entering edit mode removes the timer and swaps the bar buttons for delete on the left and
    // cancel on the right.
    QVERIFY(!m_screen->updateTimer());
    BarButtonItem *left = m_screen->navigationItem()->leftBarButtonItem();
    BarButtonItem *right = m_screen->navigationItem()->rightBarButtonItem();
    QVERIFY(barButton(left, "deleteButton"));
    QVERIFY(barButton(right, "cancelButton"));
    QCOMPARE(barButton(left, "deleteButton")->title(), QStringLiteral("删除"));
    QCOMPARE(barButton(right, "cancelButton")->title(), QStringLiteral("取消"));
    for (int row = 0; row < 3; ++row) {
        QVERIFY(cellAt(row)->checkBoxButton()->isVisible());
        QVERIFY(!cellAt(row)->markedSelected());
    }
    // One tick by its box, one by tapping the row; a row tapped twice is unticked again.
    cellAt(0)->checkBoxButton()->sendTouchUpInside();
    QTest::mouseClick(cellAt(2), Qt::LeftButton);
    QTest::mouseClick(cellAt(1), Qt::LeftButton);
    QTest::mouseClick(cellAt(1), Qt::LeftButton);
    // No tap in edit mode opens the detail screen.
    QVERIFY(qobject_cast<QNStockDetailViewController *>(m_screen->navigationController()->topViewController()) == nullptr);
    // Rows 0 and 2 are ticked, in row order, since row 1 was ticked and then unticked.
    QCOMPARE(codesOfStockItems(m_screen->tableHandler()->selectedStocksWhenEditing()), (QStringList{"sh600519", "sh601318"}));
    saveScreenshot(QStringLiteral("watchlist-edit-mode"));

    // The old refresh answers with the new list: the rows stay as the user sees them.
    m_f.server().releaseHeldReplies();
    QTRY_VERIFY(!m_screen->isRefreshingWatchlist());
    // The held answer arrives during edit mode and is not applied, so the rows and their ticks
    // stay as the user sees them.
    QCOMPARE(codesOfStockItems(m_screen->watchlist()), kThree);
    QCOMPARE(shownNames(), (QStringList{"贵州茅台", "平安银行", "中国平安"}));
    QVERIFY(cellAt(0)->markedSelected());
    QVERIFY(!cellAt(1)->markedSelected());
    QVERIFY(cellAt(2)->markedSelected());

    barButton(left, "deleteButton")->sendTouchUpInside();
    QCOMPARE(AlertView::visibleAlerts().size(), 1);
    AlertView *alert = AlertView::visibleAlerts().first();
    QCOMPARE(alert->title(), QStringLiteral("提示"));
    QCOMPARE(alert->message(), QStringLiteral("是否删除选中自选股"));
    // The titles come in this order, and index 1 is the confirming button tapped below.
    QCOMPARE(alert->buttonTitles(), (QStringList{"取消", "确定"}));
    // "确定" deletes: it is drawn in red, "取消" in blue.
    for (Button *button : alert->findChildren<Button *>()) {
        const bool confirms = button->currentTitle() == QStringLiteral("确定");
        // Each button must show its own colour and none of the other's.
        QVERIFY((Screenshot::pixelsLike(button, QColor(0xff, 0x3b, 0x30)) > 0) == confirms);
        QVERIFY((Screenshot::pixelsLike(button, QColor(0x00, 0x7a, 0xff)) > 0) == !confirms);
    }
    saveScreenshot(QStringLiteral("watchlist-delete-question"));
    QVERIFY(alert->tapButton(1));

    QTRY_COMPARE(m_f.requests(kWatchlist, "/mystock/dels").size(), 1);
    // Both ticked codes go out in one request, comma-separated in row order.
    QCOMPARE(m_f.requests(kWatchlist, "/mystock/dels").first().queryValue(QStringLiteral("code")),
             QStringLiteral("sh600519,sh601318"));
    QTRY_VERIFY(!m_screen->isEditing());
    // On success the deleted items leave the controller's list at once, while sz002415, which only
    // the server holds, appears only after the next read.
    QCOMPARE(codesOfStockItems(m_screen->watchlist()), QStringList{"sz000001"});
    QCOMPARE(shownNames(), QStringList{"平安银行"});
    // The server applied the deletion to its grown list.
    QCOMPARE(m_market->watchlist(m_f.demoPhone()), (QStringList{"sz002415", "sz000001"}));
    QVERIFY(m_screen->updateTimer());
    QVERIFY(editButton() && editButton()->isVisible());
    QVERIFY(!cellAt(0)->checkBoxButton()->isVisible());

    // The next tick shows the server's list.
    RepeatingTimer::advanceManualClock(5s);
    waitForRows(2);
    QCOMPARE(codesOfStockItems(m_screen->watchlist()), (QStringList{"sz002415", "sz000001"}));
}

void tst_QNOptionalStocksViewController::failedBatchDeleteStaysInEditMode()
{
    logIn(kThree);
    QVERIFY(show());
    waitForRows(3);
    m_market->setScriptedCode("/mystock/dels", 0, QStringLiteral("删除失败"));
    editButton()->sendTouchUpInside();
    cellAt(1)->checkBoxButton()->sendTouchUpInside();
    barButton(m_screen->navigationItem()->leftBarButtonItem(), "deleteButton")->sendTouchUpInside();
    // Index 1 confirms the deletion.
    QVERIFY(AlertView::visibleAlerts().first()->tapButton(1));

    const QNRecordingStatusHUD::Call failure{QNRecordingStatusHUD::Failure, QStringLiteral("删除失败"), 0};
    QTRY_VERIFY(QNRecordingStatusHUD::processRecorder().calls().contains(failure));
    // This waits until the deletion has finished before checking that every part of edit mode
    // survived the failure.
    QTRY_VERIFY(!m_screen->isDeletingStocks());
    // One mode throughout: rows, bar, ticks and the stopped timer all still say "editing".
    QVERIFY(m_screen->isEditing());
    QCOMPARE(codesOfStockItems(m_screen->watchlist()), kThree);
    QVERIFY(barButton(m_screen->navigationItem()->leftBarButtonItem(), "deleteButton"));
    QVERIFY(cellAt(1)->checkBoxButton()->isVisible());
    QVERIFY(cellAt(1)->markedSelected());
    QCOMPARE(codesOfStockItems(m_screen->tableHandler()->selectedStocksWhenEditing()), QStringList{"sz000001"});
    QVERIFY(!m_screen->updateTimer());

    // Cancelling leaves it whole.
    barButton(m_screen->navigationItem()->rightBarButtonItem(), "cancelButton")->sendTouchUpInside();
    QVERIFY(!m_screen->isEditing());
    QVERIFY(m_screen->updateTimer());
    QVERIFY(editButton()->isVisible());
    QVERIFY(!cellAt(1)->checkBoxButton()->isVisible());
    // Cancelling clears the ticks and brings the timer back.
    QVERIFY(m_screen->tableHandler()->selectedStocksWhenEditing().isEmpty());
}

void tst_QNOptionalStocksViewController::batchDeleteWhoseAnswerIsLostShowsTheServersList_data()
{
    QTest::addColumn<bool>("taken"); // whether the server deleted the stocks before the link broke
    QTest::addColumn<QStringList>("rowsAfter");
    QTest::newRow("the server took it") << true << QStringList{"sz000001"};
    QTest::newRow("the server refused it") << false << kThree;
}

// The deletion goes out, the server acts on it (or refuses it), and the link breaks
// before its answer: the user hears that the outcome is unknown, edit mode ends, and
// the list shows what the server holds.
void tst_QNOptionalStocksViewController::batchDeleteWhoseAnswerIsLostShowsTheServersList()
{
    QFETCH(bool, taken);
    QFETCH(QStringList, rowsAfter);
    logIn(kThree);
    QVERIFY(show());
    waitForRows(3);
    if (!taken)
        m_market->setScriptedCode("/mystock/dels", 0, QStringLiteral("删除失败"));
    m_f.server().closeAfterTaking(kWatchlist, "/mystock/dels");
    editButton()->sendTouchUpInside();
    cellAt(0)->checkBoxButton()->sendTouchUpInside();
    cellAt(2)->checkBoxButton()->sendTouchUpInside();
    // The list reads so far, to show that one more goes out without a tick.
    const qsizetype reads = m_f.requests(kWatchlist, "/mystock/get").size();
    barButton(m_screen->navigationItem()->leftBarButtonItem(), "deleteButton")->sendTouchUpInside();
    QVERIFY(AlertView::visibleAlerts().first()->tapButton(1));

    const QList<QNRecordingStatusHUD::Call> unknown{
        {QNRecordingStatusHUD::Info, QStringLiteral("删除结果未知，请稍后查看自选股"), 0},
        {QNRecordingStatusHUD::DismissWithDelay, QString(), 3.0}};
    // The HUD shows exactly an information message followed by a dismissal after 3.0, and no
    // failure.
    QTRY_COMPARE(QNRecordingStatusHUD::processRecorder().calls(), unknown);
    QCOMPARE(m_f.requests(kWatchlist, "/mystock/dels").size(), 1);
    QCOMPARE(m_f.requests(kWatchlist, "/mystock/dels").first().queryValue(QStringLiteral("code")),
             QStringLiteral("sh600519,sh601318"));
    // What the server holds decides the rows: sz000001 alone if it took the deletion, all three
    // stocks if it refused.
    QCOMPARE(m_market->watchlist(m_f.demoPhone()), rowsAfter);
    QVERIFY(!m_screen->isEditing());
    QVERIFY(m_screen->updateTimer());
    QVERIFY(barButton(m_screen->navigationItem()->rightBarButtonItem(), "optional_navigationbar_search"));

    // The watchlist is read at once, without waiting for a tick.
    QTRY_VERIFY(m_f.requests(kWatchlist, "/mystock/get").size() > reads);
    // The rows follow that server list in both cases.
    waitForRows(int(rowsAfter.size()));
    QCOMPARE(codesOfStockItems(m_screen->watchlist()), rowsAfter);
    QCOMPARE(m_f.requests(kWatchlist, "/mystock/dels").size(), 1);
    QVERIFY(editButton() && editButton()->isVisible());
    QCoreApplication::processEvents();
    saveScreenshot(taken ? QStringLiteral("watchlist-lost-delete-taken")
                         : QStringLiteral("watchlist-lost-delete-refused"));

    // What the screen shows: a row of dark text for each stock the server holds, and
    // nothing where the deleted ones stood; no check boxes.
    TableView *table = m_screen->stocksTableView();
    const QImage window = m_f.window()->grab().toImage();
    const QColor text(0x35, 0x35, 0x35);
    // Each of the three row slots is checked in one grab of the window. A slot where a stock
    // stands needs more than 20 pixels within 30 of the name colour, and a slot where a deleted
    // stock stood needs none.
    for (int row = 0; row < 3; ++row) {
        const QRect onTable = table->rectForRow(IndexPath(0, row)).translated(-table->contentOffset()).toRect();
        const QRect area(table->mapTo(m_f.window(), onTable.topLeft()), onTable.size());
        const int ink = Screenshot::pixelsLike(window, area, text, 30);
        if (row < rowsAfter.size())
            QVERIFY2(ink > 20, qPrintable(QStringLiteral("row %1: %2").arg(row).arg(ink)));
        else
            QVERIFY2(ink == 0, qPrintable(QStringLiteral("row %1: %2").arg(row).arg(ink)));
    }
    QCOMPARE(shownNames(), taken ? QStringList{"平安银行"} : (QStringList{"贵州茅台", "平安银行", "中国平安"}));
    for (int row = 0; row < rowsAfter.size(); ++row)
        QVERIFY(!cellAt(row)->checkBoxButton()->isVisible());
}

void tst_QNOptionalStocksViewController::deleteWithNothingTickedOrCancelled_data()
{
    QTest::addColumn<int>("key"); // 0: "取消" tapped

    QTest::newRow("取消 tapped") << 0;
    QTest::newRow("Escape") << int(Qt::Key_Escape);
    // "确定" deletes for good: Enter takes the other answer.
    QTest::newRow("Enter") << int(Qt::Key_Return);
}

void tst_QNOptionalStocksViewController::deleteWithNothingTickedOrCancelled()
{
    QFETCH(int, key);
    logIn(kThree);
    QVERIFY(show());
    waitForRows(3);
    editButton()->sendTouchUpInside();
    Button *remove = barButton(m_screen->navigationItem()->leftBarButtonItem(), "deleteButton");
    remove->sendTouchUpInside();
    // With nothing ticked, the delete button shows a failure HUD dismissed after 2.0 and opens no
    // alert.
    QVERIFY(AlertView::visibleAlerts().isEmpty());
    QCOMPARE(QNRecordingStatusHUD::processRecorder().calls(),
             (QList<QNRecordingStatusHUD::Call>{
                 {QNRecordingStatusHUD::Failure, QStringLiteral("您还没有选择要删除的股票哦"), 0},
                 {QNRecordingStatusHUD::DismissWithDelay, QString(), 2.0}}));

    cellAt(0)->checkBoxButton()->sendTouchUpInside();
    remove->sendTouchUpInside();
    QCOMPARE(AlertView::visibleAlerts().size(), 1);
    // A key of 0 taps the cancel button by index. Any other key goes to the window's handle.
    if (key == 0)
        QVERIFY(AlertView::visibleAlerts().first()->tapButton(0));
    else
        QTest::keyClick(m_f.window()->windowHandle(), Qt::Key(key));
    QVERIFY(AlertView::visibleAlerts().isEmpty());
    QVERIFY(m_f.flush());
    // No deletion request goes out, and edit mode stays on with all three stocks.
    QVERIFY(m_f.requests(kWatchlist, "/mystock/dels").isEmpty());
    QVERIFY(m_screen->isEditing());
    QCOMPARE(codesOfStockItems(m_screen->watchlist()), kThree);
}

void tst_QNOptionalStocksViewController::addedStockAppendsARow()
{
    logIn(kThree);
    QVERIFY(show());
    waitForRows(3);
    barButton(m_screen->navigationItem()->rightBarButtonItem(), "optional_navigationbar_search")->sendTouchUpInside();
    auto *add = qobject_cast<QNOptionalAddViewController *>(m_screen->navigationController()->topViewController());
    QVERIFY(add);
    QCOMPARE(codesOfStockItems(add->optionalStocks()), kThree);
    // This waits for the search screen's stock list to load before typing.
    QTRY_VERIFY(add->optionalAddStocksListModel()->hasLoadedList());

    // Search and add as the user would.
    QNOptionalAddView *search = add->addView();
    search->placeholderButton()->sendTouchUpInside();
    QTRY_VERIFY(search->isSearchFieldEditing());
    QTest::keyClicks(search->searchBar(), QStringLiteral("300059"));
    // Typing the number leaves exactly one match.
    QCOMPARE(search->dataMArray().size(), 1);
    auto *row = qobject_cast<QNOptionalAddStockTableViewCell *>(search->contentTableView()->cellForRow(IndexPath(0, 0)));
    QVERIFY(row);
    row->addButton()->sendTouchUpInside();

    // Confirmed and read back: the row is appended at once, without a quote yet.
    QTRY_COMPARE(m_screen->watchlist().size(), 4);
    QCOMPARE(m_screen->stocksTableView()->numberOfRows(0), 4);
    const QNStockItemPtr added = m_screen->watchlist().last();
    QCOMPARE(added->code(), QStringLiteral("sz300059"));
    QCOMPARE(added->name(), QStringLiteral("东方财富"));
    QVERIFY(added->hasAdded());
    QVERIFY(!added->quotation());
    QVERIFY(m_market->watchlist(m_f.demoPhone()).contains(QStringLiteral("sz300059")));
    const auto firstRowAdded = [search] {
        auto *cell = qobject_cast<QNOptionalAddStockTableViewCell *>(search->contentTableView()->cellForRow(IndexPath(0, 0)));
        return cell && cell->isStockAdded();
    };
    // The search row turns to its added state once the addition is confirmed.
    QTRY_VERIFY(firstRowAdded());

    // Banks, one of them (平安银行) already in the list.
    search->searchBar()->clear();
    search->searchBar()->insert(QStringLiteral("银行"));
    // A broader search gives more than ten matches, and the screenshot records them.
    QVERIFY(search->dataMArray().size() > 10);
    saveScreenshot(QStringLiteral("add-stock-search"));
}

void tst_QNOptionalStocksViewController::anEditAfterAFailedQuoteRoundStands_data()
{
    QTest::addColumn<QString>("road");
    QTest::addColumn<QStringList>("namesAfter");

    const QStringList withoutVanke{"贵州茅台", "中国平安"};
    // Every deleting road removes row 1, while the search road appends sz300059 at the end.
    QTest::newRow("swipe delete") << "swipe" << withoutVanke;
    QTest::newRow("batch delete") << "batch" << withoutVanke;
    QTest::newRow("added on the search screen") << "search" << QStringList{"贵州茅台", "万科A", "中国平安", "东方财富"};
    QTest::newRow("deleted on the stock detail") << "detail" << withoutVanke;
}

// The quotes of one round fail (the next round owes them), then the user changes the
// list: every round after that shows the list as changed, none brings back the list
// read before the change.
void tst_QNOptionalStocksViewController::anEditAfterAFailedQuoteRoundStands()
{
    QFETCH(QString, road);
    QFETCH(QStringList, namesAfter);
    // This list is built here instead of from kThree, and its row 1 is sz000002.
    logIn({"sh600519", "sz000002", "sh601318"});
    QVERIFY(show());
    waitForRows(3);

    // A 503 reply makes the next round's quotes fail while its list read succeeds. The script is
    // cleared once that round ends, so later rounds get quotes.
    m_market->setScriptedReply("/q.php", ScriptedReply::json(R"({"error":"busy"})", 503));
    m_f.server().clearRequests();
    RepeatingTimer::advanceManualClock(5s);
    QTRY_COMPARE(stockQuoteRequests().size(), 1);
    QTRY_VERIFY(!m_screen->isRefreshingWatchlist());
    m_market->clearScriptedCode("/q.php");
    // Failed quotes leave the names in place.
    QCOMPARE(shownNames(), (QStringList{"贵州茅台", "万科A", "中国平安"}));

    TableView *table = m_screen->stocksTableView();
    NavigationController *stack = m_screen->navigationController();
    if (road == u"swipe") {
        QVERIFY(table->setRowSwipedOpen(IndexPath(0, 1), true));
        QTest::mouseClick(cellAt(1)->actionButtons().first(), Qt::LeftButton);
        QTRY_COMPARE(table->numberOfRows(0), 2);
    } else if (road == u"batch") {
        editButton()->sendTouchUpInside();
        cellAt(1)->checkBoxButton()->sendTouchUpInside();
        barButton(m_screen->navigationItem()->leftBarButtonItem(), "deleteButton")->sendTouchUpInside();
        QVERIFY(AlertView::visibleAlerts().first()->tapButton(1));
        QTRY_VERIFY(!m_screen->isEditing());
        QCOMPARE(table->numberOfRows(0), 2);
    } else if (road == u"search") {
        barButton(m_screen->navigationItem()->rightBarButtonItem(), "optional_navigationbar_search")->sendTouchUpInside();
        auto *add = qobject_cast<QNOptionalAddViewController *>(stack->topViewController());
        QVERIFY(add);
        QTRY_VERIFY(add->optionalAddStocksListModel()->hasLoadedList());
        QNOptionalAddView *search = add->addView();
        search->placeholderButton()->sendTouchUpInside();
        QTRY_VERIFY(search->isSearchFieldEditing());
        QTest::keyClicks(search->searchBar(), QStringLiteral("300059"));
        auto *row = qobject_cast<QNOptionalAddStockTableViewCell *>(search->contentTableView()->cellForRow(IndexPath(0, 0)));
        QVERIFY(row);
        row->addButton()->sendTouchUpInside();
        QTRY_COMPARE(m_screen->watchlist().size(), 4);
        stack->popViewControllerAnimated(true);
    } else {
        QTest::mouseClick(cellAt(1), Qt::LeftButton);
        auto *detail = qobject_cast<QNStockDetailViewController *>(stack->topViewController());
        QVERIFY(detail);
        const auto rightButton = [detail] {
            BarButtonItem *item = detail->navigationItem()->rightBarButtonItem();
            return item ? item->customView() : nullptr;
        };
        // The detail screen's right button shows the reduce image while the stock is in the list
        // and the add image once the tap removes it, and each image is waited for before acting.
        QTRY_VERIFY(rightButton() && qn::imageNameOfBarButton(rightButton()) == u"optional_circle_reduce");
        QTest::mouseClick(rightButton(), Qt::LeftButton, {}, rightButton()->rect().center());
        QTRY_VERIFY(qn::imageNameOfBarButton(rightButton()) == u"optional_circle_add");
        stack->popViewControllerAnimated(true);
    }
    // This waits until the server's list has the expected size, so the change is stored before
    // rounds are counted.
    QTRY_COMPARE(m_market->watchlist(m_f.demoPhone()).size(), namesAfter.size());
    // The list reads so far, so each round can show that the list was read again.
    const qsizetype readsBefore = m_f.requests(kWatchlist, "/mystock/get").size();

    // Round after round, figures and all; the first reads the list again. Coming back
    // to the screen refreshes at once.
    const bool refreshedOnReturn = road == u"search" || road == u"detail";
    if (refreshedOnReturn)
        QVERIFY(m_screen->isRefreshingWatchlist());
    for (int round = 0; round < 3; ++round) {
        // Round 0 skips the tick when coming back to the screen has already started a refresh.
        if (round > 0 || !refreshedOnReturn)
            RepeatingTimer::advanceManualClock(5s);
        QTRY_VERIFY(!m_screen->isRefreshingWatchlist());
        QCOMPARE(shownNames(), namesAfter);
        QCOMPARE(table->numberOfRows(0), namesAfter.size());
        QVERIFY(m_f.requests(kWatchlist, "/mystock/get").size() > readsBefore);
        for (int row = 0; row < namesAfter.size(); ++row) {
            // For the row named 万科A the badge is checked, and for the others the price, and
            // neither may still read 0.00 or dashes.
            const QString figure = namesAfter.at(row) == u"万科A" ? cellAt(row)->changeRatioLabel()->text()
                                                                  : cellAt(row)->priceLabel()->text();
            QVERIFY2(figure != u"0.00" && figure != u"---", qPrintable(namesAfter.at(row) + u' ' + figure));
        }
    }
    saveScreenshot(QStringLiteral("watchlist-edit-after-failed-quotes-%1").arg(road));
}

void tst_QNOptionalStocksViewController::logoutEmptiesTheTable()
{
    logIn(kThree);
    QVERIFY(show());
    waitForRows(3);
    QTRY_VERIFY(m_screen->marketIndexesView()->marketIndexLabels().first()->text() != QStringLiteral("----"));
    const QString shanghai = m_screen->marketIndexesView()->marketIndexLabels().first()->text();
    // The notification is handled before post returns: the rows and the list are empty at once and
    // the edit button hides, while the strip keeps its last figures.
    NotificationCenter::defaultCenter().post(QString::fromLatin1(kUserDidLogoutNotification));
    QCOMPARE(m_screen->stocksTableView()->numberOfRows(0), 0);
    QVERIFY(m_screen->watchlist().isEmpty());
    QVERIFY(!editButton()->isVisible());
    QCOMPARE(m_screen->marketIndexesView()->marketIndexLabels().first()->text(), shanghai);
}

VELKO_TEST_MAIN(tst_QNOptionalStocksViewController)
#include "tst_qnoptionalstocksviewcontroller.moc"
