#pragma once
// The state of every step of a procedure within one calibration history,
// as the Runtime Status list shows it: executed when the history holds a
// result line of the step; then "Failed" when the step's latest execution
// saved a failing line, else "Passed"; not executed: "Invalid" without a
// script file, else empty.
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
    QString status;          // "Passed", "Failed", "Invalid" or empty
};

struct StepStatusList {
    std::vector<StepStatusRow> rows;   // in the list's order (see sortByIndex)
    int total = 0;
    int completed = 0;
    int remaining() const { return total - completed; }
    const StepStatusRow *find(int stepId) const;
};

// The status texts.
QString statusText(bool executed, bool latestFailed, const QString &scriptFile);

// Reads the steps of `calibrationId` and their state in `historyId` in one
// query, whatever the number of steps and results, sorted by index number.
// An empty list when the procedure has no steps or the database cannot be read.
StepStatusList loadStepStatus(int calibrationId, int historyId);

// The same list read step by step (one count, one test setup, one latest
// execution and one failure query per step): the plain reading that the
// set-based one is checked and timed against.
StepStatusList loadStepStatusPerStep(int calibrationId, int historyId);

// Whether the latest execution of the step in the history saved a failing line.
bool latestExecutionFailed(int historyId, int stepId);

// Sorts by index number (the list's column 0), stable.
void sortByIndex(std::vector<StepStatusRow> &rows);

} // namespace vn::process
