#include "report/report_action.h"

#include <QFileInfo>

#include "services/service_calls.h"
#include "vn/messages.h"

namespace vn::process {

namespace {
QString g_template;   // the template file loaded last
}

void loadReportTemplate(const QString &reportFile)
{
    if (!reportFile.isEmpty() && QFileInfo(reportFile).isFile())
        g_template = reportFile;
}

void runReportAction(QWidget *)
{
    showMsg(QStringLiteral("The calibration report is not available yet in this version."), vn::mkInformation,
            vn::mbOK);
}

} // namespace vn::process
