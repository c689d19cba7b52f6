/*
 * Gathers the uncertainty budget of the next measurement and closes it into stored rows.
 * AddUncertainty() and noteReadings() fill a static budget that pending() ties to the executor's
 * current execution and step. SaveMeasurement() checks its arguments, turns the readings into one
 * more contribution, combines them, applies the step's decision rule and writes the result line
 * and the measurement in one transaction. The budget is emptied only after a commit, so
 * contributions have to be added before the SaveMeasurement() call they belong to. Errors of the
 * measurement library leave here as ScriptError with the routine's name in front.
 */
#include "library/measurement_routines.h"

#include <cmath>

#include "bind/db_transaction.h"
#include "bind/teDaHeader.h"
#include "data/measurement_data.h"
#include "executor/script_executor.h"
#include "library/script_library.h"
#include "library/text_values.h"
#include "measurement/decision_rule.h"
#include "measurement/uncertainty_budget.h"

namespace vn::process {

namespace m = vn::measurement;
using vnscript::ScriptError;
using vnscript::Value;

namespace {

constexpr int kNameColumn = 255;       // QUANTITY, component NAME
constexpr int kUnitColumn = 64;        // UNIT
const char *const kTypeAName = "Repeatability";

// What the script has said about the next measurement of the running
// execution: its Type B contributions and the readings of the last
// ReadValue. A new execution starts with nothing.
struct PendingBudget {
    // The executor's own fields start at -1, so -2 makes the first comparison in pending() fail
    // and sets up a fresh budget.
    double execution = -2;
    int step = -2;
    std::vector<m::Contribution> contributions;
    std::vector<double> readings;
    std::optional<QString> rule;   // the step's decision rule, once read
};

// Budgets are not closed explicitly when a run ends. A changed start time or step is noticed at
// the next access, which discards what was left over, including the cached rule.
PendingBudget &pending()
{
    static PendingBudget budget;
    const TdmScriptExecutor &ex = scriptExecutor();
    if (budget.execution != ex.ExecutionStart || budget.step != ex.CalibrationStepId) {
        budget = PendingBudget();
        budget.execution = ex.ExecutionStart;
        budget.step = ex.CalibrationStepId;
    }
    return budget;
}

[[noreturn]] void fail(const char *routine, const QString &message)
{
    // Because this throws, code after a call to fail() may rely on the condition that was tested,
    // as SaveMeasurement() does when it dereferences ruleText.
    throw ScriptError(toScript(QString::fromLatin1(routine) + QStringLiteral(": ") + message));
}

void checkLength(const char *routine, const char *argument, const QString &text, int column)
{
    // The limit is inclusive and counts QString's UTF-16 units: with a column of 64, a text of 64
    // units passes and one of 65 is refused.
    if (text.size() > column)
        fail(routine, QString::fromLatin1(argument) + QStringLiteral(" must be at most %1 characters (got %2)")
                          .arg(column)
                          .arg(text.size()));
}

// A script value that must be a number ("Measured"), or may be Null or
// Empty too (a missing limit or nominal).
std::optional<double> numberArgument(const char *argument, const Value &v, bool optional)
{
    // Without the optional flag, Null and Empty go on to the conversion below instead of meaning a
    // missing value.
    if (optional && (v.isNull() || v.isEmpty()))
        return std::nullopt;
    double x = 0;
    try {
        // The empty error is caught a few lines below, so arrays and objects get the same message
        // as a text that is not a number.
        if (v.isArray() || v.isObject())
            throw ScriptError("");
        x = v.toDouble();
    } catch (const ScriptError &) {
        fail("SaveMeasurement", QString::fromLatin1(argument)
                                    + (optional ? QStringLiteral(" must be a number or Null")
                                                : QStringLiteral(" must be a number")));
    }
    // The library's exception is turned into a ScriptError here, so the script sees one kind of
    // error for a bad argument.
    try {
        m::requireFinite(argument, x);
    } catch (const m::MeasurementError &e) {
        fail("SaveMeasurement", QString::fromStdString(e.what()));
    }
    return x;
}

// The statement in the line: its certificate text.
QString statementOf(m::Statement s) { return QString::fromLatin1(m::statementText(s)); }

// The line's U and k: U with two significant digits, k with two decimals,
// as a certificate quotes them; the exact values are in MEASUREMENT.
QString expandedText(double u) { return u > 0 ? QString::number(u, 'g', 2) : QStringLiteral("0"); }
// Two decimals are kept even for whole numbers: 2 becomes "2.00".
QString coverageText(double k) { return QString::number(k, 'f', 2); }

// Cells are stored by position as strings, and StoreResultLine() numbers them from 1, so cell 0
// becomes FIELD1. A missing nominal or limit must therefore stay in the list as an empty string,
// or the later columns would shift.
Value resultLine(const QStringList &cells)
{
    Value line = Value::array(0, int(cells.size()) - 1);
    for (int i = 0; i < cells.size(); ++i)
        line.setElement(i, Value(toScript(cells.at(i))));
    return line;
}

} // namespace

void noteReadings(std::vector<double> readings)
{
    // The readings replace those of an earlier ReadValue and are not appended, so two averaged
    // reads before one save give one Type A contribution, from the second.
    pending().readings = std::move(readings);
}

void AddUncertainty(const QString &name, double value, const QString &distribution, double sensitivity,
                    double degreesOfFreedom)
{
    checkLength("AddUncertainty", "Name", name, kNameColumn);
    if (name.trimmed().isEmpty())
        fail("AddUncertainty", QStringLiteral("Name must not be empty"));
    try {
        // typeB() checks the values while building the contribution. If it throws, nothing has
        // been appended and the budget is as it was before the call.
        pending().contributions.push_back(
            m::typeB(toScript(name), value, toScript(distribution), sensitivity, degreesOfFreedom));
    } catch (const m::MeasurementError &e) {
        // The script names the degrees of freedom DOF.
        QString message = QString::fromStdString(e.what());
        const QString library = QStringLiteral("DegreesOfFreedom");
        if (message.startsWith(library))
            message.replace(0, library.size(), QStringLiteral("DOF"));
        fail("AddUncertainty", message);
    }
}

QString SaveMeasurement(const QString &quantity, const Value &nominalArg, const Value &measuredArg,
                        const QString &unit, const Value &lowerArg, const Value &upperArg)
{
    const char *routine = "SaveMeasurement";
    TdmScriptExecutor &ex = scriptExecutor();
    // This refers to the static budget itself, so the clearing at the end takes effect for the
    // next measurement.
    PendingBudget &budget = pending();

    // Every argument is checked before anything is stored.
    if (quantity.trimmed().isEmpty())
        fail(routine, QStringLiteral("Quantity must not be empty"));
    checkLength(routine, "Quantity", quantity, kNameColumn);
    checkLength(routine, "Unit", unit, kUnitColumn);
    const std::optional<double> nominal = numberArgument("Nominal", nominalArg, true);
    // Dereferencing needs no test: with optional false, numberArgument() either returns a number
    // or throws.
    const double measured = *numberArgument("Measured", measuredArg, false);
    const m::Limits tolerance{numberArgument("Lower", lowerArg, true), numberArgument("Upper", upperArg, true)};

    // The step's rule, read once per execution.
    if (!budget.rule)
        budget.rule = decisionRuleTextOf(ex.CalibrationStepId);
    const std::optional<QString> ruleText = budget.rule;
    // A rule that could not be read leaves budget.rule empty, so a later call in the same
    // execution tries the read again.
    if (!ruleText)
        fail(routine, QStringLiteral("the decision rule of the step could not be read"));

    // Works on a copy. The Type A contribution is added to it and not to the budget, so a save
    // that fails and is repeated does not count the readings twice.
    std::vector<m::Contribution> contributions = budget.contributions;
    m::DecisionRule rule;
    m::CombinedUncertainty combined;
    m::Decision decision;
    try {
        m::checkLimits(tolerance);
        rule = m::parseDecisionRule(toScript(*ruleText));
        // A scatter needs at least two readings; a single one adds no Type A contribution.
        if (budget.readings.size() > 1)
            contributions.push_back(m::typeA(kTypeAName, budget.readings).contribution);
        combined = m::combine(contributions);
        decision = m::decide(rule, measured, tolerance, combined);
    } catch (const m::MeasurementError &e) {
        fail(routine, QString::fromStdString(e.what()));
    }

    const QStringList cells = {quantity,
                               nominal ? floatText(*nominal) : QString(),
                               floatText(measured),
                               unit,
                               tolerance.lower ? floatText(*tolerance.lower) : QString(),
                               tolerance.upper ? floatText(*tolerance.upper) : QString(),
                               expandedText(combined.expandedUncertainty),
                               coverageText(combined.coverageFactor),
                               statementOf(decision.statement)};
    // RESULT is 0 for the two failing statements and 1 for any other, including the one with the
    // empty text for a measurement without limits.
    const bool pass = decision.statement != m::Statement::ConditionalFail && decision.statement != m::Statement::Fail;

    // The line, the measurement and its budget: all or nothing.
    vn::DbTransaction transaction;
    if (!transaction.isOpen())
        fail(routine, QStringLiteral("the measurement of '%1' could not be saved (no transaction)").arg(quantity));
    QString why, shown;
    bool saved = StoreResultLine(resultLine(cells), pass, &shown);
    if (saved) {
        MeasurementRecord record;
        // The ID must be fetched right after the result line was stored; another insert in between
        // would link the measurement to the wrong row.
        record.dataId = int(teDaHeader.GetLastInsertID(0));
        record.historyId = ex.CalibrationHistoryId;
        record.stepId = ex.CalibrationStepId;
        // The start time goes through floatText() as it does for the result line, so both rows
        // carry the same execution text.
        record.executionId = floatText(ex.ExecutionStart);
        record.quantity = quantity;
        record.nominal = nominal;
        record.measured = measured;
        record.unit = unit;
        record.tolerance = tolerance;
        record.uncertainty = combined;
        record.rule = QString::fromStdString(m::decisionRuleText(rule));
        record.decision = decision;
        // The commit is tried only when the measurement rows went in. Either failure ends in the
        // rollback below, which also takes back the result line.
        saved = insertMeasurementRows(record, contributions, &why) && transaction.commit();
    }
    if (!saved) {
        transaction.rollback();
        fail(routine, QStringLiteral("the measurement of '%1' could not be saved; nothing of it was stored. %2")
                          .arg(quantity, why)
                          .trimmed());
    }
    // Shown only now that the line is committed with its measurement.
    LogResult(shown);
    // Reached only after the commit. A failed save has thrown before this point and keeps its
    // contributions and readings. The cached rule stays, as it holds for the whole step.
    budget.contributions.clear();
    budget.readings.clear();
    return statementOf(decision.statement);
}

} // namespace vn::process
