/*
 * Widens tree columns to fit their contents and never leaves one narrower than it was.
 */
#include "vn/columns.h"

#include <QTreeWidget>

namespace vn {

void widenColumnToContents(QTreeWidget *grid, int column)
{
    if (!grid || column < 0 || column >= grid->columnCount())
        return;
    const int before = grid->columnWidth(column);
    grid->resizeColumnToContents(column);   // the widest cell or the header
    // A column 120 wide whose contents need 80 gets its 120 back.
    if (grid->columnWidth(column) < before)
        grid->setColumnWidth(column, before);
}

void widenColumnsToContents(QTreeWidget *grid)
{
    if (!grid)
        return;
    // The last column is left out: of three columns only 0 and 1 are widened.
    for (int c = 0; c + 1 < grid->columnCount(); ++c)
        widenColumnToContents(grid, c);
}

} // namespace vn
