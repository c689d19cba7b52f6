#pragma once
// What a run needs to know about a calibration history and a step
// (teDataAccess, handle 0).
#include <QString>
#include <optional>

namespace vn::process {

struct HistoryContext {
    int historyId = -1;
    int unitId = -1;          // EQUIPMENT_UNIT.ID
    int calibrationId = -1;   // CALIBRATION.ID (the procedure)
    int equipmentId = -1;     // EQUIPMENT.ID (the model), -1 when the unit is gone
};

struct StepRow {
    int stepId = -1;
    int calibrationId = -1;
    QString indexNo;
    QString scriptFile;
    QString testSetupId;      // as text, as the run loop compares it
};

std::optional<HistoryContext> readHistoryContext(int historyId);
std::optional<StepRow> readStepRow(int stepId);

} // namespace vn::process
