#pragma once
// The control panel's report hooks: loading the procedure's report template
// after a Setup, and the Report action. The certificate itself comes from
// the report engine; until it is linked in, the action says so.
#include <QString>

class QWidget;

namespace vn::process {

// After a Setup: the REPORT_FILE of the loaded procedure. A missing file
// leaves the template as it was.
void loadReportTemplate(const QString &reportFile);

// The Report action of the control panel (owner: the control panel).
void runReportAction(QWidget *owner);

} // namespace vn::process
