/*
 * Judges a measured value against tolerance limits, allowing for its uncertainty. A rule text
 * becomes a kind and a guard factor, guardBand turns these and the expanded uncertainty into a
 * width, and acceptanceLimits shifts the limits by it. decideStatement compares the value with the
 * resulting intervals, while decide collects the statement, the false accept probability and the
 * uncertainty ratio in one result. No state is kept between calls, and bad arguments end in an
 * exception rather than a statement.
 */
#include "measurement/decision_rule.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numbers>

namespace vn::measurement {

namespace {

// The result is a view into the caller's text, which must outlive it.
std::string_view trimmed(std::string_view text)
{
    const auto first = text.find_first_not_of(" \t");
    // Blank text has to leave here, since substr at npos would throw std::out_of_range.
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

// Changes ASCII letters only and keeps the length, so an offset found in the lowered copy also
// holds in the original; parseDecisionRule relies on this.
std::string lowerCase(std::string_view text)
{
    std::string out(text);
    for (char &c : out)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return out;
}

// The guard factor after "guarded:", read whole and locale-free.
double guardFactorOf(std::string_view original, std::string_view factorText)
{
    const std::string_view digits = trimmed(factorText);
    double factor = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), factor);
    // from_chars stops at the first character it cannot use, so the end check refuses "1.5x". It
    // also reads "inf" and "nan", and NaN would pass the `< 0` test, hence the separate finiteness
    // check.
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() || !std::isfinite(factor)
        || factor < 0)
        throw MeasurementError("Rule", "\"" + std::string(original)
                                           + "\": the guard factor after \"guarded:\" must be a finite number >= 0 "
                                             "(got \""
                                           + std::string(digits) + "\")");
    return factor;
}

void checkMeasured(double measured)
{
    requireFinite("Measured", measured);
}

void checkExpanded(double expandedUncertainty)
{
    requireFiniteNonNegative("ExpandedUncertainty", expandedUncertainty);
}

// Whether the value lies within the limits given, limits included.
bool within(double value, const Limits &limits)
{
    // A missing limit counts as met. If the lower limit lies above the upper one, no value fits,
    // which is how an overly wide guard band rejects everything.
    return (!limits.lower || value >= *limits.lower) && (!limits.upper || value <= *limits.upper);
}

bool hasLimits(const Limits &limits)
{
    // Tests presence, not value: a limit of 0 is still a limit.
    return limits.lower || limits.upper;
}

// One tail of the normal distribution about the measured value beyond a
// limit at the signed distance (limit side positive) from it, in standard
// uncertainties: erfc keeps the small tails exact.
double tailBeyond(double distance, double standardUncertainty)
{
    // A distance of 0 gives 0.5, two standard uncertainties inside give about 0.023, and a value
    // beyond the limit has a negative distance and gives more than 0.5.
    return 0.5 * std::erfc(distance / standardUncertainty / std::numbers::sqrt2);
}

} // namespace

std::string_view statementText(Statement statement)
{
    switch (statement) {
    case Statement::None: return "";
    case Statement::Pass: return "Pass";
    case Statement::ConditionalPass: return "Conditional Pass";
    case Statement::ConditionalFail: return "Conditional Fail";
    case Statement::Fail: return "Fail";
    }
    // Reached only by a value that is none of the enumerators, such as one made by a cast.
    return "";
}

std::string_view statementCode(Statement statement)
{
    switch (statement) {
    case Statement::None: return "";
    case Statement::Pass: return "pass";
    case Statement::ConditionalPass: return "conditionalPass";
    case Statement::ConditionalFail: return "conditionalFail";
    case Statement::Fail: return "fail";
    }
    return "";
}

Statement statementFromCode(std::string_view code)
{
    // Searching through statementCode keeps reading and writing on one table; a new statement must
    // be added to this list as well or its code is refused.
    for (Statement s : {Statement::None, Statement::Pass, Statement::ConditionalPass, Statement::ConditionalFail,
                        Statement::Fail})
        if (code == statementCode(s))
            return s;
    throw MeasurementError("Statement", "must be one of pass, conditionalPass, conditionalFail, fail (got \""
                                            + std::string(code) + "\")");
}

DecisionRule parseDecisionRule(std::string_view text)
{
    const std::string_view given = trimmed(text);
    const std::string rule = lowerCase(given);
    if (rule == "simple")
        return {RuleKind::Simple, 0};
    if (rule == "nonbinary")
        return {RuleKind::NonBinary, 1};
    if (rule == "guarded")
        return {RuleKind::Guarded, 1};
    // "guarded:<m>", blanks allowed around the colon; the factor is quoted
    // as written when it is refused.
    constexpr std::string_view guardedPrefix = "guarded";
    if (rule.starts_with(guardedPrefix)) {
        // Cut from the text as given, not the lowered copy, so an error quotes the author's
        // spelling. "Guarded : 1.5" leaves ": 1.5" here and then the factor 1.5; "guardedx" has no
        // colon and falls through to the throw.
        const std::string_view rest = trimmed(given.substr(guardedPrefix.size()));
        if (rest.starts_with(':'))
            return {RuleKind::Guarded, guardFactorOf(given, rest.substr(1))};
    }
    throw MeasurementError("Rule", "must be simple, guarded, guarded:<factor> or nonbinary (got \""
                                       + std::string(text) + "\")");
}

std::string decisionRuleText(const DecisionRule &rule)
{
    switch (rule.kind) {
    case RuleKind::Simple: return "simple";
    case RuleKind::NonBinary: return "nonbinary";
    case RuleKind::Guarded:
        // Only a factor of exactly 1 takes the short form, because plain "guarded" is read back as
        // 1.
        return rule.guardFactor == 1 ? std::string("guarded") : "guarded:" + numberText(rule.guardFactor);
    }
    return {};
}

void checkLimits(const Limits &tolerance)
{
    // Finiteness comes before order: comparisons with NaN are false, so NaN would slip through the
    // check below. Equal limits are allowed.
    if (tolerance.lower)
        requireFinite("Lower", *tolerance.lower);
    if (tolerance.upper)
        requireFinite("Upper", *tolerance.upper);
    if (tolerance.lower && tolerance.upper && *tolerance.lower > *tolerance.upper)
        throw MeasurementError("Lower", "must not be greater than Upper (got Lower " + numberText(*tolerance.lower)
                                            + ", Upper " + numberText(*tolerance.upper) + ")");
}

double guardBand(const DecisionRule &rule, double expandedUncertainty)
{
    // A DecisionRule can be filled in without the parser, so the factor is checked again, even for
    // simple, which does not use it.
    if (!std::isfinite(rule.guardFactor) || rule.guardFactor < 0)
        throw MeasurementError("Rule", "guard factor must be a finite number >= 0 (got "
                                           + numberText(rule.guardFactor) + ")");
    checkExpanded(expandedUncertainty);
    // With m = 1.5 and U = 0.2 the band is 0.3.
    return rule.kind == RuleKind::Simple ? 0.0 : rule.guardFactor * expandedUncertainty;
}

Limits acceptanceLimits(const Limits &tolerance, double guardBand)
{
    // A limit that is absent stays absent. A negative band widens the interval instead, which
    // decideStatement uses for Conditional Fail.
    Limits acceptance;
    if (tolerance.lower)
        acceptance.lower = *tolerance.lower + guardBand;
    if (tolerance.upper)
        acceptance.upper = *tolerance.upper - guardBand;
    return acceptance;
}

Statement decideStatement(const DecisionRule &rule, double measured, const Limits &tolerance,
                          double expandedUncertainty)
{
    checkMeasured(measured);
    checkLimits(tolerance);
    // Computed before the test for limits, so a bad uncertainty throws even when there is nothing
    // to decide.
    const double w = guardBand(rule, expandedUncertainty);
    if (!hasLimits(tolerance))
        return Statement::None;

    // The intervals are tried from narrowest to widest, and the first that fits decides. For
    // limits 9 and 11 with w = 0.2 under nonbinary, 10.7 is Pass (up to 10.8), 10.9 Conditional
    // Pass, 11.1 Conditional Fail (up to 11.2) and 11.3 Fail.
    if (within(measured, acceptanceLimits(tolerance, w)))
        return Statement::Pass;
    if (rule.kind != RuleKind::NonBinary)
        return Statement::Fail;
    if (within(measured, tolerance))
        return Statement::ConditionalPass;
    // The tolerance widened by w on each side given.
    if (within(measured, acceptanceLimits(tolerance, -w)))
        return Statement::ConditionalFail;
    return Statement::Fail;
}

std::optional<double> falseAcceptProbability(double measured, const Limits &tolerance, double standardUncertainty)
{
    checkMeasured(measured);
    checkLimits(tolerance);
    requireFiniteNonNegative("StandardUncertainty", standardUncertainty);
    if (!hasLimits(tolerance))
        return std::nullopt;
    // Handled apart because a value exactly on a limit would otherwise divide 0 by 0.
    if (standardUncertainty == 0)
        return within(measured, tolerance) ? 0.0 : 1.0;
    double probability = 0;
    // Both distances are positive inside the tolerance. For limits 9 and 11, a value of 12 and u =
    // 1 they are 3 and -1, giving about 0.001 + 0.841.
    if (tolerance.lower)
        probability += tailBeyond(measured - *tolerance.lower, standardUncertainty);
    if (tolerance.upper)
        probability += tailBeyond(*tolerance.upper - measured, standardUncertainty);
    // With equal limits the two tails add up to 1, and rounding could carry the sum just past it.
    return std::min(1.0, probability);
}

std::optional<double> testUncertaintyRatio(const Limits &tolerance, double expandedUncertainty)
{
    checkLimits(tolerance);
    checkExpanded(expandedUncertainty);
    if (!tolerance.lower || !tolerance.upper || expandedUncertainty == 0)
        return std::nullopt;
    // Limits 9 and 11 with U = 0.2 give 2 / 0.4 = 5.
    return (*tolerance.upper - *tolerance.lower) / (2 * expandedUncertainty);
}

Decision decide(const DecisionRule &rule, double measured, const Limits &tolerance, double standardUncertainty,
                double expandedUncertainty)
{
    Decision decision;
    // The first call already checks the value, limits, rule and expanded uncertainty; the standard
    // uncertainty is checked only by falseAcceptProbability. A throw from either leaves the caller
    // without a partial Decision.
    decision.statement = decideStatement(rule, measured, tolerance, expandedUncertainty);
    decision.guardBand = guardBand(rule, expandedUncertainty);
    decision.acceptance = acceptanceLimits(tolerance, decision.guardBand);
    decision.falseAcceptProbability = falseAcceptProbability(measured, tolerance, standardUncertainty);
    decision.testUncertaintyRatio = testUncertaintyRatio(tolerance, expandedUncertainty);
    return decision;
}

Decision decide(const DecisionRule &rule, double measured, const Limits &tolerance,
                const CombinedUncertainty &uncertainty)
{
    return decide(rule, measured, tolerance, uncertainty.standardUncertainty, uncertainty.expandedUncertainty);
}

} // namespace vn::measurement
