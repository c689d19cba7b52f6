#pragma once
// The measurement routines of the script library: AddUncertainty collects
// the contributions of the next measurement, SaveMeasurement closes that
// budget (with a Type A contribution from the last averaged ReadValue),
// applies the step's decision rule and stores the measurement, its budget
// and one ordinary result line in one transaction.
//
// The result line holds Quantity, Nominal, Measured, Unit, Lower, Upper,
// U, k and Statement, in that order.
//
// Bad input throws vnscript::ScriptError "<routine>: <argument> ...", and
// nothing of that measurement is stored.
#include <QString>
#include <vector>

#include "vnscript/value.h"

namespace vn::process {

void AddUncertainty(const QString &name, double value, const QString &distribution, double sensitivity,
                    double degreesOfFreedom);
// Returns the statement's text ("Pass", ..., or "" without limits).
QString SaveMeasurement(const QString &quantity, const vnscript::Value &nominal, const vnscript::Value &measured,
                        const QString &unit, const vnscript::Value &lower, const vnscript::Value &upper);

// ReadValue reports the readings it averaged (the ones actually read):
// more than one make the Type A contribution of the next measurement.
void noteReadings(std::vector<double> readings);

} // namespace vn::process
