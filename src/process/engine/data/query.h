#pragma once
// One read through teDataAccess on the module's connection (handle 0): the
// data set, or null when the query failed or the library is not bound.
#include <QString>
#include <memory>

#include "vn/dataset.h"

namespace vn::process {

std::unique_ptr<vn::DataSet> queryRecords(const QString &sql);
// ID columns: -1 for NULL.
int idOrNone(const vn::DataSet &ds, const QString &field);

} // namespace vn::process
