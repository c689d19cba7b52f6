#pragma once
// Report data through teDataAccess (the program's connection, handle 0 by
// default), so a report reads the same database, with the same login, as
// the rest of the program: a file or a server location alike. Every query
// runs read-only and only a plain SELECT runs at all: a template cannot
// change the database.
#include "layout.h"

namespace vn::report {

class DataAccessSource : public ReportData {
public:
    explicit DataAccessSource(int handle = 0) : handle_(handle) {}
    bool query(const QString &sql, DataTable &out, QString *error) override;

private:
    int handle_;
};

} // namespace vn::report
