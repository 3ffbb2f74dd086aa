/*
 * Checks the object that serves the watchlist table as both its data source and its delegate. It
 * supplies one section of 50-point rows under a 35-point header, and opens a stock on a tap
 * outside edit mode. It keeps edit-mode ticks tied to stock items, not to row numbers, and reports
 * a swipe opening, a deletion and the return to rest through callbacks. Each test builds a fresh
 * 375 by 600 table holding four stocks, and changes to the handler's list or edit flag reach the
 * cells and the header only through reloadData.
 */
#include "market/QNOptionalStocksSectionHeaderView.h"
#include "market/QNOptionalStocksTableViewCell.h"
#include "market/QNOptionalStocksTableViewHandler.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "support/StockItemLists.h"
#include "support/TestMain.h"

#include <QPushButton>
#include <QtTest>

class tst_QNOptionalStocksTableViewHandler : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void servesRowsAndHeader();
    void tapsOpenOutsideEditing();
    void ticksBelongToStocks();
    void swipeCallbacks();

private:
    // qobject_cast yields null when the row has no cell or its cell is of another type.
    QNOptionalStocksTableViewCell *cellAt(int row) const;

    TableView *m_table = nullptr;
    QNOptionalStocksTableViewHandler *m_handler = nullptr;
};

void tst_QNOptionalStocksTableViewHandler::init()
{
    m_table = new TableView;
    m_table->resize(375, 600);
    m_handler = new QNOptionalStocksTableViewHandler(m_table);
    // The handler is set as both data source and delegate before the list is given and the table
    // reloaded, so the first layout already asks it for rows and for the header.
    m_table->setDataSource(m_handler);
    m_table->setDelegate(m_handler);
    m_handler->setStockItems(stockItemsWithCodes({"sh600519", "sz000001", "sh601318", "sz300059"}));
    m_table->reloadData();
    m_table->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_table));
}

void tst_QNOptionalStocksTableViewHandler::cleanup()
{
    delete m_table;
    delete m_handler;
    m_table = nullptr;
    m_handler = nullptr;
}

QNOptionalStocksTableViewCell *tst_QNOptionalStocksTableViewHandler::cellAt(int row) const
{
    return qobject_cast<QNOptionalStocksTableViewCell *>(m_table->cellForRow(IndexPath(0, row)));
}

void tst_QNOptionalStocksTableViewHandler::servesRowsAndHeader()
{
    QCOMPARE(m_table->numberOfRows(0), 4);
    // Row 0 starts at y 35, right under the 35-point header, and is 50 points high across the full
    // 375 width.
    QCOMPARE(m_table->rectForRow(IndexPath(0, 0)), QRectF(0, 35, 375, 50));
    auto *header = qobject_cast<QNOptionalStocksSectionHeaderView *>(m_table->headerViewForSection(0));
    QVERIFY(header);
    QCOMPARE(header->nameLabel()->text(), QStringLiteral("股票名称"));
    QCOMPARE(header->priceLabel()->text(), QStringLiteral("现价"));
    QCOMPARE(header->changeRatioLabel()->text(), QStringLiteral("今日涨幅"));
    QVERIFY(!header->isEditing());
    // The support list builds names from codes, so row 2 shows the name made from its code and
    // holds the handler's own item.
    QCOMPARE(cellAt(2)->nameLabel()->text(), QStringLiteral("股票sh601318"));
    QVERIFY(cellAt(2)->object() == m_handler->stockItems().at(2));
    // A separator inset of 0 means separators run the full width.
    QCOMPARE(cellAt(2)->separatorInset(), 0);

    // Edit mode reaches the header and the cells only after reloadData, and the header is fetched
    // again because the reload may hand back a different view.
    m_handler->setEditing(true);
    m_table->reloadData();
    header = qobject_cast<QNOptionalStocksSectionHeaderView *>(m_table->headerViewForSection(0));
    QVERIFY(header->isEditing());
    QVERIFY(cellAt(0)->isEditingStock());
}

void tst_QNOptionalStocksTableViewHandler::tapsOpenOutsideEditing()
{
    // No callback: nothing happens.
    QTest::mouseClick(cellAt(1), Qt::LeftButton);
    QStringList opened;
    QList<IndexPath> paths;
    // The callback receives the tapped stock and its index path; the lambda captures both lists by
    // reference.
    m_handler->setDidSelectCellBlock([&](const QNStockItemPtr &stock, const IndexPath &path) {
        opened << stock->code();
        paths << path;
    });
    QTest::mouseClick(cellAt(1), Qt::LeftButton);
    QCOMPARE(opened, QStringList{"sz000001"});
    QCOMPARE(paths, QList<IndexPath>{IndexPath(0, 1)});

    // In edit mode a tap ticks instead, and the row does not stay selected.
    m_handler->setEditing(true);
    m_table->reloadData();
    // In edit mode the same kind of tap adds the row to the handler's ticked paths, opens nothing,
    // and leaves the table's own selection empty.
    QTest::mouseClick(cellAt(3), Qt::LeftButton);
    QCOMPARE(opened.size(), 1);
    QVERIFY(cellAt(3)->markedSelected());
    QCOMPARE(m_handler->selectedIndexPathsWhenEditing(), QList<IndexPath>{IndexPath(0, 3)});
    QVERIFY(m_table->indexPathsForSelectedRows().isEmpty());
}

void tst_QNOptionalStocksTableViewHandler::ticksBelongToStocks()
{
    m_handler->setEditing(true);
    m_table->reloadData();
    // One tick goes through the box's touch event and one through a tap on the row, and both end
    // up in the handler's selection in row order.
    cellAt(1)->checkBoxButton()->sendTouchUpInside();
    QTest::mouseClick(cellAt(3), Qt::LeftButton);
    QCOMPARE(codesOfStockItems(m_handler->selectedStocksWhenEditing()), (QStringList{"sz000001", "sz300059"}));

    // The rows change under the ticks (a stock comes in at the top, one goes away):
    // the ticks stay on the same stocks.
    m_handler->setStockItems(stockItemsWithCodes({"sz002415", "sh600519", "sz000001", "sh601318"}));
    m_table->reloadData();
    // Traced: sz000001 moves from row 1 to row 2 and keeps its tick, sz300059 has left the list so
    // its tick goes, and the new row 0 and sh600519, now at row 1, stay unticked.
    QCOMPARE(codesOfStockItems(m_handler->selectedStocksWhenEditing()), QStringList{"sz000001"});
    QCOMPARE(m_handler->selectedIndexPathsWhenEditing(), QList<IndexPath>{IndexPath(0, 2)});
    QVERIFY(!cellAt(1)->markedSelected());
    QVERIFY(cellAt(2)->markedSelected());

    // Unticking, and leaving or entering edit mode, clear them.
    cellAt(2)->checkBoxButton()->sendTouchUpInside();
    QVERIFY(m_handler->selectedStocksWhenEditing().isEmpty());
    cellAt(0)->checkBoxButton()->sendTouchUpInside();
    QCOMPARE(m_handler->selectedStocksWhenEditing().size(), 1);
    // Leaving edit mode clears the selection, and entering it again starts with an empty one.
    m_handler->setEditing(false);
    QVERIFY(m_handler->selectedStocksWhenEditing().isEmpty());
    m_handler->setEditing(true);
    QVERIFY(m_handler->selectedStocksWhenEditing().isEmpty());
}

void tst_QNOptionalStocksTableViewHandler::swipeCallbacks()
{
    QStringList events;
    m_handler->setWillShowSlideActionButtons([&events](const QNStockItemPtr &stock, const IndexPath &path) {
        events << QStringLiteral("show %1 %2").arg(stock->code()).arg(path.row);
    });
    m_handler->setDidFinishShowSlideActionButtons([&events] { events << QStringLiteral("rest"); });
    m_handler->setDidRequireToDeleteCellBlock([&events](const QNStockItemPtr &stock, const IndexPath &path) {
        events << QStringLiteral("delete %1 %2").arg(stock->code()).arg(path.row);
    });

    // A swipe that opens, then a touch elsewhere that closes.
    const QPoint start(300, 35 + 2 * 50 + 25);
    QTest::mousePress(m_table, Qt::LeftButton, {}, start);
    // Ten moves of 15 points each, 20 ms apart, drag the row 150 points left, and the release
    // there after 200 ms leaves it open.
    for (int step = 1; step <= 10; ++step)
        QTest::mouseMove(m_table, start - QPoint(15 * step, 0), 20);
    QTest::mouseRelease(m_table, Qt::LeftButton, {}, start - QPoint(150, 0), 200);
    QCOMPARE(events, QStringList{"show sh601318 2"});
    // The open row offers a single 75-point delete button whose style sheet holds the grey and the
    // white.
    const QList<QPushButton *> buttons = cellAt(2)->actionButtons();
    QCOMPARE(buttons.size(), 1);
    QCOMPARE(buttons.first()->text(), QStringLiteral("删除"));
    QCOMPARE(buttons.first()->width(), 75);
    QVERIFY(buttons.first()->styleSheet().contains(QStringLiteral("#7a7a7a")));
    QVERIFY(buttons.first()->styleSheet().contains(QStringLiteral("#ffffff")));
    // A tap on another row closes the open one, and the only new event is rest, with no second
    // show.
    QTest::mouseClick(cellAt(0), Qt::LeftButton);
    QCOMPARE(events, (QStringList{"show sh601318 2", "rest"}));

    // The button deletes, then the row slides back.
    events.clear();
    // Opening a row in code reports show just as a swipe does. Tapping its button then reports
    // delete with the same stock and row, then rest, and no row is left open.
    QVERIFY(m_table->setRowSwipedOpen(IndexPath(0, 1), true));
    QTest::mouseClick(cellAt(1)->actionButtons().first(), Qt::LeftButton);
    QCOMPARE(events, (QStringList{"show sz000001 1", "delete sz000001 1", "rest"}));
    QCOMPARE(m_table->swipedOpenRow(), IndexPath());

    // A swipe let go before it opened ends at rest too.
    events.clear();
    QTest::mousePress(m_table, Qt::LeftButton, {}, start);
    // Four moves of 5 points reach only 20 points, too short to open the row, so rest is the only
    // report and no show comes.
    for (int step = 1; step <= 4; ++step)
        QTest::mouseMove(m_table, start - QPoint(5 * step, 0), 20);
    QTest::mouseRelease(m_table, Qt::LeftButton, {}, start - QPoint(20, 0), 200);
    QCOMPARE(events, QStringList{"rest"});
}

VELKO_TEST_MAIN(tst_QNOptionalStocksTableViewHandler)
#include "tst_qnoptionalstockstableviewhandler.moc"
