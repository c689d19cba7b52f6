#pragma once
// Sorting of the script editor's message list by a clicked column: always
// ascending; two values that both read as decimal numbers compare by their
// difference, any others as texts without regard to case; a row with no
// cells compares equal to every row.
#include <QString>

class QTreeWidget;
class QTreeWidgetItem;

namespace vn::process {

// <0, 0, >0 for the two values of one column.
int compareMessageValues(const QString &a, const QString &b);
// Compares two rows by a column (0 = the row's caption).
int compareMessageRows(const QTreeWidgetItem &a, const QTreeWidgetItem &b, int column);
// Sorts the list's rows by the column. Stable, and safe with the
// "equal to every row" rule, which is no strict ordering.
void sortMessageList(QTreeWidget &list, int column);

} // namespace vn::process
