#pragma once
// The Report action of the control panel: checks that a calibration is
// loaded, sets the report parameters, prepares the certificate anew and
// shows it in the preview window (one window, reused).
#include <QString>

#include "report/report_logic.h"

class QWidget;
namespace vn::report { class PreviewWindow; }

namespace vn::process {

// `context` is the run context (LoadedHistoryId, LoadedUnitId,
// LoadedCalibrationId); `settingsFile` the settings file whose SERVERNAME
// and DBPATH make the DBPath parameter. Warns "Please load an equipment in
// Setup first!" when no history is loaded; a report that cannot be prepared
// is shown as an error and recorded in the event log, and no preview opens.
void showCalibrationReport(const ReportContext &context, QWidget *parent = nullptr,
                           const QString &settingsFile = QStringLiteral("vantrel.ini"));

// The open preview window, or nullptr.
vn::report::PreviewWindow *calibrationReportPreview();

} // namespace vn::process
