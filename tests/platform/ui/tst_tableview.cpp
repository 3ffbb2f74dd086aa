/*
 * Tests TableView by driving it with one Rows object that serves as both its data source and its
 * delegate. Each test fills Rows' height tables and flags, reloads the table, then moves it by
 * content offsets, mouse clicks, drags or direct calls, and checks geometry, visible rows,
 * selection and swipe state. Rows records every delegate callback it receives (selections,
 * deselections, action runs, swipe show and rest events), so tests can compare both what was
 * called and in what order. init builds a fresh 375×667 table for each test, and every expected
 * pixel value below assumes that size.
 */
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "support/TestMain.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

namespace {
// A list whose rows are described by a table of heights per section.
class Rows : public QObject, public TableViewDataSource, public TableViewDelegate
{
public:
    QList<QList<qreal>> heights; // per section, per row (negative: the table's default)
    QList<qreal> headerHeights;  // per section; missing: no header
    QList<qreal> footerHeights;  // per section; missing: no footer
    QSet<int> hiddenFooters;     // sections whose footer view hides itself
    // When false, cellForRow never asks the table for a reusable cell, so every call builds a new
    // one and the table alone must keep the live count down.
    bool dequeue = true;
    // When true, cellForRow returns nullptr for every row, which lets badDataSourcesDoNotCrash
    // check how the table copes with a data source that gives no cell.
    bool returnNull = false;
    // Counts only cells built by cellForRow, not reused ones, so it measures how well reuse works.
    int cellsMade = 0;
    QList<IndexPath> selected;
    QList<IndexPath> deselected;
    QList<IndexPath> actionsDone;
    // Matched against the row number alone, so the same rows are swipeable in every section.
    QSet<int> swipeableRows;
    // Passed as the action's width; it is 0 everywhere except actionTitleColourAndWidth, where the
    // test expects the cell's open offset to equal kActionButtonWidth.
    int actionWidth = 0;
    // Appended to every label, so a test can tell which rows were filled again after a reload.
    QString textSuffix;
    // Filled with entries such as "show 2" or "rest 2", so tests can compare the exact order of
    // the two swipe callbacks.
    QStringList swipeEvents;

    // A section's row count is the length of its height list.
    int numberOfSections(TableView *) override { return int(heights.size()); }
    // QList::value gives an empty list for a missing section, so an out-of-range section has 0
    // rows.
    int numberOfRows(TableView *, int section) override { return int(heights.value(section).size()); }
    TableViewCell *cellForRow(TableView *table, const IndexPath &p) override
    {
        if (returnNull)
            return nullptr;
        // The identifier must match the one given to new cells below, or dequeueing would never
        // find them.
        TableViewCell *cell = dequeue ? table->dequeueReusableCell(QStringLiteral("row")) : nullptr;
        QLabel *label = nullptr;
        if (!cell) {
            cell = new TableViewCell(QStringLiteral("row"));
            // The label is named "text" so that reused cells and tests can find it again by name.
            label = new QLabel(cell->contentView());
            label->setObjectName(QStringLiteral("text"));
            ++cellsMade;
        } else {
            // A reused cell already has the label it was given when it was first built.
            label = cell->contentView()->findChild<QLabel *>(QStringLiteral("text"));
        }
        // For example, row 4999 of section 0 gets the text "0-4999", and "0-4999 new" once
        // textSuffix is " new".
        label->setText(QStringLiteral("%1-%2").arg(p.section).arg(p.row) + textSuffix);
        return cell;
    }
    // A missing row or section gives -1, which the table treats as "use setRowHeight's default".
    qreal heightForRow(TableView *, const IndexPath &p) override { return heights.value(p.section).value(p.row, -1); }
    // A missing entry gives 0, meaning the section has no header.
    qreal heightForHeaderInSection(TableView *, int section) override { return headerHeights.value(section, 0); }
    QWidget *viewForHeaderInSection(TableView *, int section) override
    {
        // A view is made only when the section has a positive header height, so the height list
        // alone decides whether a header exists.
        if (headerHeights.value(section, 0) <= 0)
            return nullptr;
        return new QLabel(QStringLiteral("header %1").arg(section));
    }
    // A missing entry gives -1, the same "no value" as for rows, and viewForFooterInSection
    // returns no view for it.
    qreal heightForFooterInSection(TableView *, int section) override { return footerHeights.value(section, -1); }
    QWidget *viewForFooterInSection(TableView *, int section) override
    {
        if (footerHeights.value(section, 0) <= 0)
            return nullptr;
        auto *footer = new QLabel(QStringLiteral("footer %1").arg(section));
        // The footer is hidden before the table ever sees it; the test checks that the table does
        // not show it again.
        if (hiddenFooters.contains(section))
            footer->setHidden(true);
        return footer;
    }
    void didSelectRow(TableView *, const IndexPath &p) override { selected << p; }
    void didDeselectRow(TableView *, const IndexPath &p) override { deselected << p; }
    QList<TableViewRowAction> editActionsForRow(TableView *, const IndexPath &p) override
    {
        // An empty list means the row has no actions, so a swipe on it must not open.
        if (!swipeableRows.contains(p.row))
            return {};
        // One action; its handler records the index path the table passes in, so tests can check
        // which row it ran for.
        return {TableViewRowAction{QStringLiteral("删除"), QColor(0xed, 0x32, 0x32),
                                   [this](const IndexPath &at) { actionsDone << at; }, QColor(0x7a, 0x7a, 0x7a),
                                   actionWidth}};
    }
    void willShowEditActions(TableView *, const IndexPath &p) override
    {
        swipeEvents << QStringLiteral("show %1").arg(p.row);
    }
    void didHideEditActions(TableView *, const IndexPath &p) override
    {
        swipeEvents << QStringLiteral("rest %1").arg(p.row);
    }
};

// For example, uniform(50, 100) gives one section of 50 rows, each 100 points high.
QList<qreal> uniform(int count, qreal height) { return QList<qreal>(count, height); }

int cellChildren(TableView *table)
{
    // Cells dropped by the table may only be queued for deletion; flushing those events first
    // means only live cells are counted.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return int(table->contentView()->findChildren<TableViewCell *>(Qt::FindDirectChildrenOnly).size());
}
} // namespace

class tst_TableView : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void longListKeepsOnlyVisibleCellsAlive_data();
    void longListKeepsOnlyVisibleCellsAlive();
    void visibleRowsFollowTheOffset_data();
    void visibleRowsFollowTheOffset();
    void variableHeightsAndStickyHeaders();
    void scrollToRowPositions_data();
    void scrollToRowPositions();
    void tapSelectsOneRowOutsideEditing();
    void clickGivesTheKeysUnlessSomeoneTypes_data();
    void clickGivesTheKeysUnlessSomeoneTypes();
    void editingTicksSeveralRows();
    void swipeRevealsActions_data();
    void swipeRevealsActions();
    void actionButtonRunsHandlerAndCloses();
    void touchElsewhereClosesWithoutSelecting();
    void reloadAfterDeletionShrinksTheList();
    void swipeTellsTheDelegateWhenOpenAndAtRest();
    void actionTitleColourAndWidth();
    void reloadRowsKeepsOffsetSelectionAndOpenRow();
    void badDataSourcesDoNotCrash();
    void sectionFootersScrollWithTheirSection();

private:
    // Rebuilt for every test by init and deleted by cleanup.
    TableView *m_table = nullptr;
    // Set to nullptr by badDataSourcesDoNotCrash after it deletes the object itself, so cleanup's
    // delete does nothing.
    Rows *m_rows = nullptr;
};

void tst_TableView::init()
{
    m_rows = new Rows;
    m_table = new TableView;
    // Fixed at 375×667, so every expected rect and offset in the tests is worked out from this
    // size.
    m_table->resize(375, 667);
    m_table->setDataSource(m_rows);
    m_table->setDelegate(m_rows);
    m_table->show();
    // Without waiting for the window to be exposed, the table would not yet have real geometry and
    // layout results would be wrong.
    QVERIFY(QTest::qWaitForWindowExposed(m_table));
}

void tst_TableView::cleanup()
{
    // The table goes first, so it is no longer using the data source when the data source is
    // destroyed.
    delete m_table;
    delete m_rows;
}

void tst_TableView::longListKeepsOnlyVisibleCellsAlive_data()
{
    QTest::addColumn<bool>("dequeue");
    QTest::newRow("data source reuses cells") << true;
    QTest::newRow("data source makes a new cell every time") << false;
}

void tst_TableView::longListKeepsOnlyVisibleCellsAlive()
{
    QFETCH(bool, dequeue);
    m_rows->dequeue = dequeue;
    m_rows->heights = {uniform(5000, 44)};
    m_table->reloadData();
    QCOMPARE(m_table->contentSize().height(), 5000 * 44.0);
    // 667 / 44 is 15 in integer division; adding 2 allows for part-shown rows at the top and the
    // bottom, giving 17.
    const int onScreen = 667 / 44 + 2;
    int most = 0;
    // Stepping by 397, which is not a multiple of 44, leaves rows cut at many different points
    // along the 219333-point range.
    for (qreal y = 0; y <= m_table->maximumContentOffset().y(); y += 397) {
        m_table->setContentOffset(QPointF(0, y));
        QVERIFY(m_table->indexPathsForVisibleRows().size() <= onScreen);
        most = qMax(most, cellChildren(m_table));
    }
    m_table->setContentOffset(m_table->maximumContentOffset());
    QCOMPARE(m_table->indexPathsForVisibleRows().last(), IndexPath(0, 4999));
    // The bound 2 × 17 + 4 = 38 leaves room for cells that are waiting to be reused, but stays far
    // below 5000.
    QVERIFY2(most <= 2 * onScreen + 4, qPrintable(QString::number(most)));
    QVERIFY(m_table->liveCellCount() <= 2 * onScreen + 4);
    // Only when reuse is on does the number of cells ever built stay small; without it a new cell
    // is built for every row shown.
    if (dequeue)
        QVERIFY2(m_rows->cellsMade <= 2 * onScreen, qPrintable(QString::number(m_rows->cellsMade)));
    // Reused cells show their new row.
    auto *label = m_table->cellForRow(IndexPath(0, 4999))->contentView()->findChild<QLabel *>();
    QCOMPARE(label->text(), QStringLiteral("0-4999"));
}

void tst_TableView::visibleRowsFollowTheOffset_data()
{
    QTest::addColumn<qreal>("offset");
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("last");
    // 50 rows of 100 points in a 667-point view.
    QTest::newRow("top") << 0.0 << 0 << 6;
    // The view shows 150–817, which reaches from inside row 1 (100–200) to inside row 8 (800–900).
    QTest::newRow("between rows") << 150.0 << 1 << 8;
    // Row 1 ends exactly at 200 and is not counted; the view ends at 867, inside row 8.
    QTest::newRow("on a row edge") << 200.0 << 2 << 8;
    // The view shows −64–603, which still reaches row 6 at 600.
    QTest::newRow("above the content (inset)") << -64.0 << 0 << 6;
    QTest::newRow("far past the end") << 20000.0 << -1 << -1;
}

void tst_TableView::visibleRowsFollowTheOffset()
{
    QFETCH(qreal, offset);
    QFETCH(int, first);
    QFETCH(int, last);
    m_rows->heights = {uniform(50, 100)};
    m_table->reloadData();
    m_table->setContentOffset(QPointF(0, offset));
    const auto rows = m_table->indexPathsForVisibleRows();
    if (first < 0) {
        QVERIFY(rows.isEmpty());
        return;
    }
    QCOMPARE(rows.first(), IndexPath(0, first));
    QCOMPARE(rows.last(), IndexPath(0, last));
    QCOMPARE(rows.size(), last - first + 1);
    for (const IndexPath &p : rows) {
        TableViewCell *cell = m_table->cellForRow(p);
        QVERIFY(cell && cell->isVisible());
        // A cell's position in the view is its row's top minus the offset; for row 3 at offset 150
        // that is 150.
        QCOMPARE(cell->mapTo(m_table, QPoint(0, 0)).y(), qRound(p.row * 100 - offset));
    }
    // The row just past the last visible one must have no cell at all, not merely a hidden one.
    QCOMPARE(m_table->cellForRow(IndexPath(0, last + 1)), nullptr);
}

void tst_TableView::variableHeightsAndStickyHeaders()
{
    // The −1 in section 0 makes row 2 take the table's default height, set to 44 below.
    m_rows->heights = {{30, 60, -1}, uniform(40, 50)};
    m_rows->headerHeights = {20, 28};
    m_table->setRowHeight(44);
    m_table->reloadData();
    // Row 2 starts after the 20-point header and rows of 30 and 60: 20 + 90 = 110.
    QCOMPARE(m_table->rectForRow(IndexPath(0, 2)), QRectF(0, 20 + 90, 375, 44));
    // 110 + 44 = 154, the end of section 0.
    QCOMPARE(m_table->rectForHeaderInSection(1), QRectF(0, 154, 375, 28));
    QCOMPARE(m_table->rectForRow(IndexPath(1, 0)).top(), 182.0);
    // y = 25 falls in row 0 (20–50); y = 160 falls in header 1 (154–182) and gives an invalid
    // path; y = 50 is the start of row 1.
    QCOMPARE(m_table->indexPathForRowAt(QPointF(10, 25)), IndexPath(0, 0));
    QCOMPARE(m_table->indexPathForRowAt(QPointF(10, 160)), IndexPath());
    QCOMPARE(m_table->indexPathForRowAt(QPointF(10, 50)), IndexPath(0, 1));
    // 154 + 28 for section 0 and header 1, plus 40 rows of 50 points each.
    QCOMPARE(m_table->contentSize().height(), 154 + 28 + 40 * 50.0);

    QWidget *header0 = m_table->headerViewForSection(0);
    QVERIFY(header0);
    QCOMPARE(header0->mapTo(m_table, QPoint(0, 0)).y(), 0);
    // Scrolled into section 1: its header rests at the top of the view.
    m_table->setContentOffset(QPointF(0, 600));
    QWidget *header1 = m_table->headerViewForSection(1);
    QVERIFY(header1);
    // The header sticks at the top of the view even though its place in the content (154) is far
    // above the offset of 600.
    QCOMPARE(header1->mapTo(m_table, QPoint(0, 0)).y(), 0);
    QCOMPARE(qobject_cast<QLabel *>(header1)->text(), QStringLiteral("header 1"));
    // Once section 0 has scrolled out, its header view is gone.
    QVERIFY(!m_table->headerViewForSection(0));
}

void tst_TableView::scrollToRowPositions_data()
{
    QTest::addColumn<IndexPath>("row");
    QTest::addColumn<TableView::ScrollPosition>("position");
    QTest::addColumn<qreal>("expected");
    // 100 rows of 50 points, 667-point view, 64-point top inset, resting at -64.
    using P = TableView::ScrollPosition;
    // Row 10's top is 500; its top sits just under the 64-point inset at 500 − 64 = 436.
    QTest::newRow("top") << IndexPath(0, 10) << P::Top << 436.0;
    // Row 10's centre is 525 and the area below the inset is 603 high, so the offset is 525 − 64 −
    // 301.5 = 159.5.
    QTest::newRow("middle") << IndexPath(0, 10) << P::Middle << 159.5;
    // Row 10's bottom (550) minus 667 would be −117, which is below the lowest allowed offset of
    // −64.
    QTest::newRow("bottom, near the top: clamped") << IndexPath(0, 10) << P::Bottom << -64.0;
    QTest::newRow("bottom") << IndexPath(0, 40) << P::Bottom << 1383.0;
    // Row 99's top would need an offset of 4886, but the largest offset is 5000 − 667 = 4333.
    QTest::newRow("top of the last row: clamped to the end") << IndexPath(0, 99) << P::Top << 4333.0;
    QTest::newRow("none, already visible") << IndexPath(0, 3) << P::None << -64.0;
    // With None, a row below the view is scrolled only until its bottom edge shows, which is the
    // same as Bottom.
    QTest::newRow("none, below") << IndexPath(0, 40) << P::None << 1383.0;
    QTest::newRow("row past the end is ignored") << IndexPath(0, 100) << P::Top << -64.0;
    QTest::newRow("section past the end is ignored") << IndexPath(3, 0) << P::Top << -64.0;
    QTest::newRow("negative row is ignored") << IndexPath(0, -1) << P::Top << -64.0;
}

void tst_TableView::scrollToRowPositions()
{
    QFETCH(IndexPath, row);
    QFETCH(TableView::ScrollPosition, position);
    QFETCH(qreal, expected);
    m_rows->heights = {uniform(100, 50)};
    m_table->setContentInset(QMargins(0, 64, 0, 0));
    m_table->reloadData();
    m_table->setContentOffset(QPointF(0, -64));
    m_table->scrollToRow(row, position, false);
    QCOMPARE(m_table->contentOffset().y(), expected);
    // Only rows that exist are checked for visibility; the ignored cases leave nothing to check.
    if (row.section == 0 && row.row >= 0 && row.row < 100)
        QVERIFY(m_table->indexPathsForVisibleRows().contains(row));
}

void tst_TableView::tapSelectsOneRowOutsideEditing()
{
    m_rows->heights = {uniform(20, 50)};
    m_table->reloadData();
    QTest::mouseClick(m_table->cellForRow(IndexPath(0, 2)), Qt::LeftButton);
    QTest::mouseClick(m_table->cellForRow(IndexPath(0, 4)), Qt::LeftButton);
    // The delegate hears about both taps in order, but only the last one stays selected.
    QCOMPARE(m_rows->selected, (QList<IndexPath>{{0, 2}, {0, 4}}));
    QCOMPARE(m_table->indexPathsForSelectedRows(), QList<IndexPath>{IndexPath(0, 4)});
    // The first cell's own selected state is cleared too, not just the table's list.
    QVERIFY(!m_table->cellForRow(IndexPath(0, 2))->isSelected());
    m_table->deselectRow(IndexPath(0, 4));
    QVERIFY(m_table->indexPathsForSelectedRows().isEmpty());
}

void tst_TableView::clickGivesTheKeysUnlessSomeoneTypes_data()
{
    QTest::addColumn<bool>("typing");
    QTest::newRow("nobody types") << false;
    QTest::newRow("a text field has the keys") << true;
}

// The table sits 40 points below a text field in a shared window, so keyboard focus can go to
// either widget.
void tst_TableView::clickGivesTheKeysUnlessSomeoneTypes()
{
    QFETCH(bool, typing);
    QWidget window;
    window.resize(375, 667);
    auto *field = new QLineEdit(&window);
    field->setGeometry(0, 0, 375, 40);
    auto *table = new TableView(&window);
    table->setGeometry(0, 40, 375, 627);
    table->setDataSource(m_rows);
    table->setDelegate(m_rows);
    m_rows->heights = {QList<qreal>(30, 44)};
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    if (typing)
        field->setFocus();
    else
        field->clearFocus();
    // y = 148 in the window is 108 in the table, which falls in row 2 (88–132).
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, QPoint(100, 40 + 44 * 2 + 20));
    QCOMPARE(m_rows->selected, QList<IndexPath>{IndexPath(0, 2)});
    // A click takes the keyboard focus for the table only when no text field already has it.
    QCOMPARE(table->hasFocus(), !typing);
    QCOMPARE(field->hasFocus(), typing);
    QTest::keyClick(window.windowHandle(), Qt::Key_End);
    // End scrolls to the bottom only when the table has the focus; otherwise the key goes to the
    // field and the offset stays 0.
    QCOMPARE(table->contentOffset().y(), typing ? 0.0 : table->maximumContentOffset().y());
}

void tst_TableView::editingTicksSeveralRows()
{
    m_rows->heights = {uniform(20, 50)};
    m_table->reloadData();
    m_table->setEditing(true);
    TableViewCell *cell1 = m_table->cellForRow(IndexPath(0, 1));
    QVERIFY(cell1->isEditing());
    // In editing mode the content view is moved right by the editing indent.
    QCOMPARE(cell1->contentView()->x(), TableViewCell::kEditingIndent);
    QTest::mouseClick(cell1, Qt::LeftButton);
    QTest::mouseClick(m_table->cellForRow(IndexPath(0, 3)), Qt::LeftButton);
    QCOMPARE(m_table->indexPathsForSelectedRows(), (QList<IndexPath>{{0, 1}, {0, 3}}));
    QVERIFY(cell1->isSelected());
    // A second tap on a ticked row clears its tick and tells the delegate it was deselected.
    QTest::mouseClick(cell1, Qt::LeftButton);
    QCOMPARE(m_table->indexPathsForSelectedRows(), QList<IndexPath>{IndexPath(0, 3)});
    QCOMPARE(m_rows->deselected, QList<IndexPath>{IndexPath(0, 1)});
    // Ticks survive scrolling away and back.
    m_table->setContentOffset(QPointF(0, 400));
    m_table->setContentOffset(QPointF(0, 0));
    QVERIFY(m_table->cellForRow(IndexPath(0, 3))->isSelected());
    m_table->setEditing(false);
    // Leaving editing mode clears every tick and moves the content back to x = 0.
    QVERIFY(m_table->indexPathsForSelectedRows().isEmpty());
    QCOMPARE(m_table->cellForRow(IndexPath(0, 1))->contentView()->x(), 0);
}

void tst_TableView::swipeRevealsActions_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("distance");
    QTest::addColumn<bool>("opens");
    QTest::newRow("far swipe on a row with actions") << 0 << 150 << true;
    // A 20-point drag is too short to open the row, so it springs back to 0.
    QTest::newRow("short swipe snaps back") << 0 << 20 << false;
    QTest::newRow("row without actions") << 1 << 150 << false;
}

void tst_TableView::swipeRevealsActions()
{
    QFETCH(int, row);
    QFETCH(int, distance);
    QFETCH(bool, opens);
    m_rows->heights = {uniform(20, 60)};
    m_rows->swipeableRows = {0, 2};
    m_table->reloadData();
    TableViewCell *cell = m_table->cellForRow(IndexPath(0, row));
    // The press starts in the middle of the row, 30 points into its 60-point height.
    const QPoint start(300, row * 60 + 30);
    QTest::mousePress(m_table, Qt::LeftButton, {}, start);
    for (int step = 1; step <= 10; ++step)
        QTest::mouseMove(m_table, start - QPoint(distance * step / 10, 0), 20);
    QTest::mouseRelease(m_table, Qt::LeftButton, {}, start - QPoint(distance, 0), 200);
    // A horizontal drag must not scroll the table vertically.
    QCOMPARE(m_table->contentOffset(), QPointF(0, 0));
    QCOMPARE(m_table->swipedOpenRow(), opens ? IndexPath(0, row) : IndexPath());
    QCOMPARE(cell->swipeOffset(), opens ? -qreal(TableViewCell::kActionButtonWidth) : 0.0);
    if (opens) {
        QCOMPARE(cell->actionButtons().size(), 1);
        QCOMPARE(cell->actionButtons().first()->text(), QStringLiteral("删除"));
        QVERIFY(cell->actionButtons().first()->isVisible());
    }
    // A swipe, open or not, is never treated as a tap that selects the row.
    QVERIFY(m_rows->selected.isEmpty());
}

void tst_TableView::actionButtonRunsHandlerAndCloses()
{
    m_rows->heights = {uniform(20, 60)};
    m_rows->swipeableRows = {2};
    m_table->reloadData();
    // Row 1 has no actions, so it cannot be opened and the call returns false.
    QVERIFY(!m_table->setRowSwipedOpen(IndexPath(0, 1), true));
    QVERIFY(m_table->setRowSwipedOpen(IndexPath(0, 2), true));
    TableViewCell *cell = m_table->cellForRow(IndexPath(0, 2));
    QTest::mouseClick(cell->actionButtons().first(), Qt::LeftButton);
    QCOMPARE(m_rows->actionsDone, QList<IndexPath>{IndexPath(0, 2)});
    QCOMPARE(m_table->swipedOpenRow(), IndexPath());
    QCOMPARE(cell->swipeOffset(), 0.0);
    // Tapping an action button runs the handler and closes the row without selecting it.
    QVERIFY(m_rows->selected.isEmpty());
}

void tst_TableView::touchElsewhereClosesWithoutSelecting()
{
    m_rows->heights = {uniform(20, 60)};
    m_rows->swipeableRows = {2};
    m_table->reloadData();
    QVERIFY(m_table->setRowSwipedOpen(IndexPath(0, 2), true));
    // While a row is open, the first tap anywhere else only closes it.
    QTest::mouseClick(m_table->cellForRow(IndexPath(0, 5)), Qt::LeftButton);
    QCOMPARE(m_table->swipedOpenRow(), IndexPath());
    QVERIFY(m_rows->selected.isEmpty());
    QTest::mouseClick(m_table->cellForRow(IndexPath(0, 5)), Qt::LeftButton);
    QCOMPARE(m_rows->selected, QList<IndexPath>{IndexPath(0, 5)});
    // Editing closes an open row too.
    QVERIFY(m_table->setRowSwipedOpen(IndexPath(0, 2), true));
    m_table->setEditing(true);
    QCOMPARE(m_table->swipedOpenRow(), IndexPath());
    // While editing, rows cannot be swiped open.
    QVERIFY(!m_table->setRowSwipedOpen(IndexPath(0, 2), true));
}

void tst_TableView::reloadAfterDeletionShrinksTheList()
{
    m_rows->heights = {uniform(30, 50)};
    m_table->reloadData();
    m_table->setContentOffset(QPointF(0, 800));
    // The data source shrinks before deleteRows is called, so the table must read the new count
    // and not just remove one row.
    m_rows->heights = {uniform(3, 50)};
    m_table->deleteRows({IndexPath(0, 5)});
    // 3 rows, not 29: the table takes its count from the data source, not from the single row it
    // was asked to delete.
    QCOMPARE(m_table->numberOfRows(0), 3);
    // Rows that no longer exist have no cells; the stale offset shows nothing until scrolled.
    QCOMPARE(m_table->cellForRow(IndexPath(0, 20)), nullptr);
    m_table->setContentOffset(QPointF(0, 0));
    QCOMPARE(m_table->indexPathsForVisibleRows().size(), 3);
}

void tst_TableView::swipeTellsTheDelegateWhenOpenAndAtRest()
{
    m_rows->heights = {uniform(40, 60)};
    m_rows->swipeableRows = {0, 1, 2};
    m_table->reloadData();

    // Opened by a swipe, closed by a touch elsewhere.
    const QPoint start(300, 30);
    QTest::mousePress(m_table, Qt::LeftButton, {}, start);
    for (int step = 1; step <= 10; ++step)
        QTest::mouseMove(m_table, start - QPoint(15 * step, 0), 20);
    QTest::mouseRelease(m_table, Qt::LeftButton, {}, start - QPoint(150, 0), 200);
    // A 150-point swipe opens row 0, which gives a single "show" event.
    QCOMPARE(m_rows->swipeEvents, QStringList{"show 0"});
    QTest::mouseClick(m_table->cellForRow(IndexPath(0, 5)), Qt::LeftButton);
    // The tap on row 5 closes row 0, which then reports it is at rest.
    QCOMPARE(m_rows->swipeEvents, (QStringList{"show 0", "rest 0"}));

    // A swipe let go early snaps back: at rest without having shown.
    m_rows->swipeEvents.clear();
    QTest::mousePress(m_table, Qt::LeftButton, {}, start);
    for (int step = 1; step <= 4; ++step)
        QTest::mouseMove(m_table, start - QPoint(5 * step, 0), 20);
    QTest::mouseRelease(m_table, Qt::LeftButton, {}, start - QPoint(20, 0), 200);
    // A 20-point drag never opens the row, yet the delegate is still told it is at rest.
    QCOMPARE(m_rows->swipeEvents, QStringList{"rest 0"});

    // Opening another row closes the first; a row scrolled off screen is at rest.
    m_rows->swipeEvents.clear();
    QVERIFY(m_table->setRowSwipedOpen(IndexPath(0, 1), true));
    QVERIFY(m_table->setRowSwipedOpen(IndexPath(0, 2), true));
    // Opening row 2 first closes row 1, so row 1's rest comes before row 2's show.
    QCOMPARE(m_rows->swipeEvents, (QStringList{"show 1", "rest 1", "show 2"}));
    m_table->setContentOffset(QPointF(0, 1200));
    // At offset 1200, row 2 (120–180) is far out of view, so it is closed and reported at rest.
    QCOMPARE(m_rows->swipeEvents.last(), QStringLiteral("rest 2"));
    QCOMPARE(m_table->swipedOpenRow(), IndexPath());
    // Closing with nothing open says nothing.
    const qsizetype count = m_rows->swipeEvents.size();
    m_table->closeSwipedRow();
    QCOMPARE(m_rows->swipeEvents.size(), count);
}

void tst_TableView::actionTitleColourAndWidth()
{
    m_rows->heights = {uniform(20, 60)};
    m_rows->swipeableRows = {1};
    m_rows->actionWidth = 75;
    m_table->reloadData();
    QVERIFY(m_table->setRowSwipedOpen(IndexPath(0, 1), true));
    TableViewCell *cell = m_table->cellForRow(IndexPath(0, 1));
    // The action's own width of 75 replaces the default button width.
    QCOMPARE(cell->actionsWidth(), 75);
    QCOMPARE(cell->swipeOffset(), -75.0);
    QPushButton *button = cell->actionButtons().first();
    // The button fills the last 75 points of the 375-wide row: x = 300, full row height of 60.
    QCOMPARE(button->geometry(), QRect(375 - 75, 0, 75, 60));
    // The title and background colours given to TableViewRowAction show up in the button's
    // stylesheet as hex values.
    QVERIFY(button->styleSheet().contains(QStringLiteral("color: #7a7a7a")));
    QVERIFY(button->styleSheet().contains(QStringLiteral("background: #ed3232")));
    // The handler runs before the row slides back.
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(m_rows->actionsDone, QList<IndexPath>{IndexPath(0, 1)});
    // Opening and the action's close give exactly one show and one rest event.
    QCOMPARE(m_rows->swipeEvents, (QStringList{"show 1", "rest 1"}));

    cell->setSeparatorInset(0);
    QCOMPARE(cell->separatorInset(), 0);
    // A negative inset is stored as 0.
    cell->setSeparatorInset(-4);
    QCOMPARE(cell->separatorInset(), 0);
}

void tst_TableView::reloadRowsKeepsOffsetSelectionAndOpenRow()
{
    m_rows->heights = {uniform(40, 60)};
    m_rows->swipeableRows = {12};
    m_table->reloadData();
    // At offset 600 the view shows rows 10 to 21 (600–1267), which include both the selected row
    // 11 and the open row 12.
    m_table->setContentOffset(QPointF(0, 600));
    m_table->selectRow(IndexPath(0, 11));
    QVERIFY(m_table->setRowSwipedOpen(IndexPath(0, 12), true));
    TableViewCell *open = m_table->cellForRow(IndexPath(0, 12));
    const auto text = [this](int row) {
        TableViewCell *cell = m_table->cellForRow(IndexPath(0, row));
        return cell ? cell->contentView()->findChild<QLabel *>(QStringLiteral("text"))->text() : QString();
    };

    m_rows->textSuffix = QStringLiteral(" new");
    m_table->reloadRows(m_table->indexPathsForVisibleRows());
    QCOMPARE(text(10), QStringLiteral("0-10 new"));
    QCOMPARE(text(15), QStringLiteral("0-15 new"));
    // Reloading visible rows keeps the offset and the selection unchanged.
    QCOMPARE(m_table->contentOffset(), QPointF(0, 600));
    QCOMPARE(m_table->indexPathForSelectedRow(), IndexPath(0, 11));
    // The open row keeps its cell (and its old content) until it closes.
    QCOMPARE(m_table->swipedOpenRow(), IndexPath(0, 12));
    QCOMPARE(m_table->cellForRow(IndexPath(0, 12)), open);
    QCOMPARE(text(12), QStringLiteral("0-12"));

    // Counts that no longer match the data source: the whole table is reloaded.
    m_rows->heights = {uniform(5, 60)};
    m_table->reloadRows({IndexPath(0, 11)});
    QCOMPARE(m_table->numberOfRows(0), 5);
    // A full reload drops the open row.
    QCOMPARE(m_table->swipedOpenRow(), IndexPath());
}

void tst_TableView::badDataSourcesDoNotCrash()
{
    m_rows->heights = {uniform(5, 50)};
    m_rows->returnNull = true;
    m_table->reloadData();
    // Even when the data source returns nullptr, the table still returns a cell for the row.
    QVERIFY(m_table->cellForRow(IndexPath(0, 0)));
    // A section that does not exist has 0 rows, not an error.
    QCOMPARE(m_table->numberOfRows(7), 0);
    // A row past the end has an empty rect.
    QCOMPARE(m_table->rectForRow(IndexPath(0, 9)), QRectF());
    // Selecting a row that does not exist is ignored.
    m_table->selectRow(IndexPath(0, 9));
    QVERIFY(m_table->indexPathsForSelectedRows().isEmpty());
    // A data source and delegate that go away are not called again.
    delete m_rows;
    // Cleared so that cleanup does not delete it a second time.
    m_rows = nullptr;
    m_table->reloadData();
    // With the data source gone, the table reports no sections at all.
    QCOMPARE(m_table->numberOfSections(), 0);
    QVERIFY(m_table->indexPathsForVisibleRows().isEmpty());
}

// A footer sits under its section's rows and moves the following sections down;
// it is not a row, and a footer view that hides itself stays hidden.
void tst_TableView::sectionFootersScrollWithTheirSection()
{
    m_rows->heights = {uniform(2, 50), uniform(3, 50)};
    m_rows->headerHeights = {0, 12};
    m_rows->footerHeights = {30, 140};
    m_table->reloadData();
    // Section 0 has no header, so its two 50-point rows end at 100 and its footer takes 100–130.
    QCOMPARE(m_table->rectForFooterInSection(0), QRectF(0, 100, 375, 30));
    QCOMPARE(m_table->rectForHeaderInSection(1).top(), 130.0);
    // The 12-point header of section 1 runs from 130 to 142.
    QCOMPARE(m_table->rectForRow(IndexPath(1, 0)).top(), 142.0);
    // Three 50-point rows take 142–292, and then the 140-point footer follows.
    QCOMPARE(m_table->rectForFooterInSection(1), QRectF(0, 292, 375, 140));
    QCOMPARE(m_table->contentSize().height(), 432.0);
    // y = 110 is inside footer 0, which is not a row.
    QVERIFY(!m_table->indexPathForRowAt(QPointF(10, 110)).isValid());
    QCOMPARE(m_table->indexPathForRowAt(QPointF(10, 150)), IndexPath(1, 0));
    auto *footer = qobject_cast<QLabel *>(m_table->footerViewForSection(1));
    QVERIFY(footer);
    QCOMPARE(footer->text(), QStringLiteral("footer 1"));
    // The footer's widget is placed exactly at the rect given by rectForFooterInSection.
    QCOMPARE(footer->geometry(), QRect(0, 292, 375, 140));
    QVERIFY(footer->isVisibleTo(m_table));

    m_rows->hiddenFooters = {1};
    m_table->reloadData();
    QVERIFY(m_table->footerViewForSection(1));
    // The table keeps a view for the hidden footer but leaves it hidden.
    QVERIFY(!m_table->footerViewForSection(1)->isVisibleTo(m_table));
    QVERIFY(m_table->footerViewForSection(0)->isVisibleTo(m_table));
}

VELKO_TEST_MAIN(tst_TableView)
#include "tst_tableview.moc"
