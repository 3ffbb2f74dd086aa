/*
 * Drives the concept leading-stocks screen inside the app's tab and navigation setup, against
 * scripted quotation and watchlist servers. It checks what the screen shows and what it asks for.
 * Each test gets a fresh fixture and market in init, pushes the screen as the concepts board would
 * through showScreen, and tears everything down in cleanup. Time moves on RepeatingTimer's manual
 * clock, so a 5-second refresh tick happens only when a test advances it. Counting the server's
 * request logs shows which tick sent what. Quotes and watchlist marks are read from the stock
 * records that the screen and the test share, and from the rows' cells.
 */
#include "account/QNLoginViewController.h"
#include "app/QNTabBarController.h"
#include "core/account/QNAuthManagementEngine.h"
#include "core/net/QNSessionManager.h"
#include "core/services/QNRecordingStatusHUD.h"
#include "market/QNConceptLeadingStockTableViewCell.h"
#include "market/QNConceptLeadingStocksTableViewHeaderFooterView.h"
#include "market/QNConceptLeadingStocksViewController.h"
#include "market/QNStockDetailViewController.h"
#include "market/model/QNOptionalStocksListModel.h"
#include "market/model/QNStockQuotationsListModel.h"
#include "platform/foundation/RepeatingTimer.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/Window.h"
#include "support/MarketStandIn.h"
#include "support/PaintedText.h"
#include "support/RequestsUnderWay.h"
#include "support/ScreenFixture.h"
#include "support/Screenshot.h"
#include "support/TestMain.h"
#include "ui/QNNavigationController.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QtTest>

using namespace std::chrono_literals;

// Registered so that a list of recorded HUD calls can be a QTest data column in addStock_data.
Q_DECLARE_METATYPE(QNRecordingStatusHUD::Call)

namespace {

// Server names that key both the fixture's request logs and its scripted replies, together with a
// path such as /q.php.
const QString kQuotation = QStringLiteral("quotation");
const QString kWatchlist = QStringLiteral("watchlist");

// A sector as "bk/get" gives it: bare codes, one of them twice, and one stock the
// quotation server does not know.
QNConceptItem sector()
{
    // One stock record in the dictionary shape that conceptWithDictionary reads. Sort becomes the
    // rank the row shows.
    const auto stock = [](const char *code, const char *name, int sort) {
        return QJsonObject{{"code", code}, {"name", QString::fromUtf8(name)}, {"sort", sort}};
    };
    // The codes are bare here. refreshOnTheWire expects the screen to ask for them with market
    // prefixes, such as s_sh600519.
    return QNConceptItem::conceptWithDictionary(QJsonObject{
        {"bk_name", QStringLiteral("白酒")},
        {"stocks", QJsonArray{stock("600519", "贵州茅台", 1), stock("000858", "五粮液", 2), stock("000568", "泸州老窖", 3),
                              stock("600519", "贵州茅台", 4), stock("688999", "未上市", 5)}}});
}

} // namespace

class tst_QNConceptLeadingStocksViewController : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void rowsAtOnceInTheConceptsOrder();
    void quotesFillTheRows();
    void refreshOnTheWire();
    void watchlistMarks();
    void addStock_data();
    void addStock();
    void addWhileLoggedOutAsksToSignIn();
    void addShowsItIsUnderWay();
    void marksGoWithTheSession();
    void conceptWithoutStocksAsksNothing();
    void aHungWatchlistServerHoldsOneRead();
    void rowOpensStockDetail();
    void longSectorNameInTheTitle_data();
    void longSectorNameInTheTitle();
    void screenshot();

private:
    // The default argument builds a fresh sector on each call, so each test's records start with
    // no quotes and no marks.
    QNConceptLeadingStocksViewController *showScreen(const QNConceptItem &item = sector());
    QNConceptLeadingStockTableViewCell *row(int index) const;
    void logIn(const QStringList &watchlist);

    ScreenFixture m_f;
    MarketStandIn *m_market = nullptr;
    // The screen is handed to the navigation controller and never deleted here. The QPointer reads
    // null if the screen is destroyed.
    QPointer<QNConceptLeadingStocksViewController> m_screen;
};

void tst_QNConceptLeadingStocksViewController::init()
{
    QVERIFY(m_f.setUp());
    m_market = m_f.startMarket();
    m_market->setConceptStep(0);
}

void tst_QNConceptLeadingStocksViewController::cleanup()
{
    m_f.tearDown();
}

QNConceptLeadingStocksViewController *tst_QNConceptLeadingStocksViewController::showScreen(const QNConceptItem &item)
{
    // Returns null when the concepts tab cannot be shown, so callers wrap this call in QVERIFY.
    if (!m_f.showApplicationTabs(QNTabBarController::TabConcepts))
        return nullptr;
    // As the board opens it.
    auto *screen = new QNConceptLeadingStocksViewController(item);
    screen->setTitle(item.name());
    m_f.nav()->pushViewController(screen, true);
    m_screen = screen;
    return screen;
}

QNConceptLeadingStockTableViewCell *tst_QNConceptLeadingStocksViewController::row(int index) const
{
    // The table has only section 0. The cast yields null for a row that has no cell yet, which is
    // why the tests wait with QTRY_VERIFY(row(n)) before reading a row.
    return qobject_cast<QNConceptLeadingStockTableViewCell *>(m_screen->tableView()->cellForRow(IndexPath(0, index)));
}

void tst_QNConceptLeadingStocksViewController::logIn(const QStringList &watchlist)
{
    // The server's watchlist is set before signing in, so the first /mystock/get the screen sends
    // already returns it.
    m_market->setWatchlist(m_f.demoPhone(), watchlist);
    m_f.signIn();
}

void tst_QNConceptLeadingStocksViewController::rowsAtOnceInTheConceptsOrder()
{
    // Values the records already hold show before any refresh.
    const QNConceptItem item = sector();
    auto held = std::make_shared<QNStockQuotation>();
    held->setRulingPrice(QStringLiteral("1700.5"));
    held->setChangeRatio(QStringLiteral("-0.5"));
    // Only record 0 gets the held quote. Record 2 has none and, with the server silent, keeps
    // showing 0.00.
    item.leadingStocks().at(0)->setQuotation(held);
    item.leadingStocks().at(1)->setHasAdded(true);
    // The quotation server holds its answer back: only what the records held shows.
    m_f.server().setReply(kQuotation, "/q.php", [] {
        ScriptedReply reply;
        reply.neverAnswer = true;
        return reply;
    }());

    QVERIFY(showScreen(item));
    QCOMPARE(m_screen->title(), QStringLiteral("白酒"));
    TableView *table = m_screen->tableView();
    QVERIFY(table);
    // The table covers the screen's whole view.
    QCOMPARE(table->geometry(), m_screen->view()->rect());
    QCOMPARE(table->numberOfSections(), 1);
    QCOMPARE(table->numberOfRows(0), 5);
    // Cells may not exist right after the push, so the test waits for the last row before reading
    // any of them.
    QTRY_VERIFY(row(4));
    const QStringList names{"贵州茅台", "五粮液", "泸州老窖", "贵州茅台", "未上市"};
    for (int i = 0; i < 5; ++i) {
        QCOMPARE(row(i)->nameLabel()->text(), names.at(i));
        QCOMPARE(row(i)->rankLabel()->text(), QString::number(i + 1));
        // Each row holds the very record at its index. That is why marks and quotes set on these
        // records are what the rows show.
        QCOMPARE(row(i)->object(), item.leadingStocks().at(i));
        QCOMPARE(row(i)->backgroundColor(), QColor(0xef, 0xef, 0xef));
        QCOMPARE(row(i)->height(), 50);
    }
    // The held 1700.5 and -0.5 are shown with two decimals, the ratio with a percent sign: 1700.50
    // and -0.50%.
    QCOMPARE(row(0)->rulePriceLabel()->attributedText().text(), QStringLiteral("1700.50"));
    QCOMPARE(row(0)->changeRatioLabel()->attributedText().text(), QStringLiteral("-0.50%"));
    QCOMPARE(row(2)->rulePriceLabel()->attributedText().text(), QStringLiteral("0.00"));
    QVERIFY(row(1)->addedIndicatorLabel()->isVisible());
    QVERIFY(row(2)->addButton()->isVisible());

    auto *header = qobject_cast<QNConceptLeadingStocksTableViewHeaderFooterView *>(table->headerViewForSection(0));
    QVERIFY(header);
    // Inside the table the header is 50 high, like each row, and has a white background.
    QCOMPARE(header->height(), 50);
    QCOMPARE(header->contentBackgroundColor(), QColor(Qt::white));
    QCOMPARE(header->rankLabel()->text(), QStringLiteral("龙头"));
}

void tst_QNConceptLeadingStocksViewController::quotesFillTheRows()
{
    const QNConceptItem item = sector();
    QVERIFY(showScreen(item));
    const QList<QNConceptLeadingStockItemPtr> stocks = item.leadingStocks();
    // The test waits for the shared record to get a quote, then for row 2 to show a real price,
    // since the two may land at different moments.
    QTRY_VERIFY(stocks.at(0)->quotation());
    QTRY_VERIFY(row(2) && row(2)->rulePriceLabel()->attributedText().text() != QStringLiteral("0.00"));

    // Each row shows its stock's quote; the twice-listed stock shares one quote.
    QCOMPARE(stocks.at(0)->quotation(), stocks.at(3)->quotation());
    // The market's listing of the same code with its sh prefix. Its price to two decimals is what
    // row 0 and its twin, row 3, must show.
    const auto listed = m_market->stock(QStringLiteral("sh600519"));
    QVERIFY(listed);
    QCOMPARE(row(0)->rulePriceLabel()->attributedText().text(), QString::asprintf("%.2f", listed->price));
    QCOMPARE(row(3)->rulePriceLabel()->attributedText().text(), row(0)->rulePriceLabel()->attributedText().text());
    // The expected ratio comes from the cell's own formatter, so this checks only that the row
    // used the record's quote. The cell tests cover the formatting rules.
    QCOMPARE(row(0)->changeRatioLabel()->attributedText().text(),
             QNConceptLeadingStockTableViewCell::changeRatioText(stocks.at(0)->quotation()->changeRatio()));
    // The stock the server has no quote for keeps the empty values.
    QVERIFY(!stocks.at(4)->quotation());
    QCOMPARE(row(4)->rulePriceLabel()->attributedText().text(), QStringLiteral("0.00"));
    QCOMPARE(row(4)->changeRatioLabel()->attributedText().text(), QStringLiteral("+0.00%"));
}

void tst_QNConceptLeadingStocksViewController::refreshOnTheWire()
{
    // Signed in, so a watchlist read goes out beside the quotes. The listed stock is not in the
    // concept.
    logIn({QStringLiteral("sh600036")});
    QVERIFY(showScreen());
    QTRY_COMPARE(m_f.requests(kQuotation, "/q.php").size(), 1);
    QTRY_COMPARE(m_f.requests(kWatchlist, "/mystock/get").size(), 1);
    // Every stock asked for once, however often the concept lists it.
    QStringList asked =
        m_f.requests(kQuotation, "/q.php").first().queryValue(QStringLiteral("l")).split(QLatin1Char(','));
    asked.sort();
    QCOMPARE(asked, (QStringList{"s_sh600519", "s_sh688999", "s_sz000568", "s_sz000858"}));
    // The watchlist read carries the session id from sign-in.
    QCOMPARE(m_f.requests(kWatchlist, "/mystock/get").first().queryValue(QStringLiteral("sid")), m_f.sid());
    QVERIFY(m_screen->updateTimer());
    QCOMPARE(m_screen->updateTimer()->interval(), 5000ms);
    // (A tick that finds a request of its kind on its way leaves it to answer.)
    QTRY_VERIFY(!m_screen->quotationsModel()->isLoading());
    QTRY_VERIFY(!m_screen->optionalListModel()->isLoadingOptionalStocks());

    m_f.server().clearRequests();
    // 4999 ms is one short of the 5000 ms interval, so the flush shows that nothing went. The next
    // millisecond completes the interval and sends one request of each kind.
    RepeatingTimer::advanceManualClock(4999ms);
    QVERIFY(m_f.flush());
    QVERIFY(m_f.requests(kQuotation, "/q.php").isEmpty());
    RepeatingTimer::advanceManualClock(1ms);
    QTRY_COMPARE(m_f.requests(kQuotation, "/q.php").size(), 1);
    QTRY_COMPARE(m_f.requests(kWatchlist, "/mystock/get").size(), 1);

    // Covered by another screen (as by the stock detail of a selected row): this screen
    // stops; back again, it refreshes at once and lets the row go.
    m_screen->tableView()->selectRow(IndexPath(0, 1));
    // Pushing another controller hides this screen. The screen drops its timer, so updateTimer
    // reads null instead of a paused timer.
    m_screen->navigationController()->pushViewController(new QNBaseViewController, true);
    QVERIFY(!m_screen->updateTimer());
    m_f.server().clearRequests();
    // Twenty seconds would be four ticks, and none of them may send.
    RepeatingTimer::advanceManualClock(20s);
    QVERIFY(m_f.flush());
    QVERIFY(m_f.requests(kQuotation, "/q.php").isEmpty());
    // Popping back brings a new timer and one refresh without advancing the clock, so the refresh
    // does not wait for a full interval.
    m_screen->navigationController()->popViewControllerAnimated(true);
    QVERIFY(m_screen->updateTimer());
    QTRY_COMPARE(m_f.requests(kQuotation, "/q.php").size(), 1);
    QTRY_COMPARE(m_f.requests(kWatchlist, "/mystock/get").size(), 1);
    // The row opened is no longer selected.
    QVERIFY(!m_screen->tableView()->indexPathForSelectedRow().isValid());

    // Another tab (the personal centre, which asks for no quotes of its own): nothing more.
    m_f.tabs()->setSelectedIndex(3);
    // Switching tabs hides the screen too, so the timer is dropped here as well.
    QVERIFY(!m_screen->updateTimer());
    m_f.server().clearRequests();
    RepeatingTimer::advanceManualClock(20s);
    QVERIFY(m_f.flush());
    QVERIFY(m_f.requests(kQuotation, "/q.php").isEmpty());
    QVERIFY(m_f.requests(kWatchlist, "/mystock/get").isEmpty());
}

void tst_QNConceptLeadingStocksViewController::watchlistMarks()
{
    const QNConceptItem item = sector();
    const QList<QNConceptLeadingStockItemPtr> stocks = item.leadingStocks();
    logIn({QStringLiteral("sz000858"), QStringLiteral("sh600519")});
    QVERIFY(showScreen(item));
    // Both rows of the twice-listed stock are marked.
    QTRY_VERIFY(stocks.at(1)->hasAdded());
    QVERIFY(stocks.at(0)->hasAdded());
    QVERIFY(stocks.at(3)->hasAdded());
    QVERIFY(!stocks.at(2)->hasAdded());
    QTRY_VERIFY(row(1) && row(1)->addedIndicatorLabel()->isVisible());
    // The added label and the button are exclusive on a row.
    QVERIFY(!row(1)->addButton()->isVisible());
    QVERIFY(row(2)->addButton()->isVisible());

    // Removed elsewhere: the next check takes the mark away.
    m_market->setWatchlist(m_f.demoPhone(), {QStringLiteral("sz000858")});
    RepeatingTimer::advanceManualClock(5s);
    QTRY_VERIFY(!stocks.at(0)->hasAdded());
    QVERIFY(!stocks.at(3)->hasAdded());
    QVERIFY(stocks.at(1)->hasAdded());
    QTRY_VERIFY(row(0)->addButton()->isVisible());

    // An empty watchlist is an answer too: no stock of the concept is in it.
    m_market->setWatchlist(m_f.demoPhone(), {});
    RepeatingTimer::advanceManualClock(5s);
    // An empty list clears every mark instead of being ignored as missing data.
    QTRY_VERIFY(!stocks.at(1)->hasAdded());
    QTRY_VERIFY(row(1)->addButton()->isVisible());

    // A failed read (the session ran out) leaves the marks as they are.
    m_market->setWatchlist(m_f.demoPhone(), {QStringLiteral("sz000568")});
    // Record 2 is marked first, so the failing read below has a mark it could wrongly clear.
    RepeatingTimer::advanceManualClock(5s);
    QTRY_VERIFY(stocks.at(2)->hasAdded());
    // A 500 reply with code 1 makes the next read fail.
    m_f.server().setReply(kWatchlist, "/mystock/get", ScriptedReply::json(R"({"code":1})", 500));
    m_f.server().clearRequests();
    RepeatingTimer::advanceManualClock(5s);
    // The test waits for the request, then flushes and processes events, so the failed reply is
    // handled before the mark is checked.
    QTRY_COMPARE(m_f.requests(kWatchlist, "/mystock/get").size(), 1);
    QVERIFY(m_f.flush());
    QCoreApplication::processEvents();
    QVERIFY(stocks.at(2)->hasAdded());
}

void tst_QNConceptLeadingStocksViewController::addStock_data()
{
    QTest::addColumn<QString>("answer"); // "accepted", "already there", "refused", "failed"
    QTest::addColumn<QList<QNRecordingStatusHUD::Call>>("hud");
    QTest::addColumn<bool>("added");

    using Call = QNRecordingStatusHUD::Call;
    // Each outcome is one HUD message with a delay of 0, then a dismiss carrying its delay: 1
    // second after success, 2 after failure.
    const auto said = [](QNRecordingStatusHUD::Kind kind, const QString &text, double delay) {
        return QList<Call>{{kind, text, 0}, {QNRecordingStatusHUD::DismissWithDelay, QString(), delay}};
    };
    QTest::newRow("accepted") << "accepted" << said(QNRecordingStatusHUD::Success, "添加成功", 1.0) << true;
    // Added elsewhere, and ⊕ tapped before the first watchlist check marked the row:
    // the server answers 2, and what the user asked for holds.
    QTest::newRow("already there") << "already there" << said(QNRecordingStatusHUD::Success, "添加成功", 1.0)
                                   << true;
    // Refused is answered with code 0 and a message, and the failed transfer with HTTP 500. Both
    // show the failure message and leave the stock unmarked.
    QTest::newRow("refused") << "refused" << said(QNRecordingStatusHUD::Failure, "添加失败", 2.0) << false;
    QTest::newRow("failed transfer") << "failed" << said(QNRecordingStatusHUD::Failure, "添加失败", 2.0) << false;
}

void tst_QNConceptLeadingStocksViewController::addStock()
{
    QFETCH(QString, answer);
    QFETCH(QList<QNRecordingStatusHUD::Call>, hud);
    QFETCH(bool, added);

    // For already there, sz000568 is on the server's list while the watchlist reads are held. The
    // row stays unmarked while the server already has the stock.
    const bool alreadyThere = answer == QLatin1String("already there");
    logIn(alreadyThere ? QStringList{QStringLiteral("sh600036"), QStringLiteral("sz000568")}
                       : QStringList{QStringLiteral("sh600036")});
    if (alreadyThere)
        m_f.server().holdReplies(kWatchlist, "/mystock/get");
    else if (answer == QLatin1String("refused"))
        m_market->setScriptedCode("/mystock/add", 0, QStringLiteral("股票代码错误"));
    else if (answer == QLatin1String("failed"))
        m_f.server().setReply(kWatchlist, "/mystock/add", ScriptedReply::json(R"({"code":1})", 500));

    const QNConceptItem item = sector();
    const QNConceptLeadingStockItemPtr stock = item.leadingStocks().at(2);
    QVERIFY(showScreen(item));
    // The first watchlist read has gone out. In the held case it stays unanswered, so row 2 keeps
    // its button.
    QTRY_COMPARE(m_f.requests(kWatchlist, "/mystock/get").size(), 1);
    QVERIFY(m_f.flush());
    QTRY_VERIFY(row(2) && row(2)->addButton()->isVisible());

    Button *add = row(2)->addButton();
    QTest::mouseClick(add, Qt::LeftButton, {}, add->rect().center());
    // Nothing is promised before the server has answered; a second tap sends nothing.
    QVERIFY(QNRecordingStatusHUD::processRecorder().calls().isEmpty());
    QVERIFY(!stock->hasAdded());
    // The screen keeps the addition pending for this record until the reply comes.
    QVERIFY(m_screen->isAdditionPending(stock));
    // This second tap is checked further down, where only one /mystock/add may be recorded.
    QTest::mouseClick(add, Qt::LeftButton, {}, add->rect().center());

    QTRY_COMPARE(QNRecordingStatusHUD::processRecorder().calls(), hud);
    QVERIFY(!m_screen->isAdditionPending(stock));
    QCOMPARE(stock->hasAdded(), added);
    QCOMPARE(row(2)->addedIndicatorLabel()->isVisible(), added);
    QCOMPARE(row(2)->addButton()->isVisible(), !added);
    // Released only after the checks, so the held read cannot be what marked the row; the add's
    // answer did.
    if (alreadyThere)
        m_f.server().releaseHeldReplies();

    const QList<RecordedRequest> sent = m_f.requests(kWatchlist, "/mystock/add");
    QCOMPARE(sent.size(), 1);
    // The code is sent with its sz prefix, along with bus=1 and the session id.
    QCOMPARE(sent.first().queryValue(QStringLiteral("code")), QStringLiteral("sz000568"));
    QCOMPARE(sent.first().queryValue(QStringLiteral("bus")), QStringLiteral("1"));
    QCOMPARE(sent.first().queryValue(QStringLiteral("sid")), m_f.sid());
    // The server's list holds the code only when the add was accepted or the code was already
    // there.
    QCOMPARE(m_market->watchlist(m_f.demoPhone()).contains(QStringLiteral("sz000568")), added);

    // The next check agrees with the server either way.
    RepeatingTimer::advanceManualClock(5s);
    // Two reads now: the first one and this tick's.
    QTRY_COMPARE(m_f.requests(kWatchlist, "/mystock/get").size(), 2);
    QVERIFY(m_f.flush());
    QCoreApplication::processEvents();
    QCOMPARE(stock->hasAdded(), added);
}

void tst_QNConceptLeadingStocksViewController::addWhileLoggedOutAsksToSignIn()
{
    const QNConceptItem item = sector();
    QVERIFY(showScreen(item));
    QTRY_VERIFY(row(2));
    Button *add = row(2)->addButton();
    QTest::mouseClick(add, Qt::LeftButton, {}, add->rect().center());
    // Signed out, a tap pushes the login screen, which hides the tab bar, instead of sending
    // anything.
    auto *login = qobject_cast<QNLoginViewController *>(m_screen->navigationController()->topViewController());
    QVERIFY(login);
    QVERIFY(login->hidesBottomBarWhenPushed());
    QVERIFY(m_f.tabs()->isTabBarHidden());
    // Nothing is marked, nothing is sent, and the HUD records nothing.
    QVERIFY(!item.leadingStocks().at(2)->hasAdded());
    QVERIFY(m_f.flush());
    QVERIFY(m_f.requests(kWatchlist, "/mystock/add").isEmpty());
    QVERIFY(QNRecordingStatusHUD::processRecorder().calls().isEmpty());
}

// While a slow server has not answered the addition, ⊕ shows faded and takes no
// taps; the answer brings "已添加".
void tst_QNConceptLeadingStocksViewController::addShowsItIsUnderWay()
{
    logIn({QStringLiteral("sh600036")});
    const QNConceptItem item = sector();
    QVERIFY(showScreen(item));
    QTRY_COMPARE(m_f.requests(kWatchlist, "/mystock/get").size(), 1);
    QVERIFY(m_f.flush());
    QTRY_VERIFY(row(2) && row(2)->addButton()->isVisible());
    QCoreApplication::processEvents();
    const QColor red(0xed, 0x32, 0x32);
    Button *add = row(2)->addButton();
    // Red pixels of the idle button give a baseline. A count above 20 shows the button is drawn at
    // all.
    const int idle = Screenshot::pixelsLike(add, red);
    QVERIFY2(idle > 20, qPrintable(QString::number(idle)));

    // Holding the add replies keeps the addition pending for as long as the test needs.
    m_f.server().holdReplies(kWatchlist, "/mystock/add");
    QTest::mouseClick(add, Qt::LeftButton, {}, add->rect().center());
    QTRY_COMPARE(m_f.requests(kWatchlist, "/mystock/add").size(), 1);
    QCoreApplication::processEvents();
    // Read again from the row, to check the button the row holds now.
    add = row(2)->addButton();
    QVERIFY(add->isVisible());
    const int underWay = Screenshot::pixelsLike(add, red);
    // Faded means under a quarter of the idle red count. For example, 100 idle pixels allow at
    // most 24.
    QVERIFY2(underWay < idle / 4, qPrintable(QStringLiteral("%1 of %2").arg(underWay).arg(idle)));
    // Taps meanwhile send nothing, and do not open the row's stock either.
    QTest::mouseClick(add, Qt::LeftButton, {}, add->rect().center());
    QVERIFY(m_f.flush());
    QCOMPARE(m_f.requests(kWatchlist, "/mystock/add").size(), 1);
    // The tap on the faded button pushes no detail screen either.
    QCOMPARE(m_screen->navigationController()->topViewController(), m_screen.data());
    Screenshot::save(m_f.window(), QStringLiteral("concept_leading_stocks_adding"));

    m_f.server().releaseHeldReplies();
    QTRY_VERIFY(row(2)->addedIndicatorLabel()->isVisible());
    QVERIFY(!row(2)->addButton()->isVisible());
    // The other rows' ⊕ never faded.
    QVERIFY(Screenshot::pixelsLike(row(4)->addButton(), red) > idle * 3 / 4);
}

// The screen stays open while the user signs out (from another tab): the marks were
// the account's and go with it, and an addition that account asked for marks nothing.
void tst_QNConceptLeadingStocksViewController::marksGoWithTheSession()
{
    logIn({QStringLiteral("sz000858")});
    const QNConceptItem item = sector();
    QVERIFY(showScreen(item));
    QTRY_VERIFY(row(1) && row(1)->addedIndicatorLabel()->isVisible());
    QVERIFY(m_f.flush());
    QCoreApplication::processEvents();
    const QColor red(0xed, 0x32, 0x32);
    const QColor grey(0x7a, 0x7a, 0x7a);
    // The marked row paints its grey label and no red, since its button is hidden.
    QVERIFY(Screenshot::pixelsLike(row(1)->addedIndicatorLabel(), grey, 40) > 20);
    QCOMPARE(Screenshot::pixelsLike(row(1), red), 0);
    // The add for record 2 is held, so it is still under way when the session ends.
    m_f.server().holdReplies(kWatchlist, "/mystock/add");
    QTest::mouseClick(row(2)->addButton(), Qt::LeftButton, {}, row(2)->addButton()->rect().center());
    QTRY_COMPARE(m_f.requests(kWatchlist, "/mystock/add").size(), 1);

    // Signing out through the shared engine, as another tab would.
    QNAuthManagementEngine::sharedEngine().logout();
    QCoreApplication::processEvents();
    // The marks clear at once on logout, without waiting for a server reply.
    QVERIFY(!item.leadingStocks().at(1)->hasAdded());
    QVERIFY(!row(1)->addedIndicatorLabel()->isVisible());
    QVERIFY(Screenshot::pixelsLike(row(1)->addButton(), red) > 20);
    // The server took the addition for the account that left.
    m_f.server().releaseHeldReplies();
    // Waits, through the watchlist server's port, until the held add has finished on the wire.
    // Only then can the test check that its late success marks nothing.
    const int port = m_f.server().port(kWatchlist);
    QTRY_VERIFY(!requestPathsUnderWay(port).contains(QStringLiteral("/mystock/add")));
    QVERIFY(m_f.flush());
    QCoreApplication::processEvents();
    QVERIFY(!item.leadingStocks().at(2)->hasAdded());
    QVERIFY(Screenshot::pixelsLike(row(2)->addButton(), red) > 20);
    QVERIFY(!row(2)->addedIndicatorLabel()->isVisible());

    // Signed out, the ticks mark nothing.
    RepeatingTimer::advanceManualClock(5s);
    QVERIFY(m_f.flush());
    QCoreApplication::processEvents();
    QVERIFY(row(1)->addButton()->isVisible());
    Screenshot::save(m_f.window(), QStringLiteral("concept_leading_stocks_signed_out"));
}

// A concept without stocks has nothing to ask the servers, tick after tick.
void tst_QNConceptLeadingStocksViewController::conceptWithoutStocksAsksNothing()
{
    logIn({QStringLiteral("sh600036")});
    const QNConceptItem empty =
        QNConceptItem::conceptWithDictionary(QJsonObject{{"bk_name", QStringLiteral("空概念")}, {"stocks", QJsonArray{}}});
    // Cleared after sign-in, so only what this screen sends is counted.
    m_f.server().clearRequests();
    QVERIFY(showScreen(empty));
    QVERIFY(m_screen->updateTimer());
    // Three ticks, 15 seconds in all, after which both servers' logs must still be empty.
    for (int tick = 0; tick < 3; ++tick) {
        RepeatingTimer::advanceManualClock(5s);
        QVERIFY(m_f.flush());
    }
    QCOMPARE(m_screen->tableView()->numberOfRows(0), 0);
    QVERIFY(m_f.requests(kQuotation, "/q.php").isEmpty());
    QVERIFY(m_f.requests(kWatchlist, "/mystock/get").isEmpty());
}

// A watchlist server that never answers holds one read of this screen, not one a
// tick; once it answers again, the marks follow.
void tst_QNConceptLeadingStocksViewController::aHungWatchlistServerHoldsOneRead()
{
    logIn({QStringLiteral("sz000568")});
    const QNConceptItem item = sector();
    // Watchlist replies are held before the screen opens, so its first read never answers.
    m_f.server().holdReplies(kWatchlist, "/mystock/get");
    QVERIFY(showScreen(item));
    QTRY_COMPARE(m_f.requests(kWatchlist, "/mystock/get").size(), 1);
    // Each of six ticks must send a new quote request, numbered 2 through 7, while the watchlist
    // read count stays at 1. Waiting for the quote load to finish first makes sure each tick does
    // send.
    for (int tick = 0; tick < 6; ++tick) {
        QTRY_VERIFY(!m_screen->quotationsModel()->isLoading());
        RepeatingTimer::advanceManualClock(5s);
        QTRY_COMPARE(m_f.requests(kQuotation, "/q.php").size(), tick + 2);
        QVERIFY(m_f.flush());
    }
    QCOMPARE(m_f.requests(kWatchlist, "/mystock/get").size(), 1);
    // The single read is still the one outstanding.
    QCOMPARE(m_f.server().unansweredRequestCount(kWatchlist, "/mystock/get"), 1);

    // Once released, the late reply marks record 2, and the next tick may send a second read.
    m_f.server().releaseHeldReplies();
    QTRY_VERIFY(item.leadingStocks().at(2)->hasAdded());
    RepeatingTimer::advanceManualClock(5s);
    QTRY_COMPARE(m_f.requests(kWatchlist, "/mystock/get").size(), 2);
}

void tst_QNConceptLeadingStocksViewController::rowOpensStockDetail()
{
    const QNConceptItem item = sector();
    QVERIFY(showScreen(item));
    QTRY_VERIFY(row(1));
    // The point lies in the name column, well left of the add button at about x 346.
    QTest::mouseClick(row(1), Qt::LeftButton, {}, QPoint(100, 20));
    auto *detail = qobject_cast<QNStockDetailViewController *>(m_screen->navigationController()->topViewController());
    QVERIFY(detail);
    QCOMPARE(detail->stockCode(), QStringLiteral("000858"));
    // The title is the stock name, a newline, then the market and the bare code.
    QCOMPARE(detail->title(), QStringLiteral("五粮液\nSZ:000858"));
    // The detail screen gets the row's own record as its preview.
    QCOMPARE(detail->previewStock(), std::static_pointer_cast<QNStockItem>(item.leadingStocks().at(1)));
    // The tab bar stays.
    QVERIFY(!m_f.tabs()->isTabBarHidden());
}

void tst_QNConceptLeadingStocksViewController::longSectorNameInTheTitle_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("shortened");

    QTest::newRow("short") << QStringLiteral("白酒") << false;
    QTest::newRow("long") << QStringLiteral("新能源汽车与充电桩储能产业链及配套设施概念股") << true;
}

void tst_QNConceptLeadingStocksViewController::longSectorNameInTheTitle()
{
    QFETCH(QString, name);
    QFETCH(bool, shortened);

    // Ranks of one and two digits, and a stock name too long for its column.
    QJsonArray stocks;
    // Ranks start at 8, so the four rows show 8, 9, 10 and 11.
    int rank = 8;
    for (const char *code : {"600519", "000858", "000568"})
        stocks.append(QJsonObject{{"code", code}, {"name", QStringLiteral("贵州茅台")}, {"sort", rank++}});
    stocks.append(QJsonObject{{"code", "601857"}, {"name", QStringLiteral("中国石油天然气股份有限公司")}, {"sort", rank}});
    const QNConceptItem item = QNConceptItem::conceptWithDictionary(QJsonObject{{"bk_name", name}, {"stocks", stocks}});
    QVERIFY(showScreen(item));
    NavigationBar *bar = m_screen->navigationController()->navigationBar();
    QTRY_VERIFY(bar->titleLabel() && bar->titleLabel()->isVisible());
    QCOMPARE(bar->titleLabel()->text(), name);
    QCoreApplication::processEvents();
    // The title's own stretch of the bar, between the back button and the right edge's match.
    const QRect stretch = bar->titleLabel()->geometry();
    // The title is inset on both sides and does not reach the bar's edges.
    QVERIFY(stretch.left() > 0 && stretch.right() < bar->width() - 1);
    // Reads the title's painted pixels: there must be ink, none touching either side, and an
    // ellipsis column only for the long name.
    const PaintedText::Reading reading =
        PaintedText::read(bar->grab(stretch).toImage(), bar->titleColor(), bar->backgroundColor());
    QVERIFY(reading.hasInk);
    QVERIFY(!reading.touchesLeft);
    QVERIFY(!reading.touchesRight);
    QCOMPARE(reading.ellipsisColumn >= 0, shortened);
    QTRY_VERIFY(row(3));
    Screenshot::save(m_f.window(), QStringLiteral("concept_leading_stocks_title_%1").arg(shortened ? "long" : "short"));
}

void tst_QNConceptLeadingStocksViewController::screenshot()
{
    // A sector of the stand-in's day, with quotes that move on every request.
    QJsonArray stocks;
    int rank = 0;
    // Each code is looked up in the market. Its code without the two-letter prefix (mid(2)) and
    // its name go into the sector, with ranks 1 to 6.
    for (const char *code : {"sh600030", "sz300059", "sh601688", "sz000776", "sh600837", "sh600519"}) {
        const auto listed = m_market->stock(QString::fromLatin1(code));
        QVERIFY(listed);
        stocks.append(QJsonObject{{"code", listed->code.mid(2)}, {"name", listed->name}, {"sort", ++rank}});
    }
    const QNConceptItem item =
        QNConceptItem::conceptWithDictionary(QJsonObject{{"bk_name", QStringLiteral("券商")}, {"stocks", stocks}});
    m_market->setQuotesMove(true);
    logIn({QStringLiteral("sz300059")});
    QVERIFY(showScreen(item));
    // Three ticks, each waiting for the last load to end and for a fresh quote request, so the
    // rows have been refreshed several times before the capture.
    for (int i = 0; i < 3; ++i) {
        QTRY_VERIFY(!m_screen->quotationsModel()->isLoading());
        m_f.server().clearRequests();
        RepeatingTimer::advanceManualClock(5s);
        QTRY_VERIFY(!m_f.requests(kQuotation, "/q.php").isEmpty());
    }
    // Before saving, row 5 must have a price and row 1 (sz300059) its watchlist mark.
    QTRY_VERIFY(row(5) && row(5)->rulePriceLabel()->attributedText().text() != QStringLiteral("0.00"));
    QTRY_VERIFY(row(1)->addedIndicatorLabel()->isVisible());
    QCoreApplication::processEvents();
    Screenshot::save(m_f.window(), QStringLiteral("concept_leading_stocks"));
}

VELKO_TEST_MAIN(tst_QNConceptLeadingStocksViewController)
#include "tst_qnconceptleadingstocksviewcontroller.moc"
