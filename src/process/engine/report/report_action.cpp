/*
 * Connects the control panel to the one shared calibration report: one hook chooses its template,
 * the other copies the loaded ids into a ReportContext and shows the result.
 */
#include "report/report_action.h"

#include "report/report_logic.h"
#include "report/show_report.h"
#include "state/run_context.h"

namespace vn::process {

void loadReportTemplate(int calibrationId)
{
    calibrationReport().loadForCalibration(calibrationId);
}

void runReportAction(QWidget *owner)
{
    const RunContext &context = runContext();
    showCalibrationReport(ReportContext{context.LoadedHistoryId, context.LoadedUnitId, context.LoadedCalibrationId},
                          owner);
}

} // namespace vn::process
