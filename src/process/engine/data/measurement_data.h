#pragma once
// The database side of measurements: the decision rule a step works under,
// and the MEASUREMENT and UNCERTAINTY_COMPONENT rows of one measurement,
// written through teDataAccess on the module's connection (handle 0).
#include <QString>
#include <optional>

#include "measurement/decision_rule.h"
#include "measurement/uncertainty_budget.h"

namespace vn::process {

// The rule text of a step: its own DECISION_RULE, else its procedure's,
// else "simple". Empty optional when the step cannot be read.
std::optional<QString> decisionRuleTextOf(int stepId);

// Everything stored of one measurement besides its budget rows.
struct MeasurementRecord {
    int dataId = -1;   // its CALIBRATION_DATA line
    int historyId = -1;
    int stepId = -1;
    QString executionId;   // as the line stores it
    QString quantity;
    std::optional<double> nominal;
    double measured = 0;
    QString unit;
    vn::measurement::Limits tolerance;
    vn::measurement::CombinedUncertainty uncertainty;
    QString rule;   // the rule's text
    vn::measurement::Decision decision;
};

// Inserts the measurement and one UNCERTAINTY_COMPONENT row per
// contribution (in the order given), in one statement inside the caller's
// transaction. False with the database's message in *error.
bool insertMeasurementRows(const MeasurementRecord &record,
                           const std::vector<vn::measurement::Contribution> &contributions, QString *error);

} // namespace vn::process
