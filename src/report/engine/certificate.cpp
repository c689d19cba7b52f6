/*
 * Finds the two certificate templates among the program's Qt resources and parses them into a
 * ReportTemplate, registering the resources before each load, and scans a template's SQL for the
 * index numbers it names.
 */
#include "certificate.h"

#include <QRegularExpression>

// Stays outside the namespace because Q_INIT_RESOURCE does not work inside one.
static void initReportResources()
{
    Q_INIT_RESOURCE(report);
}

namespace vn::report {

QString builtinCertificatePath()
{
    return QStringLiteral(":/vantrel/report/certificate.vrt");
}

QString genericCertificatePath()
{
    return QStringLiteral(":/vantrel/report/generic_certificate.vrt");
}

bool loadBuiltinCertificate(ReportTemplate &out, QString *error)
{
    initReportResources();
    return loadTemplateFile(builtinCertificatePath(), out, error);
}

bool loadGenericCertificate(ReportTemplate &out, QString *error)
{
    initReportResources();
    return loadTemplateFile(genericCertificatePath(), out, error);
}

QStringList sectionIndexNumbers(const ReportTemplate &t)
{
    static const QRegularExpression byIndex(QStringLiteral("INDEX_NO\\s*=\\s*'((?:[^']|'')*)'"),
                                            QRegularExpression::CaseInsensitiveOption);
    QStringList out;
    for (const DataSetDef &d : t.datasets) {
        for (auto it = byIndex.globalMatch(d.sql); it.hasNext();) {
            // A doubled quote is SQL's escape for one, so 'A''1' is listed as A'1.
            const QString index = it.next().captured(1).replace(QStringLiteral("''"), QStringLiteral("'"));
            if (!out.contains(index))
                out << index;
        }
    }
    return out;
}

} // namespace vn::report
