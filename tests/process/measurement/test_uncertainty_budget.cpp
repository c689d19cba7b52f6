// Contributions, Type A evaluation and the combination of a budget.
#include <gtest/gtest.h>

#include "measurement/measurement_error.h"
#include "measurement/uncertainty_budget.h"
#include "relatively_near.h"

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

using namespace vn::measurement;
using vn::measurement::testing::relativelyNear;

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();


// Coverage factors at p = erf(sqrt 2) for degrees of freedom that the
// budgets below arrive at, computed with mpmath as the golden table of
// test_student_t.cpp (50 digits, incomplete beta and findroot).
constexpr double kK4 = 2.8693094146288269457;
constexpr double kK9 = 2.3198058982591431518;
constexpr double kK30 = 2.0868443273103689773;
constexpr double kK32 = 2.0812047690983382918;

Contribution standard(double u, double nu = 0, double sensitivity = 1)
{
    return typeB("", u, Distribution::Standard, sensitivity, nu);
}

} // namespace

TEST(Distribution, DivisorsTurnQuotedValuesIntoStandardUncertainties)
{
    struct Case {
        const char *name;
        Distribution distribution;
        double divisor;
    };
    const Case cases[] = {
        {"standard", Distribution::Standard, 1},
        {"normal", Distribution::Normal, 2},
        {"rectangular", Distribution::Rectangular, 1.7320508075688772},   // sqrt 3
        {"triangular", Distribution::Triangular, 2.4494897427831781},   // sqrt 6
        {"u-shaped", Distribution::UShaped, 1.4142135623730951},   // sqrt 2
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(parseDistribution(c.name), c.distribution);
        EXPECT_EQ(distributionName(c.distribution), c.name);
        EXPECT_DOUBLE_EQ(distributionDivisor(c.distribution), c.divisor);
        const Contribution contribution = typeB("x", 0.6, c.name);
        EXPECT_DOUBLE_EQ(contribution.standardUncertainty(), 0.6 / c.divisor);
        EXPECT_DOUBLE_EQ(contribution.uncertaintyContribution(), 0.6 / c.divisor);
    }
}

TEST(Distribution, NamesReadInAnyCaseWithBlanksAround)
{
    EXPECT_EQ(parseDistribution("Normal"), Distribution::Normal);
    EXPECT_EQ(parseDistribution("  RECTANGULAR "), Distribution::Rectangular);
    EXPECT_EQ(parseDistribution("U-Shaped"), Distribution::UShaped);
    EXPECT_EQ(parseDistribution("\ttriangular"), Distribution::Triangular);
}

TEST(Contribution, TypeBDefaultsAndSensitivity)
{
    const Contribution c = typeB("Reference", 0.5, "normal");
    EXPECT_EQ(c.name, "Reference");
    EXPECT_EQ(c.sensitivity, 1.0);
    EXPECT_EQ(c.degreesOfFreedom, kInf);   // 0 entered means infinite
    EXPECT_EQ(c.evaluation, Evaluation::TypeB);
    EXPECT_DOUBLE_EQ(c.standardUncertainty(), 0.25);

    // The sign of the sensitivity does not matter to the contribution.
    const Contribution negative = typeB("Temperature", 0.3, Distribution::Standard, -4, 12);
    EXPECT_DOUBLE_EQ(negative.uncertaintyContribution(), 1.2);
    EXPECT_EQ(negative.degreesOfFreedom, 12.0);
}

TEST(TypeA, MeanStandardDeviationAndDegreesOfFreedom)
{
    // Hand calculation: mean 65 / 5 = 13; deviations -1, 2, -3, 0, 2;
    // squares 18; s^2 = 18 / 4 = 4.5; s = 2.12132034355964257;
    // u = s / sqrt 5 = sqrt 0.9 = 0.94868329805051380; 4 degrees of freedom.
    const std::vector<double> readings{12, 15, 10, 13, 15};
    const TypeAEvaluation a = typeA("Repeatability", readings);
    EXPECT_EQ(a.count, 5u);
    EXPECT_DOUBLE_EQ(a.mean, 13);
    EXPECT_TRUE(relativelyNear(a.standardDeviation, 2.1213203435596425732, 1e-15));
    EXPECT_EQ(a.contribution.name, "Repeatability");
    EXPECT_EQ(a.contribution.evaluation, Evaluation::TypeA);
    EXPECT_EQ(a.contribution.distribution, Distribution::Standard);
    EXPECT_TRUE(relativelyNear(a.contribution.standardUncertainty(), 0.9486832980505137996, 1e-15));
    EXPECT_EQ(a.contribution.degreesOfFreedom, 4.0);
    EXPECT_EQ(a.contribution.sensitivity, 1.0);

    const TypeAEvaluation scaled = typeA("Scaled", readings, -2);
    EXPECT_TRUE(relativelyNear(scaled.contribution.uncertaintyContribution(), 2 * 0.9486832980505137996, 1e-15));
}

TEST(TypeA, LargeCommonOffsetLosesNoDigits)
{
    // The same spread about 1e9 (exact in a double): sum(x^2) - n mean^2
    // would cancel ~1e18 against ~1e18 and keep nothing of 18.
    const std::vector<double> readings{1000000012, 1000000015, 1000000010, 1000000013, 1000000015};
    const TypeAEvaluation a = typeA("Offset", readings);
    EXPECT_EQ(a.mean, 1000000013.0);
    EXPECT_TRUE(relativelyNear(a.standardDeviation, 2.1213203435596425732, 1e-15));
    EXPECT_TRUE(relativelyNear(a.contribution.value, 0.9486832980505137996, 1e-15));
}

TEST(TypeA, EqualReadingsAndTwoReadings)
{
    const std::vector<double> same{7.25, 7.25, 7.25};
    const TypeAEvaluation a = typeA("Same", same);
    EXPECT_EQ(a.mean, 7.25);
    EXPECT_EQ(a.standardDeviation, 0.0);
    EXPECT_EQ(a.contribution.value, 0.0);
    EXPECT_EQ(a.contribution.degreesOfFreedom, 2.0);

    // Two readings: s = |x1 - x2| / sqrt 2, u = |x1 - x2| / 2, 1 degree of freedom.
    const std::vector<double> two{1.5, 2.5};
    const TypeAEvaluation b = typeA("Two", two);
    EXPECT_EQ(b.mean, 2.0);
    EXPECT_DOUBLE_EQ(b.contribution.value, 0.5);
    EXPECT_EQ(b.contribution.degreesOfFreedom, 1.0);
}

// Welch-Satterthwaite on mixed budgets, each checked against a hand
// calculation in its comment.
TEST(Combine, WelchSatterthwaiteOnMixedBudgets)
{
    struct Case {
        const char *what;
        std::vector<Contribution> contributions;
        double uc;
        std::vector<double> shares;
        double nuEff;
        double coverageNu;
        double k;
    };
    const Case cases[] = {
        // u = 3 (nu 4) and 4 (infinite): u_c = 5; shares 9/25, 16/25;
        // nu_eff = 5^4 / (3^4 / 4) = 2500 / 81 = 30.864...; k at 30.
        {"3 and 4", {standard(3, 4), standard(4)}, 5, {0.36, 0.64}, 2500.0 / 81, 30, kK30},
        // c u = |-4| 0.5 = 2 (nu 3) and a rectangular half-width sqrt 3,
        // u = 1 (infinite): u_c^2 = 5; nu_eff = 25 / (16 / 3) = 4.6875;
        // truncated to 4.
        {"sensitivity and rectangular",
         {standard(0.5, 3, -4), typeB("", 1.7320508075688772, Distribution::Rectangular)},
         std::sqrt(5.0),
         {0.8, 0.2},
         4.6875,
         4,
         kK4},
        // u = 1 (nu 2), 2 (nu 8), normal 4 at k = 2, u = 2 (infinite):
        // u_c^2 = 9; nu_eff = 81 / (1/2 + 16/8) = 32.4.
        {"three",
         {standard(1, 2), standard(2, 8), typeB("", 4, Distribution::Normal)},
         3,
         {1.0 / 9, 4.0 / 9, 4.0 / 9},
         32.4,
         32,
         kK32},
        // Three equal contributions of 0.1 with 3 degrees of freedom each:
        // nu_eff = 9 / (3 (1/9) / 3) = 9, which rounding may leave a hair
        // below 9; the truncation must still give 9.
        {"equal", {standard(0.1, 3), standard(0.1, 3), standard(0.1, 3)}, std::sqrt(0.03), {1.0 / 3, 1.0 / 3, 1.0 / 3},
         9, 9, kK9},
        // No finite degrees of freedom: nu_eff infinite, k = 2.
        {"all infinite", {standard(0.3), typeB("", 0.8, Distribution::Normal)}, 0.5, {0.36, 0.64}, kInf, kInf, 2},
        // A zero contribution with few degrees of freedom adds nothing.
        {"zero term", {standard(0, 1), standard(2, 5)}, 2, {0, 1}, 5, 5, 2.6486494307027032996},
        // Tiny and huge values: the same budget as the first scaled by
        // 1e-200 and 1e200, where (c u)^4 itself is beyond the double range.
        {"tiny", {standard(3e-200, 4), standard(4e-200)}, 5e-200, {0.36, 0.64}, 2500.0 / 81, 30, kK30},
        {"huge", {standard(3e200, 4), standard(4e200)}, 5e200, {0.36, 0.64}, 2500.0 / 81, 30, kK30},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const CombinedUncertainty r = combine(c.contributions);
        EXPECT_TRUE(relativelyNear(r.standardUncertainty, c.uc, 1e-14));
        ASSERT_EQ(r.shares.size(), c.shares.size());
        for (std::size_t i = 0; i < c.shares.size(); ++i)
            EXPECT_NEAR(r.shares[i], c.shares[i], 1e-14) << "share " << i;
        if (std::isinf(c.nuEff))
            EXPECT_EQ(r.effectiveDegreesOfFreedom, kInf);
        else
            EXPECT_TRUE(relativelyNear(r.effectiveDegreesOfFreedom, c.nuEff, 1e-13));
        EXPECT_EQ(r.coverageDegreesOfFreedom, c.coverageNu);
        EXPECT_TRUE(relativelyNear(r.coverageFactor, c.k, 1e-9));
        EXPECT_TRUE(relativelyNear(r.expandedUncertainty, c.k * c.uc, 1e-9));
        EXPECT_EQ(r.coverageProbability, kTwoSigmaCoverage);
        EXPECT_TRUE(r.hasUncertainty());
    }
}

TEST(Combine, TypeAAndTypeBTogether)
{
    // The Type A of the five readings above (u^2 = 0.9, nu 4) and a
    // standard 0.3 (u^2 = 0.09, infinite): u_c^2 = 0.99;
    // nu_eff = 0.99^2 / (0.81 / 4) = 0.9801 / 0.2025 = 4.84 -> 4.
    const std::vector<double> readings{12, 15, 10, 13, 15};
    const std::vector<Contribution> budget{typeA("A", readings).contribution, standard(0.3)};
    const CombinedUncertainty r = combine(budget);
    EXPECT_TRUE(relativelyNear(r.standardUncertainty, std::sqrt(0.99), 1e-15));
    EXPECT_TRUE(relativelyNear(r.effectiveDegreesOfFreedom, 4.84, 1e-14));
    EXPECT_EQ(r.coverageDegreesOfFreedom, 4);
    EXPECT_TRUE(relativelyNear(r.expandedUncertainty, kK4 * std::sqrt(0.99), 1e-9));
}

TEST(Combine, ABudgetWithoutUncertainty)
{
    // No contribution, or only zeros: u_c = 0, nu_eff infinite, k that of
    // infinite degrees of freedom, U = 0.
    const std::vector<Contribution> none;
    const std::vector<Contribution> zeros{standard(0, 3), typeB("", 0, Distribution::Rectangular, 5, 0)};
    for (const auto *budget : {&none, &zeros}) {
        const CombinedUncertainty r = combine(*budget);
        EXPECT_EQ(r.standardUncertainty, 0.0);
        EXPECT_FALSE(r.hasUncertainty());
        EXPECT_EQ(r.shares, std::vector<double>(budget->size(), 0.0));
        EXPECT_EQ(r.effectiveDegreesOfFreedom, kInf);
        EXPECT_EQ(r.coverageDegreesOfFreedom, kInf);
        EXPECT_EQ(r.coverageFactor, 2.0);
        EXPECT_EQ(r.expandedUncertainty, 0.0);
    }
}

TEST(Combine, ANegligibleContributionWithFewDegreesOfFreedom)
{
    // Share 1e-60 with 4 degrees of freedom: nu_eff = 4 / (1e-60)^2 = 4e120,
    // far beyond the range where the t distribution differs from the normal.
    const std::vector<Contribution> budget{standard(1), standard(1e-30, 4)};
    const CombinedUncertainty r = combine(budget);
    EXPECT_TRUE(relativelyNear(r.effectiveDegreesOfFreedom, 4e120, 1e-14));
    EXPECT_EQ(r.coverageFactor, 2.0);
    EXPECT_EQ(r.expandedUncertainty, 2.0);
}

TEST(Combine, ZeroDegreesOfFreedomInAContributionMeansInfinite)
{
    Contribution c = standard(2, 4);
    c.degreesOfFreedom = 0;
    const std::vector<Contribution> budget{c, standard(1, 4)};
    // Only the second counts: nu_eff = 25 / (1 / 4) = 100.
    EXPECT_TRUE(relativelyNear(combine(budget).effectiveDegreesOfFreedom, 100, 1e-14));
}

TEST(Combine, OtherCoverageProbability)
{
    const std::vector<Contribution> budget{standard(3, 4), standard(4)};
    const CombinedUncertainty r = combine(budget, 0.99);
    EXPECT_EQ(r.coverageProbability, 0.99);
    // t at 0.995 with 30 degrees of freedom: 2.750 in the printed tables.
    EXPECT_NEAR(r.coverageFactor, 2.750, 5e-4);
    EXPECT_DOUBLE_EQ(r.expandedUncertainty, 5 * r.coverageFactor);
}

TEST(CoverageDegreesOfFreedom, TruncatesWithAnAllowanceForRounding)
{
    struct Case {
        double nu, expected;
    };
    const Case cases[] = {
        {1, 1},       {4.9999, 4},           {30.864, 30}, {8.999999999999998, 9}, {8.99, 8},
        {9, 9},       {0.9999999999999999, 1}, {1e6 + 0.5, 1e6}, {kInf, kInf},
    };
    for (const Case &c : cases)
        EXPECT_EQ(coverageDegreesOfFreedom(c.nu), c.expected) << c.nu;
}

// Each refused input, with the message the script author will see (the
// script routine puts its own name in front).
TEST(Contribution, RefusesBadInputNamingTheArgument)
{
    struct Case {
        const char *argument;
        const char *message;
        std::function<void()> call;
    };
    const std::vector<double> one{1.0}, none, withNaN{1.0, kNaN, 2.0};
    const Case cases[] = {
        {"Value", "Value must be a finite number >= 0 (got -1)", [] { typeB("x", -1, "normal"); }},
        {"Value", "Value must be a finite number >= 0 (got NAN)", [] { typeB("x", kNaN, "normal"); }},
        {"Value", "Value must be a finite number >= 0 (got INF)", [] { typeB("x", kInf, "normal"); }},
        {"Value", "Value must be a finite number >= 0 (got -2.5E-7)", [] { typeB("x", -2.5e-7, "normal"); }},
        {"Sensitivity", "Sensitivity must be a finite number (got -INF)",
         [] { typeB("x", 1, "normal", -kInf); }},
        {"Sensitivity", "Sensitivity must be a finite number (got NAN)", [] { typeB("x", 1, "normal", kNaN); }},
        {"Sensitivity", "Sensitivity times the standard uncertainty must be a finite number (got INF)",
         [] { typeB("x", 1e300, "standard", 1e300); }},
        {"DegreesOfFreedom", "DegreesOfFreedom must be 0 (infinite) or a finite number >= 1 (got -1)",
         [] { typeB("x", 1, "normal", 1, -1); }},
        {"DegreesOfFreedom", "DegreesOfFreedom must be 0 (infinite) or a finite number >= 1 (got 0.5)",
         [] { typeB("x", 1, "normal", 1, 0.5); }},
        {"DegreesOfFreedom", "DegreesOfFreedom must be 0 (infinite) or a finite number >= 1 (got INF)",
         [] { typeB("x", 1, "normal", 1, kInf); }},
        {"DegreesOfFreedom", "DegreesOfFreedom must be 0 (infinite) or a finite number >= 1 (got NAN)",
         [] { typeB("x", 1, "normal", 1, kNaN); }},
        {"Distribution",
         "Distribution must be one of standard, normal, rectangular, triangular, u-shaped (got \"gaussian\")",
         [] { typeB("x", 1, "gaussian"); }},
        {"Distribution",
         "Distribution must be one of standard, normal, rectangular, triangular, u-shaped (got \"\")",
         [] { parseDistribution(""); }},
        {"Readings", "Readings must hold at least 2 readings (got 1)", [&] { typeA("A", one); }},
        {"Readings", "Readings must hold at least 2 readings (got 0)", [&] { typeA("A", none); }},
        {"Readings", "Readings must all be finite numbers (reading 2 is NAN)", [&] { typeA("A", withNaN); }},
        {"Sensitivity", "Sensitivity must be a finite number (got INF)",
         [&] { typeA("A", std::vector<double>{1, 2}, kInf); }},
        {"Nominal", "Nominal must be a finite number (got -INF)", [] { requireFinite("Nominal", -kInf); }},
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
}

TEST(Combine, RefusesBadContributionsNamingWhichOne)
{
    Contribution drift = standard(1);
    drift.name = "Drift";
    drift.value = -2;
    Contribution unnamed = standard(1);
    unnamed.degreesOfFreedom = 0.25;
    Contribution badSensitivity = standard(1);
    badSensitivity.name = "Load";
    badSensitivity.sensitivity = kNaN;

    struct Case {
        std::vector<Contribution> budget;
        const char *argument;
        const char *message;
    };
    const Case cases[] = {
        {{standard(1), drift}, "Value", "Value of \"Drift\" must be a finite number >= 0 (got -2)"},
        {{standard(1), unnamed},
         "DegreesOfFreedom",
         "DegreesOfFreedom of contribution 2 must be 0 (infinite) or a finite number >= 1 (got 0.25)"},
        {{badSensitivity}, "Sensitivity", "Sensitivity of \"Load\" must be a finite number (got NAN)"},
        {{standard(1e308), standard(1e308)},
         "Value",
         "Value and Sensitivity of the contributions are too large: together they give U = INF"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        try {
            combine(c.budget);
            ADD_FAILURE() << "no error";
        } catch (const MeasurementError &e) {
            EXPECT_EQ(e.argument(), c.argument);
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
    EXPECT_THROW(combine(std::vector<Contribution>{standard(1)}, 0), MeasurementError);
    EXPECT_THROW(combine(std::vector<Contribution>{standard(1)}, kNaN), MeasurementError);
}
