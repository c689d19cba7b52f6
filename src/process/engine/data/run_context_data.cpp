/*
 * Looks up one calibration history or one step by its ID and copies the columns a run needs into a
 * plain struct. Both readers return an empty optional for a failed query as well as for an ID
 * without a row, so callers cannot tell the two apart.
 */
#include "data/run_context_data.h"

#include <memory>

#include "data/query.h"
#include "vn/dataset.h"
#include "vn/sql.h"

namespace vn::process {

std::optional<HistoryContext> readHistoryContext(int historyId)
{
    auto ds = queryRecords(QStringLiteral("SELECT H.ID, H.EQUIPMENT_UNIT_ID, H.CALIBRATION_ID, U.EQUIPMENT_ID "
                                   "FROM CALIBRATION_HISTORY H LEFT JOIN EQUIPMENT_UNIT U ON U.ID = H.EQUIPMENT_UNIT_ID "
                                   "WHERE H.ID = ")
                    + vn::sqlInt(historyId));
    if (!ds || ds->eof())
        return std::nullopt;
    HistoryContext c;
    c.historyId = historyId;
    c.unitId = idOrNone(*ds, QStringLiteral("EQUIPMENT_UNIT_ID"));
    c.calibrationId = idOrNone(*ds, QStringLiteral("CALIBRATION_ID"));
    // The LEFT JOIN still delivers the history when its unit row is missing; this column is then
    // NULL and becomes -1.
    c.equipmentId = idOrNone(*ds, QStringLiteral("EQUIPMENT_ID"));
    return c;
}

std::optional<StepRow> readStepRow(int stepId)
{
    auto ds = queryRecords(QStringLiteral("SELECT ID, CALIBRATION_ID, INDEX_NO, SCRIPT_FILE, TEST_SETUP_ID "
                                   "FROM CALIBRATION_STEP WHERE ID = ")
                    + vn::sqlInt(stepId));
    if (!ds || ds->eof())
        return std::nullopt;
    StepRow s;
    s.stepId = stepId;
    s.calibrationId = idOrNone(*ds, QStringLiteral("CALIBRATION_ID"));
    s.indexNo = ds->asString(QStringLiteral("INDEX_NO"));
    s.scriptFile = ds->asString(QStringLiteral("SCRIPT_FILE"));
    s.testSetupId = ds->asString(QStringLiteral("TEST_SETUP_ID"));
    return s;
}

} // namespace vn::process
