#pragma once
// vantrel-run --steps: whole procedures (or chosen steps of one) through the
// control panel's step loop, in the order of the Runtime Status list.
#include <QString>
#include <QTextStream>

#include "answers.h"
#include "data/run_context_data.h"

namespace vn::run {

// Exit statuses of a steps run.
constexpr int kStepsRanAll = 0;      // every selected step ran, none failed
constexpr int kStepsUsage = 1;       // bad step list (or no steps)
constexpr int kStepsNotCompiled = 2; // a step's script did not compile
constexpr int kStepsStopped = 4;     // stopped at a failed step (a failing or unstored result, a
                                     // run-time error), a step without a usable script, or a lost
                                     // database connection

// "all" or a comma-separated list of CALIBRATION_STEP IDs of the history's
// procedure. Prints "STEP <INDEX_NO> <status>" after each executed step and
// "STATUS total=<n> completed=<c> remaining=<r>" at the end.
int runSteps(const vn::process::HistoryContext &history, const QString &steps, bool simulate,
             HeadlessOperator &op, QTextStream &out, QTextStream &err);

} // namespace vn::run
