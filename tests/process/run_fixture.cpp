/*
 * Inserts the rows a run test needs straight into the tables, parents before children, and writes
 * step scripts to disk. The new ids come back in a Procedure; loadIntoRunContext copies four of
 * them into the shared run context, and saveLine and recordExecution take its history and step ids
 * to link their rows. Each row goes through insertRow, whose column names and values are parallel
 * lists of strings, so numbers become text first.
 */
#include "run_fixture.h"

#include <QFile>
#include <gtest/gtest.h>

#include "engine_env.h"
#include "state/run_context.h"

namespace enginetest {

Procedure makeProcedure(const std::vector<StepSpec> &steps)
{
    Procedure p;
    // Kept as text because only the equipment row needs this id; Procedure has no field for it.
    const QString category = QString::number(insertRow(QStringLiteral("EQUIPMENT_CATEGORY"), {QStringLiteral("NAME")},
                                                       {QStringLiteral("Run category")}));
    p.equipmentId = insertRow(QStringLiteral("EQUIPMENT"), {QStringLiteral("EQUIPMENT_CATEGORY_ID"), QStringLiteral("NAME")},
                              {category, QStringLiteral("Run model")});
    p.unitId = insertRow(QStringLiteral("EQUIPMENT_UNIT"), {QStringLiteral("EQUIPMENT_ID"), QStringLiteral("SERIAL_NO")},
                         {QString::number(p.equipmentId), QStringLiteral("RUN-1")});
    p.calibrationId = insertRow(QStringLiteral("CALIBRATION"), {QStringLiteral("EQUIPMENT_ID"), QStringLiteral("NAME")},
                                {QString::number(p.equipmentId), QStringLiteral("Run procedure")});
    // Ids are appended in step order, so stepIds[i] belongs to steps[i] whatever its indexNo says.
    // No steps give an empty stepIds.
    for (const StepSpec &s : steps)
        p.stepIds.push_back(insertRow(QStringLiteral("CALIBRATION_STEP"),
                                      {QStringLiteral("CALIBRATION_ID"), QStringLiteral("INDEX_NO"), QStringLiteral("NAME"),
                                       QStringLiteral("SCRIPT_FILE"), QStringLiteral("TEST_SETUP_ID")},
                                      {QString::number(p.calibrationId), s.indexNo, s.name, s.scriptFile, s.testSetupId}));
    p.historyId = insertRow(QStringLiteral("CALIBRATION_HISTORY"),
                            {QStringLiteral("EQUIPMENT_UNIT_ID"), QStringLiteral("CALIBRATION_ID")},
                            {QString::number(p.unitId), QString::number(p.calibrationId)});
    return p;
}

void saveLine(int historyId, int stepId, double executionId, const QString &result)
{
    // 17 significant digits bring a double back unchanged from text. The default of 6 would turn
    // 46000.123456 into 46000.1 and merge nearby executions.
    insertRow(QStringLiteral("CALIBRATION_DATA"),
              {QStringLiteral("CALIBRATION_STEP_ID"), QStringLiteral("CALIBRATION_HISTORY_ID"), QStringLiteral("EXECUTION_ID"),
               QStringLiteral("RESULT"), QStringLiteral("FIELD1")},
              {QString::number(stepId), QString::number(historyId), QString::number(executionId, 'g', 17), result,
               QStringLiteral("value")});
}

void recordExecution(int historyId, int stepId, double executionId, const QString &endState)
{
    // The id is formatted as in saveLine, so the same double gives the same text in both tables.
    insertRow(QStringLiteral("EXECUTION_RESERVATION"),
              {QStringLiteral("CALIBRATION_HISTORY_ID"), QStringLiteral("CALIBRATION_STEP_ID"), QStringLiteral("EXECUTION_ID"),
               QStringLiteral("END_STATE")},
              {QString::number(historyId), QString::number(stepId), QString::number(executionId, 'g', 17), endState});
}

QString writeScript(const QTemporaryDir &dir, const QString &name, const QString &text)
{
    const QString path = dir.filePath(name);
    QFile f(path);
    // ASSERT_TRUE would not compile in a function that returns a value, so a failed open marks the
    // test as failed and the path is still returned.
    EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    // The destructor of f flushes and closes the file on return, so the caller can read the whole
    // script.
    f.write(text.toUtf8());
    return path;
}

void loadIntoRunContext(const Procedure &p)
{
    // A reference to the shared context: only these four ids change, other fields keep what an
    // earlier test left.
    vn::process::RunContext &c = vn::process::runContext();
    c.LoadedEquipmentId = p.equipmentId;
    c.LoadedUnitId = p.unitId;
    c.LoadedCalibrationId = p.calibrationId;
    c.LoadedHistoryId = p.historyId;
}

} // namespace enginetest
