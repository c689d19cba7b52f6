#include "data/measurement_budget.h"

#include <cmath>

#include "data/query.h"
#include "vn/sql.h"

namespace vn::process {

namespace {

std::optional<double> optionalNumber(const vn::DataSet &ds, const QString &field)
{
    return ds.isNull(field) ? std::nullopt : std::optional<double>(ds.asFloat(field));
}

} // namespace

std::optional<MeasurementBudget> readMeasurementBudget(int measurementId)
{
    const std::unique_ptr<vn::DataSet> m = queryRecords(
        QStringLiteral("SELECT ID, QUANTITY, UNIT, DECISION_RULE, CONFORMITY, MEASURED, NOMINAL, LOWER_LIMIT, "
                       "UPPER_LIMIT, STD_UNCERTAINTY, DOF, COVERAGE_FACTOR, COVERAGE_PROBABILITY, "
                       "EXPANDED_UNCERTAINTY, GUARD_BAND, PFA, TUR FROM MEASUREMENT WHERE ID = ")
        + vn::sqlInt(measurementId));
    if (!m || m->eof())
        return std::nullopt;
    MeasurementBudget b;
    b.id = int(m->asInteger(QStringLiteral("ID")));
    b.quantity = m->asString(QStringLiteral("QUANTITY"));
    b.unit = m->asString(QStringLiteral("UNIT"));
    b.rule = m->asString(QStringLiteral("DECISION_RULE"));
    b.conformity = m->asString(QStringLiteral("CONFORMITY"));
    b.measured = m->asFloat(QStringLiteral("MEASURED"));
    b.nominal = optionalNumber(*m, QStringLiteral("NOMINAL"));
    b.lower = optionalNumber(*m, QStringLiteral("LOWER_LIMIT"));
    b.upper = optionalNumber(*m, QStringLiteral("UPPER_LIMIT"));
    b.standardUncertainty = m->asFloat(QStringLiteral("STD_UNCERTAINTY"));
    b.dof = optionalNumber(*m, QStringLiteral("DOF"));
    b.coverageFactor = m->asFloat(QStringLiteral("COVERAGE_FACTOR"));
    b.coverageProbability = m->asFloat(QStringLiteral("COVERAGE_PROBABILITY"));
    b.expandedUncertainty = m->asFloat(QStringLiteral("EXPANDED_UNCERTAINTY"));
    b.guardBand = m->asFloat(QStringLiteral("GUARD_BAND"));
    b.pfa = optionalNumber(*m, QStringLiteral("PFA"));
    b.tur = optionalNumber(*m, QStringLiteral("TUR"));

    const std::unique_ptr<vn::DataSet> c = queryRecords(
        QStringLiteral("SELECT NAME, DISTRIBUTION, KIND, \"VALUE\", SENSITIVITY, STD_UNCERTAINTY, DOF "
                       "FROM UNCERTAINTY_COMPONENT WHERE MEASUREMENT_ID = ")
        + vn::sqlInt(measurementId) + QStringLiteral(" ORDER BY ID"));
    const double uc2 = b.standardUncertainty * b.standardUncertainty;
    for (; c && !c->eof(); c->next()) {
        BudgetComponent k;
        k.name = c->asString(QStringLiteral("NAME"));
        k.distribution = c->asString(QStringLiteral("DISTRIBUTION"));
        k.kind = c->asString(QStringLiteral("KIND")).trimmed();
        k.value = c->asFloat(QStringLiteral("VALUE"));
        k.sensitivity = c->asFloat(QStringLiteral("SENSITIVITY"));
        k.standardUncertainty = c->asFloat(QStringLiteral("STD_UNCERTAINTY"));
        k.dof = optionalNumber(*c, QStringLiteral("DOF"));
        k.contribution = std::fabs(k.sensitivity) * k.standardUncertainty;
        k.share = uc2 > 0 ? k.contribution * k.contribution / uc2 : 0;
        b.components << k;
    }
    return b;
}

} // namespace vn::process
