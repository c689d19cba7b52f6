/*
 * Creates the database file first, then binds the data access library and connects to it, stopping
 * at the first step that fails.
 */
#include "bench_database.h"

#include <QDir>
#include <cstdio>

#include "bind/teDaHeader.h"
#include "dbcreate.h"

bool openBenchDatabase(const QString &folder)
{
    vn::dbinit::Target target;
    target.location = QDir(folder).filePath(QStringLiteral("bench.fdb"));
    QString error;
    if (!vn::dbinit::createDatabase(target, QDir(QStringLiteral(VANTREL_SOURCE_DIR)).filePath(QStringLiteral("db")), &error)) {
        std::fprintf(stderr, "cannot create the database: %s\n", qPrintable(error));
        return false;
    }
    teDaHeader.binding.bind();
    // The function pointer is tested before it is called. A handle other than 0 counts as failure,
    // because the benchmarks pass 0 literally.
    if (!teDaHeader.ConnectDB || teDaHeader.ConnectDB(target.location, QStringLiteral("SYSDBA"), QString(), 0, false) != 0) {
        std::fprintf(stderr, "cannot connect through teDataAccess.so\n");
        return false;
    }
    return true;
}
