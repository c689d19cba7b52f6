/*
 * Finds the decision rule that applies to a step and stores a finished measurement together with
 * its uncertainty budget. The rule lookup is a single read that tells a failed query apart from a
 * missing rule. The store builds one SQL block as text: a helper lambda writes each INSERT and, in
 * the same pass, extends two shared lists, the parameter declarations and the bound values. Those
 * lists must grow in step, because the values are later matched to the placeholders purely by
 * position.
 */
#include "data/measurement_data.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <cmath>
#include <span>

#include "bind/teDaHeader.h"
#include "data/query.h"
#include "vn/sql.h"

namespace vn::process {

namespace m = vn::measurement;

namespace {

} // namespace

std::optional<QString> decisionRuleTextOf(int stepId)
{
    // The LEFT JOIN keeps the step's row when it has no procedure; PROCEDURE_RULE is then NULL and
    // the loop below passes over it.
    const std::unique_ptr<vn::DataSet> ds = queryRecords(
        QStringLiteral("SELECT S.DECISION_RULE AS STEP_RULE, C.DECISION_RULE AS PROCEDURE_RULE "
                       "FROM CALIBRATION_STEP S LEFT JOIN CALIBRATION C ON C.ID = S.CALIBRATION_ID WHERE S.ID = ")
        + vn::sqlInt(stepId));
    if (!ds)
        return std::nullopt;
    // No row is a normal case and gives the default rule, whereas a failed query has already
    // returned an empty optional.
    if (ds->eof())
        return QStringLiteral("simple");   // a run outside a stored step
    // The order of the names is the precedence: the step's rule wins over the procedure's. A rule
    // of blanks counts as none, so a step holding "  " under a procedure holding "x" gives "x".
    for (const char *column : {"STEP_RULE", "PROCEDURE_RULE"}) {
        const QString text = ds->asString(QLatin1String(column)).trimmed();
        if (!ds->isNull(QLatin1String(column)) && !text.isEmpty())
            return text;
    }
    return QStringLiteral("simple");
}

bool insertMeasurementRows(const MeasurementRecord &r, const std::vector<m::Contribution> &contributions,
                           QString *error)
{
    if (!teDaHeader.GetConnection)
        return false;
    // The measurement and its budget in one statement (one prepare, however
    // many contributions): a block that inserts the measurement and then
    // each contribution with the measurement's new ID. Every value is a
    // bound parameter. Names inside the block are written quoted (:"P1",
    // :"MID") so that the driver does not take them for named placeholders.
    struct Column {
        const char *name;
        const char *type;
    };
    // The order here must match the value list passed to insert below, entry for entry. The type
    // is the one declared for the block's parameter, so it has to hold the value that is bound to
    // it.
    static const Column measurementColumns[] = {
        {"CALIBRATION_DATA_ID", "INTEGER"}, {"CALIBRATION_HISTORY_ID", "INTEGER"}, {"CALIBRATION_STEP_ID", "INTEGER"},
        {"EXECUTION_ID", "DOUBLE PRECISION"}, {"QUANTITY", "VARCHAR(255)"}, {"NOMINAL", "DOUBLE PRECISION"},
        {"MEASURED", "DOUBLE PRECISION"}, {"UNIT", "VARCHAR(64)"}, {"LOWER_LIMIT", "DOUBLE PRECISION"},
        {"UPPER_LIMIT", "DOUBLE PRECISION"}, {"STD_UNCERTAINTY", "DOUBLE PRECISION"}, {"DOF", "DOUBLE PRECISION"},
        {"COVERAGE_FACTOR", "DOUBLE PRECISION"}, {"COVERAGE_PROBABILITY", "DOUBLE PRECISION"},
        {"EXPANDED_UNCERTAINTY", "DOUBLE PRECISION"}, {"DECISION_RULE", "VARCHAR(32)"},
        {"GUARD_BAND", "DOUBLE PRECISION"}, {"CONFORMITY", "VARCHAR(32)"}, {"PFA", "DOUBLE PRECISION"},
        {"TUR", "DOUBLE PRECISION"}};
    // VALUE is a reserved word in Firebird SQL, so the column name carries its own quotes.
    static const Column componentColumns[] = {
        {"NAME", "VARCHAR(255)"}, {"DISTRIBUTION", "VARCHAR(32)"}, {"\"VALUE\"", "DOUBLE PRECISION"},
        {"SENSITIVITY", "DOUBLE PRECISION"}, {"STD_UNCERTAINTY", "DOUBLE PRECISION"}, {"DOF", "DOUBLE PRECISION"},
        {"KIND", "CHAR(1)"}};
    QStringList declared;   // the block's parameters
    QVariantList bound;     // their values, in order
    // One insert into `table` of `columns` with `values`, after `lead`
    // (a column and its value given as text).
    auto insert = [&](const QString &table, std::span<const Column> columns, const QVariantList &values,
                      const QString &leadColumn, const QString &leadValue) {
        QStringList names, places;
        if (!leadColumn.isEmpty()) {
            names << leadColumn;
            places << leadValue;
        }
        for (size_t i = 0; i < columns.size(); ++i) {
            // The number comes from the length of the shared list, so names stay unique across the
            // whole block. The measurement takes P0 to P19, the first contribution P20 to P26 and
            // the second P27 to P33.
            const QString p = QStringLiteral("P%1").arg(declared.size());
            declared << QLatin1Char('"') + p + QStringLiteral("\" ") + QLatin1String(columns[i].type)
                            + QStringLiteral(" = ?");
            // Appended in the same step as the declaration above, which keeps the n-th value with
            // the n-th question mark.
            bound << values.value(int(i));
            names << QLatin1String(columns[i].name);
            places << QStringLiteral(":\"") + p + QLatin1Char('"');
        }
        return QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
            .arg(table, names.join(QStringLiteral(", ")), places.join(QStringLiteral(", ")));
    };
    auto number = [](double v) { return QVariant(v); };
    // A missing value is bound as a typed null, so the column becomes NULL and not 0.
    auto optional = [](const std::optional<double> &v) { return v ? QVariant(*v) : QVariant(QMetaType(QMetaType::Double)); };
    // Infinite degrees of freedom are stored as NULL, and so is NaN.
    auto dof = [](double nu) { return std::isfinite(nu) ? QVariant(nu) : QVariant(QMetaType(QMetaType::Double)); };
    const m::CombinedUncertainty &u = r.uncertainty;
    const QString code = QString::fromLatin1(m::statementCode(r.decision.statement));
    QStringList body;
    // Must be the first insert, because RETURNING fills MID and the component rows after it refer
    // to that ID. The execution ID arrives as text and is converted to a double for its column.
    body << insert(QStringLiteral("MEASUREMENT"), measurementColumns,
                   {r.dataId, r.historyId, r.stepId, r.executionId.toDouble(), r.quantity, optional(r.nominal),
                    number(r.measured), r.unit, optional(r.tolerance.lower), optional(r.tolerance.upper),
                    number(u.standardUncertainty), dof(u.effectiveDegreesOfFreedom), number(u.coverageFactor),
                    number(u.coverageProbability), number(u.expandedUncertainty), r.rule,
                    number(r.decision.guardBand), code.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(code),
                    optional(r.decision.falseAcceptProbability), optional(r.decision.testUncertaintyRatio)},
                   QString(), QString())
                + QStringLiteral(" RETURNING ID INTO :\"MID\";");
    // Without contributions this adds nothing, and the block holds the measurement alone.
    for (const m::Contribution &c : contributions)
        body << insert(QStringLiteral("UNCERTAINTY_COMPONENT"), componentColumns,
                       {QString::fromStdString(c.name), QString::fromLatin1(m::distributionName(c.distribution)),
                        number(c.value), number(c.sensitivity), number(c.standardUncertainty()),
                        dof(c.degreesOfFreedom),
                        c.evaluation == m::Evaluation::TypeA ? QStringLiteral("A") : QStringLiteral("B")},
                       QStringLiteral("MEASUREMENT_ID"), QStringLiteral(":\"MID\""))
                    + QLatin1Char(';');
    // The question marks stand only in the parameter header; the statements in the body use the
    // named parameters. That is why positional binding works although the names appear again
    // further down.
    const QString sql = QStringLiteral("EXECUTE BLOCK (") + declared.join(QStringLiteral(", "))
                        + QStringLiteral(") AS DECLARE \"MID\" INTEGER; BEGIN ") + body.join(QLatin1Char(' '))
                        + QStringLiteral(" END");
    QSqlQuery q(teDaHeader.GetConnection(0, false));
    bool ok = q.prepare(sql);
    for (const QVariant &v : bound)
        q.addBindValue(v);
    // A failed prepare skips exec, so the error text read below is still the one from the prepare.
    ok = ok && q.exec();
    if (!ok && error)
        *error = q.lastError().text();
    return ok;
}

} // namespace vn::process
