#include "data/execution_ids.h"

#include <cmath>
#include <pwd.h>
#include <unistd.h>
#include <limits>

#include "bind/teDaHeader.h"
#include "bind/teScHeader.h"
#include "library/text_values.h"
#include "vn/sql.h"
#include "vn/termination.h"

namespace vn::process {

namespace {

const QString kTable = QStringLiteral("EXECUTION_RESERVATION");
constexpr int kMaxSteps = 100000;

// The double that the stored text of `id` reads back as.
double asStored(double id)
{
    double v = id;
    return textToFloat(floatText(id), v) ? v : id;
}

// Rows matching the condition; -1 when the query fails. Quiet: the callers
// decide what a failure means.
int rowsWhere(const QString &sql)
{
    return teDaHeader.QueryIfRecordExists ? teDaHeader.QueryIfRecordExists(0, sql, false) : -1;
}

QString sameRun(int historyId, int stepId, const QString &idText)
{
    return QStringLiteral(" WHERE CALIBRATION_HISTORY_ID = ") + vn::sqlInt(historyId)
           + QStringLiteral(" AND CALIBRATION_STEP_ID = ") + vn::sqlInt(stepId)
           + QStringLiteral(" AND EXECUTION_ID = ") + vn::sqlQuote(idText);
}

// The user the execution runs for: the logged-in one, else (headless
// runs) the system account.
QString runningUser()
{
    const QString session = teScHeader.GetSessionUserID ? teScHeader.GetSessionUserID() : QString();
    if (!session.isEmpty())
        return session;
    const passwd *account = ::getpwuid(::getuid());
    return account ? QString::fromLocal8Bit(account->pw_name) : QString();
}

// Some saved row of the step in the history carries the id.
bool usedBySavedRows(int historyId, int stepId, const QString &idText)
{
    const QString where = sameRun(historyId, stepId, idText);
    return rowsWhere(QStringLiteral("SELECT FIRST 1 1 FROM CALIBRATION_DATA") + where) > 0
           || rowsWhere(QStringLiteral("SELECT FIRST 1 1 FROM CALIBRATION_DATA_READINGS") + where) > 0;
}

} // namespace

double nextExecutionId(double id)
{
    const QString text = floatText(id);
    double next = id;
    do
        next = std::nextafter(next, std::numeric_limits<double>::infinity());
    while (std::isfinite(next) && floatText(next) == text);
    return asStored(next);
}

double reserveExecutionId(double start, int historyId, int stepId, bool *unrecorded)
{
    double id = asStored(start);
    if (unrecorded)
        *unrecorded = false;
    if (historyId == -1 || stepId == -1 || !teDaHeader.InsertRecord)
        return id;
    const bool reservable =
        rowsWhere(QStringLiteral("SELECT 1 FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = ") + vn::sqlQuote(kTable)) == 1;
    QStringList fields = {QStringLiteral("CALIBRATION_HISTORY_ID"), QStringLiteral("CALIBRATION_STEP_ID"),
                          QStringLiteral("EXECUTION_ID")};
    QStringList record;
    if (reservable && executionRecordsKept()) {
        fields << QStringLiteral("END_STATE") << QStringLiteral("STARTED_AT") << QStringLiteral("USER_NAME");
        // 'NOW' is the database's own current time when it becomes a timestamp.
        record << QStringLiteral("RUNNING") << QStringLiteral("NOW") << runningUser().left(255);
    }
    for (int step = 0; step < kMaxSteps; ++step, id = nextExecutionId(id)) {
        const QString text = floatText(id);
        if (reservable) {
            // A value already reserved is passed over without an insert: the
            // failed insert would log a key violation for a normal re-run.
            // Only two runs racing for the same value still meet one.
            if (rowsWhere(QStringLiteral("SELECT 1 FROM ") + kTable + sameRun(historyId, stepId, text)) == 1)
                continue;
            const QStringList values = QStringList{QString::number(historyId), QString::number(stepId), text} + record;
            if (teDaHeader.InsertRecord(0, kTable, fields, values, false) != 1) {
                // Taken by another execution, or the database failed: only
                // the first is a reason to try the next value.
                if (rowsWhere(QStringLiteral("SELECT 1 FROM ") + kTable + sameRun(historyId, stepId, text)) != 1) {
                    if (unrecorded)
                        *unrecorded = !record.isEmpty();
                    return id;
                }
                continue;
            }
        }
        if (!usedBySavedRows(historyId, stepId, text))
            return id;
    }
    return id;
}

QString endStateText(ExecutionEnd end)
{
    switch (end) {
    case ExecutionEnd::Ended: return QStringLiteral("ENDED");
    case ExecutionEnd::SaveFailed: return QStringLiteral("SAVE_FAILED");
    case ExecutionEnd::Error: return QStringLiteral("ERROR");
    case ExecutionEnd::Interrupted: return QStringLiteral("INTERRUPTED");
    }
    return QStringLiteral("ERROR");
}

bool executionRecordsKept()
{
    return rowsWhere(QStringLiteral("SELECT 1 FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = ") + vn::sqlQuote(kTable)
                     + QStringLiteral(" AND RDB$FIELD_NAME = 'END_STATE'"))
           == 1;
}

bool recordExecutionEnd(int historyId, int stepId, double executionId, ExecutionEnd end)
{
    if (historyId == -1 || stepId == -1 || !teDaHeader.UpdateRecords)
        return false;
    const QString sql = QStringLiteral("UPDATE ") + kTable + QStringLiteral(" SET END_STATE = ")
                        + vn::sqlQuote(endStateText(end)) + QStringLiteral(", ENDED_AT = CURRENT_TIMESTAMP")
                        + sameRun(historyId, stepId, floatText(executionId));
    const auto record = [&] { return executionRecordsKept() && teDaHeader.UpdateRecords(0, sql, false) == 1; };
    // A termination signal cancels the statement it finds running; when that
    // statement ends just before the cancel arrives, the cancel falls on the
    // next one, which may be this record. A cancel is spent once: one more try.
    return record() || (vn::terminationSignal() != 0 && record());
}

} // namespace vn::process
