#pragma once
// Grid columns that show their contents whole: widened to the widest cell
// (and header) once the rows are in, never narrowed below the width the
// window gave them.
#include "vn/export.h"

class QTreeWidget;

namespace vn {
// Every column but the last, which stretches with the grid.
VN_EXPORT void widenColumnsToContents(QTreeWidget *grid);
VN_EXPORT void widenColumnToContents(QTreeWidget *grid, int column);
} // namespace vn
