/*
 * Turns the stored result lines of two demo steps into full measurement records. For each step,
 * the lines are read back and a function of that step builds a Measured with value, limits and
 * uncertainty budget. The measurement library then combines the budget and decides on conformity.
 * Each line yields a MEASUREMENT row with one UNCERTAINTY_COMPONENT row per contribution, and each
 * step with lines yields one RUN_INSTRUMENT row. The result lines must already be in the database
 * when addDemoMeasurements runs.
 */
#include "demo_measurements.h"

#include <QDate>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <cmath>
#include <functional>
#include <optional>
#include <vector>

#include "measurement/decision_rule.h"
#include "measurement/uncertainty_budget.h"

namespace vn::dbinit {

namespace m = vn::measurement;

namespace {

// One result line read back, with what its measurement is made of.
struct Line {
    int id = -1;
    // Day number with the time as fraction, copied unchanged into the new rows so that they carry
    // the same EXECUTION_ID as their line.
    double execution = 0;
    QStringList fields;   // FIELD1..FIELD5
};

// The common form that frequency and level both return, which lets the loop in addDemoMeasurements
// treat every step alike.
struct Measured {
    QString quantity, unit;
    double nominal = 0, measured = 0;
    m::Limits tolerance;
    std::vector<m::Contribution> budget;
};

// A missing value becomes a typed null, so the column holds NULL and not a misleading 0.
QVariant optionalValue(const std::optional<double> &v) { return v ? QVariant(*v) : QVariant(QMetaType(QMetaType::Double)); }
// Infinite degrees of freedom, the usual case for a contribution taken as exactly known, are
// stored as NULL.
QVariant dofValue(double nu) { return std::isfinite(nu) ? QVariant(nu) : QVariant(QMetaType(QMetaType::Double)); }

// n readings spread evenly about `mean` by `step`: their mean is `mean`.
std::vector<double> readingsAbout(double mean, double step, int n)
{
    // The offsets are symmetric: mean 10, step 1 and n = 3 give 9, 10 and 11. An even n puts no
    // reading on the mean itself, and n = 0 gives an empty list.
    std::vector<double> out;
    for (int i = 0; i < n; ++i)
        out.push_back(mean + step * (i - (n - 1) / 2.0));
    return out;
}

// Frequency setting: Frequency, DLL, DUL, Actual (Hz). The counter is
// locked to the house standard (1.6e-9 of the frequency at k = 2) and
// resolves 1e-9 of the reading; five readings.
Measured frequency(const Line &l)
{
    const double f = l.fields.value(0).toDouble();
    Measured r{QStringLiteral("Frequency"), QStringLiteral("Hz"), f, l.fields.value(3).toDouble(),
               {l.fields.value(1).toDouble(), l.fields.value(2).toDouble()}, {}};
    r.budget.push_back(m::typeB("Reference timebase", 1.6e-9 * f, m::Distribution::Normal));
    // Half of the counter's resolution, because rounding can move the reading by at most half a
    // step either way, each error being equally likely. At 1 GHz this is 0.5 Hz.
    r.budget.push_back(m::typeB("Counter resolution", 0.5e-9 * f, m::Distribution::Rectangular));
    // The readings are generated around the stored actual value, so their mean agrees with the
    // result line.
    r.budget.push_back(m::typeA("Repeatability", readingsAbout(r.measured, 0.2e-9 * f, 5)).contribution);
    return r;
}

// Level frequency response: Level, Frequency, DLL, DUL, Actual (dB from
// the set level). Power sensor calibration factor, cable loss, mismatch,
// meter resolution, three readings.
Measured level(const Line &l)
{
    // Used only for the label: fields "3" and "1000000000" give "Level 3 at 1000 MHz".
    const double mhz = l.fields.value(1).toDouble() / 1e6;
    // The nominal value is 0 because the line holds the deviation from the set level, not the
    // level itself.
    Measured r{QStringLiteral("Level %1 at %2 MHz").arg(l.fields.value(0)).arg(mhz), QStringLiteral("dB"), 0,
               l.fields.value(4).toDouble(), {l.fields.value(2).toDouble(), l.fields.value(3).toDouble()}, {}};
    // These contributions are fixed amounts in dB, so every level line gets the same budget apart
    // from the mean of its readings. The uncertainty text in FIELD6 is not used.
    r.budget.push_back(m::typeB("Sensor calibration factor", 0.10, m::Distribution::Normal));
    r.budget.push_back(m::typeB("Cable loss", 0.03, m::Distribution::Rectangular));
    // Mismatch error varies like a sine with an unknown phase, which makes values near the
    // extremes the most likely; hence the U shape.
    r.budget.push_back(m::typeB("Mismatch", 0.06, m::Distribution::UShaped));
    r.budget.push_back(m::typeB("Meter resolution", 0.005, m::Distribution::Rectangular));
    r.budget.push_back(m::typeA("Repeatability", readingsAbout(r.measured, 0.01, 3)).contribution);
    return r;
}

} // namespace

bool addDemoMeasurements(QSqlDatabase &db, int historyId, const QMap<QString, int> &stepIds, QString *error)
{
    auto fail = [&](const QSqlQuery &q, const QString &what) {
        *error = QStringLiteral("Demo measurements, %1: %2").arg(what, q.lastError().text());
        return false;
    };
    const m::DecisionRule rule = m::parseDecisionRule(kDemoDecisionRule.toStdString());
    // Only steps listed here get measurements. A new entry needs a function that knows the field
    // order of its step in demoRows.
    const struct {
        const char *index;
        std::function<Measured(const Line &)> make;
        int address;
        const char *identity;
    } steps[] = {
        {"3.2.1", frequency, 10, "VANTREL INSTRUMENTS,FC-1310,FC1310-0457,1.02"},
        {"3.3.1", level, 13, "VANTREL INSTRUMENTS,PM-2200,PM2200-1123,3.01"},
    };
    QSqlQuery insertMeasurement(db), insertComponent(db), insertInstrument(db);
    // The placeholders are positional, so the list of values built in the loop must keep exactly
    // this column order.
    insertMeasurement.prepare(QStringLiteral(
        "INSERT INTO MEASUREMENT (CALIBRATION_DATA_ID, CALIBRATION_HISTORY_ID, CALIBRATION_STEP_ID, EXECUTION_ID, "
        "QUANTITY, NOMINAL, MEASURED, UNIT, LOWER_LIMIT, UPPER_LIMIT, STD_UNCERTAINTY, DOF, COVERAGE_FACTOR, "
        "COVERAGE_PROBABILITY, EXPANDED_UNCERTAINTY, DECISION_RULE, GUARD_BAND, CONFORMITY, PFA, TUR) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) RETURNING ID"));
    // VALUE is a reserved word in Firebird, so the column name has to be quoted.
    insertComponent.prepare(QStringLiteral(
        "INSERT INTO UNCERTAINTY_COMPONENT (MEASUREMENT_ID, NAME, DISTRIBUTION, \"VALUE\", SENSITIVITY, "
        "STD_UNCERTAINTY, DOF, KIND) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"));
    insertInstrument.prepare(QStringLiteral(
        "INSERT INTO RUN_INSTRUMENT (CALIBRATION_HISTORY_ID, CALIBRATION_STEP_ID, EXECUTION_ID, ADDRESS, "
        "IDENTIFICATION, USED_AT) VALUES (?, ?, ?, ?, ?, DATEADD(MINUTE, ?, CAST(? AS TIMESTAMP)))"));
    for (const auto &s : steps) {
        // An unknown index gives -1. The query then finds no lines, and the step is skipped
        // further down.
        const int stepId = stepIds.value(QString::fromLatin1(s.index), -1);
        QSqlQuery lines(db);
        lines.prepare(QStringLiteral("SELECT ID, EXECUTION_ID, FIELD1, FIELD2, FIELD3, FIELD4, FIELD5 FROM CALIBRATION_DATA "
                                     "WHERE CALIBRATION_HISTORY_ID = ? AND CALIBRATION_STEP_ID = ? ORDER BY ID"));
        lines.addBindValue(historyId);
        lines.addBindValue(stepId);
        if (!lines.exec())
            return fail(lines, QStringLiteral("lines of step %1").arg(QLatin1String(s.index)));
        // The lines are copied out first, so the inserts below do not run in the middle of reading
        // the result set.
        std::vector<Line> read;
        while (lines.next())
            read.push_back({lines.value(0).toInt(), lines.value(1).toDouble(),
                            {lines.value(2).toString(), lines.value(3).toString(), lines.value(4).toString(),
                             lines.value(5).toString(), lines.value(6).toString()}});
        for (const Line &l : read) {
            const Measured r = s.make(l);
            const m::CombinedUncertainty u = m::combine(r.budget);
            // The decision needs the combined uncertainty as well as the limits, so combine has to
            // run first.
            const m::Decision d = m::decide(rule, r.measured, r.tolerance, u);
            const QVariantList values = {l.id, historyId, stepId, l.execution, r.quantity, r.nominal, r.measured, r.unit,
                                         optionalValue(r.tolerance.lower), optionalValue(r.tolerance.upper),
                                         u.standardUncertainty, dofValue(u.effectiveDegreesOfFreedom),
                                         u.coverageFactor, u.coverageProbability, u.expandedUncertainty,
                                         QString::fromStdString(m::decisionRuleText(rule)), d.guardBand,
                                         QString::fromLatin1(m::statementCode(d.statement)),
                                         optionalValue(d.falseAcceptProbability),
                                         optionalValue(d.testUncertaintyRatio)};
            for (const QVariant &v : values)
                insertMeasurement.addBindValue(v);
            if (!insertMeasurement.exec() || !insertMeasurement.next())
                return fail(insertMeasurement, QStringLiteral("measurement of step %1").arg(QLatin1String(s.index)));
            const int measurementId = insertMeasurement.value(0).toInt();
            // Ends the result set of RETURNING, so the statement is free to run again for the next
            // line. The ID has been read just before.
            insertMeasurement.finish();
            // One row per contribution, linked through the new measurement's ID.
            for (const m::Contribution &c : r.budget) {
                const QVariantList row = {measurementId, QString::fromStdString(c.name),
                                          QString::fromLatin1(m::distributionName(c.distribution)), c.value,
                                          c.sensitivity, c.standardUncertainty(), dofValue(c.degreesOfFreedom),
                                          c.evaluation == m::Evaluation::TypeA ? QStringLiteral("A") : QStringLiteral("B")};
                for (const QVariant &v : row)
                    insertComponent.addBindValue(v);
                if (!insertComponent.exec())
                    return fail(insertComponent, QStringLiteral("budget of step %1").arg(QLatin1String(s.index)));
            }
        }
        // Without lines there is no execution moment to record, and front() on an empty vector
        // would be undefined.
        if (read.empty())
            continue;
        // The instrument of the step's run, at the run's moment.
        const double execution = read.front().execution;
        // The whole part is the day and the rest is the time. The first line can speak for the
        // step, because demoRows holds a single run of each step listed here.
        const double days = std::floor(execution);
        insertInstrument.addBindValue(historyId);
        insertInstrument.addBindValue(stepId);
        insertInstrument.addBindValue(execution);
        insertInstrument.addBindValue(s.address);
        insertInstrument.addBindValue(QString::fromLatin1(s.identity));
        // The fraction is not exact in binary, so the minutes are rounded, not cut off. For step
        // 3.2.1 this gives 554, and DATEADD turns midnight of the day into 09:14.
        insertInstrument.addBindValue(int(std::lround((execution - days) * 24 * 60)));
        // The base date must be the one fillCertificateDemo counts from, or the instrument would
        // appear on another day than the run.
        insertInstrument.addBindValue(QDate(1899, 12, 30).addDays(qint64(days)).toString(QStringLiteral("yyyy-MM-dd")));
        if (!insertInstrument.exec())
            return fail(insertInstrument, QStringLiteral("equipment of step %1").arg(QLatin1String(s.index)));
    }
    return true;
}

} // namespace vn::dbinit
