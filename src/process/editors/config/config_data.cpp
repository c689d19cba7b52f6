/*
 * Holds the SQL for equipment, calibration procedures, their steps and test setups, and turns
 * records into plain row structs. The database is reached through function pointers in teDaHeader,
 * which may be unset; a few small helpers wrap them and give a fixed result in that case. Reads
 * pass through forEachRow, and most writes through insert, update and deleteById, which return row
 * counts. Deleting a procedure and inserting a step combine a check with a write, so they run in a
 * transaction and return a RowChange. Diagrams are written through an updatable data set instead
 * of SQL text.
 */
#include "config/config_data.h"

#include <functional>
#include <memory>

#include "bind/db_transaction.h"
#include "bind/teDaHeader.h"
#include "vn/dataset.h"
#include "vn/sql.h"

namespace vn::process::config {

namespace {

using vn::sqlInt;
using vn::sqlQuote;

// Calls fn for each record of the query. An unset query pointer or a null data set gives no calls
// at all, so callers cannot tell a failed query from an empty result. The data set is freed on
// return, so fn has to copy what it wants to keep.
void forEachRow(const QString &sql, const std::function<void(const vn::DataSet &)> &fn)
{
    if (!teDaHeader.QueryRecords)
        return;
    vn::DataSet *raw = nullptr;
    teDaHeader.QueryRecords(0, sql, &raw, true);
    // Takes ownership of the data set the query handed out, so it is freed on each way out.
    std::unique_ptr<vn::DataSet> ds(raw);
    for (; ds && !ds->eof(); ds->next())
        fn(*ds);
}

// The query has to return columns called ID and NAME, as both are read by name.
QList<IdName> idNames(const QString &sql)
{
    QList<IdName> out;
    forEachRow(sql, [&](const vn::DataSet &d) {
        out.append({int(d.asInteger(QStringLiteral("ID"))), d.asString(QStringLiteral("NAME"))});
    });
    return out;
}

// Just a positive answer counts as found. An unset pointer or a failed lookup gives false, the
// same as no match, so code that must tell these apart has to make the call itself, as insertStep
// does.
bool exists(const QString &sql)
{
    return teDaHeader.QueryIfRecordExists && teDaHeader.QueryIfRecordExists(0, sql, true) > 0;
}

// Returns -1 when the call is unavailable, which keeps it apart from 0, the result when no row
// matched.
int update(const QString &sql)
{
    return teDaHeader.UpdateRecords ? teDaHeader.UpdateRecords(0, sql, true) : -1;
}

// Here an unavailable call gives 0, so callers take a positive count as success.
int deleteById(const QString &table, int id)
{
    return teDaHeader.DeleteRecords ? teDaHeader.DeleteRecords(0, table, QStringLiteral("ID = ") + sqlInt(id), true) : 0;
}

// Fields and values are matched by position, so both lists must have the same order and length.
// The values are passed on as they are, without sqlQuote.
int insert(const QString &table, const QStringList &fields, const QStringList &values)
{
    return teDaHeader.InsertRecord ? teDaHeader.InsertRecord(0, table, fields, values, true) : 0;
}

// A decision rule in SQL text: NULL when there is none.
QString ruleValue(const QString &rule)
{
    return rule.isEmpty() ? QStringLiteral("NULL") : sqlQuote(rule);
}

// Reads the columns named in kStepColumns; a column added to one has to be added to the other.
StepRow stepOf(const vn::DataSet &d)
{
    StepRow s;
    s.id = int(d.asInteger(QStringLiteral("ID")));
    s.calibrationId = int(d.asInteger(QStringLiteral("CALIBRATION_ID")));
    s.indexNo = d.asString(QStringLiteral("INDEX_NO"));
    s.name = d.asString(QStringLiteral("NAME"));
    s.scriptFile = d.asString(QStringLiteral("SCRIPT_FILE"));
    s.fieldDescriptions = d.asString(QStringLiteral("FIELD_DESCRIPTIONS"));
    // The ID is kept as text, with an empty string for NULL. testSetupName gives no name for an
    // empty string, and updateStep writes it as -1.
    s.testSetupId = d.isNull(QStringLiteral("TEST_SETUP_ID")) ? QString() : d.asString(QStringLiteral("TEST_SETUP_ID"));
    s.options = d.asString(QStringLiteral("OPTIONS"));
    s.decisionRule = d.asString(QStringLiteral("DECISION_RULE"));
    return s;
}

// Ends without a condition, so callers append one that starts with a space.
const QString kStepColumns = QStringLiteral(
    "SELECT ID, CALIBRATION_ID, INDEX_NO, NAME, SCRIPT_FILE, FIELD_DESCRIPTIONS, TEST_SETUP_ID, OPTIONS, DECISION_RULE "
    "FROM CALIBRATION_STEP");

} // namespace

QList<IdName> categories()
{
    return idNames(QStringLiteral("SELECT ID, NAME FROM EQUIPMENT_CATEGORY ORDER BY NAME"));
}

QList<IdName> equipmentOf(int categoryId)
{
    return idNames(QStringLiteral("SELECT ID, NAME FROM EQUIPMENT WHERE EQUIPMENT_CATEGORY_ID = %1 ORDER BY NAME")
                       .arg(sqlInt(categoryId)));
}

QList<IdName> proceduresOf(int equipmentId)
{
    return idNames(QStringLiteral("SELECT ID, NAME FROM CALIBRATION WHERE EQUIPMENT_ID = %1 ORDER BY NAME")
                       .arg(sqlInt(equipmentId)));
}

// The query sets no order, so a caller that needs the steps by index number has to sort them.
QList<StepRow> stepsOf(int calibrationId)
{
    QList<StepRow> out;
    forEachRow(kStepColumns + QStringLiteral(" WHERE CALIBRATION_ID = ") + sqlInt(calibrationId),
               [&](const vn::DataSet &d) { out.append(stepOf(d)); });
    return out;
}

QList<IdName> testSetupsById()
{
    return idNames(QStringLiteral("SELECT ID, NAME FROM TEST_SETUP ORDER BY ID"));
}

QList<TestSetupRow> testSetupsByName()
{
    QList<TestSetupRow> out;
    forEachRow(QStringLiteral("SELECT ID, NAME, REMARK FROM TEST_SETUP ORDER BY NAME"), [&](const vn::DataSet &d) {
        // The diagram is left empty because this query does not fetch it; readTestSetup supplies
        // it for a single row.
        out.append({int(d.asInteger(QStringLiteral("ID"))), d.asString(QStringLiteral("NAME")),
                    d.asString(QStringLiteral("REMARK")), {}});
    });
    return out;
}

// The result stays empty when no record has this ID, and also when the query could not run.
std::optional<ProcedureRow> readProcedure(int id)
{
    std::optional<ProcedureRow> r;
    forEachRow(QStringLiteral("SELECT ID, EQUIPMENT_ID, NAME, REMARK, REPORT_FILE, DECISION_RULE FROM CALIBRATION "
                              "WHERE ID = ") + sqlInt(id),
               [&](const vn::DataSet &d) {
                   // The values are assigned by position, so their order must follow the members
                   // of ProcedureRow.
                   r = ProcedureRow{int(d.asInteger(QStringLiteral("ID"))), int(d.asInteger(QStringLiteral("EQUIPMENT_ID"))),
                                    d.asString(QStringLiteral("NAME")), d.asString(QStringLiteral("REMARK")),
                                    d.asString(QStringLiteral("REPORT_FILE")),
                                    d.asString(QStringLiteral("DECISION_RULE"))};
               });
    return r;
}

std::optional<StepRow> readStep(int id)
{
    std::optional<StepRow> r;
    forEachRow(kStepColumns + QStringLiteral(" WHERE ID = ") + sqlInt(id), [&](const vn::DataSet &d) { r = stepOf(d); });
    return r;
}

std::optional<TestSetupRow> readTestSetup(int id)
{
    std::optional<TestSetupRow> r;
    forEachRow(QStringLiteral("SELECT ID, NAME, REMARK, DIAGRAM FROM TEST_SETUP WHERE ID = ") + sqlInt(id),
               [&](const vn::DataSet &d) {
                   // A NULL diagram becomes an empty array, the form that writeDiagram turns back
                   // into NULL.
                   r = TestSetupRow{int(d.asInteger(QStringLiteral("ID"))), d.asString(QStringLiteral("NAME")),
                                    d.asString(QStringLiteral("REMARK")),
                                    d.isNull(QStringLiteral("DIAGRAM")) ? QByteArray() : d.asBlob(QStringLiteral("DIAGRAM"))};
               });
    return r;
}

// Takes the ID as the text held in a step. " 12 " is looked up as 12, while an empty text, a
// non-number and -1 all mean no setup and give an empty name without a query.
QString testSetupName(const QString &testSetupId)
{
    bool ok = false;
    const int id = testSetupId.trimmed().toInt(&ok);
    if (!ok || id == -1)
        return {};
    QString name;
    forEachRow(QStringLiteral("SELECT NAME FROM TEST_SETUP WHERE ID = ") + sqlInt(id),
               [&](const vn::DataSet &d) { name = d.asString(QStringLiteral("NAME")); });
    return name;
}

bool procedureNameTaken(int equipmentId, const QString &name, int exceptId)
{
    // Both values go into one arg call, which replaces the markers in a single pass. With chained
    // calls, a name containing "%2" would itself be taken for a marker.
    QString sql = QStringLiteral("SELECT ID FROM CALIBRATION WHERE EQUIPMENT_ID = %1 AND NAME = %2")
                      .arg(sqlInt(equipmentId), sqlQuote(name));
    // -1 stands for no exempted row, as for a new record. With a real ID that row is left out, so
    // a record does not clash with itself.
    if (exceptId != -1)
        sql += QStringLiteral(" AND ID <> ") + sqlInt(exceptId);
    return exists(sql);
}

// Index numbers are compared within one procedure, so two procedures can both have a step 1.
bool indexNoTaken(int calibrationId, const QString &indexNo, int exceptId)
{
    QString sql = QStringLiteral("SELECT ID FROM CALIBRATION_STEP WHERE CALIBRATION_ID = %1 AND INDEX_NO = %2")
                      .arg(sqlInt(calibrationId), sqlQuote(indexNo));
    if (exceptId != -1)
        sql += QStringLiteral(" AND ID <> ") + sqlInt(exceptId);
    return exists(sql);
}

// Unlike procedure names, which are checked per equipment, this looks through the whole table.
bool testSetupNameTaken(const QString &name, int exceptId)
{
    QString sql = QStringLiteral("SELECT ID FROM TEST_SETUP WHERE NAME = ") + sqlQuote(name);
    if (exceptId != -1)
        sql += QStringLiteral(" AND ID <> ") + sqlInt(exceptId);
    return exists(sql);
}

bool procedureHasSteps(int calibrationId)
{
    // One row is enough to answer the question, so the query stops at the first.
    return exists(QStringLiteral("SELECT FIRST 1 ID FROM CALIBRATION_STEP WHERE CALIBRATION_ID = ") + sqlInt(calibrationId));
}

// deleteStep does not ask this itself; a caller that wants to keep steps with results has to ask
// first.
bool stepHasResults(int stepId)
{
    return exists(QStringLiteral("SELECT FIRST 1 ID FROM CALIBRATION_DATA WHERE CALIBRATION_STEP_ID = ") + sqlInt(stepId));
}

int insertProcedure(const ProcedureRow &p)
{
    return insert(QStringLiteral("CALIBRATION"),
                  {QStringLiteral("NAME"), QStringLiteral("REMARK"), QStringLiteral("EQUIPMENT_ID"), QStringLiteral("REPORT_FILE"),
                   QStringLiteral("DECISION_RULE")},
                  {p.name, p.remark, QString::number(p.equipmentId), p.reportFile, p.decisionRule});
}

// EQUIPMENT_ID is not written, so an edit cannot move a procedure to another equipment.
int updateProcedure(const ProcedureRow &p)
{
    return update(QStringLiteral("UPDATE CALIBRATION SET NAME = %1, REMARK = %2, REPORT_FILE = %3, DECISION_RULE = %4 "
                                 "WHERE ID = %5")
                      .arg(sqlQuote(p.name), sqlQuote(p.remark), sqlQuote(p.reportFile), ruleValue(p.decisionRule),
                           sqlInt(p.id)));
}

// The row is locked before the steps are checked, and check and delete share one transaction. A
// lock result of 0 means the procedure is gone, while any other value but 1, including the -1 for
// a transaction that did not open, is a failure. The early returns leave without a commit.
RowChange deleteProcedure(int id)
{
    vn::DbTransaction tx;
    const int locked = tx.isOpen() ? vn::DbTransaction::lockRow(QStringLiteral("CALIBRATION"), id) : -1;
    if (locked != 1)
        return locked == 0 ? RowChange::Gone : RowChange::Failed;
    if (procedureHasSteps(id))
        return RowChange::InUse;
    // The commit is reached only after exactly one row was deleted, and a failed commit counts as
    // a failure too.
    return deleteById(QStringLiteral("CALIBRATION"), id) == 1 && tx.commit() ? RowChange::Done : RowChange::Failed;
}

RowChange insertStep(const StepRow &s)
{
    vn::DbTransaction tx;
    // Calls the lookup directly because exists() would merge "no such procedure" with "lookup
    // failed", which become Gone and Failed here.
    const int present = tx.isOpen() ? teDaHeader.QueryIfRecordExists(
                                          0, QStringLiteral("SELECT ID FROM CALIBRATION WHERE ID = ") + sqlInt(s.calibrationId), true)
                                    : -1;
    if (present != 1)
        return present == 0 ? RowChange::Gone : RowChange::Failed;
    const int stored = insert(QStringLiteral("CALIBRATION_STEP"),
                              {QStringLiteral("INDEX_NO"), QStringLiteral("NAME"), QStringLiteral("CALIBRATION_ID"),
                               QStringLiteral("SCRIPT_FILE"), QStringLiteral("FIELD_DESCRIPTIONS"),
                               QStringLiteral("TEST_SETUP_ID"), QStringLiteral("OPTIONS"), QStringLiteral("DECISION_RULE")},
                              {s.indexNo, s.name, QString::number(s.calibrationId), s.scriptFile, s.fieldDescriptions,
                               s.testSetupId, s.options, s.decisionRule});
    return stored == 1 && tx.commit() ? RowChange::Done : RowChange::Failed;
}

int updateStep(const StepRow &s)
{
    bool ok = false;
    // "12" is stored as 12. An empty text fails to parse and is stored as -1, which testSetupName
    // treats as no setup.
    const int setup = s.testSetupId.toInt(&ok);
    return update(QStringLiteral("UPDATE CALIBRATION_STEP SET INDEX_NO = %1, FIELD_DESCRIPTIONS = %2, NAME = %3, "
                                 "SCRIPT_FILE = %4, TEST_SETUP_ID = %5, OPTIONS = %6, DECISION_RULE = %7 WHERE ID = %8")
                      .arg(sqlQuote(s.indexNo), sqlQuote(s.fieldDescriptions), sqlQuote(s.name), sqlQuote(s.scriptFile),
                           sqlInt(ok ? setup : -1), sqlQuote(s.options), ruleValue(s.decisionRule), sqlInt(s.id)));
}

int deleteStep(int id)
{
    return deleteById(QStringLiteral("CALIBRATION_STEP"), id);
}

int insertTestSetup(const QString &name, const QString &remark, int *newId)
{
    const int r = insert(QStringLiteral("TEST_SETUP"), {QStringLiteral("NAME"), QStringLiteral("REMARK")}, {name, remark});
    // The ID is asked for right after the insert, before another insert could change the answer.
    // It is -1 when the insert failed or the call is unavailable.
    if (newId)
        *newId = r == 1 && teDaHeader.GetLastInsertID ? int(teDaHeader.GetLastInsertID(0)) : -1;
    return r;
}

// Leaves the diagram untouched; writeDiagram handles that column separately.
int updateTestSetup(int id, const QString &name, const QString &remark)
{
    return update(QStringLiteral("UPDATE TEST_SETUP SET NAME = %1, REMARK = %2 WHERE ID = %3")
                      .arg(sqlQuote(name), sqlQuote(remark), sqlInt(id)));
}

// Fetches the row as an updatable data set, changes its DIAGRAM field and writes that back.
// Returns false for a negative ID, a missing row or an unavailable call.
bool writeDiagram(int id, const QByteArray &jpeg)
{
    if (!teDaHeader.QueryRecordsEx || id < 0)
        return false;
    vn::DataSet *raw = nullptr;
    teDaHeader.QueryRecordsEx(0, QStringLiteral("SELECT ID, DIAGRAM FROM TEST_SETUP WHERE ID = ") + sqlInt(id), &raw, true);
    std::unique_ptr<vn::DataSet> ds(raw);
    if (!ds || ds->eof())
        return false;
    // Empty bytes are stored as NULL, so a row without a diagram looks the same whether it never
    // had one or was cleared.
    const bool set = jpeg.isEmpty() ? ds->setNull(QStringLiteral("DIAGRAM")) : ds->setValue(QStringLiteral("DIAGRAM"), jpeg);
    // Nothing is applied if the field could not be set, and just a result of 0 from applyUpdates
    // counts as stored.
    return set && ds->applyUpdates() == 0;
}

int deleteTestSetup(int id)
{
    return deleteById(QStringLiteral("TEST_SETUP"), id);
}

} // namespace vn::process::config
