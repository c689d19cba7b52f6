#pragma once
// The state of every step of a procedure within one calibration history,
// as the Runtime Status list shows it. The latest execution of a step is
// the latest one that saved a result line or ended abnormally (its record
// says it failed to save, stopped on an error, was interrupted or never
// ended). Executed when there is one; then "Failed" (a failing line, or a
// result not stored), "Error" or "Interrupted" by that execution, else
// "Passed"; not executed: "Invalid" without a script file, else empty. Only
// a step whose latest execution ended normally counts as completed.
// Databases without execution records read by the saved lines alone.
#include <QString>
#include <vector>

namespace vn::process {

struct StepStatusRow {
    int stepId = -1;
    QString indexNo;
    QString name;
    QString testSetupName;   // empty when the step has none
    QString scriptFile;
    bool executed = false;
    bool completed = false;  // executed, and its latest execution ended normally
    QString status;          // "Passed", "Failed", "Error", "Interrupted", "Invalid" or empty
};

struct StepStatusList {
    std::vector<StepStatusRow> rows;   // in the list's order (see sortByIndex)
    int total = 0;
    int completed = 0;
    int remaining() const { return total - completed; }
    const StepStatusRow *find(int stepId) const;
};

// The status texts. `endState` is the END_STATE of the latest execution's
// record (empty when it has none, or it ended normally).
QString statusText(bool executed, bool latestFailed, const QString &scriptFile, const QString &endState = QString());
// Whether a recorded end state is a normal end (none recorded counts as one).
bool endedNormally(const QString &endState);
// The status an execution that ended abnormally shows ("Failed", "Error",
// "Interrupted"); empty for a normal end.
QString abnormalStatusText(const QString &endState);

// Reads the steps of `calibrationId` and their state in `historyId` in one
// query, whatever the number of steps and results, sorted by index number.
// An empty list when the procedure has no steps or the database cannot be read.
StepStatusList loadStepStatus(int calibrationId, int historyId);

// The same list read step by step (one record, one count, one test setup, one latest
// execution and one failure query per step): the plain reading that the
// set-based one is checked and timed against.
StepStatusList loadStepStatusPerStep(int calibrationId, int historyId);

// Whether the latest execution of the step in the history saved a failing line.
bool latestExecutionFailed(int historyId, int stepId);

// The state of one step in the history (index, name, setup and script left empty).
StepStatusRow readStepState(int historyId, int stepId, const QString &scriptFile = QString());

// Sorts by index number (the list's column 0), stable.
void sortByIndex(std::vector<StepStatusRow> &rows);

} // namespace vn::process
