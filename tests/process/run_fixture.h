#pragma once
// Procedures, histories and result lines made for the run tests, in the
// engine tests' database (engine_env.h), and step scripts in a folder.
#include <QStringList>
#include <QTemporaryDir>
#include <vector>

namespace enginetest {

struct StepSpec {
    QString indexNo;
    QString scriptFile;          // empty: none configured
    QString testSetupId = QStringLiteral("-1");
    QString name = QStringLiteral("Step");
};

// A model with one unit, a procedure with the given steps and one history.
struct Procedure {
    int equipmentId = -1, unitId = -1, calibrationId = -1, historyId = -1;
    std::vector<int> stepIds;   // in the order given
};
Procedure makeProcedure(const std::vector<StepSpec> &steps);

// One CALIBRATION_DATA line of a step; result "1" pass, "0" fail.
void saveLine(int historyId, int stepId, double executionId, const QString &result);

// The record of one execution of a step, as the executor keeps it;
// `endState` "RUNNING", "ENDED", "SAVE_FAILED", "ERROR", "INTERRUPTED" or
// empty (a record from before end states were kept).
void recordExecution(int historyId, int stepId, double executionId, const QString &endState);

// Writes a script file into `dir` and returns its path.
QString writeScript(const QTemporaryDir &dir, const QString &name, const QString &text);

// Sets the module's run context to the procedure.
void loadIntoRunContext(const Procedure &p);

} // namespace enginetest
