#pragma once

#include "platform/foundation/IndexPath.h"

class TableView;
class TableViewCell;

// Where a table view gets its rows. Held weakly by the table.
class TableViewDataSource
{
public:
    virtual ~TableViewDataSource() = default;
    virtual int numberOfSections(TableView *tableView)
    {
        (void)tableView;
        return 1;
    }
    virtual int numberOfRows(TableView *tableView, int section) = 0;
    // A cell for the row, preferably one from tableView->dequeueReusableCell(). The table takes
    // ownership. Returning null yields an empty cell rather than a hole.
    virtual TableViewCell *cellForRow(TableView *tableView, const IndexPath &indexPath) = 0;
};
