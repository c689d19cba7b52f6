#pragma once
// A stored measurement read back with its budget, for the Results window's
// budget view: the MEASUREMENT row and its UNCERTAINTY_COMPONENT rows, with
// each contribution's share of u_c^2 worked out from the stored values.
#include <QList>
#include <QString>
#include <optional>

namespace vn::process {

struct BudgetComponent {
    QString name, distribution, kind;   // kind "A" or "B"
    double value = 0;
    double sensitivity = 1;              // c_i
    double standardUncertainty = 0;      // u_i
    std::optional<double> dof;           // none: infinite
    double contribution = 0;             // |c_i| u_i
    double share = 0;                    // (c_i u_i)^2 / u_c^2
};

struct MeasurementBudget {
    int id = -1;
    QString quantity, unit, rule, conformity;
    double measured = 0;
    std::optional<double> nominal, lower, upper;
    double standardUncertainty = 0;   // u_c
    std::optional<double> dof;        // nu_eff; none: infinite
    double coverageFactor = 2, coverageProbability = 0, expandedUncertainty = 0, guardBand = 0;
    std::optional<double> pfa, tur;
    QList<BudgetComponent> components;
};

// The measurement with this ID; empty optional when there is none.
std::optional<MeasurementBudget> readMeasurementBudget(int measurementId);

} // namespace vn::process
