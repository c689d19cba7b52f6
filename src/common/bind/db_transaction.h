#pragma once
// A check and the write it guards in one database transaction on connection
// 0: rolled back unless committed (a delete checking for rows that refer to
// it, an insert under a parent row, a name check and its write).
#include "bind/teDaHeader.h"
#include "vn/sql.h"

namespace vn {

class DbTransaction {
public:
    DbTransaction()
        : open_(teDaHeader.StartTransaction && teDaHeader.StartTransaction(0, true))
    {
    }
    ~DbTransaction() { rollback(); }
    DbTransaction(const DbTransaction &) = delete;
    DbTransaction &operator=(const DbTransaction &) = delete;

    bool isOpen() const { return open_; }
    bool commit()
    {
        if (!open_)
            return false;
        open_ = false;
        return teDaHeader.CommitTransaction && teDaHeader.CommitTransaction(0, true);
    }
    void rollback()
    {
        if (open_ && teDaHeader.RollbackTransaction)
            teDaHeader.RollbackTransaction(0);
        open_ = false;
    }

    // Locks one row for the rest of the transaction: 1 when locked, 0 when
    // the row is gone, -1 when it failed (another workstation changed or
    // locked it meanwhile; reported). A delete locks the row it removes.
    static int lockRow(const QString &table, qint64 id)
    {
        if (!teDaHeader.QueryIfRecordExists)
            return -1;
        return teDaHeader.QueryIfRecordExists(
            0, QStringLiteral("SELECT ID FROM %1 WHERE ID = %2 WITH LOCK").arg(table, vn::sqlInt(id)), true);
    }

private:
    bool open_ = false;
};

} // namespace vn
