// The worked example of measurement_example.h through the library: Type B
// lines and readings in, statements out.
#include <gtest/gtest.h>

#include "measurement/decision_rule.h"
#include "measurement/uncertainty_budget.h"
#include "measurement_example.h"
#include "relatively_near.h"

#include <cmath>
#include <string>
#include <vector>

using namespace vn::measurement;
using vn::measurement::testing::relativelyNear;
namespace ex = vn::measurement::example;


// Follows one measurement from readings to statements and compares the results along the way with
// the constants of the worked example. A Type A contribution from the readings and the Type B
// lines form a budget, combine turns it into the standard and expanded uncertainty, and decide
// applies each rule to that result. Each test builds its own budget, so neither depends on the
// other.
TEST(WorkedExample, BudgetMatchesTheHandCalculation)
{
    const TypeAEvaluation a = typeA("Repeatability", ex::kReadings);
    EXPECT_DOUBLE_EQ(a.mean, ex::kMean);
    EXPECT_TRUE(relativelyNear(a.standardDeviation, ex::kTypeAStandardDeviation, 1e-14));
    EXPECT_TRUE(relativelyNear(a.contribution.value, ex::kTypeAUncertainty, 1e-14));

    // The Type A contribution comes first and the Type B lines follow in table order. The shares
    // are compared by index below, so a different order would set them against the wrong expected
    // values.
    std::vector<Contribution> budget{a.contribution};
    for (const ex::TypeBLine &line : ex::kTypeB)
        budget.push_back(typeB(line.name, line.value, line.distribution, line.sensitivity, line.degreesOfFreedom));

    const CombinedUncertainty r = combine(budget);
    EXPECT_TRUE(relativelyNear(r.standardUncertainty, ex::kCombinedUncertainty, 1e-14));
    // Must stop the test on a mismatch, since the loop indexes both sequences with the same i.
    ASSERT_EQ(r.shares.size(), std::size(ex::kShares));
    for (std::size_t i = 0; i < r.shares.size(); ++i)
        EXPECT_TRUE(relativelyNear(r.shares[i], ex::kShares[i], 1e-13)) << budget[i].name;
    EXPECT_TRUE(relativelyNear(r.effectiveDegreesOfFreedom, ex::kEffectiveDegreesOfFreedom, 1e-13));
    EXPECT_EQ(r.coverageDegreesOfFreedom, ex::kCoverageDegreesOfFreedom);
    EXPECT_TRUE(relativelyNear(r.coverageFactor, ex::kCoverageFactor, 1e-9));
    EXPECT_TRUE(relativelyNear(r.expandedUncertainty, ex::kExpandedUncertainty, 1e-9));
}

TEST(WorkedExample, StatementOfEachRule)
{
    std::vector<Contribution> budget{typeA("Repeatability", ex::kReadings).contribution};
    for (const ex::TypeBLine &line : ex::kTypeB)
        budget.push_back(typeB(line.name, line.value, line.distribution, line.sensitivity, line.degreesOfFreedom));
    const CombinedUncertainty r = combine(budget);
    const Limits tolerance{ex::kLower, ex::kUpper};

    for (const ex::Outcome &o : ex::kOutcomes) {
        SCOPED_TRACE(o.measured);
        struct RuleCase {
            const char *rule;
            const char *statement;
        };
        const RuleCase rules[] = {
            {"simple", o.simple}, {"guarded", o.guarded}, {"guarded:0.5", o.guardedHalf}, {"nonbinary", o.nonbinary}};
        for (const RuleCase &rc : rules) {
            SCOPED_TRACE(rc.rule);
            // This overload takes both uncertainties from the combined result, so they cannot be
            // mixed up.
            const Decision d = decide(parseDecisionRule(rc.rule), o.measured, tolerance, r);
            EXPECT_EQ(statementText(d.statement), rc.statement);
            ASSERT_TRUE(d.falseAcceptProbability);
            // The expected probability belongs to the outcome and not to the rule: it depends on
            // the value, the limits and the uncertainty, so the four rules must agree on it. The
            // same holds for the ratio below.
            EXPECT_TRUE(relativelyNear(*d.falseAcceptProbability, o.falseAcceptProbability, 1e-9));
            ASSERT_TRUE(d.testUncertaintyRatio);
            EXPECT_TRUE(relativelyNear(*d.testUncertaintyRatio, ex::kTestUncertaintyRatio, 1e-9));
        }
    }
    // The guarded acceptance limits of the hand calculation.
    const Decision guarded = decide(parseDecisionRule("guarded"), 13, tolerance, r);
    EXPECT_TRUE(relativelyNear(*guarded.acceptance.upper, 11.881492219239501368, 1e-9));
    EXPECT_TRUE(relativelyNear(*guarded.acceptance.lower, -11.881492219239501368, 1e-9));
    const Decision half = decide(parseDecisionRule("guarded:0.5"), 13, tolerance, r);
    EXPECT_TRUE(relativelyNear(*half.acceptance.upper, 13.440746109619750684, 1e-9));
}
