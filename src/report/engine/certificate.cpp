#include "certificate.h"

static void initReportResources()
{
    Q_INIT_RESOURCE(report);
}

namespace vn::report {

QString builtinCertificatePath()
{
    return QStringLiteral(":/vantrel/report/certificate.vrt");
}

bool loadBuiltinCertificate(ReportTemplate &out, QString *error)
{
    initReportResources();
    return loadTemplateFile(builtinCertificatePath(), out, error);
}

} // namespace vn::report
