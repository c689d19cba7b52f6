#pragma once
// The control panel's report hooks: loading the procedure's report template
// after a Setup, and the Report action that shows the certificate.
#include <QString>

class QWidget;

namespace vn::process {

// After a Setup: the certificate template of the loaded procedure (its
// REPORT_FILE, else the built-in certificate that fits its steps).
void loadReportTemplate(int calibrationId);

// The Report action of the control panel (owner: the control panel).
void runReportAction(QWidget *owner);

} // namespace vn::process
