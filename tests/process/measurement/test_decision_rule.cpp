// Decision rules: reading them, statements at and around every limit,
// probability of false accept and test uncertainty ratio.
#include <gtest/gtest.h>

#include "measurement/decision_rule.h"
#include "measurement/measurement_error.h"
#include "relatively_near.h"

#include <cmath>
#include <functional>
#include <iomanip>
#include <limits>
#include <optional>
#include <string>
#include <vector>

using namespace vn::measurement;
using vn::measurement::testing::relativelyNear;

namespace {

// Runs the decision-rule library through tables of cases and compares each outcome with a fixed
// expected value. A rule text goes through parseDecisionRule, and the resulting rule then goes
// into decideStatement or decide together with a measured value, limits and uncertainties. The
// limits and guard bands are chosen to be exact in binary, so statements and limits are compared
// for equality, while probabilities are held to a relative bound. Refused input must throw
// MeasurementError with the expected argument name and the exact message, so rewording a message
// breaks these tests. The tests share only the constants and helpers below and can run in any
// order.
constexpr double kInf = std::numeric_limits<double>::infinity();
// NaN compares false with every limit, so range comparisons alone cannot sort it out; the library
// has to test for it explicitly.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The neighbouring doubles: just below and just above a limit.
double below(double x)
{
    // Steps one representable value towards minus infinity. Near 9 the doubles are 2^-49 apart, so
    // below(9) is about 9 - 1.8e-15; a fixed offset such as 1e-16 would round back to 9 and test
    // the limit itself.
    return std::nextafter(x, -kInf);
}
double above(double x)
{
    return std::nextafter(x, kInf);
}


// Short names keep several cases on one row of the tables below, so that neighbouring values can
// be read side by side.
constexpr Statement P = Statement::Pass;
constexpr Statement CP = Statement::ConditionalPass;
constexpr Statement CF = Statement::ConditionalFail;
constexpr Statement F = Statement::Fail;

} // namespace

TEST(DecisionRule, ReadsTheRuleTexts)
{
    struct Case {
        const char *text;
        RuleKind kind;
        // Multiplier of U that gives the guard band. A bare "guarded" and "nonbinary" carry 1,
        // "simple" carries 0.
        double factor;
    };
    const Case cases[] = {
        {"simple", RuleKind::Simple, 0},         {" Simple ", RuleKind::Simple, 0},
        {"guarded", RuleKind::Guarded, 1},       {"GUARDED", RuleKind::Guarded, 1},
        {"guarded:1.5", RuleKind::Guarded, 1.5}, {"guarded : 2", RuleKind::Guarded, 2},
        {"Guarded:0", RuleKind::Guarded, 0},     {"guarded:2e-1", RuleKind::Guarded, 0.2},
        {"nonbinary", RuleKind::NonBinary, 1},   {"NonBinary", RuleKind::NonBinary, 1},
    };
    // Letter case and blanks around the word or the colon do not matter, so " Simple " and
    // "guarded : 2" must parse like their plain forms.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        const DecisionRule rule = parseDecisionRule(c.text);
        EXPECT_EQ(rule.kind, c.kind);
        // Exact equality is right even for 0.2: the text 2e-1 and the literal must both end at the
        // double nearest to 0.2.
        EXPECT_EQ(rule.guardFactor, c.factor);
        // The canonical text reads back to the same rule.
        EXPECT_EQ(parseDecisionRule(decisionRuleText(rule)), rule);
    }
    EXPECT_EQ(decisionRuleText({RuleKind::Guarded, 1}), "guarded");
    // The factor is written in short form, not as the 17 digits 0.10000000000000001, and is left
    // out when it is 1, as the line above shows.
    EXPECT_EQ(decisionRuleText({RuleKind::Guarded, 0.1}), "guarded:0.1");
    EXPECT_EQ(decisionRuleText({RuleKind::Simple, 0}), "simple");
    EXPECT_EQ(decisionRuleText({RuleKind::NonBinary, 1}), "nonbinary");
}

// There are two kinds of refusal. An unknown word gets the list of valid rules; a text that starts
// with "guarded:" gets a message about its factor, quoting both the whole rule and the part after
// the colon.
TEST(DecisionRule, RefusesUnknownRulesAndBadFactors)
{
    struct Case {
        const char *text;
        const char *message;
    };
    // Messages quote the input in its original letter case, as "Guarded:ABC" shows. A factor must
    // use up all of its text, so "1.5x" and the decimal comma in "1,5" are refused. 1e999 is a
    // well-formed number but exceeds the range of double, so it is refused as not finite.
    const Case cases[] = {
        {"strict", "Rule must be simple, guarded, guarded:<factor> or nonbinary (got \"strict\")"},
        {"", "Rule must be simple, guarded, guarded:<factor> or nonbinary (got \"\")"},
        {"non-binary", "Rule must be simple, guarded, guarded:<factor> or nonbinary (got \"non-binary\")"},
        {"guarded 2", "Rule must be simple, guarded, guarded:<factor> or nonbinary (got \"guarded 2\")"},
        {"guardedx:1", "Rule must be simple, guarded, guarded:<factor> or nonbinary (got \"guardedx:1\")"},
        {"guarded:",
         "Rule \"guarded:\": the guard factor after \"guarded:\" must be a finite number >= 0 (got \"\")"},
        {"guarded:-1",
         "Rule \"guarded:-1\": the guard factor after \"guarded:\" must be a finite number >= 0 (got \"-1\")"},
        {"Guarded:ABC",
         "Rule \"Guarded:ABC\": the guard factor after \"guarded:\" must be a finite number >= 0 (got \"ABC\")"},
        {"guarded:inf",
         "Rule \"guarded:inf\": the guard factor after \"guarded:\" must be a finite number >= 0 (got \"inf\")"},
        {"guarded:nan",
         "Rule \"guarded:nan\": the guard factor after \"guarded:\" must be a finite number >= 0 (got \"nan\")"},
        {"guarded:1.5x",
         "Rule \"guarded:1.5x\": the guard factor after \"guarded:\" must be a finite number >= 0 (got \"1.5x\")"},
        {"guarded:1,5",
         "Rule \"guarded:1,5\": the guard factor after \"guarded:\" must be a finite number >= 0 (got \"1,5\")"},
        {"guarded:1e999",
         "Rule \"guarded:1e999\": the guard factor after \"guarded:\" must be a finite number >= 0 (got \"1e999\")"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        try {
            parseDecisionRule(c.text);
            // Reached only when the call above did not throw. ADD_FAILURE records the failure and
            // lets the loop go on to the remaining cases, where FAIL would leave the test.
            ADD_FAILURE() << "no error";
        } catch (const MeasurementError &e) {
            EXPECT_EQ(e.argument(), "Rule");
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
}

TEST(Statement, TextsAndStoredCodes)
{
    struct Case {
        Statement statement;
        const char *text;
        // Code for storage, read back by statementFromCode. It differs from the display text in
        // letter case and, for the conditional statements, in having no blank.
        const char *code;
    };
    const Case cases[] = {
        {Statement::Pass, "Pass", "pass"},
        {Statement::ConditionalPass, "Conditional Pass", "conditionalPass"},
        {Statement::ConditionalFail, "Conditional Fail", "conditionalFail"},
        {Statement::Fail, "Fail", "fail"},
        {Statement::None, "", ""},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(statementText(c.statement), c.text);
        EXPECT_EQ(statementCode(c.statement), c.code);
        // Reading back must work for None too: its code is the empty string, which is therefore
        // valid input and not an error.
        EXPECT_EQ(statementFromCode(c.code), c.statement);
    }
    // Codes are matched exactly. The display text "Pass" and the spaced form "conditional pass"
    // must be refused, not silently converted.
    EXPECT_THROW(statementFromCode("Pass"), MeasurementError);
    EXPECT_THROW(statementFromCode("conditional pass"), MeasurementError);
}

// Tolerance [9, 11], U = 0.5: guarded and nonbinary accept in [9.5, 10.5],
// guarded:0.5 in [9.25, 10.75]; nonbinary's Conditional Fail reaches to
// 8.5 and 11.5. Every limit is tried at, just below and just above its
// value (the neighbouring doubles); a value at a limit counts as inside.
TEST(DecisionRule, StatementsAtAndAroundEveryLimitOfATwoSidedTolerance)
{
    struct Case {
        const char *rule;
        double measured;
        Statement expected;
    };
    // The limits 8.5, 9, 9.25, 9.5 and their upper counterparts are exact doubles, and so are the
    // sums that lead to them, such as 9 + 0.5 * 0.5 = 9.25. Only for that reason can a step to the
    // neighbouring double change the expected statement; with a U of 0.1 the computed limit could
    // be rounded.
    const Case cases[] = {
        // simple: the tolerance limits alone.
        {"simple", 8, F}, {"simple", below(9), F}, {"simple", 9, P}, {"simple", above(9), P},
        {"simple", 10, P}, {"simple", below(11), P}, {"simple", 11, P}, {"simple", above(11), F},
        {"simple", 12, F},
        // guarded, w = U = 0.5.
        {"guarded", below(9), F}, {"guarded", 9, F}, {"guarded", above(9), F}, {"guarded", below(9.5), F},
        {"guarded", 9.5, P}, {"guarded", above(9.5), P}, {"guarded", 10, P}, {"guarded", below(10.5), P},
        {"guarded", 10.5, P}, {"guarded", above(10.5), F}, {"guarded", 11, F}, {"guarded", above(11), F},
        // guarded:0.5, w = 0.25.
        {"guarded:0.5", below(9.25), F}, {"guarded:0.5", 9.25, P}, {"guarded:0.5", above(9.25), P},
        {"guarded:0.5", below(10.75), P}, {"guarded:0.5", 10.75, P}, {"guarded:0.5", above(10.75), F},
        // guarded:0 is simple.
        {"guarded:0", below(9), F}, {"guarded:0", 9, P}, {"guarded:0", 11, P}, {"guarded:0", above(11), F},
        // nonbinary, w = U = 0.5, from below the lower limit to above the upper.
        {"nonbinary", 8, F}, {"nonbinary", below(8.5), F}, {"nonbinary", 8.5, CF}, {"nonbinary", above(8.5), CF},
        {"nonbinary", below(9), CF}, {"nonbinary", 9, CP}, {"nonbinary", above(9), CP},
        {"nonbinary", below(9.5), CP}, {"nonbinary", 9.5, P}, {"nonbinary", above(9.5), P},
        {"nonbinary", 10, P}, {"nonbinary", below(10.5), P}, {"nonbinary", 10.5, P},
        {"nonbinary", above(10.5), CP}, {"nonbinary", below(11), CP}, {"nonbinary", 11, CP},
        {"nonbinary", above(11), CF}, {"nonbinary", below(11.5), CF}, {"nonbinary", 11.5, CF},
        {"nonbinary", above(11.5), F}, {"nonbinary", 13, F},
    };
    const Limits tolerance{9.0, 11.0};
    for (const Case &c : cases) {
        // With 17 digits below(9) shows as 8.9999999999999982; the default precision would print 9
        // and make neighbouring cases look alike.
        SCOPED_TRACE(::testing::Message() << c.rule << " at " << std::setprecision(17) << c.measured);
        // Comparing the texts makes a failure name the statements in words.
        EXPECT_EQ(statementText(decideStatement(parseDecisionRule(c.rule), c.measured, tolerance, 0.5)),
                  statementText(c.expected));
    }
}

TEST(DecisionRule, StatementsWithOneSidedLimits)
{
    struct Case {
        const char *rule;
        Limits tolerance;
        double measured;
        Statement expected;
    };
    // A missing limit is nullopt, not an infinity: decideStatement refuses infinite limits, as
    // RefusesBadInputNamingTheArgument checks.
    const Limits lowerOnly{9.0, std::nullopt};
    const Limits upperOnly{std::nullopt, 11.0};
    // The values 1e300 and -1e300 show that the missing side restricts nothing, neither the
    // tolerance nor the acceptance range.
    const Case cases[] = {
        // Lower limit 9 only, U = 0.5.
        {"simple", lowerOnly, below(9), F}, {"simple", lowerOnly, 9, P}, {"simple", lowerOnly, 1e300, P},
        {"guarded", lowerOnly, below(9.5), F}, {"guarded", lowerOnly, 9.5, P}, {"guarded", lowerOnly, 1e300, P},
        {"nonbinary", lowerOnly, below(8.5), F}, {"nonbinary", lowerOnly, 8.5, CF},
        {"nonbinary", lowerOnly, below(9), CF}, {"nonbinary", lowerOnly, 9, CP},
        {"nonbinary", lowerOnly, below(9.5), CP}, {"nonbinary", lowerOnly, 9.5, P},
        {"nonbinary", lowerOnly, 1e300, P},
        // Upper limit 11 only.
        {"simple", upperOnly, 11, P}, {"simple", upperOnly, above(11), F}, {"simple", upperOnly, -1e300, P},
        {"guarded", upperOnly, 10.5, P}, {"guarded", upperOnly, above(10.5), F},
        {"nonbinary", upperOnly, -1e300, P}, {"nonbinary", upperOnly, 10.5, P},
        {"nonbinary", upperOnly, above(10.5), CP}, {"nonbinary", upperOnly, 11, CP},
        {"nonbinary", upperOnly, above(11), CF}, {"nonbinary", upperOnly, 11.5, CF},
        {"nonbinary", upperOnly, above(11.5), F},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.rule << " at " << std::setprecision(17) << c.measured);
        EXPECT_EQ(statementText(decideStatement(parseDecisionRule(c.rule), c.measured, c.tolerance, 0.5)),
                  statementText(c.expected));
    }
}

TEST(DecisionRule, SpecialCases)
{
    const DecisionRule nonbinary = parseDecisionRule("nonbinary");
    // Factor 3 with U = 0.5 gives w = 1.5, more than the half width 1 of the tolerance [9, 11].
    const DecisionRule guarded3 = parseDecisionRule("guarded:3");
    // No limits: no statement, for every rule.
    for (const char *rule : {"simple", "guarded", "nonbinary"})
        EXPECT_EQ(decideStatement(parseDecisionRule(rule), 10, Limits{}, 0.5), Statement::None) << rule;
    // U = 0: no guard band, no conditional statements.
    EXPECT_EQ(decideStatement(nonbinary, 9, Limits{9.0, 11.0}, 0), P);
    // With U = 0 the acceptance, tolerance and outer limits coincide, so the statement jumps from
    // Pass at 9 to Fail one double below, with no Conditional Fail between.
    EXPECT_EQ(decideStatement(nonbinary, below(9), Limits{9.0, 11.0}, 0), F);
    EXPECT_EQ(decideStatement(nonbinary, above(11), Limits{9.0, 11.0}, 0), F);
    // A guard band wider than half the tolerance: acceptance [10.5, 9.5]
    // is empty, so guarded:3 (w = 1.5) fails every value and nonbinary
    // with U = 1.5 passes none outright.
    for (double x : {9.0, 9.5, 10.0, 10.5, 11.0})
        EXPECT_EQ(decideStatement(guarded3, x, Limits{9.0, 11.0}, 0.5), F) << x;
    // The value 10 lies within the tolerance but cannot lie in an empty acceptance range, hence
    // Conditional Pass. The outer limit is 9 - 1.5 = 7.5, and it still counts as inside for
    // Conditional Fail.
    EXPECT_EQ(decideStatement(nonbinary, 10, Limits{9.0, 11.0}, 1.5), CP);
    EXPECT_EQ(decideStatement(nonbinary, 7.5, Limits{9.0, 11.0}, 1.5), CF);
    EXPECT_EQ(decideStatement(nonbinary, below(7.5), Limits{9.0, 11.0}, 1.5), F);
    // A tolerance of one point.
    EXPECT_EQ(decideStatement(parseDecisionRule("simple"), 10, Limits{10.0, 10.0}, 0.5), P);
    EXPECT_EQ(decideStatement(parseDecisionRule("simple"), above(10), Limits{10.0, 10.0}, 0.5), F);
    // Acceptance would run from 10.5 to 9.5, so the single point of the tolerance gets only a
    // Conditional Pass.
    EXPECT_EQ(decideStatement(nonbinary, 10, Limits{10.0, 10.0}, 0.5), CP);
}

// The guard band is the rule's factor times U: 1.5 * 0.5 = 0.75. acceptanceLimits then moves each
// given limit inwards by it, 9 to 9.75 and 11 to 10.25, and leaves a missing limit missing.
TEST(DecisionRule, GuardBandAndAcceptanceLimits)
{
    EXPECT_EQ(guardBand(parseDecisionRule("simple"), 0.5), 0.0);
    EXPECT_EQ(guardBand(parseDecisionRule("guarded"), 0.5), 0.5);
    EXPECT_EQ(guardBand(parseDecisionRule("guarded:1.5"), 0.5), 0.75);
    EXPECT_EQ(guardBand(parseDecisionRule("nonbinary"), 0.5), 0.5);
    // The parentheses around the expected Limits are needed: the preprocessor would otherwise
    // split the macro's arguments at the comma inside the braces.
    EXPECT_EQ(acceptanceLimits(Limits{9.0, 11.0}, 0.75), (Limits{9.75, 10.25}));
    EXPECT_EQ(acceptanceLimits(Limits{std::nullopt, 11.0}, 0.75), (Limits{std::nullopt, 10.25}));
    EXPECT_EQ(acceptanceLimits(Limits{9.0, std::nullopt}, 0.75), (Limits{9.75, std::nullopt}));
}

// The probability that the true value is outside the tolerance, at an
// acceptance limit, for the three guard bands: the distance to the limit is
// w = 0, U = 2 u_c and 1.5 U = 3 u_c. Reference values from mpmath at 30
// digits: erfc(sqrt 2) / 2 and erfc(3 / sqrt 2) / 2.
TEST(FalseAccept, AtTheAcceptanceLimitForEachGuardBand)
{
    struct Case {
        const char *rule;
        double pfa;
    };
    const Case cases[] = {
        {"simple", 0.5},
        {"guarded", 0.0227501319481792072002826371665},
        {"guarded:1.5", 0.00134989803163009452665181476759},
    };
    // decide takes u_c and U separately. The probability follows from u_c, the guard band from U,
    // so the two must be kept consistent here.
    const double uc = 0.25, U = 0.5;   // k = 2
    for (const Case &c : cases) {
        SCOPED_TRACE(c.rule);
        const DecisionRule rule = parseDecisionRule(c.rule);
        // Upper limit 10 with a lower limit so far away that its tail is 0.
        const Decision up = decide(rule, 10 - guardBand(rule, U), Limits{-1000.0, 10.0}, uc, U);
        // Stops the test before an empty optional is dereferenced on the next line.
        ASSERT_TRUE(up.falseAcceptProbability);
        EXPECT_TRUE(relativelyNear(*up.falseAcceptProbability, c.pfa, 1e-14));
        EXPECT_EQ(up.statement, Statement::Pass);
        // The same at a one-sided lower limit.
        const Decision low = decide(rule, 10 + guardBand(rule, U), Limits{10.0, std::nullopt}, uc, U);
        ASSERT_TRUE(low.falseAcceptProbability);
        EXPECT_TRUE(relativelyNear(*low.falseAcceptProbability, c.pfa, 1e-14));
        EXPECT_EQ(low.statement, Statement::Pass);
    }
}

// The tails beyond both limits are added. At 10 each limit is 1 / 0.5 = 2 standard uncertainties
// away, so the result is twice the one-sided value 0.02275 expected further down.
TEST(FalseAccept, BothTailsOutsideAndWithoutUncertainty)
{
    // Centred in [9, 11] with u_c = 0.5: two tails beyond 2 u_c, erfc(sqrt 2).
    EXPECT_TRUE(relativelyNear(*falseAcceptProbability(10, Limits{9.0, 11.0}, 0.5),
                               0.0455002638963584144005652743331, 1e-14));
    // At 11.5, half a unit beyond the upper limit: Phi(1) + the lower tail
    // beyond 5 u_c, erfc(-1/sqrt 2)/2 + erfc(5/sqrt 2)/2 (mpmath).
    EXPECT_TRUE(relativelyNear(*falseAcceptProbability(11.5, Limits{9.0, 11.0}, 0.5),
                               0.841345032720114827779144219384, 1e-14));
    // One-sided: only the tail beyond the given limit.
    EXPECT_TRUE(relativelyNear(*falseAcceptProbability(10, Limits{std::nullopt, 11.0}, 0.5),
                               0.0227501319481792072002826371665, 1e-14));
    // u_c = 0: the true value is the measured value.
    EXPECT_EQ(*falseAcceptProbability(10, Limits{9.0, 11.0}, 0), 0.0);
    // Without spread the probability is either 0 or 1. A value at the limit counts as inside, as
    // it does for the statements, and the next double above is certain to be outside.
    EXPECT_EQ(*falseAcceptProbability(11, Limits{9.0, 11.0}, 0), 0.0);
    EXPECT_EQ(*falseAcceptProbability(above(11), Limits{9.0, 11.0}, 0), 1.0);
    // Without limits there is nothing to be outside of, so the result is empty and not 0.
    EXPECT_FALSE(falseAcceptProbability(10, Limits{}, 0.5));
}

TEST(TestUncertaintyRatio, TwoSidedOnly)
{
    // Width of the tolerance over the width 2 U of the uncertainty interval: (11 - 9) / (2 * 0.5)
    // = 2, and below it 30 / (2 * 2.5) = 6.
    EXPECT_EQ(*testUncertaintyRatio(Limits{9.0, 11.0}, 0.5), 2.0);
    EXPECT_EQ(*testUncertaintyRatio(Limits{-15.0, 15.0}, 2.5), 6.0);
    // A one-sided tolerance has no width and U = 0 would divide by zero, so these cases give an
    // empty result instead of an error or an infinity.
    EXPECT_FALSE(testUncertaintyRatio(Limits{9.0, std::nullopt}, 0.5));
    EXPECT_FALSE(testUncertaintyRatio(Limits{std::nullopt, 11.0}, 0.5));
    EXPECT_FALSE(testUncertaintyRatio(Limits{9.0, 11.0}, 0));
    EXPECT_FALSE(testUncertaintyRatio(Limits{}, 0.5));
}

TEST(Decision, CollectsEverythingForOneValue)
{
    // The value lies above the acceptance limit 11 - 0.5 = 10.5 but within the tolerance, which
    // makes it a Conditional Pass.
    const Decision d = decide(parseDecisionRule("nonbinary"), 10.75, Limits{9.0, 11.0}, 0.25, 0.5);
    EXPECT_EQ(d.statement, Statement::ConditionalPass);
    EXPECT_EQ(d.guardBand, 0.5);
    EXPECT_EQ(d.acceptance, (Limits{9.5, 10.5}));
    ASSERT_TRUE(d.falseAcceptProbability);
    // 1 u_c below the upper limit and 7 u_c above the lower:
    // erfc(1/sqrt 2)/2 + erfc(7/sqrt 2)/2 (mpmath).
    EXPECT_TRUE(relativelyNear(*d.falseAcceptProbability, 0.158655253932736863958653289372, 1e-14));
    // Comparing the optional itself with a number also fails when it is empty, so no check is
    // needed before this line.
    EXPECT_EQ(d.testUncertaintyRatio, 2.0);

    // Missing limits are valid input for decide: it returns None with the optional fields empty
    // and does not throw.
    const Decision none = decide(parseDecisionRule("guarded"), 10, Limits{}, 0.25, 0.5);
    EXPECT_EQ(none.statement, Statement::None);
    EXPECT_EQ(none.acceptance, Limits{});
    EXPECT_FALSE(none.falseAcceptProbability);
    EXPECT_FALSE(none.testUncertaintyRatio);
}

TEST(Decision, RefusesBadInputNamingTheArgument)
{
    struct Case {
        const char *argument;
        const char *message;
        // Wrapping each call without arguments lets functions with different parameters share one
        // table. The lambdas hold references to locals of this test and must not outlive it.
        std::function<void()> call;
    };
    const DecisionRule simple = parseDecisionRule("simple");
    // Each row has a single fault, so the result does not depend on the order of the checks.
    // Swapped limits are reported under "Lower". The rule with factor -1 is built directly,
    // without the parser, so guardBand has to check the factor itself.
    const Case cases[] = {
        {"Measured", "Measured must be a finite number (got NAN)",
         [&] { decideStatement(simple, kNaN, Limits{9.0, 11.0}, 0.5); }},
        {"Measured", "Measured must be a finite number (got INF)",
         [&] { falseAcceptProbability(kInf, Limits{9.0, 11.0}, 0.5); }},
        {"Lower", "Lower must be a finite number (got -INF)",
         [&] { decideStatement(simple, 10, Limits{-kInf, 11.0}, 0.5); }},
        {"Upper", "Upper must be a finite number (got NAN)",
         [&] { decideStatement(simple, 10, Limits{9.0, kNaN}, 0.5); }},
        {"Lower", "Lower must not be greater than Upper (got Lower 11, Upper 9)",
         [&] { decideStatement(simple, 10, Limits{11.0, 9.0}, 0.5); }},
        {"Lower", "Lower must not be greater than Upper (got Lower 11, Upper 9)",
         [&] { testUncertaintyRatio(Limits{11.0, 9.0}, 0.5); }},
        {"ExpandedUncertainty", "ExpandedUncertainty must be a finite number >= 0 (got -1)",
         [&] { decideStatement(simple, 10, Limits{9.0, 11.0}, -1); }},
        {"ExpandedUncertainty", "ExpandedUncertainty must be a finite number >= 0 (got INF)",
         [&] { testUncertaintyRatio(Limits{9.0, 11.0}, kInf); }},
        {"StandardUncertainty", "StandardUncertainty must be a finite number >= 0 (got NAN)",
         [&] { falseAcceptProbability(10, Limits{9.0, 11.0}, kNaN); }},
        {"Rule", "Rule guard factor must be a finite number >= 0 (got -1)",
         [&] { guardBand(DecisionRule{RuleKind::Guarded, -1}, 0.5); }},
        {"Statement", "Statement must be one of pass, conditionalPass, conditionalFail, fail (got \"ok\")",
         [&] { statementFromCode("ok"); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        try {
            c.call();
            ADD_FAILURE() << "no error";
        } catch (const MeasurementError &e) {
            EXPECT_EQ(e.argument(), c.argument);
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
    // A bad measured value is refused also where there are no limits.
    EXPECT_THROW(decideStatement(simple, kNaN, Limits{}, 0.5), MeasurementError);
}
