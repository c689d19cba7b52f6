/*
 * Runs one SQL text through the bound data access library and makes the caller the sole owner of
 * the resulting data set.
 */
#include "data/query.h"

#include "bind/teDaHeader.h"

namespace vn::process {

std::unique_ptr<vn::DataSet> queryRecords(const QString &sql)
{
    vn::DataSet *raw = nullptr;
    if (teDaHeader.QueryRecords)
        teDaHeader.QueryRecords(0, sql, &raw, true);
    return std::unique_ptr<vn::DataSet>(raw);
}

int idOrNone(const vn::DataSet &ds, const QString &field)
{
    return ds.isNull(field) ? -1 : int(ds.asInteger(field));
}

} // namespace vn::process
