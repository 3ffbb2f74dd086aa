/*
 * Serves the watchlist table from the row list it holds, answering the table's data-source and
 * delegate questions and passing taps, swipe-button presses and the swipe's opening and closing to
 * callbacks the screen sets. Ticks made in edit mode live in a set of exchange-prefixed stock
 * codes. Cells report tick changes back through a mark callback bound in cellForRow, and the
 * selection queries walk the current rows in order to turn that set into stocks or index paths.
 * Callbacks built here capture the handler through a QPointer, so they do nothing once it is gone.
 */
#include "market/QNOptionalStocksTableViewHandler.h"

#include "core/foundation/ColorHelpers.h"
#include "market/QNOptionalStocksSectionHeaderView.h"
#include "market/QNOptionalStocksTableViewCell.h"
#include "market/model/StockCodeHelpers.h"
#include "platform/ui/TableView.h"

namespace {

// The key for ticks is the exchange-prefixed code. A null stock gives an empty key, but markStock
// returns before inserting for null.
QString keyOf(const QNStockItemPtr &stock)
{
    return stock ? qn::stockCodeByPrefixedWithExchangeName(stock->code()) : QString();
}

} // namespace

QNOptionalStocksTableViewHandler::QNOptionalStocksTableViewHandler(TableView *tableView, QObject *parent)
    : QObject(parent)
    , m_tableView(tableView)
{
}

QNOptionalStocksTableViewHandler::~QNOptionalStocksTableViewHandler() = default;

TableView *QNOptionalStocksTableViewHandler::tableView() const
{
    return m_tableView;
}

QNStockItemPtr QNOptionalStocksTableViewHandler::stockAt(const IndexPath &indexPath) const
{
    // Only section 0 has rows. Any other section, or a row out of range, yields null, and callers
    // such as the delete action and didSelectRow check for that before using the result.
    if (indexPath.section != 0 || indexPath.row < 0 || indexPath.row >= m_stockItems.size())
        return nullptr;
    return m_stockItems.at(indexPath.row);
}

void QNOptionalStocksTableViewHandler::setEditing(bool editing)
{
    m_editing = editing;
    // Ticks are cleared on every mode change, in both directions, so each edit session starts with
    // nothing ticked.
    m_selectedCodes.clear();
}

bool QNOptionalStocksTableViewHandler::isStockSelected(const QNStockItemPtr &stock) const
{
    return stock && m_selectedCodes.contains(keyOf(stock));
}

QNStockItemList QNOptionalStocksTableViewHandler::selectedStocksWhenEditing() const
{
    QNStockItemList stocks;
    // The loop walks the rows rather than the set. Codes ticked for stocks no longer listed
    // therefore drop out, and the result keeps row order. Two rows with the same code would both
    // be returned.
    for (const QNStockItemPtr &stock : m_stockItems) {
        if (isStockSelected(stock))
            stocks << stock;
    }
    return stocks;
}

QList<IndexPath> QNOptionalStocksTableViewHandler::selectedIndexPathsWhenEditing() const
{
    QList<IndexPath> paths;
    // This is the same walk producing section-0 paths; for example, ticks on rows 0 and 2 of three
    // rows give (0,0) and (0,2).
    for (int row = 0; row < m_stockItems.size(); ++row) {
        if (isStockSelected(m_stockItems.at(row)))
            paths << IndexPath(0, row);
    }
    return paths;
}

void QNOptionalStocksTableViewHandler::markStock(const QNStockItemPtr &stock, bool selected)
{
    // This is reached only through a cell's mark callback; a null stock changes nothing.
    if (!stock)
        return;
    if (selected)
        m_selectedCodes.insert(keyOf(stock));
    else
        m_selectedCodes.remove(keyOf(stock));
}

int QNOptionalStocksTableViewHandler::numberOfRows(TableView *, int section)
{
    return section == 0 ? int(m_stockItems.size()) : 0;
}

TableViewCell *QNOptionalStocksTableViewHandler::cellForRow(TableView *tableView, const IndexPath &indexPath)
{
    const QString identifier = QString::fromLatin1(QNOptionalStocksTableViewCell::kReuseIdentifier);
    // A dequeued cell is reused when it is of this class; otherwise a new cell is made with the
    // shared identifier.
    auto *cell = qobject_cast<QNOptionalStocksTableViewCell *>(tableView->dequeueReusableCell(identifier));
    if (!cell)
        cell = new QNOptionalStocksTableViewCell(identifier);
    const QNStockItemPtr stock = stockAt(indexPath);
    cell->setEditingStock(m_editing);
    cell->setObject(stock);
    cell->setSelectionStyle(TableViewCell::SelectionStyle::None);
    QPointer<QNOptionalStocksTableViewHandler> self(this);
    // The callback is replaced on every configuration, so a reused cell reports ticks for the
    // stock it shows now, not the one it showed before.
    cell->setDidMarkSelectBlock([self](QNOptionalStocksTableViewCell *marked, bool selected) {
        if (self)
            self->markStock(marked->object(), selected);
    });
    // The tick follows the code set rather than the reused cell's old state. setMarkedSelected
    // reports nothing, so this does not call markStock back.
    cell->setMarkedSelected(isStockSelected(stock));
    return cell;
}

qreal QNOptionalStocksTableViewHandler::heightForRow(TableView *, const IndexPath &)
{
    return kRowHeight;
}

QWidget *QNOptionalStocksTableViewHandler::viewForHeaderInSection(TableView *, int)
{
    // A new header is built on every call, carrying the current mode.
    auto *header = new QNOptionalStocksSectionHeaderView;
    header->setEditing(m_editing);
    return header;
}

qreal QNOptionalStocksTableViewHandler::heightForHeaderInSection(TableView *, int)
{
    return kHeaderHeight;
}

void QNOptionalStocksTableViewHandler::willDisplayCell(TableView *, TableViewCell *cell, const IndexPath &)
{
    cell->setSeparatorInset(0);
    cell->setSeparatorColor(qn::colorWithHexString(QStringLiteral("dddddd")));
}

void QNOptionalStocksTableViewHandler::didSelectRow(TableView *tableView, const IndexPath &indexPath)
{
    // In edit mode a tap flips the cell's tick and reports it through performCheckCheckBox, which
    // reaches markStock. The select callback is not called. If the row has no cell on screen,
    // nothing is ticked, but the row is still deselected.
    if (m_editing) {
        if (auto *cell = qobject_cast<QNOptionalStocksTableViewCell *>(tableView->cellForRow(indexPath))) {
            cell->setMarkedSelected(!cell->markedSelected());
            cell->performCheckCheckBox();
        }
        tableView->deselectRow(indexPath, true);
        return;
    }
    const QNStockItemPtr stock = stockAt(indexPath);
    if (stock && m_didSelectCellBlock)
        m_didSelectCellBlock(stock, indexPath);
}

QList<TableViewRowAction> QNOptionalStocksTableViewHandler::editActionsForRow(TableView *, const IndexPath &)
{
    TableViewRowAction remove;
    remove.title = QStringLiteral("删除");
    remove.backgroundColor = Qt::white;
    remove.titleColor = qn::colorWithHexString(QStringLiteral("7a7a7a"));
    remove.width = kDeleteButtonWidth;
    QPointer<QNOptionalStocksTableViewHandler> self(this);
    // The stock is looked up when the button is pressed, so a row that has gone by then does
    // nothing.
    remove.handler = [self](const IndexPath &at) {
        if (!self || !self->m_didRequireToDeleteCellBlock)
            return;
        if (const QNStockItemPtr stock = self->stockAt(at))
            self->m_didRequireToDeleteCellBlock(stock, at);
    };
    return {remove};
}

void QNOptionalStocksTableViewHandler::willShowEditActions(TableView *, const IndexPath &indexPath)
{
    // The stock passed here is null when the row does not exist.
    if (m_willShowSlideActionButtons)
        m_willShowSlideActionButtons(stockAt(indexPath), indexPath);
}

void QNOptionalStocksTableViewHandler::didHideEditActions(TableView *, const IndexPath &)
{
    if (m_didFinishShowSlideActionButtons)
        m_didFinishShowSlideActionButtons();
}
