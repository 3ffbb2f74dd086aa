// A double click, as desktop users give list items by habit, on the market screens'
// rows, index strip and concept stamps: the screen it opens comes once, and nothing of
// it is left behind once the user has gone back; the second click reaches nothing of
// the screen it opened either. On the watchlist's delete question it answers once, and
// the row that the question uncovers gets nothing. On a button that the first click
// swaps for another (the detail's ⊕ and ⊖, a leading stock's ⊕ turned into 已添加) it
// changes the watchlist once, and what took the button's place gets nothing.
#include "app/QNTabBarController.h"
#include "market/QNConceptLeadingStockTableViewCell.h"
#include "market/QNConceptLeadingStocksViewController.h"
#include "market/QNConceptsCollectionViewController.h"
#include "market/QNConceptsViewController.h"
#include "market/QNMarketIndexesView.h"
#include "market/QNOptionalStocksTableViewCell.h"
#include "market/QNOptionalStocksTableViewHandler.h"
#include "market/QNOptionalStocksViewController.h"
#include "market/QNStockDetailViewController.h"
#include "market/model/StockCodeHelpers.h"
#include "platform/foundation/RepeatingTimer.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/PointerShield.h"
#include "platform/ui/TableView.h"
#include "platform/ui/Window.h"
#include "support/MarketStandIn.h"
#include "support/ScreenFixture.h"
#include "support/SplitDoubleClick.h"
#include "support/StockItemLists.h"
#include "support/TestMain.h"
#include "ui/QNNavigationController.h"
#include "ui/QNScrollPageView.h"

#include <QtTest>

using namespace std::chrono_literals;

namespace {

const QString kQuotation = QStringLiteral("quotation");
const QString kChart = QStringLiteral("chart");

enum class Target { WatchlistRow, IndexOfTheStrip, ConceptStamp, LeadingStocksRow };

} // namespace

Q_DECLARE_METATYPE(Target)

class tst_DoubleClickOpensOnce : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void doubleClickPushesOneScreen_data();
    void doubleClickPushesOneScreen();
    void doubleClickAnswersTheDeleteQuestionOnce_data();
    void doubleClickAnswersTheDeleteQuestionOnce();
    void secondClickReachesNothingOfThePushedScreen_data();
    void secondClickReachesNothingOfThePushedScreen();
    void doubleClickOnTheDetailsButtonChangesTheWatchlistOnce_data();
    void doubleClickOnTheDetailsButtonChangesTheWatchlistOnce();
    void doubleClickOnALeadingStocksAddButtonAddsItOnly_data();
    void doubleClickOnALeadingStocksAddButtonAddsItOnly();
    void doubleClickOnEditPressesNoDelete_data();
    void doubleClickOnEditPressesNoDelete();

private:
    // Shows the screen that holds `target` and gives the widget to double-click there.
    QWidget *showTarget(Target target);
    // Requests only the opened screen sends while it is shown.
    int requestsOfTheOpenedScreen(Target target) const;
    // Pushes the detail of `code` on the stack shown and waits for its watchlist button.
    QNStockDetailViewController *showDetail(const QString &code);
    // The detail's watchlist button as the window paints it.
    QImage paintedWatchlistButton(QNStockDetailViewController *detail) const;

    ScreenFixture m_f;
    MarketStandIn *m_market = nullptr;
};

void tst_DoubleClickOpensOnce::init()
{
    QVERIFY(m_f.setUp());
    m_market = m_f.startMarket();
    m_market->setConceptStep(0);
    m_market->setWatchlist(m_f.demoPhone(), {QStringLiteral("sh600519"), QStringLiteral("sz000001")});
    m_f.signIn();
}

void tst_DoubleClickOpensOnce::cleanup()
{
    NavigationController::setAnimationsEnabled(false);
    PointerShield::setHoldMilliseconds(-1);
    for (AlertView *alert : AlertView::visibleAlerts())
        alert->dismissWithoutCallback();
    m_f.tearDown();
}

QWidget *tst_DoubleClickOpensOnce::showTarget(Target target)
{
    switch (target) {
    case Target::WatchlistRow:
    case Target::IndexOfTheStrip: {
        if (!m_f.showApplicationTabs(QNTabBarController::TabOptionalStocks))
            return nullptr;
        auto *screen = qobject_cast<QNOptionalStocksViewController *>(m_f.root());
        if (target == Target::IndexOfTheStrip)
            return screen->marketIndexesView()->containerViews().value(1);
        TableView *table = screen->stocksTableView();
        if (!QTest::qWaitFor([table] { return table->numberOfRows(0) == 2; }))
            return nullptr;
        auto *row = qobject_cast<QNOptionalStocksTableViewCell *>(table->cellForRow(IndexPath(0, 0)));
        return row ? row->nameLabel() : nullptr;
    }
    case Target::ConceptStamp:
    case Target::LeadingStocksRow: {
        if (!m_f.showApplicationTabs(QNTabBarController::TabConcepts))
            return nullptr;
        auto *board = qobject_cast<QNConceptsViewController *>(m_f.root());
        QNConceptsCollectionViewController *wall = board->todayConceptsViewController();
        if (!QTest::qWaitFor([wall] { return !wall->rows().isEmpty() && wall->rows().first().first()->isVisible(); }))
            return nullptr;
        Button *stamp = wall->rows().first().first();
        if (target == Target::ConceptStamp)
            return stamp;
        QTest::mouseClick(m_f.window()->windowHandle(), Qt::LeftButton, {},
                          stamp->mapTo(m_f.window(), stamp->rect().center()));
        auto *leading = qobject_cast<QNConceptLeadingStocksViewController *>(m_f.nav()->topViewController());
        if (!leading)
            return nullptr;
        if (!QTest::qWaitFor([leading] { return leading->tableView()->cellForRow(IndexPath(0, 1)) != nullptr; }))
            return nullptr;
        auto *row = qobject_cast<QNConceptLeadingStockTableViewCell *>(leading->tableView()->cellForRow(IndexPath(0, 1)));
        // The price: a label of styled text over the row.
        return row ? row->rulePriceLabel() : nullptr;
    }
    }
    return nullptr;
}

int tst_DoubleClickOpensOnce::requestsOfTheOpenedScreen(Target target) const
{
    // The stock detail alone loads charts; the leading stocks alone ask for quotes on the board.
    return int(target == Target::ConceptStamp ? m_f.requests(kQuotation, "/q.php").size()
                                              : m_f.requests(kChart).size());
}

QNStockDetailViewController *tst_DoubleClickOpensOnce::showDetail(const QString &code)
{
    auto *detail = new QNStockDetailViewController(code);
    detail->setTitle(QNStockDetailViewController::titleForStock(QStringLiteral("股票"), code));
    m_f.nav()->pushViewController(detail, true);
    const auto button = [detail] {
        BarButtonItem *item = detail->navigationItem()->rightBarButtonItem();
        QWidget *view = item ? item->customView() : nullptr;
        return view && view->isVisible();
    };
    return QTest::qWaitFor(button) ? detail : nullptr;
}

QImage tst_DoubleClickOpensOnce::paintedWatchlistButton(QNStockDetailViewController *detail) const
{
    QWidget *button = detail->navigationItem()->rightBarButtonItem()->customView();
    return m_f.window()->grab(QRect(button->mapTo(m_f.window(), QPoint(0, 0)), button->size())).toImage();
}

void tst_DoubleClickOpensOnce::doubleClickPushesOneScreen_data()
{
    QTest::addColumn<Target>("target");
    QTest::addColumn<QString>("opens");

    QTest::newRow("watchlist row") << Target::WatchlistRow << "QNStockDetailViewController";
    QTest::newRow("index of the strip") << Target::IndexOfTheStrip << "QNStockDetailViewController";
    QTest::newRow("concept stamp") << Target::ConceptStamp << "QNConceptLeadingStocksViewController";
    QTest::newRow("leading-stocks row") << Target::LeadingStocksRow << "QNStockDetailViewController";
}

void tst_DoubleClickOpensOnce::doubleClickPushesOneScreen()
{
    QFETCH(Target, target);
    QFETCH(QString, opens);

    QWidget *under = showTarget(target);
    QVERIFY(under);
    NavigationController *stack = m_f.nav();
    ViewController *before = stack->topViewController();
    const int depth = int(stack->viewControllers().size());

    // Both clicks come before the slide of the first push has moved a pixel: the
    // second lands on the screen being covered.
    NavigationController::setAnimationsEnabled(true);
    const QPoint point = under->mapTo(m_f.window(), under->rect().center());
    QTest::mouseDClick(m_f.window()->windowHandle(), Qt::LeftButton, {}, point);
    QTRY_VERIFY(!stack->isAnimating());
    QCOMPARE(stack->viewControllers().size(), depth + 1);
    QCOMPARE(QString::fromLatin1(stack->topViewController()->metaObject()->className()), opens);

    // One back leads to the screen clicked on, which nothing covers any more.
    qobject_cast<QNNavigationController *>(stack)->back();
    QTRY_VERIFY(!stack->isAnimating());
    QCOMPARE(stack->topViewController(), before);
    QVERIFY(m_f.flush());
    m_f.server().clearRequests();
    RepeatingTimer::advanceManualClock(12s);
    QVERIFY(m_f.flush());
    QCOMPARE(requestsOfTheOpenedScreen(target), 0);

    if (target == Target::LeadingStocksRow) {
        // The row the user opened is drawn as the others again, not grey.
        auto *leading = qobject_cast<QNConceptLeadingStocksViewController *>(before);
        TableView *table = leading->tableView();
        QVERIFY(table->indexPathsForSelectedRows().isEmpty());
        const QImage shown = table->grab().toImage();
        const auto besideTheRank = [&](int row) {
            const QRectF frame = table->rectForRow(IndexPath(0, row)).translated(0, -table->contentOffset().y());
            return shown.pixelColor(QPoint(4, int(frame.center().y())));
        };
        QCOMPARE(besideTheRank(1).name(), besideTheRank(2).name());
        QVERIFY(besideTheRank(1) != QColor(0xd9, 0xd9, 0xd9));
    }
}

void tst_DoubleClickOpensOnce::doubleClickAnswersTheDeleteQuestionOnce_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("server"); // "fast": answers between the two clicks; "slow": after both

    QTest::newRow("确定, answered between the clicks") << "确定" << "fast";
    QTest::newRow("确定, answered after both clicks") << "确定" << "slow";
    QTest::newRow("取消") << "取消" << "fast";
}

// Watchlist, 编辑股票, a row ticked, 删除, then a double click on the question's button.
void tst_DoubleClickOpensOnce::doubleClickAnswersTheDeleteQuestionOnce()
{
    QFETCH(QString, answer);
    QFETCH(QString, server);
    const QStringList codes{"sh600519", "sz000001", "sh601318", "sz002415", "sh600036", "sh600030"};
    m_market->setWatchlist(m_f.demoPhone(), codes);
    QVERIFY(m_f.showApplicationTabs(QNTabBarController::TabOptionalStocks));
    auto *screen = qobject_cast<QNOptionalStocksViewController *>(m_f.root());
    QVERIFY(screen);
    TableView *table = screen->stocksTableView();
    QTRY_COMPARE(table->numberOfRows(0), int(codes.size()));
    // However fast the machine, the second click comes within the double-click interval.
    PointerShield::setHoldMilliseconds(60 * 60 * 1000);

    const auto barButton = [](BarButtonItem *item, const char *name) {
        return item && item->customView() ? item->customView()->findChild<Button *>(QLatin1String(name)) : nullptr;
    };
    Button *edit = barButton(screen->navigationItem()->leftBarButtonItem(), "editButton");
    QVERIFY(edit);
    edit->sendTouchUpInside();
    QVERIFY(screen->isEditing());
    auto *first = qobject_cast<QNOptionalStocksTableViewCell *>(table->cellForRow(IndexPath(0, 0)));
    QVERIFY(first);
    first->checkBoxButton()->sendTouchUpInside();
    const QStringList ticked{codes.first()};
    QCOMPARE(codesOfStockItems(screen->tableHandler()->selectedStocksWhenEditing()), ticked);
    Button *remove = barButton(screen->navigationItem()->leftBarButtonItem(), "deleteButton");
    QVERIFY(remove);
    remove->sendTouchUpInside();
    QCOMPARE(AlertView::visibleAlerts().size(), 1);
    AlertView *alert = AlertView::visibleAlerts().first();
    Button *button = nullptr;
    for (Button *b : alert->findChildren<Button *>())
        if (b->currentTitle() == answer)
            button = b;
    QVERIFY(button);
    const QPoint point = button->mapTo(m_f.window(), button->rect().center());
    // A row of the list lies under the button.
    bool rowBeneath = false;
    for (int row = 0; row < table->numberOfRows(0); ++row) {
        QWidget *cell = table->cellForRow(IndexPath(0, row));
        rowBeneath = rowBeneath || (cell && cell->isVisible() && cell->rect().contains(cell->mapFrom(m_f.window(), point)));
    }
    QVERIFY(rowBeneath);

    const QString watchlist = QStringLiteral("watchlist");
    QWindow *display = m_f.window()->windowHandle();
    if (server == QLatin1String("slow"))
        m_f.server().holdReplies(watchlist, "/mystock/dels");
    if (server == QLatin1String("fast") && answer == QStringLiteral("确定")) {
        SplitDoubleClick::firstClick(display, point);
        QTRY_VERIFY(!screen->isEditing());
        QCOMPARE(table->numberOfRows(0), int(codes.size()) - 1);
        SplitDoubleClick::secondClick(display, point);
    } else {
        QTest::mouseDClick(display, Qt::LeftButton, {}, point);
    }
    QVERIFY(AlertView::visibleAlerts().isEmpty());

    if (answer == QStringLiteral("确定")) {
        QTRY_COMPARE(m_f.requests(watchlist, "/mystock/dels").size(), 1);
        if (server == QLatin1String("slow")) {
            QVERIFY(screen->isEditing());
            QCOMPARE(codesOfStockItems(screen->tableHandler()->selectedStocksWhenEditing()), ticked);
            m_f.server().releaseHeldReplies();
            QTRY_VERIFY(!screen->isEditing());
        }
        QCOMPARE(m_f.requests(watchlist, "/mystock/dels").first().queryValue(QStringLiteral("code")), codes.first());
        QCOMPARE(m_market->watchlist(m_f.demoPhone()), codes.mid(1));
    } else {
        QVERIFY(screen->isEditing());
        QCOMPARE(codesOfStockItems(screen->tableHandler()->selectedStocksWhenEditing()), ticked);
    }
    QVERIFY(m_f.flush());
    QCOMPARE(m_f.requests(watchlist, "/mystock/dels").size(), answer == QStringLiteral("确定") ? 1 : 0);
    // The row under the pointer opened nothing.
    QCOMPARE(m_f.nav()->topViewController(), screen);
    QCOMPARE(m_f.nav()->viewControllers().size(), 1);
}

void tst_DoubleClickOpensOnce::secondClickReachesNothingOfThePushedScreen_data()
{
    QTest::addColumn<int>("apart"); // milliseconds between the two presses
    QTest::addColumn<bool>("slide");

    QTest::newRow("80 ms, nothing sliding") << 80 << false;
    // The slide takes 300 ms: the second click comes once the leading stocks are in place.
    QTest::newRow("350 ms, after the slide") << 350 << true;
}

// 风口板块, a double click on a stamp: the first click opens the leading stocks, whose
// rows lie under the pointer once the slide is over; the second opens none of them.
void tst_DoubleClickOpensOnce::secondClickReachesNothingOfThePushedScreen()
{
    QFETCH(int, apart);
    QFETCH(bool, slide);
    QWidget *stamp = showTarget(Target::ConceptStamp);
    QVERIFY(stamp);
    NavigationController *stack = m_f.nav();
    const int depth = int(stack->viewControllers().size());
    // However slow the machine, the second click comes within the interval.
    PointerShield::setHoldMilliseconds(60 * 60 * 1000);
    NavigationController::setAnimationsEnabled(slide);
    QWindow *display = m_f.window()->windowHandle();
    const QPoint point = stamp->mapTo(m_f.window(), stamp->rect().center());

    SplitDoubleClick::firstClick(display, point);
    auto *leading = qobject_cast<QNConceptLeadingStocksViewController *>(stack->topViewController());
    QVERIFY(leading);
    QTRY_VERIFY(!stack->isAnimating());
    // A row of the leading stocks lies under the pointer.
    TableView *table = leading->tableView();
    QTRY_VERIFY(table->cellForRow(IndexPath(0, 0)));
    QWidget *under = m_f.window()->childAt(point);
    bool onARow = false;
    for (QWidget *w = under; w; w = w->parentWidget())
        onARow = onARow || qobject_cast<QNConceptLeadingStockTableViewCell *>(w);
    QVERIFY(onARow);
    QVERIFY(m_f.flush());
    m_f.server().clearRequests();

    SplitDoubleClick::secondClick(display, point, apart);
    QTRY_VERIFY(!stack->isAnimating());
    QCOMPARE(stack->topViewController(), leading);
    QCOMPARE(stack->viewControllers().size(), depth + 1);
    QVERIFY(m_f.flush());
    QCOMPARE(m_f.requests(kChart).size(), 0);
}

void tst_DoubleClickOpensOnce::doubleClickOnTheDetailsButtonChangesTheWatchlistOnce_data()
{
    QTest::addColumn<bool>("listed"); // the stock is in the watchlist: ⊖ shows first
    QTest::addColumn<int>("apart");

    QTest::newRow("⊕, 80 ms") << false << 80;
    QTest::newRow("⊕, 350 ms") << false << 350;
    QTest::newRow("⊖, 80 ms") << true << 80;
    QTest::newRow("⊖, 350 ms") << true << 350;
}

// The stock detail's ⊕ on a fast link: the answer to the first click puts ⊖ under the
// pointer before the second comes. The stock is added once and stays; the bar shows ⊖.
// ⊖ the other way round.
void tst_DoubleClickOpensOnce::doubleClickOnTheDetailsButtonChangesTheWatchlistOnce()
{
    QFETCH(bool, listed);
    QFETCH(int, apart);
    const QString watchlist = QStringLiteral("watchlist");
    const QString code = listed ? QStringLiteral("sh600519") : QStringLiteral("sh600036");
    QVERIFY(m_f.showStack(QStringLiteral("自选股")));
    // The button the detail of a stock on the other side of the list shows.
    QNStockDetailViewController *other = showDetail(listed ? QStringLiteral("sh600036") : QStringLiteral("sz000001"));
    QVERIFY(other);
    const QImage expected = paintedWatchlistButton(other);
    m_f.nav()->popViewControllerAnimated(false);
    QNStockDetailViewController *detail = showDetail(code);
    QVERIFY(detail);
    QVERIFY(paintedWatchlistButton(detail) != expected);
    QVERIFY(m_f.flush());
    m_f.server().clearRequests();
    // However slow the machine, the second click comes within the interval.
    PointerShield::setHoldMilliseconds(60 * 60 * 1000);
    QWidget *button = detail->navigationItem()->rightBarButtonItem()->customView();
    const QPoint point = button->mapTo(m_f.window(), button->rect().center());
    QWindow *display = m_f.window()->windowHandle();

    SplitDoubleClick::firstClick(display, point);
    QTRY_COMPARE(m_f.requests(watchlist).size(), 1);
    QTRY_COMPARE(paintedWatchlistButton(detail), expected);
    SplitDoubleClick::secondClick(display, point, apart);

    QVERIFY(m_f.flush());
    QCOMPARE(m_f.requests(watchlist, "/mystock/add").size(), listed ? 0 : 1);
    QCOMPARE(m_f.requests(watchlist, "/mystock/dels").size(), listed ? 1 : 0);
    QCOMPARE(m_market->watchlist(m_f.demoPhone()).contains(code), !listed);
    QCOMPARE(paintedWatchlistButton(detail), expected);
}

void tst_DoubleClickOpensOnce::doubleClickOnALeadingStocksAddButtonAddsItOnly_data()
{
    QTest::addColumn<int>("apart");
    QTest::newRow("80 ms") << 80;
    QTest::newRow("350 ms") << 350;
}

// A leading stock's ⊕: the first click adds it and the row shows 已添加 where ⊕ was;
// the second click opens no detail of the row.
void tst_DoubleClickOpensOnce::doubleClickOnALeadingStocksAddButtonAddsItOnly()
{
    QFETCH(int, apart);
    QWidget *price = showTarget(Target::LeadingStocksRow);
    QVERIFY(price);
    auto *leading = qobject_cast<QNConceptLeadingStocksViewController *>(m_f.nav()->topViewController());
    QVERIFY(leading);
    TableView *table = leading->tableView();
    QNConceptLeadingStockTableViewCell *row = nullptr;
    for (int i = 0; i < table->numberOfRows(0) && !row; ++i) {
        auto *cell = qobject_cast<QNConceptLeadingStockTableViewCell *>(table->cellForRow(IndexPath(0, i)));
        if (cell && cell->addButton()->isVisible())
            row = cell;
    }
    QVERIFY(row);
    const QString code = row->object()->code();
    const int depth = int(m_f.nav()->viewControllers().size());
    QVERIFY(m_f.flush());
    m_f.server().clearRequests();
    PointerShield::setHoldMilliseconds(60 * 60 * 1000);
    Button *add = row->addButton();
    const QPoint point = add->mapTo(m_f.window(), add->rect().center());
    QWindow *display = m_f.window()->windowHandle();

    SplitDoubleClick::firstClick(display, point);
    QTRY_COMPARE(m_f.requests(QStringLiteral("watchlist"), "/mystock/add").size(), 1);
    QTRY_VERIFY(row->addedIndicatorLabel()->isVisible());
    QVERIFY(!add->isVisible());
    SplitDoubleClick::secondClick(display, point, apart);

    QVERIFY(m_f.flush());
    QCOMPARE(m_f.nav()->topViewController(), leading);
    QCOMPARE(m_f.nav()->viewControllers().size(), depth);
    QCOMPARE(m_f.requests(kChart).size(), 0);
    QCOMPARE(m_f.requests(QStringLiteral("watchlist"), "/mystock/add").size(), 1);
    QVERIFY(m_market->watchlist(m_f.demoPhone()).contains(qn::stockCodeByPrefixedWithExchangeName(code)));
}

void tst_DoubleClickOpensOnce::doubleClickOnEditPressesNoDelete_data()
{
    QTest::addColumn<int>("apart");
    QTest::newRow("80 ms") << 80;
    QTest::newRow("350 ms") << 350;
}

// 自选股, a double click on 编辑股票: the list goes into edit mode and 删除 takes the
// button's place; the second click deletes nothing and asks nothing.
void tst_DoubleClickOpensOnce::doubleClickOnEditPressesNoDelete()
{
    QFETCH(int, apart);
    QVERIFY(m_f.showApplicationTabs(QNTabBarController::TabOptionalStocks));
    auto *screen = qobject_cast<QNOptionalStocksViewController *>(m_f.root());
    QVERIFY(screen);
    QTRY_COMPARE(screen->stocksTableView()->numberOfRows(0), 2);
    const auto barButton = [screen](const char *name) -> QWidget * {
        BarButtonItem *item = screen->navigationItem()->leftBarButtonItem();
        return item && item->customView() ? item->customView()->findChild<Button *>(QLatin1String(name)) : nullptr;
    };
    QWidget *edit = barButton("editButton");
    QTRY_VERIFY(edit && edit->isVisible());
    PointerShield::setHoldMilliseconds(60 * 60 * 1000);
    const QPoint point = edit->mapTo(m_f.window(), edit->rect().center());
    QWindow *display = m_f.window()->windowHandle();
    m_f.hud().clear();

    SplitDoubleClick::firstClick(display, point);
    QVERIFY(screen->isEditing());
    QWidget *remove = barButton("deleteButton");
    QVERIFY(remove && remove->isVisible());
    QVERIFY(remove->rect().contains(remove->mapFrom(m_f.window(), point)));

    SplitDoubleClick::secondClick(display, point, apart);
    QVERIFY(screen->isEditing());
    QCOMPARE(m_f.hud().calls(), QList<QNRecordingStatusHUD::Call>());
    QVERIFY(AlertView::visibleAlerts().isEmpty());
}

VELKO_TEST_MAIN(tst_DoubleClickOpensOnce)
#include "tst_doubleclickopensonce.moc"
