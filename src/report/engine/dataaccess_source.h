#pragma once
// Report data through teDataAccess (the program's connection, handle 0 by
// default), so a report reads the same database, with the same login, as
// the rest of the program: a file or a server location alike. Every query
// runs read-only and only a plain SELECT runs at all: a template cannot
// change the database. A connection belongs to the thread that opened it:
// a report prepared on a worker thread reads through a copy of the
// connection that the worker opens and closes (forThisThread).
#include <QThread>

#include "layout.h"

namespace vn::report {

class DataAccessSource : public ReportData {
public:
    explicit DataAccessSource(int handle = 0) : handle_(handle), thread_(QThread::currentThread()) {}
    ~DataAccessSource() override;
    DataAccessSource(const DataAccessSource &) = delete;
    DataAccessSource &operator=(const DataAccessSource &) = delete;

    bool query(const QString &sql, DataTable &out, QString *error, int maxRows = 0) override;
    bool forThisThread(std::unique_ptr<ReportData> &own, QString *error) override;

private:
    int handle_;
    const QThread *thread_;   // the only thread that may query through handle_
    bool ownsHandle_ = false; // a copy opened for this thread, closed with it
};

} // namespace vn::report
