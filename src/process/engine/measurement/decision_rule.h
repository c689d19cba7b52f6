#pragma once
// Decision rules: the statement of conformity for a measured value against
// its tolerance limits, with the measurement uncertainty taken into account
// through a guard band w; the probability that an accepted value is in fact
// out of tolerance; the test uncertainty ratio.
//
// Rules, as a script author writes them (any case, blanks around ignored):
//   simple        w = 0. Pass inside the tolerance, else Fail.
//   guarded       w = U. Pass inside the acceptance limits, else Fail.
//   guarded:<m>   w = m U, m a finite number >= 0 ("guarded:1.5"); binary
//                 like guarded.
//   nonbinary     w = U. Pass inside the acceptance limits; Conditional
//                 Pass inside the tolerance but within w of a limit;
//                 Conditional Fail outside the tolerance by at most w;
//                 Fail beyond.
// The acceptance limits are lower + w and upper - w.
//
// Boundaries: a value exactly at a limit counts as inside it, for every
// limit alike. At an acceptance limit the statement is Pass; at a
// tolerance limit it is Pass when w = 0, else Fail (binary rules) or
// Conditional Pass (nonbinary); at lower - w or upper + w it is
// Conditional Fail (nonbinary). The limits are compared as computed, in
// double precision.
//
// Limits may be one-sided: a missing limit sets no bound on its side, and
// the guard band then applies at the other limit only. With neither limit
// there is no statement (Statement::None), no probability of false accept
// and no test uncertainty ratio. When the guard band is wider than half
// the tolerance the acceptance interval is empty: the binary rules then
// fail every value, and nonbinary gives Conditional Pass at best.
//
// Every check throws MeasurementError naming the argument.
#include "measurement/measurement_error.h"
#include "measurement/uncertainty_budget.h"

#include <optional>
#include <string>
#include <string_view>

namespace vn::measurement {

// The statements, with their text on the certificate and their stored
// code: "Pass"/"pass", "Conditional Pass"/"conditionalPass",
// "Conditional Fail"/"conditionalFail", "Fail"/"fail". None (no limits)
// has the empty text and code.
enum class Statement { None, Pass, ConditionalPass, ConditionalFail, Fail };
std::string_view statementText(Statement statement);
std::string_view statementCode(Statement statement);
// The statement of a stored code (exact case; "" is None); anything else
// throws.
Statement statementFromCode(std::string_view code);

enum class RuleKind { Simple, Guarded, NonBinary };

struct DecisionRule {
    RuleKind kind = RuleKind::Simple;
    // m: the guard band in units of U, a finite number >= 0. Read as 1 for
    // nonbinary; not used by simple, whose guard band is always 0.
    double guardFactor = 0;

    bool operator==(const DecisionRule &) const = default;
};

// Reads a rule as described above. Unknown text, or a guard factor that is
// not a finite number >= 0, throws naming the text.
DecisionRule parseDecisionRule(std::string_view text);
// The text parseDecisionRule reads back to the same rule: "simple",
// "guarded" (m = 1), "guarded:1.5", "nonbinary".
std::string decisionRuleText(const DecisionRule &rule);

// Tolerance limits of the measured value (not relative to a nominal).
struct Limits {
    std::optional<double> lower;
    std::optional<double> upper;

    bool operator==(const Limits &) const = default;
};

// Throws unless every given limit is finite and lower <= upper.
void checkLimits(const Limits &tolerance);

// w = m U for U finite and >= 0.
double guardBand(const DecisionRule &rule, double expandedUncertainty);

// lower + w and upper - w, for the limits given.
Limits acceptanceLimits(const Limits &tolerance, double guardBand);

// The statement of the rule for the measured value.
Statement decideStatement(const DecisionRule &rule, double measured, const Limits &tolerance,
                          double expandedUncertainty);

// The probability that the true value lies outside the tolerance, for a
// normal distribution of the true value about the measured value with
// standard deviation u_c: the sum of the tails beyond the limits given
// (one tail for a one-sided tolerance). For an accepted value this is its
// specific probability of false accept. With u_c = 0 the true value is the
// measured value: 0 inside the tolerance (limits included), 1 outside.
// None without limits.
std::optional<double> falseAcceptProbability(double measured, const Limits &tolerance,
                                             double standardUncertainty);

// TUR = (upper - lower) / (2 U); none for a one-sided tolerance or U = 0.
std::optional<double> testUncertaintyRatio(const Limits &tolerance, double expandedUncertainty);

// Everything the rule says about one measured value.
struct Decision {
    Statement statement = Statement::None;
    double guardBand = 0;   // w
    Limits acceptance;   // the acceptance limits
    std::optional<double> falseAcceptProbability;
    std::optional<double> testUncertaintyRatio;
};
Decision decide(const DecisionRule &rule, double measured, const Limits &tolerance, double standardUncertainty,
                double expandedUncertainty);
Decision decide(const DecisionRule &rule, double measured, const Limits &tolerance,
                const CombinedUncertainty &uncertainty);

} // namespace vn::measurement
