#pragma once

#include "platform/foundation/IndexPath.h"
#include "platform/foundation/WeakDelegate.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TableViewDataSource.h"
#include "platform/ui/TableViewDelegate.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <functional>
#include <vector>

class TableViewCell;

// A vertical list of sections of rows, in the manner of a phone's table view.
//
// Only the rows that meet the visible rectangle have cells; a cell whose row scrolls
// away goes to a pool by reuse identifier and comes back from dequeueReusableCell().
// Row tops are summed once per reloadData() (heights from the delegate, else
// rowHeight()), so finding the visible rows is a binary search and a list of
// thousands of rows costs a few dozen widgets. Section headers come from the
// delegate and stick to the top while their section scrolls under them.
//
// Editing shows a tick circle on every row; taps then tick and untick rows (several
// at once) instead of selecting one. A row whose delegate gives edit actions can be
// swiped left to reveal them; a tap elsewhere, a scroll or editing closes it.
// Inserting and deleting rows is done by changing the data and calling reloadData().
class TableView : public ScrollView
{
    Q_OBJECT
public:
    enum class ScrollPosition { None, Top, Middle, Bottom };
    Q_ENUM(ScrollPosition)

    explicit TableView(QWidget *parent = nullptr);
    ~TableView() override;

    // Both are held weakly (a QObject implementer that is destroyed is never called again).
    void setDataSource(TableViewDataSource *dataSource);
    TableViewDataSource *dataSource() const { return m_dataSource.get(); }
    void setDelegate(TableViewDelegate *delegate);
    TableViewDelegate *delegate() const { return m_delegate.get(); }

    qreal rowHeight() const { return m_rowHeight; }
    void setRowHeight(qreal height);
    qreal sectionHeaderHeight() const { return m_sectionHeaderHeight; }
    void setSectionHeaderHeight(qreal height);
    bool showsSeparators() const { return m_showsSeparators; }
    void setShowsSeparators(bool shows);
    bool allowsSelection() const { return m_allowsSelection; }
    void setAllowsSelection(bool allows) { m_allowsSelection = allows; }

    // Views above all sections and below them, owned by the table (their height is kept).
    void setTableHeaderView(QWidget *view);
    QWidget *tableHeaderView() const { return m_tableHeaderView; }
    void setTableFooterView(QWidget *view);
    QWidget *tableFooterView() const { return m_tableFooterView; }

    void reloadData();
    // Changes to rows are shown by reloading.
    void insertRows(const QList<IndexPath> &indexPaths) { Q_UNUSED(indexPaths) reloadData(); }
    void deleteRows(const QList<IndexPath> &indexPaths) { Q_UNUSED(indexPaths) reloadData(); }
    // Asks the data source again for those rows that are on screen, keeping the
    // offset, the selection and a row swiped open or being swiped (which keeps its
    // cell, under the finger). Meant for
    // rows whose content changed: when the data source's counts differ from the
    // table's, the whole table is reloaded instead.
    void reloadRows(const QList<IndexPath> &indexPaths);

    int numberOfSections() const { return int(m_sections.size()); }
    int numberOfRows(int section) const;

    // A pooled cell of that identifier, or null when none is pooled.
    TableViewCell *dequeueReusableCell(const QString &identifier);
    // A pooled cell, or a new one from the factory registered for the identifier (null without one).
    TableViewCell *dequeueReusableCell(const QString &identifier, const IndexPath &indexPath);
    void registerCell(const QString &identifier, std::function<TableViewCell *()> factory);

    // Only rows on screen have cells: other rows give null.
    TableViewCell *cellForRow(const IndexPath &indexPath) const;
    QList<TableViewCell *> visibleCells() const;
    QList<IndexPath> indexPathsForVisibleRows() const;
    IndexPath indexPathForCell(const TableViewCell *cell) const;
    // The row under a point in content coordinates; invalid when none.
    IndexPath indexPathForRowAt(const QPointF &contentPoint) const;
    QRectF rectForRow(const IndexPath &indexPath) const;
    QRectF rectForHeaderInSection(int section) const;
    QWidget *headerViewForSection(int section) const;
    QRectF rectForFooterInSection(int section) const;
    QWidget *footerViewForSection(int section) const;
    // Cells alive now: on screen and pooled.
    int liveCellCount() const;

    // Out-of-range index paths are ignored. The offset stays inside the scrollable range.
    void scrollToRow(const IndexPath &indexPath, ScrollPosition position, bool animated);

    void selectRow(const IndexPath &indexPath, bool animated = false, ScrollPosition position = ScrollPosition::None);
    void deselectRow(const IndexPath &indexPath, bool animated = false);
    IndexPath indexPathForSelectedRow() const;
    // In row order.
    QList<IndexPath> indexPathsForSelectedRows() const;

    bool isEditing() const { return m_editing; }
    // Leaving editing clears the ticks.
    void setEditing(bool editing, bool animated = false);

    // The row swiped open, if any; opening one closes another.
    IndexPath swipedOpenRow() const { return m_swipeRow; }
    // The row a finger is swiping now, if any.
    IndexPath swipingRow() const { return m_swipeCandidate; }
    bool setRowSwipedOpen(const IndexPath &indexPath, bool open);
    void closeSwipedRow();

protected:
    void layoutContent() override;
    bool beginHorizontalSwipe(const QPointF &position) override;
    void horizontalSwipeMoved(qreal dx) override;
    void horizontalSwipeEnded(qreal dx, qreal velocity) override;
    void pressed(const QPointF &position) override;

private:
    struct Section {
        qreal top = 0; // content y of the section (its header first)
        qreal headerHeight = 0;
        qreal footerHeight = 0;
        std::vector<qreal> rowTops; // relative to the first row; rowTops.back() is the rows' height
        qreal rowsHeight() const { return rowTops.empty() ? 0 : rowTops.back(); }
        qreal height() const { return headerHeight + rowsHeight() + footerHeight; }
        int rows() const { return rowTops.empty() ? 0 : int(rowTops.size()) - 1; }
    };

    bool isValidRow(const IndexPath &indexPath) const;
    void computeGeometry();
    void tile();
    TableViewCell *makeCell(const IndexPath &indexPath);
    // A fresh cell for a visible row that has none: configured, announced, shown.
    void displayNewCell(const IndexPath &indexPath);
    void enqueue(TableViewCell *cell);
    void configureCell(TableViewCell *cell, const IndexPath &indexPath);
    void cellTapped(TableViewCell *cell);
    void cellActionTriggered(TableViewCell *cell, int index);
    void placeHeaders(qreal y0, qreal y1);
    bool countsMatchDataSource();
    void notifyActionsHidden(const IndexPath &indexPath);
    void dropHeaders();
    void placeFooters(qreal y0, qreal y1);
    qreal tableHeaderHeight() const;
    qreal tableFooterHeight() const;

    WeakDelegate<TableViewDataSource> m_dataSource;
    WeakDelegate<TableViewDelegate> m_delegate;
    qreal m_rowHeight = 44;
    qreal m_sectionHeaderHeight = 0;
    bool m_showsSeparators = true;
    bool m_allowsSelection = true;
    bool m_editing = false;
    bool m_needsReload = true;
    bool m_tiling = false;
    bool m_reloadAgain = false;
    bool m_suppressNextTap = false;

    std::vector<Section> m_sections;
    QHash<IndexPath, TableViewCell *> m_visible;
    QHash<const TableViewCell *, IndexPath> m_indexOfCell;
    QHash<QString, QList<TableViewCell *>> m_pool;
    QHash<QString, std::function<TableViewCell *()>> m_factories;
    QHash<int, QPointer<QWidget>> m_headers;
    QHash<int, QPointer<QWidget>> m_footers;
    QPointer<QWidget> m_tableHeaderView;
    QPointer<QWidget> m_tableFooterView;
    QSet<IndexPath> m_selected;

    IndexPath m_swipeRow;
    IndexPath m_swipeCandidate;
    qreal m_swipeStart = 0;
};
