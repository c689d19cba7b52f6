#pragma once
// The control panel's report hooks: loading the procedure's report template
// after a Setup, and the Report action that shows the certificate.
#include <QString>

class QWidget;

namespace vn::process {

// After a Setup: the REPORT_FILE of the loaded procedure. An empty or
// missing file leaves the template as it was; a broken one too, and it is
// named in the event log.
void loadReportTemplate(const QString &reportFile);

// The Report action of the control panel (owner: the control panel).
void runReportAction(QWidget *owner);

} // namespace vn::process
