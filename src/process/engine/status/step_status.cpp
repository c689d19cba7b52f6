#include "status/step_status.h"

#include <algorithm>

#include "data/query.h"
#include "status/index_sort.h"
#include "vn/sql.h"

namespace vn::process {

namespace {

const QString kPassed = QStringLiteral("Passed");
const QString kFailed = QStringLiteral("Failed");
const QString kInvalid = QStringLiteral("Invalid");

} // namespace

const StepStatusRow *StepStatusList::find(int stepId) const
{
    for (const StepStatusRow &r : rows)
        if (r.stepId == stepId)
            return &r;
    return nullptr;
}

QString statusText(bool executed, bool latestFailed, const QString &scriptFile)
{
    if (executed)
        return latestFailed ? kFailed : kPassed;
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
    // execution in the history and whether that execution holds a failing
    // line. Both are index look-ups on (history, step, execution): the
    // greatest moment through the descending index, the failing line by
    // all three keys.
    auto steps = queryRecords(QStringLiteral(
        "SELECT L.ID, L.INDEX_NO, L.NAME, L.SCRIPT_FILE, L.SETUP_NAME, L.LATEST, "
        "(SELECT COUNT(*) FROM CALIBRATION_DATA F WHERE F.CALIBRATION_HISTORY_ID = %1 "
        "AND F.CALIBRATION_STEP_ID = L.ID AND F.EXECUTION_ID = L.LATEST AND F.RESULT = 0) AS FAILED "
        "FROM (SELECT S.ID, S.INDEX_NO, S.NAME, S.SCRIPT_FILE, T.NAME AS SETUP_NAME, "
        "(SELECT MAX(D.EXECUTION_ID) FROM CALIBRATION_DATA D "
        "WHERE D.CALIBRATION_HISTORY_ID = %1 AND D.CALIBRATION_STEP_ID = S.ID) AS LATEST "
        "FROM CALIBRATION_STEP S LEFT JOIN TEST_SETUP T ON T.ID = S.TEST_SETUP_ID AND S.TEST_SETUP_ID <> -1 "
        "WHERE S.CALIBRATION_ID = %2) L")
                                  .arg(history, vn::sqlInt(calibrationId)));
    for (; steps && !steps->eof(); steps->next()) {
        StepStatusRow row;
        row.stepId = int(steps->asInteger(QStringLiteral("ID")));
        row.indexNo = steps->asString(QStringLiteral("INDEX_NO"));
        row.name = steps->asString(QStringLiteral("NAME"));
        row.scriptFile = steps->asString(QStringLiteral("SCRIPT_FILE"));
        row.testSetupName = steps->asString(QStringLiteral("SETUP_NAME"));
        row.executed = !steps->isNull(QStringLiteral("LATEST"));
        row.status = statusText(row.executed, steps->asInteger(QStringLiteral("FAILED")) > 0, row.scriptFile);
        list.completed += row.executed ? 1 : 0;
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
        auto count = queryRecords(QStringLiteral("SELECT COUNT(*) AS N FROM CALIBRATION_DATA WHERE "
                                                 "CALIBRATION_HISTORY_ID = %1 AND CALIBRATION_STEP_ID = %2")
                                      .arg(vn::sqlInt(historyId), vn::sqlInt(row.stepId)));
        row.executed = count && !count->eof() && count->asInteger(QStringLiteral("N")) > 0;
        const QString setupId = steps->asString(QStringLiteral("TEST_SETUP_ID"));
        if (!setupId.isEmpty() && setupId != QStringLiteral("-1")) {
            auto setup = queryRecords(QStringLiteral("SELECT NAME FROM TEST_SETUP WHERE ID = ") + vn::sqlQuote(setupId));
            for (; setup && !setup->eof(); setup->next())
                row.testSetupName = setup->asString(QStringLiteral("NAME"));
        }
        row.status = statusText(row.executed, row.executed && latestExecutionFailed(historyId, row.stepId),
                                row.scriptFile);
        list.completed += row.executed ? 1 : 0;
        list.rows.push_back(std::move(row));
    }
    list.total = int(list.rows.size());
    sortByIndex(list.rows);
    return list;
}

} // namespace vn::process
