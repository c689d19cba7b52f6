/*
 * Records which instruments an execution addressed, with one database row per address.
 * noteInstrument() keeps a static cache of the rows already written, which tells it whether to
 * insert, to update the identification or to do nothing. The cache is thrown away when the
 * executor's start time, step or history changes, so the run context has to be set before the
 * first call. identificationOfEntry() extracts the identification from a line of the instrument
 * list.
 */
#include "library/run_instruments.h"

#include <QHash>

#include "bind/teDaHeader.h"
#include "executor/script_executor.h"
#include "library/text_values.h"
#include "vn/sql.h"

namespace vn::process {

namespace {

constexpr int kIdentificationColumn = 255;

struct Row {
    qint64 id = -1;
    QString identification;
};

// The rows written for the running execution, by address.
struct Recorded {
    double execution = -2;
    int step = -2;
    int history = -2;
    QHash<int, Row> rows;
};

} // namespace

QString identificationOfEntry(const QString &entryText)
{
    // Splits at the first separator only: in "5 - ACME - X1" it is found at 1, and the text from
    // position 4, "ACME - X1", is kept. An entry without a separator is returned whole, trimmed.
    const qsizetype dash = entryText.indexOf(QStringLiteral(" - "));
    return (dash < 0 ? entryText : entryText.mid(dash + 3)).trimmed();
}

void noteInstrument(int address, const QString &given)
{
    static Recorded recorded;
    const TdmScriptExecutor &ex = scriptExecutor();
    // The unit under test is not measuring equipment.
    if (address < 0 || address == ex.DutAddress || !teDaHeader.InsertRecord)
        return;
    if (recorded.execution != ex.ExecutionStart || recorded.step != ex.CalibrationStepId
        || recorded.history != ex.CalibrationHistoryId) {
        recorded = Recorded{ex.ExecutionStart, ex.CalibrationStepId, ex.CalibrationHistoryId, {}};
    }
    // Cut to the column width before it is cached, so that a later comparison is made with the
    // text that was stored.
    const QString identification = given.trimmed().left(kIdentificationColumn);
    const auto it = recorded.rows.find(address);
    if (it == recorded.rows.end()) {
        static const QStringList fields = {QStringLiteral("CALIBRATION_HISTORY_ID"),
                                           QStringLiteral("CALIBRATION_STEP_ID"), QStringLiteral("EXECUTION_ID"),
                                           QStringLiteral("ADDRESS"), QStringLiteral("IDENTIFICATION")};
        const QStringList values = {QString::number(ex.CalibrationHistoryId), QString::number(ex.CalibrationStepId),
                                    floatText(ex.ExecutionStart), QString::number(address), identification};
        // A missing row costs the certificate one line of equipment, not
        // the run: a failure is not an error of the script.
        if (teDaHeader.InsertRecord(0, QStringLiteral("RUN_INSTRUMENT"), fields, values, false) == 1)
            recorded.rows.insert(address, Row{teDaHeader.GetLastInsertID(0), identification});
        // A failed insert leaves no cache entry, so the next call for this address tries to insert
        // again.
        return;
    }
    // An empty identification never overwrites a known one, and an unchanged one costs no database
    // call.
    if (identification.isEmpty() || it->identification == identification || !teDaHeader.UpdateRecords)
        return;
    const QString sql = QStringLiteral("UPDATE RUN_INSTRUMENT SET IDENTIFICATION = ") + vn::sqlQuote(identification)
                        + QStringLiteral(" WHERE ID = ") + vn::sqlInt(it->id);
    // The cache follows the database: after a failed update it keeps the old text, and the same
    // identification is tried again next time.
    if (teDaHeader.UpdateRecords(0, sql, false) == 1)
        it->identification = identification;
}

} // namespace vn::process
