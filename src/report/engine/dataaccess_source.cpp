/*
 * Copies the answer of a read-only query into a DataTable and ties each source to the thread that
 * created it. A worker asks forThisThread() for a source of its own, made on a cloned connection,
 * and queries through that; the clone is disconnected when that source is destroyed. The database
 * functions are pointers that may be unset, so each is tested before the call.
 */
#include "dataaccess_source.h"

#include <memory>

#include "bind/teDaHeader.h"
#include "vn/dataset.h"

namespace vn::report {

DataAccessSource::~DataAccessSource()
{
    if (ownsHandle_ && teDaHeader.DisconnectDB)
        teDaHeader.DisconnectDB(handle_, false);
}

bool DataAccessSource::forThisThread(std::unique_ptr<ReportData> &own, QString *error)
{
    if (QThread::currentThread() == thread_)
        return true;
    if (!teDaHeader.CloneConnection) {
        *error = QStringLiteral("teDataAccess.so is not available");
        return false;
    }
    const int handle = teDaHeader.CloneConnection(handle_, false);
    if (handle < 0) {
        *error = QStringLiteral("no connection to the database could be opened for the report");
        return false;
    }
    auto copy = std::make_unique<DataAccessSource>(handle);
    // The constructor recorded the calling thread; this flag makes the destructor close the clone,
    // while the program's own connection stays open.
    copy->ownsHandle_ = true;
    own = std::move(copy);
    return true;
}

bool DataAccessSource::query(const QString &sql, DataTable &out, QString *error, int maxRows)
{
    Q_ASSERT(QThread::currentThread() == thread_);
    if (QThread::currentThread() != thread_) {
        *error = QStringLiteral("the report's database connection belongs to another thread");
        return false;
    }
    if (!teDaHeader.QueryReadOnly) {
        *error = QStringLiteral("teDataAccess.so is not available");
        return false;
    }
    vn::DataSet *raw = nullptr;
    teDaHeader.QueryReadOnly(handle_, sql, &raw, false, maxRows);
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
    // Upper case is what DataTable::column() searches for.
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
    // Asked again because an error while stepping through the rows would otherwise pass for a
    // shorter, complete table.
    if (!ds->lastError().isEmpty()) {
        *error = ds->lastError();
        return false;
    }
    return true;
}

} // namespace vn::report
