#include "status/step_status.h"

#include <algorithm>

#include "data/execution_ids.h"
#include "data/query.h"
#include "status/index_sort.h"
#include "vn/sql.h"

namespace vn::process {

namespace {

const QString kPassed = QStringLiteral("Passed");
const QString kFailed = QStringLiteral("Failed");
const QString kInvalid = QStringLiteral("Invalid");
const QString kError = QStringLiteral("Error");
const QString kInterrupted = QStringLiteral("Interrupted");
// The recorded end states that are no normal end (RUNNING: never recorded
// its end); any other text (none, ENDED) is a normal end.
const QStringList kAbnormalStates = {QStringLiteral("RUNNING"), endStateText(ExecutionEnd::SaveFailed),
                                     endStateText(ExecutionEnd::Error), endStateText(ExecutionEnd::Interrupted)};
// The same as an SQL list.
QString abnormalList()
{
    QStringList quoted;
    for (const QString &s : kAbnormalStates)
        quoted << vn::sqlQuote(s);
    return QLatin1Char('(') + quoted.join(QStringLiteral(", ")) + QLatin1Char(')');
}

// The status an abnormal end state shows. A record still RUNNING belongs to
// an execution whose program ended without recording its end.
QString abnormalStatus(const QString &endState)
{
    if (endState == endStateText(ExecutionEnd::SaveFailed))
        return kFailed;
    if (endState == endStateText(ExecutionEnd::Interrupted) || endState == QStringLiteral("RUNNING"))
        return kInterrupted;
    return kError;
}

} // namespace

const StepStatusRow *StepStatusList::find(int stepId) const
{
    for (const StepStatusRow &r : rows)
        if (r.stepId == stepId)
            return &r;
    return nullptr;
}

bool endedNormally(const QString &endState)
{
    return !kAbnormalStates.contains(endState);
}

QString abnormalStatusText(const QString &endState)
{
    return endedNormally(endState) ? QString() : abnormalStatus(endState);
}

QString statusText(bool executed, bool latestFailed, const QString &scriptFile, const QString &endState)
{
    if (executed) {
        if (!endedNormally(endState))
            return abnormalStatus(endState);
        return latestFailed ? kFailed : kPassed;
    }
    return scriptFile.isEmpty() ? kInvalid : QString();
}

void sortByIndex(std::vector<StepStatusRow> &rows)
{
    std::vector<QString> captions;
    captions.reserve(rows.size());
    for (const StepStatusRow &r : rows)
        captions.push_back(r.indexNo);
    std::vector<StepStatusRow> sorted;
    sorted.reserve(rows.size());
    for (size_t at : indexOrder(captions))
        sorted.push_back(std::move(rows[at]));
    rows.swap(sorted);
}

StepStatusList loadStepStatus(int calibrationId, int historyId)
{
    StepStatusList list;
    const QString history = vn::sqlInt(historyId);

    // One pass over the procedure's steps: each with the name of its test
    // setup (none for -1, NULL or a setup row that is gone), its latest
    // execution in the history (the greater of the latest one with saved
    // lines and the latest one recorded as ended abnormally), that
    // execution's recorded end state and whether it holds a failing line.
    // All are index look-ups on (history, step, execution): the greatest
    // moments through the descending indexes, the rest by all three keys.
    const bool records = executionRecordsKept();
    const QString abnormal =
        records ? QStringLiteral("(SELECT MAX(R.EXECUTION_ID) FROM EXECUTION_RESERVATION R WHERE "
                                 "R.CALIBRATION_HISTORY_ID = %1 AND R.CALIBRATION_STEP_ID = S.ID AND R.END_STATE IN ")
                      + abnormalList() + QLatin1Char(')')
                : QStringLiteral("CAST(NULL AS DOUBLE PRECISION)");
    const QString endState =
        records ? QStringLiteral("(SELECT R.END_STATE FROM EXECUTION_RESERVATION R WHERE R.CALIBRATION_HISTORY_ID = %1 "
                                 "AND R.CALIBRATION_STEP_ID = L.ID AND R.EXECUTION_ID = L.LATEST)")
                : QStringLiteral("CAST(NULL AS VARCHAR(12))");
    auto steps = queryRecords(
        (QStringLiteral("SELECT L.ID, L.INDEX_NO, L.NAME, L.SCRIPT_FILE, L.SETUP_NAME, L.LATEST, "
                        "(SELECT COUNT(*) FROM CALIBRATION_DATA F WHERE F.CALIBRATION_HISTORY_ID = %1 "
                        "AND F.CALIBRATION_STEP_ID = L.ID AND F.EXECUTION_ID = L.LATEST AND F.RESULT = 0) AS FAILED, ")
         + endState
         + QStringLiteral(" AS END_STATE FROM (SELECT M.ID, M.INDEX_NO, M.NAME, M.SCRIPT_FILE, M.SETUP_NAME, "
                          "MAXVALUE(COALESCE(M.SAVED, M.ABNORMAL), COALESCE(M.ABNORMAL, M.SAVED)) AS LATEST FROM "
                          "(SELECT S.ID, S.INDEX_NO, S.NAME, S.SCRIPT_FILE, T.NAME AS SETUP_NAME, "
                          "(SELECT MAX(D.EXECUTION_ID) FROM CALIBRATION_DATA D "
                          "WHERE D.CALIBRATION_HISTORY_ID = %1 AND D.CALIBRATION_STEP_ID = S.ID) AS SAVED, ")
         + abnormal
         + QStringLiteral(" AS ABNORMAL FROM CALIBRATION_STEP S LEFT JOIN TEST_SETUP T ON T.ID = S.TEST_SETUP_ID "
                          "AND S.TEST_SETUP_ID <> -1 WHERE S.CALIBRATION_ID = %2) M) L"))
            .arg(history, vn::sqlInt(calibrationId)));
    for (; steps && !steps->eof(); steps->next()) {
        StepStatusRow row;
        row.stepId = int(steps->asInteger(QStringLiteral("ID")));
        row.indexNo = steps->asString(QStringLiteral("INDEX_NO"));
        row.name = steps->asString(QStringLiteral("NAME"));
        row.scriptFile = steps->asString(QStringLiteral("SCRIPT_FILE"));
        row.testSetupName = steps->asString(QStringLiteral("SETUP_NAME"));
        row.executed = !steps->isNull(QStringLiteral("LATEST"));
        const QString state = steps->asString(QStringLiteral("END_STATE")).trimmed();
        row.status = statusText(row.executed, steps->asInteger(QStringLiteral("FAILED")) > 0, row.scriptFile, state);
        row.completed = row.executed && endedNormally(state);
        list.completed += row.completed ? 1 : 0;
        list.rows.push_back(std::move(row));
    }
    list.total = int(list.rows.size());
    // The order the database gives for ORDER BY INDEX_NO (code points, then
    // the row ID), made here: sorting wide rows in the database costs more
    // than the whole reading.
    std::sort(list.rows.begin(), list.rows.end(), [](const StepStatusRow &a, const StepStatusRow &b) {
        const int c = QString::compare(a.indexNo, b.indexNo, Qt::CaseSensitive);
        return c != 0 ? c < 0 : a.stepId < b.stepId;
    });
    sortByIndex(list.rows);
    return list;
}

bool latestExecutionFailed(int historyId, int stepId)
{
    const QString where = QStringLiteral("CALIBRATION_HISTORY_ID = %1 AND CALIBRATION_STEP_ID = %2")
                              .arg(vn::sqlInt(historyId), vn::sqlInt(stepId));
    // The greatest moment as the database holds it, compared by the
    // database itself (no round trip of a double through text).
    auto failed = queryRecords(QStringLiteral("SELECT COUNT(*) AS N FROM CALIBRATION_DATA WHERE ") + where
                               + QStringLiteral(" AND RESULT = '0' AND EXECUTION_ID = (SELECT MAX(EXECUTION_ID) "
                                                "FROM CALIBRATION_DATA WHERE ")
                               + where + QStringLiteral(")"));
    return failed && !failed->eof() && failed->asInteger(QStringLiteral("N")) > 0;
}

StepStatusRow readStepState(int historyId, int stepId, const QString &scriptFile)
{
    StepStatusRow row;
    row.stepId = stepId;
    row.scriptFile = scriptFile;
    const QString where = QStringLiteral(" WHERE CALIBRATION_HISTORY_ID = %1 AND CALIBRATION_STEP_ID = %2")
                              .arg(vn::sqlInt(historyId), vn::sqlInt(stepId));
    // An execution recorded as ended abnormally, no earlier than the latest
    // one with saved lines, is the latest execution.
    QString state;
    if (executionRecordsKept()) {
        auto abnormal = queryRecords(QStringLiteral("SELECT FIRST 1 END_STATE FROM EXECUTION_RESERVATION") + where
                                     + QStringLiteral(" AND END_STATE IN ") + abnormalList() + QStringLiteral(" AND EXECUTION_ID >= COALESCE("
                                                      "(SELECT MAX(EXECUTION_ID) FROM CALIBRATION_DATA")
                                     + where + QStringLiteral("), 0) ORDER BY EXECUTION_ID DESC"));
        if (abnormal && !abnormal->eof())
            state = abnormal->asString(QStringLiteral("END_STATE")).trimmed();
    }
    if (!state.isEmpty()) {
        row.executed = true;
    } else {
        auto count = queryRecords(QStringLiteral("SELECT COUNT(*) AS N FROM CALIBRATION_DATA") + where);
        row.executed = count && !count->eof() && count->asInteger(QStringLiteral("N")) > 0;
    }
    row.status = statusText(row.executed, row.executed && state.isEmpty() && latestExecutionFailed(historyId, stepId),
                            scriptFile, state);
    row.completed = row.executed && endedNormally(state);
    return row;
}

StepStatusList loadStepStatusPerStep(int calibrationId, int historyId)
{
    StepStatusList list;
    auto steps = queryRecords(QStringLiteral("SELECT ID, INDEX_NO, NAME, SCRIPT_FILE, TEST_SETUP_ID "
                                             "FROM CALIBRATION_STEP WHERE CALIBRATION_ID = %1 ORDER BY INDEX_NO, ID")
                                  .arg(vn::sqlInt(calibrationId)));
    for (; steps && !steps->eof(); steps->next()) {
        StepStatusRow row;
        row.stepId = int(steps->asInteger(QStringLiteral("ID")));
        row.indexNo = steps->asString(QStringLiteral("INDEX_NO"));
        row.name = steps->asString(QStringLiteral("NAME"));
        row.scriptFile = steps->asString(QStringLiteral("SCRIPT_FILE"));
        const StepStatusRow state = readStepState(historyId, row.stepId, row.scriptFile);
        row.executed = state.executed;
        row.completed = state.completed;
        row.status = state.status;
        const QString setupId = steps->asString(QStringLiteral("TEST_SETUP_ID"));
        if (!setupId.isEmpty() && setupId != QStringLiteral("-1")) {
            auto setup = queryRecords(QStringLiteral("SELECT NAME FROM TEST_SETUP WHERE ID = ") + vn::sqlQuote(setupId));
            for (; setup && !setup->eof(); setup->next())
                row.testSetupName = setup->asString(QStringLiteral("NAME"));
        }
        list.completed += row.completed ? 1 : 0;
        list.rows.push_back(std::move(row));
    }
    list.total = int(list.rows.size());
    sortByIndex(list.rows);
    return list;
}

} // namespace vn::process
