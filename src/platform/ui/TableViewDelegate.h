#pragma once

#include "platform/foundation/IndexPath.h"
#include "platform/ui/TableViewRowAction.h"

#include <QList>

class QWidget;
class TableView;
class TableViewCell;

// What a table view asks about geometry and tells about selection. Held weakly.
// Negative heights mean "the table's default" (rowHeight(), or the header view's size hint).
class TableViewDelegate
{
public:
    virtual ~TableViewDelegate() = default;
    virtual qreal heightForRow(TableView *tableView, const IndexPath &indexPath)
    {
        (void)tableView;
        (void)indexPath;
        return -1;
    }
    // A header view for the section, owned by the table from then on, asked again after it
    // scrolled far away or after reloadData(). Null: no header.
    virtual QWidget *viewForHeaderInSection(TableView *tableView, int section)
    {
        (void)tableView;
        (void)section;
        return nullptr;
    }
    virtual qreal heightForHeaderInSection(TableView *tableView, int section)
    {
        (void)tableView;
        (void)section;
        return -1;
    }
    // A view under the section's rows, owned by the table from then on, asked again after
    // it scrolled far away or after reloadData(). Footers scroll with their section.
    virtual QWidget *viewForFooterInSection(TableView *tableView, int section)
    {
        (void)tableView;
        (void)section;
        return nullptr;
    }
    // Negative: no footer.
    virtual qreal heightForFooterInSection(TableView *tableView, int section)
    {
        (void)tableView;
        (void)section;
        return -1;
    }
    virtual void willDisplayCell(TableView *tableView, TableViewCell *cell, const IndexPath &indexPath)
    {
        (void)tableView;
        (void)cell;
        (void)indexPath;
    }
    virtual void didSelectRow(TableView *tableView, const IndexPath &indexPath)
    {
        (void)tableView;
        (void)indexPath;
    }
    virtual void didDeselectRow(TableView *tableView, const IndexPath &indexPath)
    {
        (void)tableView;
        (void)indexPath;
    }
    // The buttons a left swipe reveals on the row; none: the row does not swipe.
    // Asked when a swipe of the row begins (and when code opens it).
    virtual QList<TableViewRowAction> editActionsForRow(TableView *tableView, const IndexPath &indexPath)
    {
        (void)tableView;
        (void)indexPath;
        return {};
    }
    // The row settles open with its buttons showing.
    virtual void willShowEditActions(TableView *tableView, const IndexPath &indexPath)
    {
        (void)tableView;
        (void)indexPath;
    }
    // A row whose buttons were asked for is back at rest: closed after showing
    // them, or let go before it opened. Each swipe ends in exactly one such call.
    virtual void didHideEditActions(TableView *tableView, const IndexPath &indexPath)
    {
        (void)tableView;
        (void)indexPath;
    }
};
