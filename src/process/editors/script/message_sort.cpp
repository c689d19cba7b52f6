/*
 * Orders the top-level rows of a tree widget by one column. sortMessageList takes the rows out,
 * merges them with compareMessageRows and puts them back, so in between the vector alone holds
 * them. compareMessageRows asks compareMessageValues only when both rows have cells.
 */
#include "script/message_sort.h"

#include <QTreeWidget>
#include <vector>

namespace vn::process {

namespace {

bool readsAsNumber(const QString &s, double &v)
{
    bool ok = false;
    v = s.trimmed().toDouble(&ok);
    return ok && !s.trimmed().isEmpty();
}

// A row "with no cells" is one that holds nothing beyond its caption.
bool hasNoCells(const QTreeWidgetItem &item)
{
    for (int c = 1; c < item.columnCount(); ++c)
        if (!item.text(c).isEmpty())
            return false;
    return true;
}

} // namespace

int compareMessageValues(const QString &a, const QString &b)
{
    double x = 0, y = 0;
    // "10" comes after "9" as a number but before "9a", because one value that is no number makes
    // it a text comparison.
    if (readsAsNumber(a, x) && readsAsNumber(b, y)) {
        const double d = x - y;
        // Two infinities of the same sign give NaN, which fails both tests and so counts as equal.
        return d > 0 ? 1 : d < 0 ? -1 : 0;
    }
    return a.compare(b, Qt::CaseInsensitive);
}

int compareMessageRows(const QTreeWidgetItem &a, const QTreeWidgetItem &b, int column)
{
    if (hasNoCells(a) || hasNoCells(b))
        return 0;
    return compareMessageValues(a.text(column), b.text(column));
}

void sortMessageList(QTreeWidget &list, int column)
{
    std::vector<QTreeWidgetItem *> rows;
    rows.reserve(size_t(list.topLevelItemCount()));
    while (list.topLevelItemCount() > 0)
        rows.push_back(list.takeTopLevelItem(0));
    // Bottom-up merge sort: every access stays inside the ranges whatever
    // the comparison answers, and equal rows keep their order.
    std::vector<QTreeWidgetItem *> buffer(rows.size());
    for (size_t width = 1; width < rows.size(); width *= 2) {
        for (size_t lo = 0; lo < rows.size(); lo += 2 * width) {
            // With 5 rows and width 4 the ranges are 0 to 4 and 4 to 5; the clamping keeps the
            // short tail in bounds.
            const size_t mid = std::min(lo + width, rows.size()), hi = std::min(lo + 2 * width, rows.size());
            size_t i = lo, j = mid, k = lo;
            while (i < mid && j < hi)
                buffer[k++] = compareMessageRows(*rows[j], *rows[i], column) < 0 ? rows[j++] : rows[i++];
            while (i < mid)
                buffer[k++] = rows[i++];
            while (j < hi)
                buffer[k++] = rows[j++];
        }
        rows.swap(buffer);
    }
    for (QTreeWidgetItem *r : rows)
        list.addTopLevelItem(r);
}

} // namespace vn::process
