// Placeholder: replaced by the designer's data functions.
#include "design_data.h"

namespace vn::report::design {

QStringList programVariableNames()
{
    return {QStringLiteral("CalHistoryID"), QStringLiteral("EqUnitID"), QStringLiteral("CalID"),
            QStringLiteral("DBPath")};
}
QStringList systemValueNames() { return {QStringLiteral("Page"), QStringLiteral("TotalPages"), QStringLiteral("Date")}; }
bool listHistories(ReportData *, QList<HistoryChoice> *, QString *error) { *error = QStringLiteral("not built"); return false; }
bool datasetFields(ReportData *, const DataSetDef &, QStringList *, QString *error) { *error = QStringLiteral("not built"); return false; }
bool testDataset(ReportData *, const DataSetDef &, const ReportVariables &, int, DataTable *, QString *error)
{
    *error = QStringLiteral("not built");
    return false;
}
ScriptCheck checkTemplateScript(const QString &) { return {}; }

} // namespace vn::report::design
