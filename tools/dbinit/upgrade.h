#pragma once
// Bringing an existing database up to db/schema.sql: whatever the file
// declares and the database lacks (tables, columns, sequences, indexes,
// triggers, procedures, views, exceptions, domains, named constraints) is
// added; nothing present is changed, no existing row is touched. The rows an
// INSERT of the file adds go only into a table that is still empty. The
// MERGE statements of db/reference.sql add the reference rows a database
// lacks (a feature added after the first release), each only where missing.
//
// Firebird cannot use a table in the transaction that created it, so the
// work runs in two transactions: first the new tables, columns and
// sequences; then everything built on them, the starting rows and the
// schema version. The version is recorded only with the second, so an
// interrupted upgrade leaves a database that the programs refuse and that
// a second run completes.
//
// A unique index whose rows already hold duplicates is left out and
// reported, never a reason to fail: the rest of the upgrade goes ahead.
#include <QStringList>
#include "dbcreate.h"

namespace vn::dbinit {

struct UpgradeResult {
    QStringList added;   // what was added, one line each ("table SETTINGS")
    // Unique indexes not made because the rows hold duplicates, one line
    // each with the duplicates; the next upgrade tries them again.
    QStringList leftOut;
    int fromVersion = 0; // recorded version before (0: none)
};

bool upgradeDatabase(const Target &t, const QString &sqlDir, UpgradeResult *result, QString *error);

} // namespace vn::dbinit
