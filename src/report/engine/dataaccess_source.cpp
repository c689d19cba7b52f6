#include "dataaccess_source.h"

#include <memory>

#include "bind/teDaHeader.h"
#include "vn/dataset.h"

namespace vn::report {

bool DataAccessSource::query(const QString &sql, DataTable &out, QString *error)
{
    if (!teDaHeader.QueryReadOnly) {
        *error = QStringLiteral("teDataAccess.so is not available");
        return false;
    }
    vn::DataSet *raw = nullptr;
    teDaHeader.QueryReadOnly(handle_, sql, &raw, false);
    std::unique_ptr<vn::DataSet> ds(raw);
    if (!ds) {
        *error = QStringLiteral("no answer from the database");
        return false;
    }
    if (!ds->lastError().isEmpty()) {
        *error = ds->lastError();
        return false;
    }
    out.columns.clear();
    for (const QString &f : ds->fieldNames())
        out.columns << f.toUpper();
    out.rows.clear();
    out.rows.reserve(ds->recordCount());
    for (; !ds->eof(); ds->next()) {
        QVariantList row;
        row.reserve(out.columns.size());
        for (const QString &c : out.columns) {
            QVariant v = ds->value(c);   // null for a missing column too
            row << (v.isNull() ? QVariant() : std::move(v));
        }
        out.rows << std::move(row);
    }
    if (!ds->lastError().isEmpty()) {
        *error = ds->lastError();
        return false;
    }
    return true;
}

} // namespace vn::report
