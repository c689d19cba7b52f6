#pragma once
// Data access of the configuration editors: procedures, steps and test
// setups through teDataAccess on connection 0, with every value in SQL text
// written by vn::sqlQuote. Reads return plain rows; writes return the data
// access result (1 for a stored insert, the rows changed by an update: 0
// when the row is gone, < 0 on failure; > 0 for a delete).
#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

namespace vn::process::config {

struct IdName {
    int id = -1;
    QString name;
};

struct ProcedureRow {
    int id = -1;
    int equipmentId = -1;
    QString name, remark, reportFile;
    QString decisionRule;   // empty: none stored (simple)
};

struct StepRow {
    int id = -1;
    int calibrationId = -1;
    QString indexNo, name, scriptFile, fieldDescriptions, testSetupId, options;
    QString decisionRule;   // empty: the procedure's
};

struct TestSetupRow {
    int id = -1;
    QString name, remark;
    QByteArray diagram;   // JPEG data; empty for none
};

// Lists, ordered as the windows show them.
QList<IdName> categories();                 // by NAME
QList<IdName> equipmentOf(int categoryId);  // by NAME
QList<IdName> proceduresOf(int equipmentId);// by NAME
QList<StepRow> stepsOf(int calibrationId);  // as the database returns them
QList<IdName> testSetupsById();             // by ID
QList<TestSetupRow> testSetupsByName();     // by NAME (no diagrams)

std::optional<ProcedureRow> readProcedure(int id);
std::optional<StepRow> readStep(int id);
std::optional<TestSetupRow> readTestSetup(int id);
// The NAME of a test setup by the text of a step's TEST_SETUP_ID; empty when
// the text is empty, "-1", no number or names no row.
QString testSetupName(const QString &testSetupId);

// Checks the dialogs make while the user types (exceptId -1: any row).
bool procedureNameTaken(int equipmentId, const QString &name, int exceptId);
bool indexNoTaken(int calibrationId, const QString &indexNo, int exceptId);
bool testSetupNameTaken(const QString &name, int exceptId);
// Rows one level down that forbid a delete.
bool procedureHasSteps(int calibrationId);
bool stepHasResults(int stepId);

// What a delete with its check, or an insert under a parent row, came to.
enum class RowChange { Done, Gone, InUse, Failed };

int insertProcedure(const ProcedureRow &p);
int updateProcedure(const ProcedureRow &p);
// Deletes a procedure that has no steps, the check and the delete in one
// transaction with the row locked. Gone: the procedure was deleted
// elsewhere; InUse: it has steps.
RowChange deleteProcedure(int id);
// Inserts a step under its procedure, in one transaction with the check
// that the procedure is there; Gone: it was deleted elsewhere.
RowChange insertStep(const StepRow &s);
int updateStep(const StepRow &s);
int deleteStep(int id);

// Inserts NAME and REMARK; the new row's ID in *newId (-1 when unknown).
int insertTestSetup(const QString &name, const QString &remark, int *newId);
int updateTestSetup(int id, const QString &name, const QString &remark);
// Writes DIAGRAM through an editable data set (empty clears it); false
// when the row could not be written.
bool writeDiagram(int id, const QByteArray &jpeg);
int deleteTestSetup(int id);

} // namespace vn::process::config
