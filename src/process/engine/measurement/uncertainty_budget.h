#pragma once
// The uncertainty budget of one measured value: its contributions, each
// reduced to a standard uncertainty by the divisor of its distribution,
// Type A contributions evaluated from repeated readings, and their
// combination into the combined standard uncertainty u_c, the effective
// degrees of freedom (Welch-Satterthwaite), the coverage factor k and the
// expanded uncertainty U = k u_c.
//
// Degrees of freedom. Inside the library an infinite number of degrees of
// freedom is +infinity. Where a script author enters them (typeB) 0 means
// infinite, and a contribution that reaches combine() with 0 is read the
// same way. A finite number of degrees of freedom must be at least 1.
//
// Coverage factor. k is the quantile of Student's t distribution at
// (1 + p) / 2, p the coverage probability, by default the two-sigma
// probability erf(sqrt 2) = 0.9544997..., so that k = 2 at infinite degrees
// of freedom. A fractional nu_eff is truncated to the next lower whole
// number before k is looked up (the conservative choice: fewer degrees of
// freedom give a larger k). Rounding in the Welch-Satterthwaite sum must
// not take a whole number such as 8 down to 7.999999999999998 and so to 7:
// a nu_eff within a relative 1e-9 below a whole number counts as that
// number.
//
// A budget without uncertainty. When every contribution is zero (or there
// is none), u_c = 0: there is nothing to combine, the shares are all 0,
// nu_eff is infinite, k is the coverage factor of infinite degrees of
// freedom (2 at the default probability) and U = 0. hasUncertainty() tells
// such a budget apart. The decision rules then work with a guard band of 0.
//
// Every check throws MeasurementError naming the argument.
#include "measurement/measurement_error.h"

#include <cstddef>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vn::measurement {

inline constexpr double kInfiniteDegreesOfFreedom = std::numeric_limits<double>::infinity();

// erf(sqrt 2): the probability that a normal value lies within two standard
// deviations of its mean.
inline constexpr double kTwoSigmaCoverage = 0.95449973610364158;

// How a quoted value becomes a standard uncertainty: divided by 1
// (standard: the value is a standard uncertainty), 2 (normal: quoted at
// k = 2), sqrt 3 (rectangular: half-width), sqrt 6 (triangular:
// half-width), sqrt 2 (u-shaped: half-width).
enum class Distribution { Standard, Normal, Rectangular, Triangular, UShaped };

// "standard", "normal", "rectangular", "triangular", "u-shaped", in any
// case, blanks around ignored. Anything else throws, naming the text.
Distribution parseDistribution(std::string_view text);
// The name parseDistribution reads ("u-shaped").
std::string_view distributionName(Distribution distribution);
double distributionDivisor(Distribution distribution);

// Type A: evaluated from a series of readings; Type B: by other means.
enum class Evaluation { TypeA, TypeB };

struct Contribution {
    std::string name;
    double value = 0;   // as quoted: see Distribution
    Distribution distribution = Distribution::Standard;
    double sensitivity = 1;   // c_i
    double degreesOfFreedom = kInfiniteDegreesOfFreedom;
    Evaluation evaluation = Evaluation::TypeB;

    // u_i = value / divisor.
    double standardUncertainty() const;
    // |c_i| u_i, the contribution to u_c.
    double uncertaintyContribution() const;
};

// A Type B contribution from a script author's arguments. value: finite,
// >= 0; sensitivity: finite; degreesOfFreedom: 0 (infinite) or a finite
// number >= 1, stored as +infinity when 0.
Contribution typeB(std::string name, double value, Distribution distribution, double sensitivity = 1,
                   double degreesOfFreedom = 0);
Contribution typeB(std::string name, double value, std::string_view distribution, double sensitivity = 1,
                   double degreesOfFreedom = 0);

// Type A from n >= 2 finite readings: the mean, the experimental standard
// deviation s and the contribution (standard, u = s / sqrt n, n - 1 degrees
// of freedom). The mean and the sum of squares are taken in two passes
// about the mean, so that readings with a large common offset (1000000012,
// 1000000015, ...) lose no digits.
struct TypeAEvaluation {
    double mean = 0;
    double standardDeviation = 0;   // s
    std::size_t count = 0;   // n
    Contribution contribution;
};
TypeAEvaluation typeA(std::string name, std::span<const double> readings, double sensitivity = 1);

struct CombinedUncertainty {
    double standardUncertainty = 0;   // u_c
    // Each contribution's share (c_i u_i)^2 / u_c^2 of u_c^2, in the order
    // given; they add up to 1, or are all 0 when u_c = 0.
    std::vector<double> shares;
    double effectiveDegreesOfFreedom = kInfiniteDegreesOfFreedom;   // nu_eff as computed
    double coverageDegreesOfFreedom = kInfiniteDegreesOfFreedom;   // the whole number k is taken at
    double coverageProbability = kTwoSigmaCoverage;   // p
    double coverageFactor = 2;   // k
    double expandedUncertainty = 0;   // U = k u_c

    bool hasUncertainty() const { return standardUncertainty > 0; }
};

// Combines the contributions: u_c = sqrt(sum (c_i u_i)^2) and
// nu_eff = u_c^4 / sum((c_i u_i)^4 / nu_i), the sum over the contributions
// with finite degrees of freedom (infinite when there are none). Both are
// computed on the contributions scaled by the largest, so that neither the
// squares nor the fourth powers overflow or vanish. Checks every
// contribution as typeB() does (value, sensitivity, degrees of freedom).
CombinedUncertainty combine(std::span<const Contribution> contributions,
                            double coverageProbability = kTwoSigmaCoverage);

// The whole number of degrees of freedom that k is taken at: nu truncated,
// with the rounding allowance described above; +infinity stays.
double coverageDegreesOfFreedom(double effectiveDegreesOfFreedom);

// k for nu degrees of freedom (>= 1 or +infinity, truncated as above) and
// the coverage probability p (0 < p < 1).
double coverageFactor(double degreesOfFreedom, double coverageProbability = kTwoSigmaCoverage);

} // namespace vn::measurement
