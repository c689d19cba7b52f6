// Student's t distribution, the incomplete beta function behind it and the
// coverage factor at the two-sigma probability.
#include <gtest/gtest.h>

#include "measurement/measurement_error.h"
#include "measurement/student_t.h"
#include "measurement/uncertainty_budget.h"
#include "relatively_near.h"

#include <cmath>
#include <limits>
#include <numbers>

using namespace vn::measurement;
using vn::measurement::testing::relativelyNear;

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();


} // namespace

// k = t quantile at (1 + p) / 2 with p = erf(sqrt 2). The values were
// computed with mpmath at 50 significant digits, independently of this
// library: p = (1 + erf(sqrt(2))) / 2, the CDF of t as
// 1 - betainc(nu/2, 1/2, 0, nu/(nu + t^2), regularized=True) / 2, and the
// root of CDF(t) - p by mpmath.findroot to 1e-45; nu = 1 and 2 agree with
// the closed forms tan(pi (p - 1/2)) and (2p - 1) / sqrt(2 p (1 - p)).
TEST(CoverageFactor, GoldenValuesAtTheTwoSigmaProbability)
{
    struct Case {
        double nu;
        double k;
    };
    const Case cases[] = {
        {1, 13.967730199244547108},   {2, 4.5265366874301657703},   {3, 3.3068221750056519162},
        {4, 2.8693094146288269457},   {5, 2.6486494307027032996},   {10, 2.2836782024779304791},
        {20, 2.1330254804541873071},  {50, 2.0512481728816574574},  {100, 2.025309127903459325},
        {kInf, 2.0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.nu);
        EXPECT_TRUE(relativelyNear(coverageFactor(c.nu), c.k, 1e-9));
        // The same through the quantile and the CDF themselves.
        const double p = (1 + kTwoSigmaCoverage) / 2;
        EXPECT_TRUE(relativelyNear(studentTQuantile(p, c.nu), c.k, 1e-9));
        EXPECT_TRUE(relativelyNear(studentTCdf(c.k, c.nu), p, 1e-12));
    }
}

TEST(CoverageFactor, TwoSigmaProbabilityGivesTwoAtInfiniteDegreesOfFreedom)
{
    EXPECT_DOUBLE_EQ(kTwoSigmaCoverage, std::erf(std::numbers::sqrt2));
    EXPECT_DOUBLE_EQ(coverageFactor(kInfiniteDegreesOfFreedom), 2.0);
    // k comes down to 2 as nu grows, and stays 2 where the t distribution is
    // the normal one in double precision.
    EXPECT_GT(coverageFactor(1e6), 2.0);
    EXPECT_TRUE(relativelyNear(coverageFactor(1e15), 2.0, 1e-14));
    EXPECT_EQ(coverageFactor(1e100), 2.0);
    EXPECT_EQ(coverageFactor(1.7e308), 2.0);
}

TEST(CoverageFactor, TakesTheTruncatedDegreesOfFreedom)
{
    EXPECT_DOUBLE_EQ(coverageFactor(4.9), coverageFactor(4));
    EXPECT_DOUBLE_EQ(coverageFactor(22.747), coverageFactor(22));
    EXPECT_TRUE(relativelyNear(coverageFactor(1.5), 13.967730199244547108, 1e-9));
}

TEST(CoverageFactor, OtherCoverageProbabilities)
{
    // The normal 97.5 % and 99.5 % quantiles (mpmath, 30 digits) and t
    // factors of the usual printed tables (3 decimals there).
    EXPECT_NEAR(coverageFactor(kInf, 0.95), 1.959963984540054, 1e-14);
    EXPECT_NEAR(coverageFactor(kInf, 0.99), 2.5758293035489008, 1e-14);
    EXPECT_NEAR(coverageFactor(1, 0.95), 12.706, 5e-4);
    EXPECT_NEAR(coverageFactor(10, 0.95), 2.228, 5e-4);
    EXPECT_NEAR(coverageFactor(30, 0.99), 2.750, 5e-4);
}

// Upper tails P(T > t) computed with mpmath at 50 digits as
// betainc(nu/2, 1/2, 0, nu/(nu + t^2), regularized=True) / 2 and, where
// both converge, as (1 - betainc(1/2, nu/2, 0, t^2/(nu + t^2))) / 2, the
// two agreeing to all digits shown.
TEST(StudentT, UpperTailGoldenValues)
{
    struct Case {
        double nu, t, tail;
    };
    const Case cases[] = {
        {1, 1, 0.25},
        {1, 1e3, 0.0003183097800805589388726},
        {2, 3, 0.04773298313335456602978},
        {3, 2.5, 0.04385332350403277362512},
        {5, 0.5, 0.3191494358204645033534},
        {10, 2, 0.03669401738537018280893},
        {30, 10, 2.287625704114806596305e-11},
        {100, 30, 4.190166279344146084697e-52},
        {1e4, 1.7, 0.0445810113638525242708},
        {1e6, 2, 0.02275026692565960421059},
        {1e8, 2.5, 0.006209666120027270669489},
        {1e8, 5, 2.866520550633643008436e-7},
        {1e12, 2, 0.02275013194831418461657},
        {1e24, 0.3, 0.38208857781104736269},
        {0.5, 1e200, 3.207009754142229051937e-101},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << "nu " << c.nu << ", t " << c.t);
        EXPECT_TRUE(relativelyNear(studentTUpperTail(c.t, c.nu), c.tail, 1e-13));
        // Symmetry: the lower tail at -t is the same number, not 1 - (1 - it).
        EXPECT_TRUE(relativelyNear(studentTCdf(-c.t, c.nu), c.tail, 1e-13));
        if (c.tail > 1e-3) {
            EXPECT_TRUE(relativelyNear(studentTCdf(c.t, c.nu), 1 - c.tail, 1e-14));
        }
    }
}

TEST(StudentT, ClosedFormsForOneAndTwoDegreesOfFreedom)
{
    // nu = 1 is the Cauchy distribution, nu = 2 has F(t) = 1/2 + t / (2 sqrt(2 + t^2)).
    for (double t : {-50.0, -3.0, -0.4, 0.0, 0.25, 1.0, 2.0, 7.5, 1e4}) {
        SCOPED_TRACE(t);
        EXPECT_NEAR(studentTCdf(t, 1), 0.5 + std::atan(t) / std::numbers::pi, 1e-15);
        EXPECT_NEAR(studentTCdf(t, 2), 0.5 + t / (2 * std::sqrt(2 + t * t)), 1e-15);
        EXPECT_NEAR(studentTDensity(t, 1), 1 / (std::numbers::pi * (1 + t * t)), 1e-15);
    }
}

TEST(StudentT, ManyDegreesOfFreedomApproachTheNormal)
{
    // From 1e17 degrees of freedom on, t and normal differ by less than a
    // relative t^4 / (4 nu) = 2.5e-14 up to t = 10.
    for (double t : {-2.0, 0.3, 1.0, 3.0, 10.0}) {
        SCOPED_TRACE(t);
        const double normalCdf = 0.5 * std::erfc(-t / std::numbers::sqrt2);
        const double normalTail = 0.5 * std::erfc(t / std::numbers::sqrt2);
        for (double nu : {1e17, 1e20, 1e24}) {
            EXPECT_TRUE(relativelyNear(studentTCdf(t, nu), normalCdf, 1e-13)) << nu;
            EXPECT_TRUE(relativelyNear(studentTUpperTail(t, nu), normalTail, 1e-13)) << nu;
            EXPECT_TRUE(relativelyNear(studentTDensity(t, nu), normalDensity(t), 1e-13)) << nu;
        }
        EXPECT_DOUBLE_EQ(studentTCdf(t, kInf), normalCdf);
        EXPECT_EQ(studentTCdf(t, 1e200), studentTCdf(t, kInf));
    }
}

TEST(StudentT, QuantileInvertsTheDistribution)
{
    for (double nu : {0.7, 1.0, 2.5, 4.0, 13.0, 60.0, 1e3, 1e7, kInf})
        for (double p : {1e-10, 0.001, 0.1, 0.3, 0.5, 0.75, 0.975, 0.9999}) {
            SCOPED_TRACE(::testing::Message() << "nu " << nu << ", p " << p);
            const double t = studentTQuantile(p, nu);
            EXPECT_TRUE(relativelyNear(studentTCdf(t, nu), p, 1e-13));
            EXPECT_EQ(t < 0, p < 0.5);
        }
    // Antisymmetric about p = 1/2 (probabilities whose complement is exact).
    for (double nu : {1.0, 7.0, kInf}) {
        EXPECT_EQ(studentTQuantile(0.25, nu), -studentTQuantile(0.75, nu));
        EXPECT_EQ(studentTQuantile(0.5, nu), 0.0);
    }
}

TEST(StudentT, UpperQuantileKeepsSmallTailsExact)
{
    // Far in the tail the quantile from the upper tail still inverts it
    // to the last digits, where 1 - q would have lost them.
    for (double nu : {1.0, 3.0, 30.0, kInf})
        for (double q : {1e-6, 1e-12, 1e-30}) {
            const double t = studentTUpperQuantile(q, nu);
            EXPECT_TRUE(relativelyNear(studentTUpperTail(t, nu), q, 1e-12)) << "nu " << nu << ", q " << q;
        }
    // nu = 1: t = cot(pi q), about 1 / (pi q).
    EXPECT_TRUE(relativelyNear(studentTUpperQuantile(1e-12, 1), 1 / std::tan(std::numbers::pi * 1e-12), 1e-12));
}

TEST(NormalDistribution, QuantileAndTails)
{
    // Reference values from mpmath at 30 to 40 digits (the far quantile as
    // the root of erfc(-z / sqrt 2) / 2 - 1e-20 by findroot).
    EXPECT_NEAR(normalQuantile(0.975), 1.959963984540054, 1e-15);
    EXPECT_NEAR(normalQuantile(0.025), -1.959963984540054, 1e-15);
    EXPECT_EQ(normalQuantile(0.5), 0.0);
    EXPECT_TRUE(relativelyNear(normalUpperTail(2), 0.0227501319481792072, 1e-15));
    EXPECT_TRUE(relativelyNear(normalUpperTail(10), 7.619853024160526e-24, 1e-14));
    EXPECT_TRUE(relativelyNear(normalQuantile(1e-20), -9.2623400897984075796, 1e-14));
}

TEST(IncompleteBeta, ClosedFormsAndSymmetry)
{
    // I_x(a, 1) = x^a, I_x(1, b) = 1 - (1 - x)^b, I_x(a, b) = 1 - I_(1-x)(b, a),
    // at x whose complement 1 - x is exact (else the references would
    // carry its rounding).
    for (double x : {0.0, 0x1p-20, 0.125, 0.5, 0.75, 0.9990234375, 1.0})
        for (double p : {0.5, 1.0, 3.0, 40.0}) {
            SCOPED_TRACE(::testing::Message() << "x " << x << ", p " << p);
            EXPECT_NEAR(regularizedIncompleteBeta(x, p, 1), std::pow(x, p), 1e-15);
            EXPECT_NEAR(regularizedIncompleteBeta(x, 1, p), 1 - std::pow(1 - x, p), 1e-15);
            EXPECT_NEAR(regularizedIncompleteBeta(x, p, 2.5), 1 - regularizedIncompleteBeta(1 - x, 2.5, p), 1e-15);
        }
    // I_x(1/2, 1/2) = (2 / pi) asin(sqrt x).
    EXPECT_NEAR(regularizedIncompleteBeta(0.3, 0.5, 0.5), 2 / std::numbers::pi * std::asin(std::sqrt(0.3)), 1e-15);
}

TEST(IncompleteBeta, LogBetaForALargeAndASmallArgument)
{
    // ln B(a, 1/2) = ln Gamma(a) + ln Gamma(1/2) - ln Gamma(a + 1/2), from
    // mpmath at 50 digits; the plain difference of lgamma values would lose
    // about ten digits at a = 5e11.
    EXPECT_NEAR(logBeta(5e11, 0.5), -12.896572024759351362, 1e-14);
    EXPECT_NEAR(logBeta(5e8, 0.5), -9.4426943850185328363, 1e-14);
    EXPECT_NEAR(logBeta(3, 4), std::log(1.0 / 60), 1e-15);
    // Where the Stirling series takes over (the larger argument >= 10) it
    // joins the plain lgamma difference, exact enough at this size.
    for (double q : {9.999999999999998, 10.0, 10.5, 37.0})
        for (double p : {0.5, 1.0, 3.25})
            EXPECT_NEAR(logBeta(q, p), std::lgamma(q) + std::lgamma(p) - std::lgamma(q + p), 2e-14) << q << ", " << p;
    EXPECT_NEAR(logBeta(12, 0.5), logBeta(0.5, 12), 1e-15);
}

TEST(StudentT, RefusesArgumentsOutOfRange)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_THROW(studentTUpperTail(1, 0), MeasurementError);
    EXPECT_THROW(studentTUpperTail(1, -3), MeasurementError);
    EXPECT_THROW(studentTCdf(1, nan), MeasurementError);
    EXPECT_THROW(studentTQuantile(0, 5), MeasurementError);
    EXPECT_THROW(studentTQuantile(1, 5), MeasurementError);
    EXPECT_THROW(studentTUpperQuantile(0.6, 5), MeasurementError);
    EXPECT_THROW(normalQuantile(nan), MeasurementError);
    EXPECT_THROW(regularizedIncompleteBeta(1.5, 1, 1), MeasurementError);
    EXPECT_THROW(regularizedIncompleteBeta(0.5, 0, 1), MeasurementError);
    EXPECT_THROW(coverageFactor(0.5), MeasurementError);
    EXPECT_THROW(coverageFactor(5, 1.0), MeasurementError);
    try {
        coverageFactor(5, 1.2);
        FAIL() << "no error";
    } catch (const MeasurementError &e) {
        EXPECT_EQ(e.argument(), "CoverageProbability");
        EXPECT_STREQ(e.what(), "CoverageProbability must lie between 0 and 1, both excluded (got 1.2)");
    }
}
