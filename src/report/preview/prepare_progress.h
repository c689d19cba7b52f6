#pragma once
// Prepares a report in the program without freezing it: the preparation
// runs on a worker thread while a progress dialog with a Cancel button is
// shown (modal, so the window it covers cannot change the template
// meanwhile); Cancel, or a termination signal, asks the report to stop
// through PrepareControl::stopRequested. The worker reads the database
// through a connection of its own (ReportData::forThisThread).
#include <QString>
#include <functional>

#include "layout.h"
#include "prepared.h"

class QWidget;

namespace vn::report {

enum class PrepareOutcome { Prepared, Failed, Cancelled };

// What runs on the worker: prepareReport or a caller's wrapper of it, with
// the data source to use on that thread.
using PrepareJob = std::function<bool(ReportData *data, PreparedReport &out, QString *error, const PrepareControl &control)>;

// Runs `job` on a worker thread with `data` (or its copy for that thread)
// and waits, the event loop turning, with the progress dialog over
// `parent` once the work takes longer than a moment. `out` is set only
// when the outcome is Prepared; *error is set when it is Failed.
PrepareOutcome prepareWithProgress(QWidget *parent, ReportData *data, const PrepareJob &job, PreparedReport &out,
                                   QString *error);

} // namespace vn::report
