/*
 * Runs the add-stock screen inside the app's navigation stack, using ScreenFixture, a local market
 * server and the recording HUD. The show helper pushes a controller onto the "自选股" stack with a
 * watchlist and, optionally, a callback that appends each stock it reports to m_reported; it then
 * waits for the stock list. The tests cover layout and the first requests, add outcomes (HUD
 * messages, request parameters, the watchlist re-read and the row's mark), exact prefixed-code
 * matching, opening the detail, an add that finishes after the screen is popped, the faded button
 * while an add is under way, and an add whose answer is lost. The last test checks that keys typed
 * after leaving the screen do not reach its query. Clicks and keys go through the window handle so
 * that they follow the focus and hit testing a real user would meet.
 */
#include "core/services/QNRecordingStatusHUD.h"
#include "market/QNOptionalAddStockTableViewCell.h"
#include "market/QNOptionalAddView.h"
#include "market/QNOptionalAddViewController.h"
#include "market/QNStockDetailViewController.h"
#include "market/model/QNOptionalAddStocksListModel.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/PointerShield.h"
#include "platform/ui/TabBar.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/Window.h"
#include "support/MarketStandIn.h"
#include "support/RequestsUnderWay.h"
#include "support/ScreenFixture.h"
#include "support/Screenshot.h"
#include "support/StockItemLists.h"
#include "support/TestMain.h"
#include "ui/QNBaseViewController.h"
#include "ui/QNNavigationController.h"

#include <QLineEdit>
#include <QtTest>

// Registering the type lets QFETCH and addColumn carry a QList<Call>.
Q_DECLARE_METATYPE(QNRecordingStatusHUD::Call)

namespace {

using Call = QNRecordingStatusHUD::Call;

// Server name under which the /mystock routes are scripted, held and counted.
const QString kWatchlist = QStringLiteral("watchlist");

} // namespace

class tst_QNOptionalAddViewController : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void titleAndLayout();
    void addFlow_data();
    void addFlow();
    void marksCompareExactPrefixedCodes();
    void rowTapOpensTheDetail();
    void addGoesOnAfterTheScreenIsPopped();
    void addShowsItIsUnderWay();
    void addWhoseAnswerIsLostShowsTheServersWatchlist_data();
    void addWhoseAnswerIsLostShowsTheServersWatchlist();
    void keysAfterLeavingTheSearchLeaveItsQuery_data();
    void keysAfterLeavingTheSearchLeaveItsQuery();

private:
    QNOptionalAddViewController *show(const QStringList &watchlist, bool withCallback = true);
    void logIn(const QStringList &watchlist);
    void search(const QString &text);
    // A click of the pointer through the window, at `point` of `widget` (its middle by default).
    void click(QWidget *widget, QPoint point = QPoint(-1, -1));
    void type(const QString &latin1);
    QNOptionalAddStockTableViewCell *row(int index) const;

    ScreenFixture m_f;
    MarketStandIn *m_market = nullptr;
    // A QPointer goes null when the controller is destroyed, which lets a test confirm that a pop
    // deleted it.
    QPointer<QNOptionalAddViewController> m_add;
    QNStockItemList m_reported;
};

void tst_QNOptionalAddViewController::init()
{
    QVERIFY(m_f.setUp());
    m_market = m_f.startMarket();
    // The callback appends, so the list is emptied before each test.
    m_reported.clear();
}

void tst_QNOptionalAddViewController::cleanup()
{
    m_f.tearDown();
    // -1 restores the default hold after a test sets it to 0.
    PointerShield::setHoldMilliseconds(-1);
}

void tst_QNOptionalAddViewController::click(QWidget *widget, QPoint point)
{
    // (-1,-1) is the default that stands for the widget's middle.
    if (point == QPoint(-1, -1))
        point = widget->rect().center();
    // The press is sent to the window at the mapped point, so the window decides which widget
    // receives it.
    QTest::mouseClick(m_f.window()->windowHandle(), Qt::LeftButton, {}, widget->mapTo(m_f.window(), point));
}

void tst_QNOptionalAddViewController::type(const QString &latin1)
{
    // Keys go to the window handle and land wherever focus is. toLatin1 limits this helper to
    // Latin-1 characters.
    for (const QChar c : latin1)
        QTest::keyClick(m_f.window()->windowHandle(), c.toLatin1());
}

void tst_QNOptionalAddViewController::logIn(const QStringList &watchlist)
{
    // The server-side watchlist for the demo phone is set before signing in.
    m_market->setWatchlist(m_f.demoPhone(), watchlist);
    m_f.signIn();
}

QNOptionalAddViewController *tst_QNOptionalAddViewController::show(const QStringList &watchlist, bool withCallback)
{
    // Returns null on any failure, and each caller QVERIFYs the result.
    if (!m_f.showStack(QStringLiteral("自选股")) || !m_f.activateWindow())
        return nullptr;
    // As the watchlist opens it.
    auto *add = new QNOptionalAddViewController;
    add->setOptionalStocks(stockItemsWithCodes(watchlist));
    if (withCallback)
        add->setDidAddOptionalStockBlock([this](const QNStockItemPtr &stock) { m_reported << stock; });
    m_f.nav()->pushViewController(add, true);
    m_add = add;
    // A list that never loads also returns null.
    if (!QTest::qWaitFor([add] { return add->optionalAddStocksListModel()->hasLoadedList(); }))
        return nullptr;
    return add;
}

void tst_QNOptionalAddViewController::search(const QString &text)
{
    QNOptionalAddView *view = m_add->addView();
    view->placeholderButton()->sendTouchUpInside();
    QVERIFY(QTest::qWaitFor([view] { return view->isSearchFieldEditing(); }));
    // Clearing first means each search starts from empty text.
    view->searchBar()->clear();
    // Han characters come through an input method, as one change.
    const bool ascii = std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
    if (ascii)
        QTest::keyClicks(view->searchBar(), text);
    else
        view->searchBar()->insert(text);
}

QNOptionalAddStockTableViewCell *tst_QNOptionalAddViewController::row(int index) const
{
    return qobject_cast<QNOptionalAddStockTableViewCell *>(m_add->addView()->contentTableView()->cellForRow(IndexPath(0, index)));
}

void tst_QNOptionalAddViewController::titleAndLayout()
{
    logIn({QStringLiteral("sh600519")});
    QVERIFY(show({QStringLiteral("sh600519")}));
    QCOMPARE(m_add->title(), QStringLiteral("添加自选股"));
    QVERIFY(!m_add->hidesBottomBarWhenPushed());
    QCOMPARE(m_add->addView()->geometry(), m_add->view()->rect());
    // The tab bar stays on screen (hidesBottomBarWhenPushed is false), so the view height is 667 −
    // 64 − TabBar::kHeight.
    QCOMPARE(m_add->view()->height(), 667 - 64 - TabBar::kHeight);
    // The creation loads the stock list once and the screen's own watchlist once.
    QCOMPARE(m_f.requests(QStringLiteral("main"), "/stock/list").size(), 1);
    // The watchlist read can go out after the screen appears, hence QTRY.
    QTRY_COMPARE(m_f.requests(kWatchlist, "/mystock/get").size(), 1);

    search(QStringLiteral("600519"));
    QVERIFY(m_add->addView()->contentTableView()->isVisible());
    QVERIFY(row(0));
    QCOMPARE(row(0)->nameLabel()->text(), QStringLiteral("贵州茅台 (SH600519)"));
    QVERIFY(row(0)->isStockAdded());
    QCOMPARE(row(0)->addButton()->title(), QStringLiteral("已添加"));
    search(QStringLiteral("银行"));
    QVERIFY(m_add->addView()->dataMArray().size() > 3);
    QCoreApplication::processEvents();
    Screenshot::save(m_f.window(), QStringLiteral("add-stock-results"));
}

void tst_QNOptionalAddViewController::addFlow_data()
{
    QTest::addColumn<bool>("loggedIn");
    QTest::addColumn<int>("addCode");      // 0: the stand-in's own answer; -2: the server holds the stock already
    QTest::addColumn<int>("rereadCode");   // 0: the stand-in's own answer
    QTest::addColumn<QList<Call>>("hud");
    QTest::addColumn<bool>("reported");
    QTest::addColumn<bool>("marked");

    // Each Call holds a kind, a text and a delay. A success is dismissed after 1.0; a failure or a
    // login prompt after 2.0. In the last row the add is accepted but the re-read fails: the
    // success message still shows and the row is marked, but nothing is reported.
    const Call added{QNRecordingStatusHUD::Success, QStringLiteral("添加成功"), 0};
    const Call addedGoes{QNRecordingStatusHUD::DismissWithDelay, QString(), 1.0};
    const Call failed{QNRecordingStatusHUD::Failure, QStringLiteral("添加失败"), 0};
    const Call loginFirst{QNRecordingStatusHUD::Failure, QStringLiteral("请您先登录，再进行添加哦"), 0};
    const Call errorGoes{QNRecordingStatusHUD::DismissWithDelay, QString(), 2.0};

    QTest::newRow("accepted") << true << 0 << 0 << QList<Call>{added, addedGoes} << true << true;
    QTest::newRow("not logged in: nothing sent") << false << 0 << 0 << QList<Call>{loginFirst, errorGoes} << false << false;
    QTest::newRow("session expired (-1)") << true << -1 << 0 << QList<Call>{loginFirst, errorGoes} << false << false;
    QTest::newRow("refused (0)") << true << 400 << 0 << QList<Call>{failed, errorGoes} << false << false;
    QTest::newRow("unknown answer (3)") << true << 3 << 0 << QList<Call>{failed, errorGoes} << false << false;
    QTest::newRow("already in the watchlist") << true << -2 << 0 << QList<Call>{added, addedGoes} << true << true;
    QTest::newRow("server error page") << true << 500 << 0 << QList<Call>{failed, errorGoes} << false << false;
    QTest::newRow("accepted, re-read fails: no 添加失败")
        << true << 0 << 500 << QList<Call>{added, addedGoes} << false << true;
}

void tst_QNOptionalAddViewController::addFlow()
{
    QFETCH(bool, loggedIn);
    QFETCH(int, addCode);
    QFETCH(int, rereadCode);
    QFETCH(QList<Call>, hud);
    QFETCH(bool, reported);
    QFETCH(bool, marked);

    if (loggedIn)
        logIn({QStringLiteral("sh600519")});
    QVERIFY(show({QStringLiteral("sh600519")}));
    // Without a login the screen does not read the watchlist.
    QTRY_COMPARE(m_f.requests(kWatchlist, "/mystock/get").size(), loggedIn ? 1 : 0);
    // Replies are scripted before the search, so the add meets them.
    if (addCode == 500)
        m_f.server().setReply(kWatchlist, "/mystock/add", ScriptedReply::text("down", "text/plain", 500));
    else if (addCode == 400)
        m_market->setScriptedCode("/mystock/add", 0, QStringLiteral("refused"));
    else if (addCode == -2)
        m_market->setWatchlist(m_f.demoPhone(), {QStringLiteral("sh600519"), QStringLiteral("sz300059")});
    else if (addCode != 0)
        m_market->setScriptedCode("/mystock/add", addCode, QStringLiteral("no"));
    if (rereadCode == 500)
        m_f.server().setReply(kWatchlist, "/mystock/get", ScriptedReply::text("down", "text/plain", 500));

    search(QStringLiteral("300059"));
    QCOMPARE(m_add->addView()->dataMArray().size(), 1);
    QVERIFY(!row(0)->isStockAdded());
    QCOMPARE(m_add->addView()->dataMArray().first().code(), QStringLiteral("sz300059"));
    row(0)->addButton()->sendTouchUpInside();

    // QTRY waits for the expected calls; the exact compare at the end then proves no further
    // message came.
    QTRY_COMPARE(QNRecordingStatusHUD::processRecorder().calls(), hud);
    if (loggedIn) {
        QTRY_COMPARE(m_f.requests(kWatchlist, "/mystock/add").size(), 1);
        const RecordedRequest request = m_f.requests(kWatchlist, "/mystock/add").first();
        QCOMPARE(request.queryValue(QStringLiteral("code")), QStringLiteral("sz300059"));
        // The add sends the code, bus=1 and the session's sid.
        QCOMPARE(request.queryValue(QStringLiteral("bus")), QStringLiteral("1"));
        QCOMPARE(request.queryValue(QStringLiteral("sid")), m_f.sid());
    } else {
        QVERIFY(m_f.requests(kWatchlist).isEmpty());
    }
    // After an accepted add, the watchlist is read again once.
    const int reads = hud.first().text == QStringLiteral("添加成功") ? 2 : 1;
    QTRY_COMPARE(m_f.requests(kWatchlist, "/mystock/get").size(), loggedIn ? reads : 0);
    // What the add reports comes with the answer of that read.
    QTRY_VERIFY(requestPathsUnderWay(m_f.server().port(kWatchlist)).isEmpty());
    QTRY_COMPARE(row(0)->isStockAdded(), marked);
    QCOMPARE(row(0)->addButton()->isEnabled(), !marked);
    QCOMPARE(m_reported.size(), reported ? 1 : 0);
    if (reported) {
        // The reported stock carries the code, the name from the search list and hasAdded, with no
        // quotation.
        QCOMPARE(m_reported.first()->code(), QStringLiteral("sz300059"));
        QCOMPARE(m_reported.first()->name(), QStringLiteral("东方财富"));
        QVERIFY(m_reported.first()->hasAdded());
        QVERIFY(!m_reported.first()->quotation());
    }
    // The message stays the only one.
    QCOMPARE(QNRecordingStatusHUD::processRecorder().calls(), hud);
}

void tst_QNOptionalAddViewController::marksCompareExactPrefixedCodes()
{
    // The index sh000001 is in the list; the stock sz000001 is not.
    logIn({QStringLiteral("sh000001")});
    QVERIFY(show({QStringLiteral("sh000001")}));
    search(QStringLiteral("000001"));
    const QNOptionalAddStocksItemList results = m_add->addView()->dataMArray();
    // find_if returns end() when nothing matches, which gives results.size(); the next two checks
    // reject that.
    const qsizetype stock = std::find_if(results.begin(), results.end(), [](const QNOptionalAddStocksItem &item) {
                                return item.code() == QStringLiteral("sz000001");
                            }) - results.begin();
    const qsizetype index = std::find_if(results.begin(), results.end(), [](const QNOptionalAddStocksItem &item) {
                                return item.code() == QStringLiteral("sh000001");
                            }) - results.begin();
    QVERIFY(stock < results.size());
    QVERIFY(index < results.size());
    QVERIFY(!row(int(stock))->isStockAdded());
    QVERIFY(row(int(index))->isStockAdded());

    // Adding the stock reports the stock, not the index that shares its digits.
    row(int(stock))->addButton()->sendTouchUpInside();
    // The stock that was added is reported with its own name, not as the index that shares its
    // digits.
    QTRY_COMPARE(m_reported.size(), 1);
    QCOMPARE(m_reported.first()->code(), QStringLiteral("sz000001"));
    QCOMPARE(m_reported.first()->name(), QStringLiteral("平安银行"));
    QTRY_VERIFY(row(int(stock))->isStockAdded());
    QVERIFY(row(int(index))->isStockAdded());
}

void tst_QNOptionalAddViewController::rowTapOpensTheDetail()
{
    // No login and an empty watchlist: only the row tap matters here.
    QVERIFY(show({}));
    search(QStringLiteral("000001"));
    const QNOptionalAddStocksItem first = m_add->addView()->dataMArray().first();
    // Tapping the name side of row 0 pushes the detail screen.
    QTest::mouseClick(row(0), Qt::LeftButton, {}, QPoint(30, 20));
    auto *detail = qobject_cast<QNStockDetailViewController *>(m_f.nav()->topViewController());
    QVERIFY(detail);
    QCOMPARE(detail->stockCode(), first.code());
    QString exchange = first.code().left(2).toUpper();
    // The title is the name, a newline, the upper-case exchange, a colon and the digits: for
    // sz000001 it is the name followed by "\nSZ:000001".
    QCOMPARE(detail->title(), first.name() + QStringLiteral("\n") + exchange + QStringLiteral(":") + first.code().mid(2));
    QVERIFY(!detail->previewStock());
}

void tst_QNOptionalAddViewController::addGoesOnAfterTheScreenIsPopped()
{
    logIn({});
    QVERIFY(show({}));
    QTRY_COMPARE(m_f.requests(kWatchlist, "/mystock/get").size(), 1);
    search(QStringLiteral("600519"));
    // Holding the add reply keeps it pending while the screen is popped.
    m_f.server().holdReplies(kWatchlist, "/mystock/add");
    row(0)->addButton()->sendTouchUpInside();
    QTRY_COMPARE(m_f.requests(kWatchlist, "/mystock/add").size(), 1);
    m_f.nav()->popViewControllerAnimated(true);
    // A null m_add shows the controller was deleted.
    QTRY_VERIFY(!m_add);
    m_f.server().releaseHeldReplies();
    // The user still hears the answer; nothing else happens.
    const Call added{QNRecordingStatusHUD::Success, QStringLiteral("添加成功"), 0};
    QTRY_VERIFY(QNRecordingStatusHUD::processRecorder().calls().contains(added));
    // Once the controller is gone there is no re-read and no report.
    QCOMPARE(m_f.requests(kWatchlist, "/mystock/get").size(), 1);
    QVERIFY(m_reported.isEmpty());
}

// From the tap on ⊕ until the server has answered, ⊕ shows faded and further taps
// send nothing; the acceptance brings "已添加" at once, before the watchlist read
// that follows it.
void tst_QNOptionalAddViewController::addShowsItIsUnderWay()
{
    logIn({});
    QVERIFY(show({}));
    QTRY_COMPARE(m_f.requests(kWatchlist, "/mystock/get").size(), 1);
    search(QStringLiteral("600519"));
    QVERIFY(row(0));
    QCoreApplication::processEvents();
    // Red pixels of the idle ⊕ button set the baseline, which must exceed 20.
    const QColor red(0xed, 0x32, 0x32);
    const int idle = Screenshot::pixelsLike(row(0)->addButton(), red);
    QVERIFY2(idle > 20, qPrintable(QString::number(idle)));

    m_f.server().holdReplies(kWatchlist, "/mystock/add");
    // Holding both routes lets the add and the read that follows it be released one at a time.
    m_f.server().holdReplies(kWatchlist, "/mystock/get");
    Button *add = row(0)->addButton();
    QTest::mouseClick(add, Qt::LeftButton, {}, add->rect().center());
    QTRY_COMPARE(m_f.requests(kWatchlist, "/mystock/add").size(), 1);
    QCoreApplication::processEvents();
    const auto faded = [&] {
        const int underWay = Screenshot::pixelsLike(row(0)->addButton(), red);
        // Faded means fewer than a quarter of the idle red pixels: with an idle count of 200,
        // under 50.
        return underWay < idle / 4;
    };
    QVERIFY(faded());
    Screenshot::save(m_f.window(), QStringLiteral("add-stock-adding"));
    add = row(0)->addButton();
    QTest::mouseClick(add, Qt::LeftButton, {}, add->rect().center());
    QVERIFY(m_f.flush());
    // After the flush the add count is still 1, so the tap on the faded button sent nothing.
    QCOMPARE(m_f.requests(kWatchlist, "/mystock/add").size(), 1);

    // Accepted, while the watchlist read after it is still on its way.
    QVERIFY(m_f.server().releaseHeldReply(0));
    QTRY_VERIFY(row(0)->isStockAdded());
    QCOMPARE(row(0)->addButton()->title(), QStringLiteral("已添加"));
    QTRY_COMPARE(m_f.requests(kWatchlist, "/mystock/get").size(), 2);
    add = row(0)->addButton();
    QTest::mouseClick(add, Qt::LeftButton, {}, add->rect().center());
    QVERIFY(m_f.flush());
    // Once marked, the button sends nothing more, even while the read is pending.
    QCOMPARE(m_f.requests(kWatchlist, "/mystock/add").size(), 1);

    m_f.server().releaseHeldReplies();
    // The report arrives only after the held read has been answered.
    QTRY_COMPARE(m_reported.size(), 1);
    QVERIFY(row(0)->isStockAdded());
    // The server's watchlist started empty, so exactly one add reached it.
    QCOMPARE(m_market->watchlist(m_f.demoPhone()), QStringList{QStringLiteral("sh600519")});
}

void tst_QNOptionalAddViewController::addWhoseAnswerIsLostShowsTheServersWatchlist_data()
{
    QTest::addColumn<bool>("taken"); // whether the server added the stock before the link broke
    QTest::newRow("the server took it") << true;
    QTest::newRow("the server refused it") << false;
}

// The add goes out, the server acts on it (or refuses it), and the link breaks before
// its answer: the user hears that the outcome is unknown, and the row then shows what
// the watchlist read back from the server holds.
void tst_QNOptionalAddViewController::addWhoseAnswerIsLostShowsTheServersWatchlist()
{
    QFETCH(bool, taken);
    logIn({QStringLiteral("sh600519")});
    QVERIFY(show({QStringLiteral("sh600519")}));
    QTRY_COMPARE(m_f.requests(kWatchlist, "/mystock/get").size(), 1);
    if (!taken)
        m_market->setScriptedCode("/mystock/add", 0, QStringLiteral("refused"));
    // The server acts on the add and then closes the connection without answering.
    m_f.server().closeAfterTaking(kWatchlist, "/mystock/add");
    search(QStringLiteral("300059"));
    QVERIFY(row(0));
    QCoreApplication::processEvents();
    // ⊕ is drawn in red; "已添加" in grey, with no image.
    const QColor red(0xed, 0x32, 0x32);
    const int plus = Screenshot::pixelsLike(row(0)->addButton(), red);
    QVERIFY2(plus > 20, qPrintable(QString::number(plus)));
    row(0)->addButton()->sendTouchUpInside();

    // An unknown outcome shows an Info message that is dismissed after 3.0.
    const QList<Call> unknown{{QNRecordingStatusHUD::Info, QStringLiteral("添加结果未知，请稍后查看自选股"), 0},
                              {QNRecordingStatusHUD::DismissWithDelay, QString(), 3.0}};
    QTRY_COMPARE(QNRecordingStatusHUD::processRecorder().calls(), unknown);
    QCOMPARE(m_f.requests(kWatchlist, "/mystock/add").size(), 1);
    // The server's watchlist holds the stock exactly when it was taken.
    QCOMPARE(m_market->watchlist(m_f.demoPhone()).contains(QStringLiteral("sz300059")), taken);
    // The watchlist is read again, and the row follows its answer.
    QTRY_COMPARE(m_f.requests(kWatchlist, "/mystock/get").size(), 2);
    QTRY_VERIFY(requestPathsUnderWay(m_f.server().port(kWatchlist)).isEmpty());
    QTRY_COMPARE(row(0)->isStockAdded(), taken);
    QCoreApplication::processEvents();
    Screenshot::save(m_f.window(), taken ? QStringLiteral("add-stock-lost-answer-taken")
                                         : QStringLiteral("add-stock-lost-answer-refused"));
    const int shown = Screenshot::pixelsLike(row(0)->addButton(), red);
    if (taken) {
        // A taken stock shows no red at all: the "已添加" title is drawn in grey 0x7a, within a
        // tolerance of 30.
        QVERIFY2(shown == 0, qPrintable(QString::number(shown)));
        QCOMPARE(row(0)->addButton()->title(), QStringLiteral("已添加"));
        QVERIFY(Screenshot::pixelsLike(row(0)->addButton(), QColor(0x7a, 0x7a, 0x7a), 30) > 20);
    } else {
        // A refused stock brings the red ⊕ back, with at least three quarters of its earlier pixel
        // count.
        QVERIFY2(shown > plus * 3 / 4, qPrintable(QStringLiteral("%1 of %2").arg(shown).arg(plus)));
    }
    QCOMPARE(row(0)->addButton()->isEnabled(), !taken);
    // The watchlist screen hears of a stock the server holds.
    QCOMPARE(m_reported.size(), taken ? 1 : 0);
    if (taken)
        QCOMPARE(m_reported.first()->code(), QStringLiteral("sz300059"));
    QCOMPARE(QNRecordingStatusHUD::processRecorder().calls(), unknown);
}

void tst_QNOptionalAddViewController::keysAfterLeavingTheSearchLeaveItsQuery_data()
{
    QTest::addColumn<bool>("otherTab"); // another tab chosen, else a row's detail opened
    QTest::newRow("a row's detail opened") << false;
    QTest::newRow("another tab chosen") << true;
}

// The user types a query, opens a row's detail (nothing to type in there) or another
// tab, and types on: the query behind stays as it was, with its rows. Back on the
// search, what they type goes on into the query.
void tst_QNOptionalAddViewController::keysAfterLeavingTheSearchLeaveItsQuery()
{
    QFETCH(bool, otherTab);
    // Index 2 is the tab that the otherTab case later returns to.
    QVERIFY(m_f.showApplicationTabs(2) && m_f.activateWindow());
    // The clicks here follow pushes at once, as no double click does.
    PointerShield::setHoldMilliseconds(0);
    // The test builds the controller itself, without a watchlist or callback, and waits for its
    // list.
    auto *add = new QNOptionalAddViewController;
    m_f.nav()->pushViewController(add, true);
    m_add = add;
    QTRY_VERIFY(add->optionalAddStocksListModel()->hasLoadedList());
    QNOptionalAddView *view = add->addView();
    QTRY_VERIFY(view->isVisible());
    click(view->placeholderButton());
    QTRY_VERIFY(view->isSearchFieldEditing());
    type(QStringLiteral("600"));
    QCOMPARE(view->searchBar()->text(), QStringLiteral("600"));
    QTRY_VERIFY(row(0));
    const QString firstCode = view->dataMArray().first().code();
    const int rowCount = int(view->dataMArray().size());

    TabBar *bar = m_f.tabs()->tabBar();
    const auto clickTab = [&](int index) {
        // Clicks the centre of slice i when the bar is cut into four equal slices: index 3 lands
        // at 7/8 of the width.
        click(bar, QPoint(bar->width() * (2 * index + 1) / 8, bar->height() / 2));
    };
    if (otherTab) {
        clickTab(3);
        QTRY_COMPARE(m_f.tabs()->selectedIndex(), 3);
    } else {
        click(row(0), QPoint(30, 20));
        QTRY_VERIFY(qobject_cast<QNStockDetailViewController *>(m_f.nav()->topViewController()));
        QTRY_VERIFY(m_f.nav()->topViewController()->view()->isVisible());
    }
    // The search view is now hidden.
    QVERIFY(!view->isVisible());
    type(QStringLiteral("1"));
    QTest::keyClick(m_f.window()->windowHandle(), Qt::Key_Backspace);
    // The keys "1", Backspace and "2" would change the field if they reached it; the next checks
    // show the text and the rows are unchanged.
    type(QStringLiteral("2"));
    QCOMPARE(view->searchBar()->text(), QStringLiteral("600"));
    QCOMPARE(int(view->dataMArray().size()), rowCount);
    QCOMPARE(view->dataMArray().first().code(), firstCode);

    if (otherTab) {
        clickTab(2);
        QTRY_COMPARE(m_f.tabs()->selectedIndex(), 2);
    } else {
        // Presses the detail screen's back button.
        click(m_f.nav()->topViewController()->navigationItem()->leftBarButtonItem()->customView());
        QTRY_COMPARE(m_f.nav()->topViewController(), add);
    }
    QTRY_VERIFY(view->isVisible());
    type(QStringLiteral("5"));
    // Back on the search, typing appends, so the text becomes "6005".
    QCOMPARE(view->searchBar()->text(), QStringLiteral("6005"));
}

VELKO_TEST_MAIN(tst_QNOptionalAddViewController)
#include "tst_qnoptionaladdviewcontroller.moc"
