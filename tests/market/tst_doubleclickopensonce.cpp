// A double click, as desktop users give list items by habit, on the market screens'
// rows, index strip and concept stamps: the screen it opens comes once, and nothing of
// it is left behind once the user has gone back.
#include "app/QNTabBarController.h"
#include "market/QNConceptLeadingStockTableViewCell.h"
#include "market/QNConceptLeadingStocksViewController.h"
#include "market/QNConceptsCollectionViewController.h"
#include "market/QNConceptsViewController.h"
#include "market/QNMarketIndexesView.h"
#include "market/QNOptionalStocksTableViewCell.h"
#include "market/QNOptionalStocksViewController.h"
#include "market/QNStockDetailViewController.h"
#include "platform/foundation/RepeatingTimer.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/Window.h"
#include "support/MarketStandIn.h"
#include "support/ScreenFixture.h"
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

private:
    // Shows the screen that holds `target` and gives the widget to double-click there.
    QWidget *showTarget(Target target);
    // Requests only the opened screen sends while it is shown.
    int requestsOfTheOpenedScreen(Target target) const;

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

VELKO_TEST_MAIN(tst_DoubleClickOpensOnce)
#include "tst_doubleclickopensonce.moc"
