#include "data/measurement_data.h"

#include <cmath>

#include "bind/teDaHeader.h"
#include "data/query.h"
#include "library/text_values.h"
#include "vn/sql.h"

namespace vn::process {

namespace m = vn::measurement;

namespace {

QString number(double v) { return floatText(v); }
QString optionalNumber(const std::optional<double> &v) { return v ? floatText(*v) : QString(); }
// Degrees of freedom as stored: NULL for infinite.
QString dofText(double nu) { return std::isfinite(nu) ? floatText(nu) : QString(); }

bool insert(const QString &table, const QStringList &fields, const QStringList &values)
{
    return teDaHeader.InsertRecord && teDaHeader.InsertRecord(0, table, fields, values, true) == 1;
}

} // namespace

std::optional<QString> decisionRuleTextOf(int stepId)
{
    const std::unique_ptr<vn::DataSet> ds = queryRecords(
        QStringLiteral("SELECT S.DECISION_RULE AS STEP_RULE, C.DECISION_RULE AS PROCEDURE_RULE "
                       "FROM CALIBRATION_STEP S LEFT JOIN CALIBRATION C ON C.ID = S.CALIBRATION_ID WHERE S.ID = ")
        + vn::sqlInt(stepId));
    if (!ds)
        return std::nullopt;
    if (ds->eof())
        return QStringLiteral("simple");   // a run outside a stored step
    for (const char *column : {"STEP_RULE", "PROCEDURE_RULE"}) {
        const QString text = ds->asString(QLatin1String(column)).trimmed();
        if (!ds->isNull(QLatin1String(column)) && !text.isEmpty())
            return text;
    }
    return QStringLiteral("simple");
}

bool insertMeasurementRows(const MeasurementRecord &r, const std::vector<m::Contribution> &contributions)
{
    static const QStringList fields = {
        QStringLiteral("CALIBRATION_DATA_ID"), QStringLiteral("CALIBRATION_HISTORY_ID"),
        QStringLiteral("CALIBRATION_STEP_ID"), QStringLiteral("EXECUTION_ID"), QStringLiteral("QUANTITY"),
        QStringLiteral("NOMINAL"), QStringLiteral("MEASURED"), QStringLiteral("UNIT"), QStringLiteral("LOWER_LIMIT"),
        QStringLiteral("UPPER_LIMIT"), QStringLiteral("STD_UNCERTAINTY"), QStringLiteral("DOF"),
        QStringLiteral("COVERAGE_FACTOR"), QStringLiteral("COVERAGE_PROBABILITY"),
        QStringLiteral("EXPANDED_UNCERTAINTY"), QStringLiteral("DECISION_RULE"), QStringLiteral("GUARD_BAND"),
        QStringLiteral("CONFORMITY"), QStringLiteral("PFA"), QStringLiteral("TUR")};
    const m::CombinedUncertainty &u = r.uncertainty;
    const QStringList values = {QString::number(r.dataId), QString::number(r.historyId), QString::number(r.stepId),
                                r.executionId, r.quantity, optionalNumber(r.nominal), number(r.measured), r.unit,
                                optionalNumber(r.tolerance.lower), optionalNumber(r.tolerance.upper),
                                number(u.standardUncertainty), dofText(u.effectiveDegreesOfFreedom),
                                number(u.coverageFactor), number(u.coverageProbability),
                                number(u.expandedUncertainty), r.rule, number(r.decision.guardBand),
                                QString::fromStdString(std::string(m::statementCode(r.decision.statement))),
                                optionalNumber(r.decision.falseAcceptProbability),
                                optionalNumber(r.decision.testUncertaintyRatio)};
    if (!insert(QStringLiteral("MEASUREMENT"), fields, values))
        return false;
    const QString measurementId = QString::number(teDaHeader.GetLastInsertID ? teDaHeader.GetLastInsertID(0) : -1);
    static const QStringList componentFields = {
        QStringLiteral("MEASUREMENT_ID"), QStringLiteral("NAME"), QStringLiteral("DISTRIBUTION"),
        QStringLiteral("VALUE"), QStringLiteral("SENSITIVITY"), QStringLiteral("STD_UNCERTAINTY"),
        QStringLiteral("DOF"), QStringLiteral("KIND")};
    for (const m::Contribution &c : contributions) {
        const QStringList row = {measurementId,
                                 QString::fromStdString(c.name),
                                 QString::fromLatin1(m::distributionName(c.distribution)),
                                 number(c.value),
                                 number(c.sensitivity),
                                 number(c.standardUncertainty()),
                                 dofText(c.degreesOfFreedom),
                                 c.evaluation == m::Evaluation::TypeA ? QStringLiteral("A") : QStringLiteral("B")};
        if (!insert(QStringLiteral("UNCERTAINTY_COMPONENT"), componentFields, row))
            return false;
    }
    return true;
}

} // namespace vn::process
