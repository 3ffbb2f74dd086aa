/*
 * Lays out sections of rows from the data source and delegate, and keeps cells only for rows
 * inside the visible band. computeGeometry() sums each section's row tops into m_sections. tile()
 * binary-searches those tops against the content offset, returns cells that left the band to
 * m_pool, and asks the data source for cells of newly visible rows. m_tiling guards against
 * re-entry: a reloadData() asked for during a pass sets m_reloadAgain and runs once tile() or
 * reloadRows() finishes. Selection is kept by index path in m_selected, and swiping tracks one
 * open row (m_swipeRow) and one row under the finger (m_swipeCandidate).
 */
#include "platform/ui/TableView.h"

#include "platform/ui/KeyboardNotifier.h"
#include "platform/ui/TableViewCell.h"

#include <QApplication>
#include <QPushButton>
#include <algorithm>

namespace {
// More cells than this many per identifier beyond the visible count are not worth pooling.
constexpr int kPoolSlack = 4;
// Bad counts from a data source are bounded instead of exhausting memory.
constexpr int kMaxRowsPerSection = 10'000'000;
// Both limits are applied with qBound, so a negative count from the data source also becomes zero.
constexpr int kMaxSections = 100'000;
} // namespace

TableView::TableView(QWidget *parent)
    : ScrollView(parent)
{
    setObjectName(QStringLiteral("TableView"));
    setAlwaysBounceVertical(true);
    // Any drag start closes the swiped-open row, so its buttons slide shut before the content
    // moves.
    connect(this, &ScrollView::willBeginDragging, this, &TableView::closeSwipedRow);
}

TableView::~TableView() = default;

void TableView::setDataSource(TableViewDataSource *dataSource)
{
    m_dataSource = dataSource;
    // Setters only mark the table stale, and the next layoutContent() does the reload, so several
    // setters in a row cost a single reload.
    m_needsReload = true;
}

void TableView::setDelegate(TableViewDelegate *delegate)
{
    m_delegate = delegate;
    m_needsReload = true;
}

void TableView::setRowHeight(qreal height)
{
    // Negative heights become zero. computeGeometry() uses this value for any row whose delegate
    // height is negative or NaN.
    m_rowHeight = qMax<qreal>(0, height);
    m_needsReload = true;
}

void TableView::setSectionHeaderHeight(qreal height)
{
    m_sectionHeaderHeight = qMax<qreal>(0, height);
    m_needsReload = true;
}

void TableView::setShowsSeparators(bool shows)
{
    m_showsSeparators = shows;
    // Only on-screen cells are updated here; configureCell() applies the flag again when a pooled
    // cell is reused.
    for (TableViewCell *cell : std::as_const(m_visible))
        cell->setShowsSeparator(shows);
}

void TableView::setTableHeaderView(QWidget *view)
{
    if (m_tableHeaderView == view)
        return;
    // The previous view is deleted, not just unparented, because the table owns the view it was
    // given; a QPointer already nulled by destruction makes this a no-op.
    delete m_tableHeaderView.data();
    m_tableHeaderView = view;
    if (view) {
        view->setParent(contentView());
        view->show();
    }
    // Every section top is offset by tableHeaderHeight(), so geometry must be summed again before
    // tiling.
    computeGeometry();
    tile();
}

void TableView::setTableFooterView(QWidget *view)
{
    if (m_tableFooterView == view)
        return;
    delete m_tableFooterView.data();
    m_tableFooterView = view;
    if (view) {
        view->setParent(contentView());
        view->show();
    }
    // The footer's y is set in computeGeometry() from the end of the last section.
    computeGeometry();
    tile();
}

// Heights are read from the views themselves, so resizing a header or footer view takes effect
// only at the next computeGeometry().
qreal TableView::tableHeaderHeight() const { return m_tableHeaderView ? m_tableHeaderView->height() : 0; }
qreal TableView::tableFooterHeight() const { return m_tableFooterView ? m_tableFooterView->height() : 0; }

int TableView::numberOfRows(int section) const
{
    if (section < 0 || section >= int(m_sections.size()))
        return 0;
    return m_sections[section].rows();
}

bool TableView::isValidRow(const IndexPath &p) const
{
    // rowTops has rows + 1 entries, so p.row < rows() guarantees that rowTops[p.row + 1] exists
    // for rectForRow().
    return p.isValid() && p.section < int(m_sections.size()) && p.row < m_sections[p.section].rows();
}

void TableView::reloadData()
{
    if (m_tiling) {
        // Asked from inside a data source call: finish this pass first.
        m_reloadAgain = true;
        return;
    }
    // The swiped row is closed while its cell is still in m_visible, so its offset resets and the
    // delegate hears didHideEditActions.
    closeSwipedRow();
    // Every cell goes back to the pool, so tile() rebuilds all of them from the data source;
    // selection is dropped because the same index paths may now name other rows.
    for (TableViewCell *cell : m_visible.values())
        enqueue(cell);
    m_visible.clear();
    m_indexOfCell.clear();
    dropHeaders();
    m_selected.clear();
    // Cleared here so the next layoutContent() only tiles instead of reloading again.
    m_needsReload = false;
    computeGeometry();
    tile();
}

void TableView::computeGeometry()
{
    m_sections.clear();
    TableViewDataSource *ds = m_dataSource.get();
    // For example, a data source that reports -3 sections gives 0, and one that reports 200000
    // gives 100000.
    const int sections = ds ? qBound(0, ds->numberOfSections(this), kMaxSections) : 0;
    // Sections start below the table header view.
    qreal y = tableHeaderHeight();
    m_sections.reserve(sections);
    for (int s = 0; s < sections; ++s) {
        Section section;
        section.top = y;
        // The data source may vanish inside any of its own calls.
        TableViewDataSource *source = m_dataSource.get();
        const int rows = source ? qBound(0, source->numberOfRows(this, s), kMaxRowsPerSection) : 0;
        // -1 stands for no delegate height; any negative value from the delegate likewise falls
        // back to sectionHeaderHeight().
        qreal headerHeight = -1;
        if (TableViewDelegate *d = m_delegate.get())
            headerHeight = d->heightForHeaderInSection(this, s);
        section.headerHeight = headerHeight >= 0 ? headerHeight : m_sectionHeaderHeight;
        if (TableViewDelegate *d = m_delegate.get())
            section.footerHeight = qMax<qreal>(0, d->heightForFooterInSection(this, s));
        // One top per row plus the total at the end: rows of heights 44, 60 and 44 give rowTops
        // {0, 44, 104, 148}.
        section.rowTops.resize(rows + 1);
        qreal rowY = 0;
        for (int r = 0; r < rows; ++r) {
            section.rowTops[r] = rowY;
            qreal h = -1;
            if (TableViewDelegate *d = m_delegate.get())
                h = d->heightForRow(this, IndexPath(s, r));
            if (!(h >= 0)) // negative or NaN
                h = m_rowHeight;
            rowY += h;
        }
        section.rowTops[rows] = rowY;
        y += section.height();
        m_sections.push_back(std::move(section));
    }
    // The footer view sits where the last section ends, before its own height is added to y.
    if (m_tableFooterView)
        m_tableFooterView->move(0, qRound(y));
    if (m_tableHeaderView)
        m_tableHeaderView->move(0, 0);
    y += tableFooterHeight();
    // Total height is the table header view, plus all sections, plus the footer view.
    setContentSize(QSizeF(0, y));
}

QRectF TableView::rectForRow(const IndexPath &p) const
{
    if (!isValidRow(p))
        return {};
    const Section &s = m_sections[p.section];
    // With section top 100, header 30 and rowTops {0, 44, 104}, row 1 spans 174 to 234 (height 104
    // - 44).
    const qreal top = s.top + s.headerHeight + s.rowTops[p.row];
    return QRectF(0, top, width(), s.rowTops[p.row + 1] - s.rowTops[p.row]);
}

QRectF TableView::rectForFooterInSection(int section) const
{
    if (section < 0 || section >= int(m_sections.size()))
        return {};
    const Section &s = m_sections[section];
    // The footer sits directly under the section's last row.
    return QRectF(0, s.top + s.headerHeight + s.rowsHeight(), width(), s.footerHeight);
}

QRectF TableView::rectForHeaderInSection(int section) const
{
    if (section < 0 || section >= int(m_sections.size()))
        return {};
    return QRectF(0, m_sections[section].top, width(), m_sections[section].headerHeight);
}

IndexPath TableView::indexPathForRowAt(const QPointF &point) const
{
    const qreal y = point.y();
    for (int s = 0; s < int(m_sections.size()); ++s) {
        const Section &sec = m_sections[s];
        const qreal rowsTop = sec.top + sec.headerHeight;
        // Points in a section's header or footer fall outside this band and match no row.
        if (y < rowsTop || y >= rowsTop + sec.rowsHeight())
            continue;
        const qreal rel = y - rowsTop;
        // upper_bound finds the first top strictly above rel, and the row is the entry before it.
        // With tops {0, 44, 104, 148}, both rel 50 and rel 44 give row 1, so a row owns its top
        // edge. A zero-height row is never returned, because its top equals the next row's top.
        auto it = std::upper_bound(sec.rowTops.begin(), sec.rowTops.end(), rel);
        const int row = int(it - sec.rowTops.begin()) - 1;
        if (row >= 0 && row < sec.rows())
            return IndexPath(s, row);
    }
    return {};
}

TableViewCell *TableView::dequeueReusableCell(const QString &identifier)
{
    auto it = m_pool.find(identifier);
    // Null both when the identifier was never pooled and when its list is empty; find() avoids
    // inserting an empty list.
    if (it == m_pool.end() || it->isEmpty())
        return nullptr;
    // The most recently pooled cell is reused, and prepareForReuse() lets it reset before the data
    // source fills it.
    TableViewCell *cell = it->takeLast();
    cell->prepareForReuse();
    return cell;
}

TableViewCell *TableView::dequeueReusableCell(const QString &identifier, const IndexPath &indexPath)
{
    // A pooled cell is preferred; the factory runs only when the pool has none.
    Q_UNUSED(indexPath)
    if (TableViewCell *cell = dequeueReusableCell(identifier))
        return cell;
    const auto factory = m_factories.value(identifier);
    // An identifier without a factory gives null, and makeCell() then falls back to a plain
    // TableViewCell.
    return factory ? factory() : nullptr;
}

void TableView::registerCell(const QString &identifier, std::function<TableViewCell *()> factory)
{
    m_factories.insert(identifier, std::move(factory));
}

TableViewCell *TableView::cellForRow(const IndexPath &indexPath) const
{
    return m_visible.value(indexPath, nullptr);
}

QList<TableViewCell *> TableView::visibleCells() const
{
    QList<TableViewCell *> cells;
    // Built from the sorted index paths so that cells come back in row order rather than hash
    // order.
    for (const IndexPath &p : indexPathsForVisibleRows())
        cells << m_visible.value(p);
    return cells;
}

QList<IndexPath> TableView::indexPathsForVisibleRows() const
{
    QList<IndexPath> list = m_visible.keys();
    std::sort(list.begin(), list.end());
    return list;
}

IndexPath TableView::indexPathForCell(const TableViewCell *cell) const
{
    // Cells that are not on screen, pooled ones included, give the default index path, because
    // enqueue() removes them from m_indexOfCell.
    return m_indexOfCell.value(cell);
}

QWidget *TableView::headerViewForSection(int section) const
{
    // Only headers currently placed by placeHeaders() are kept; any other section gives null.
    return m_headers.value(section);
}

QWidget *TableView::footerViewForSection(int section) const
{
    return m_footers.value(section);
}

int TableView::liveCellCount() const
{
    int pooled = 0;
    for (const auto &list : m_pool)
        pooled += int(list.size());
    return int(m_visible.size()) + pooled;
}

void TableView::enqueue(TableViewCell *cell)
{
    if (!cell)
        return;
    // A pooled cell loses its index path, so a late tap from it resolves to the default, invalid
    // index path.
    m_indexOfCell.remove(cell);
    cell->hide();
    auto &list = m_pool[cell->reuseIdentifier()];
    // The cap tracks the on-screen count: with 10 visible cells, a list holds at most 14, and a
    // 15th cell of that identifier is destroyed.
    const int cap = int(m_visible.size()) + kPoolSlack;
    if (list.size() >= cap) {
        // Deferred: the cell may be the one whose tap led here.
        cell->disconnect(this);
        cell->deleteLater();
        return;
    }
    list << cell;
}

TableViewCell *TableView::makeCell(const IndexPath &indexPath)
{
    TableViewCell *cell = nullptr;
    if (TableViewDataSource *ds = m_dataSource.get())
        cell = ds->cellForRow(this, indexPath);
    // A row whose data source returns null still gets a blank default cell.
    if (!cell)
        cell = new TableViewCell;
    // A cell the data source made behind the pool's back may still be listed there.
    for (auto &list : m_pool)
        list.removeAll(cell);
    // Pooled cells are already children of contentView() and need no reparenting.
    if (cell->parentWidget() != contentView())
        cell->setParent(contentView());
    // Old connections to this table are dropped before new ones are made, so a reused cell reports
    // each tap once rather than once per reuse.
    cell->disconnect(this);
    // The lambdas capture only the cell; cellTapped() looks up its current index path, which stays
    // right as the cell moves between rows.
    connect(cell, &TableViewCell::tapped, this, [this, cell] { cellTapped(cell); });
    connect(cell, &TableViewCell::actionTriggered, this, [this, cell](int i) { cellActionTriggered(cell, i); });
    return cell;
}

void TableView::configureCell(TableViewCell *cell, const IndexPath &indexPath)
{
    cell->setEditing(m_editing);
    cell->setSelected(m_selected.contains(indexPath));
    cell->setShowsSeparator(m_showsSeparators);
    const QRectF r = rectForRow(indexPath);
    // Top and bottom are rounded separately so neighbouring rows share an edge: 43.6–87.2 and
    // 87.2–130.8 become 44–87 and 87–131.
    cell->setGeometry(0, qRound(r.top()), contentView()->width(), qRound(r.bottom()) - qRound(r.top()));
}

void TableView::layoutContent()
{
    // A layout request that arrives during a pass is dropped.
    if (m_tiling)
        return;
    // A reload left pending by a setter is done here, and reloadData() tiles by itself.
    if (m_needsReload) {
        reloadData();
        return;
    }
    tile();
}

void TableView::tile()
{
    if (m_tiling)
        return;
    m_tiling = true;
    // The visible band in content coordinates runs from y0 to y0 + height().
    const qreal y0 = contentOffset().y();
    const qreal y1 = y0 + height();

    QSet<IndexPath> wanted;
    for (int s = 0; s < int(m_sections.size()); ++s) {
        const Section &sec = m_sections[s];
        const qreal rowsTop = sec.top + sec.headerHeight;
        const qreal rowsBottom = rowsTop + sec.rowsHeight();
        // Sections wholly outside the band, and empty ones, are skipped before any search.
        if (rowsBottom <= y0 || rowsTop >= y1 || sec.rows() == 0)
            continue;
        // This finds the row straddling y0. With tops {0, 44, 104, 148} and y0 - rowsTop = 50,
        // first points at index 2, so the walk starts at row 1; qMax keeps row 0 when the band
        // starts above the section.
        auto first = std::upper_bound(sec.rowTops.begin(), sec.rowTops.end(), y0 - rowsTop);
        int row = qMax(0, int(first - sec.rowTops.begin()) - 1);
        for (; row < sec.rows() && rowsTop + sec.rowTops[row] < y1; ++row) {
            // Zero-height rows above y0 get no cell; one at or below y0 still does.
            if (sec.rowTops[row + 1] > sec.rowTops[row] || rowsTop + sec.rowTops[row] >= y0)
                wanted.insert(IndexPath(s, row));
        }
    }

    // Keys are copied first because the loop removes entries from m_visible.
    const auto current = m_visible.keys();
    for (const IndexPath &p : current) {
        if (!wanted.contains(p)) {
            TableViewCell *cell = m_visible.take(p);
            enqueue(cell);
            // A swiped-open row that scrolls out of the band loses its open state, and the
            // delegate is told that its actions are hidden.
            if (m_swipeRow == p) {
                m_swipeRow = {};
                notifyActionsHidden(p);
            }
        }
    }
    // Cells are made in row order, so data source and willDisplayCell calls go from top to bottom.
    QList<IndexPath> order(wanted.begin(), wanted.end());
    std::sort(order.begin(), order.end());
    for (const IndexPath &p : order) {
        // Existing cells are configured again on every pass, so their geometry, editing and
        // selection follow any change.
        if (TableViewCell *cell = m_visible.value(p))
            configureCell(cell, p);
        else
            displayNewCell(p);
    }
    placeHeaders(y0, y1);
    placeFooters(y0, y1);
    // Table header and footer views are stretched to the content width and keep their own heights.
    if (m_tableHeaderView)
        m_tableHeaderView->setGeometry(0, 0, contentView()->width(), m_tableHeaderView->height());
    if (m_tableFooterView)
        m_tableFooterView->setGeometry(0, m_tableFooterView->y(), contentView()->width(), m_tableFooterView->height());
    // The flag is cleared before the deferred reload; otherwise reloadData() would defer itself
    // again.
    m_tiling = false;
    if (m_reloadAgain) {
        m_reloadAgain = false;
        reloadData();
    }
}

void TableView::displayNewCell(const IndexPath &indexPath)
{
    TableViewCell *cell = makeCell(indexPath);
    // Both maps are filled before configureCell() and willDisplayCell, so the delegate can look up
    // the cell's index path.
    m_visible.insert(indexPath, cell);
    m_indexOfCell.insert(cell, indexPath);
    configureCell(cell, indexPath);
    if (TableViewDelegate *d = m_delegate.get())
        d->willDisplayCell(this, cell, indexPath);
    cell->show();
}

bool TableView::countsMatchDataSource()
{
    TableViewDataSource *ds = m_dataSource.get();
    // The same clamping as in computeGeometry() is applied, so clamped counts still match; having
    // no data source counts as a mismatch and forces a full reload.
    if (!ds || qBound(0, ds->numberOfSections(this), kMaxSections) != int(m_sections.size()))
        return false;
    for (int s = 0; s < int(m_sections.size()); ++s) {
        // Fetched again on each pass of the loop because the data source may vanish during its own
        // call.
        ds = m_dataSource.get();
        if (!ds || qBound(0, ds->numberOfRows(this, s), kMaxRowsPerSection) != m_sections[s].rows())
            return false;
    }
    return true;
}

void TableView::reloadRows(const QList<IndexPath> &indexPaths)
{
    // A full reload is done instead when a pass is under way (reloadData() then defers), when
    // setters left the table stale, or when any count changed.
    if (m_tiling || m_needsReload || !countsMatchDataSource()) {
        reloadData();
        return;
    }
    // Raised so that a reloadData() from a data source call inside this loop waits until all cells
    // are swapped.
    m_tiling = true;
    for (const IndexPath &p : indexPaths) {
        TableViewCell *old = m_visible.value(p);
        // Rows that are off screen have no cell to replace; the open row and the row under the
        // finger keep their cells, so their offset and buttons survive.
        if (!old || p == m_swipeRow || p == m_swipeCandidate)
            continue;
        m_visible.remove(p);
        // The old cell is pooled before displayNewCell(), so the data source may dequeue that same
        // cell for the row.
        enqueue(old);
        displayNewCell(p);
    }
    m_tiling = false;
    if (m_reloadAgain) {
        m_reloadAgain = false;
        reloadData();
    }
}

void TableView::notifyActionsHidden(const IndexPath &indexPath)
{
    if (TableViewDelegate *d = m_delegate.get())
        d->didHideEditActions(this, indexPath);
}

void TableView::placeHeaders(qreal y0, qreal y1)
{
    // Headers stick below the top inset rather than at the raw offset.
    const qreal stickY = y0 + contentInset().top();
    for (int s = 0; s < int(m_sections.size()); ++s) {
        const Section &sec = m_sections[s];
        // A header stays while any part of its section meets the band; a zero-height header never
        // gets a view.
        const bool shown = sec.headerHeight > 0 && sec.top + sec.height() > y0 && sec.top < y1;
        QPointer<QWidget> header = m_headers.value(s);
        if (!shown) {
            if (header) {
                header->hide();
                // Headers that leave the band are destroyed, not pooled, and the delegate makes a
                // new one when the section comes back.
                header->deleteLater();
            }
            m_headers.remove(s);
            continue;
        }
        if (!header) {
            TableViewDelegate *d = m_delegate.get();
            QWidget *view = d ? d->viewForHeaderInSection(this, s) : nullptr;
            // When the delegate gives no view, the header stays blank and the delegate is asked
            // again on the next pass.
            if (!view)
                continue;
            view->setParent(contentView());
            header = view;
            m_headers.insert(s, header);
        }
        // A plain list's header rests at the top while its section scrolls beneath it.
        const qreal top = qBound(sec.top, stickY, qMax(sec.top, sec.top + sec.height() - sec.headerHeight));
        // With section top 100, height 300, header 30 and stickY 250, the header sits at 250; at
        // stickY 400 it stops at 370, pushed up by the section's end.
        header->setGeometry(0, qRound(top), contentView()->width(), qRound(sec.headerHeight));
        header->show();
        // raise() keeps the header above the cells that scroll beneath it.
        header->raise();
    }
}

void TableView::placeFooters(qreal y0, qreal y1)
{
    for (int s = 0; s < int(m_sections.size()); ++s) {
        const QRectF r = rectForFooterInSection(s);
        const bool shown = r.height() > 0 && r.bottom() > y0 && r.top() < y1;
        QPointer<QWidget> footer = m_footers.value(s);
        if (!shown) {
            if (footer) {
                footer->hide();
                footer->deleteLater();
            }
            m_footers.remove(s);
            continue;
        }
        if (!footer) {
            TableViewDelegate *d = m_delegate.get();
            QWidget *view = d ? d->viewForFooterInSection(this, s) : nullptr;
            if (!view)
                continue;
            view->setParent(contentView());
            footer = view;
            m_footers.insert(s, footer);
        }
        // Footers don't stick; they sit at their section's footer rect.
        footer->setGeometry(0, qRound(r.top()), contentView()->width(), qRound(r.height()));
        // The view decides itself whether it shows (a footer may hide its content).
        if (!footer->testAttribute(Qt::WA_WState_ExplicitShowHide) || !footer->isHidden())
            footer->show();
    }
}

void TableView::dropHeaders()
{
    // Entries already nulled by the QPointer, whose views were destroyed elsewhere, are skipped.
    for (const auto &f : std::as_const(m_footers)) {
        if (f) {
            f->hide();
            f->deleteLater();
        }
    }
    m_footers.clear();
    for (const auto &h : std::as_const(m_headers)) {
        if (h) {
            h->hide();
            h->deleteLater();
        }
    }
    m_headers.clear();
}

void TableView::scrollToRow(const IndexPath &indexPath, ScrollPosition position, bool animated)
{
    // Geometry must be current before row rects are read.
    if (m_needsReload)
        reloadData();
    if (!isValidRow(indexPath))
        return;
    const QRectF r = rectForRow(indexPath);
    const QMargins inset = contentInset();
    // The height left between the top and bottom insets.
    const qreal visible = height() - inset.top() - inset.bottom();
    const qreal y = contentOffset().y();
    qreal target = y;
    switch (position) {
    case ScrollPosition::Top:
        target = r.top() - inset.top();
        break;
    case ScrollPosition::Middle:
        // For a row at 500–544 with top inset 20 and visible height 400, the target is 522 - 20 -
        // 200 = 302.
        target = r.center().y() - inset.top() - visible / 2;
        break;
    case ScrollPosition::Bottom:
        target = r.bottom() - height() + inset.bottom();
        break;
    case ScrollPosition::None:
        // None scrolls only as far as needed to show the whole row, and not at all when it already
        // shows.
        if (r.top() < y + inset.top())
            target = r.top() - inset.top();
        else if (r.bottom() > y + height() - inset.bottom())
            target = r.bottom() - height() + inset.bottom();
        break;
    }
    // Clamped so that, for example, Top on one of the last rows stops at the end of the content.
    target = qBound(minimumContentOffset().y(), target, maximumContentOffset().y());
    setContentOffset(QPointF(contentOffset().x(), target), animated);
}

void TableView::selectRow(const IndexPath &indexPath, bool animated, ScrollPosition position)
{
    if (!isValidRow(indexPath))
        return;
    // Outside editing only one row is selected, so other selected cells are cleared first; in
    // editing, ticks add up.
    if (!m_editing) {
        for (const IndexPath &p : std::as_const(m_selected)) {
            if (TableViewCell *c = cellForRow(p))
                c->setSelected(false);
        }
        m_selected.clear();
    }
    m_selected.insert(indexPath);
    if (TableViewCell *c = cellForRow(indexPath))
        c->setSelected(true);
    // selectRow() never calls the delegate; only cellTapped() reports didSelectRow.
    if (position != ScrollPosition::None)
        scrollToRow(indexPath, position, animated);
}

void TableView::deselectRow(const IndexPath &indexPath, bool animated)
{
    Q_UNUSED(animated)
    if (!m_selected.remove(indexPath))
        return;
    if (TableViewCell *c = cellForRow(indexPath))
        c->setSelected(false);
}

IndexPath TableView::indexPathForSelectedRow() const
{
    const auto list = indexPathsForSelectedRows();
    // The lowest index path, because the list is sorted.
    return list.isEmpty() ? IndexPath() : list.first();
}

QList<IndexPath> TableView::indexPathsForSelectedRows() const
{
    QList<IndexPath> list(m_selected.begin(), m_selected.end());
    std::sort(list.begin(), list.end());
    return list;
}

void TableView::setEditing(bool editing, bool animated)
{
    Q_UNUSED(animated)
    if (m_editing == editing)
        return;
    // Editing has no swiped rows, so the open one closes before the mode changes.
    closeSwipedRow();
    m_editing = editing;
    // Selection is cleared both on entering and on leaving editing.
    m_selected.clear();
    for (auto it = m_visible.begin(); it != m_visible.end(); ++it) {
        it.value()->setEditing(editing);
        it.value()->setSelected(false);
    }
}

void TableView::cellTapped(TableViewCell *cell)
{
    // A press that only closed an open swipe row sets this flag, and its tap is swallowed here
    // instead of selecting.
    if (m_suppressNextTap) {
        m_suppressNextTap = false;
        return;
    }
    const IndexPath p = indexPathForCell(cell);
    // Pooled or stale cells have no valid index path and are ignored.
    if (!isValidRow(p) || !m_allowsSelection)
        return;
    if (m_editing) {
        if (m_selected.contains(p)) {
            deselectRow(p);
            if (TableViewDelegate *d = m_delegate.get())
                d->didDeselectRow(this, p);
        } else {
            selectRow(p);
            if (TableViewDelegate *d = m_delegate.get())
                d->didSelectRow(this, p);
        }
        return;
    }
    // Outside editing, a tap on a row that is already selected selects it again and reports
    // didSelectRow again.
    selectRow(p);
    if (TableViewDelegate *d = m_delegate.get())
        d->didSelectRow(this, p);
}

void TableView::cellActionTriggered(TableViewCell *cell, int index)
{
    const IndexPath p = indexPathForCell(cell);
    // The actions are copied before the handler runs, since the handler may reload the table and
    // change the cell.
    const auto actions = cell->actions();
    if (!isValidRow(p) || index < 0 || index >= actions.size())
        return;
    const auto handler = actions.at(index).handler;
    // The handler may destroy the table, so the QPointer is checked before any member is touched.
    QPointer<TableView> self(this);
    if (handler)
        handler(p);
    // The row slides back once its button has done its work.
    if (self && m_swipeRow == p)
        closeSwipedRow();
}

bool TableView::setRowSwipedOpen(const IndexPath &indexPath, bool open)
{
    // Closing always reports success, even when that row was not open.
    if (!open) {
        if (m_swipeRow == indexPath)
            closeSwipedRow();
        return true;
    }
    if (m_editing || !isValidRow(indexPath))
        return false;
    TableViewCell *cell = cellForRow(indexPath);
    TableViewDelegate *d = m_delegate.get();
    const QList<TableViewRowAction> actions = d ? d->editActionsForRow(this, indexPath) : QList<TableViewRowAction>();
    // Opening needs an on-screen cell and at least one action, so a row off screen cannot be
    // opened.
    if (!cell || actions.isEmpty())
        return false;
    // Opening the row that is already open refreshes its actions without a hide notification.
    if (m_swipeRow != indexPath)
        closeSwipedRow();
    cell->setActions(actions);
    // A negative offset slides the cell left by exactly the width of its buttons.
    cell->setSwipeOffset(-cell->actionsWidth());
    m_swipeRow = indexPath;
    if (TableViewDelegate *delegate = m_delegate.get())
        delegate->willShowEditActions(this, indexPath);
    return true;
}

void TableView::closeSwipedRow()
{
    if (!m_swipeRow.isValid())
        return;
    if (TableViewCell *cell = cellForRow(m_swipeRow)) {
        cell->setSwipeOffset(0);
        cell->setActions({});
    }
    // The row is cleared before notifying, so a delegate reading swipedOpenRow() sees none and a
    // nested close returns early.
    const IndexPath closed = m_swipeRow;
    m_swipeRow = {};
    notifyActionsHidden(closed);
}

void TableView::pressed(const QPointF &position)
{
    // A click into the list lets the keys scroll it (Page Up/Down, Home/End, arrows),
    // unless a text input has them: as on a phone, a touch on a list leaves the
    // keyboard where it is (a screen that wants it gone says so).
    QWidget *focus = QApplication::focusWidget();
    if (focus != this && !KeyboardNotifier::isTextInput(focus))
        setFocus(Qt::MouseFocusReason);
    // Each press starts with taps allowed; only a press that closes an open row suppresses the tap
    // that follows.
    m_suppressNextTap = false;
    // A new touch: no swipe is under way any more, even one whose end never came.
    m_swipeCandidate = {};
    if (!m_swipeRow.isValid())
        return;
    TableViewCell *open = cellForRow(m_swipeRow);
    QWidget *under = childAt(position.toPoint());
    if (open) {
        // A press on an action button, or on anything inside one, leaves the row open so that the
        // button's click can fire.
        for (QPushButton *b : open->actionButtons()) {
            if (under == b || (under && b->isAncestorOf(under)))
                return;
        }
    }
    // A touch elsewhere only closes the open row.
    closeSwipedRow();
    m_suppressNextTap = true;
}

bool TableView::beginHorizontalSwipe(const QPointF &position)
{
    m_swipeCandidate = {};
    if (m_editing)
        return false;
    // Adding the content offset turns the view position into the content coordinates that
    // indexPathForRowAt() expects.
    const IndexPath p = indexPathForRowAt(position + contentOffset());
    TableViewCell *cell = cellForRow(p);
    TableViewDelegate *d = m_delegate.get();
    if (!cell || !d)
        return false;
    const QList<TableViewRowAction> actions = d->editActionsForRow(this, p);
    if (actions.isEmpty())
        return false;
    if (m_swipeRow.isValid() && m_swipeRow != p)
        closeSwipedRow();
    // A row already open keeps its actions; any other row gets them before the drag reveals them.
    if (m_swipeRow != p)
        cell->setActions(actions);
    m_swipeCandidate = p;
    // Starting from the current offset lets a drag on an open row continue from its open position.
    m_swipeStart = cell->swipeOffset();
    m_suppressNextTap = false;
    return true;
}

void TableView::horizontalSwipeMoved(qreal dx)
{
    // Without a swiping row, cellForRow() gives null and the move is ignored.
    if (TableViewCell *cell = cellForRow(m_swipeCandidate))
        cell->setSwipeOffset(m_swipeStart + dx);
}

void TableView::horizontalSwipeEnded(qreal dx, qreal velocity)
{
    Q_UNUSED(dx)
    TableViewCell *cell = cellForRow(m_swipeCandidate);
    const IndexPath p = m_swipeCandidate;
    m_swipeCandidate = {};
    if (!p.isValid())
        return;
    if (!cell) {
        // The row went away under the finger.
        if (m_swipeRow == p)
            m_swipeRow = {};
        notifyActionsHidden(p);
        return;
    }
    // Past half the buttons, or a quick flick to the left, leaves the row open.
    const bool open = cell->swipeOffset() < -cell->actionsWidth() / 2.0 || velocity < -600;
    // With 160 px of buttons, an offset of -90 opens (past -80), while -50 closes unless the
    // velocity is below -600.
    if (open) {
        cell->setSwipeOffset(-cell->actionsWidth());
        m_swipeRow = p;
        if (TableViewDelegate *d = m_delegate.get())
            d->willShowEditActions(this, p);
    } else {
        cell->setSwipeOffset(0);
        cell->setActions({});
        if (m_swipeRow == p)
            m_swipeRow = {};
        notifyActionsHidden(p);
    }
}
