#pragma once
// The run context of the calibration module: what the Setup action loaded
// and what the step loop and the status windows read. Identifiers are -1
// while nothing is loaded.
#include <QString>

namespace vn::process {

struct RunContext {
    int LoadedEquipmentId = -1;     // EQUIPMENT.ID of the model
    int LoadedUnitId = -1;          // EQUIPMENT_UNIT.ID under calibration
    int LoadedCalibrationId = -1;   // CALIBRATION.ID of the procedure
    int LoadedHistoryId = -1;       // CALIBRATION_HISTORY.ID results go to
    int SelectedStepId = -1;        // step selected last in the Runtime Status list
    bool ContinueRun = false;       // cleared when a step's latest execution failed
    QString PreviousTestSetupId;    // test setup of the step run before, in this Start
};

inline RunContext &runContext()
{
    static RunContext context;
    return context;
}

} // namespace vn::process
