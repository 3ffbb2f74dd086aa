#pragma once

#include "market/model/QNStockItem.h"
#include "platform/ui/TableViewDataSource.h"
#include "platform/ui/TableViewDelegate.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <functional>

class TableView;

// Data source and delegate of the watchlist table: one section of stock rows under
// the column header, 50-point rows and a 35-point header, the swipe button "删除"
// on every row, and the edit mode in which taps tick rows instead of opening them.
// Row taps, the swipe button and the swipe's opening and closing reach the screen
// through callbacks.
//
// Ticks are held by the ticked stock's prefixed code, not by row position, so they
// stay on the stocks the user ticked whatever happens to the rows in between;
// leaving or entering edit mode clears them.
class QNOptionalStocksTableViewHandler : public QObject, public TableViewDataSource, public TableViewDelegate
{
    Q_OBJECT
public:
    using StockBlock = std::function<void(const QNStockItemPtr &stock, const IndexPath &indexPath)>;

    static constexpr qreal kRowHeight = 50.0;
    static constexpr qreal kHeaderHeight = 35.0;
    static constexpr int kDeleteButtonWidth = 75;

    // Serves `tableView` (set as its data source and delegate by the caller).
    explicit QNOptionalStocksTableViewHandler(TableView *tableView, QObject *parent = nullptr);
    ~QNOptionalStocksTableViewHandler() override;

    TableView *tableView() const;
    // The rows, in order. The screen edits the list in place as stocks come and go.
    QNStockItemList &stockItems() { return m_stockItems; }
    const QNStockItemList &stockItems() const { return m_stockItems; }
    void setStockItems(const QNStockItemList &stockItems) { m_stockItems = stockItems; }
    // The stock of a row, or null for a row that does not exist.
    QNStockItemPtr stockAt(const IndexPath &indexPath) const;

    bool isEditing() const { return m_editing; }
    // Also clears the ticks; the caller reloads the table.
    void setEditing(bool editing);

    // The ticked stocks that are rows now, in row order.
    QNStockItemList selectedStocksWhenEditing() const;
    QList<IndexPath> selectedIndexPathsWhenEditing() const;
    bool isStockSelected(const QNStockItemPtr &stock) const;

    void setDidSelectCellBlock(StockBlock block) { m_didSelectCellBlock = std::move(block); }
    void setDidRequireToDeleteCellBlock(StockBlock block) { m_didRequireToDeleteCellBlock = std::move(block); }
    void setWillShowSlideActionButtons(StockBlock block) { m_willShowSlideActionButtons = std::move(block); }
    void setDidFinishShowSlideActionButtons(std::function<void()> block)
    {
        m_didFinishShowSlideActionButtons = std::move(block);
    }

    // TableViewDataSource
    int numberOfRows(TableView *tableView, int section) override;
    TableViewCell *cellForRow(TableView *tableView, const IndexPath &indexPath) override;

    // TableViewDelegate
    qreal heightForRow(TableView *tableView, const IndexPath &indexPath) override;
    QWidget *viewForHeaderInSection(TableView *tableView, int section) override;
    qreal heightForHeaderInSection(TableView *tableView, int section) override;
    void willDisplayCell(TableView *tableView, TableViewCell *cell, const IndexPath &indexPath) override;
    void didSelectRow(TableView *tableView, const IndexPath &indexPath) override;
    QList<TableViewRowAction> editActionsForRow(TableView *tableView, const IndexPath &indexPath) override;
    void willShowEditActions(TableView *tableView, const IndexPath &indexPath) override;
    void didHideEditActions(TableView *tableView, const IndexPath &indexPath) override;

private:
    void markStock(const QNStockItemPtr &stock, bool selected);

    QPointer<TableView> m_tableView;
    QNStockItemList m_stockItems;
    bool m_editing = false;
    QSet<QString> m_selectedCodes;
    StockBlock m_didSelectCellBlock;
    StockBlock m_didRequireToDeleteCellBlock;
    StockBlock m_willShowSlideActionButtons;
    std::function<void()> m_didFinishShowSlideActionButtons;
};
