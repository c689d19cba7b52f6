/*
 * Turns quoted values and series of readings into contributions, then combines a list of them into
 * u_c, effective degrees of freedom, k and U. typeB and typeA check the contribution they build,
 * and combine checks each one again because Contribution is an open struct that a caller can fill
 * in or change directly. A contribution's standard uncertainty is derived from its value and
 * distribution on request, so later changes to either take effect. Nothing is kept between calls,
 * and a failed check throws before a result is returned.
 */
#include "measurement/uncertainty_budget.h"

#include "measurement/student_t.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vn::measurement {

namespace {

// Lower case, blanks around removed: how names typed in a script compare.
std::string normalisedName(std::string_view text)
{
    const auto first = text.find_first_not_of(" \t");
    // Text that is empty or only blanks becomes an empty name, which matches no distribution, so
    // parseDistribution refuses it.
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(" \t");
    std::string out(text.substr(first, last - first + 1));
    for (char &c : out)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return out;
}

// Which contribution of a budget a message is about: "of \"Reference\"",
// or "of contribution 2" when it has no name. A routine that is given one
// contribution checks it without saying which (an empty text).
std::string which(const Contribution &c, std::size_t index)
{
    // Messages count from 1, while index counts from 0.
    if (c.name.empty())
        return "of contribution " + std::to_string(index + 1);
    return "of \"" + c.name + "\"";
}

// "<which> <text>", or the text alone when no contribution is named.
std::string about(const std::string &contribution, const std::string &text)
{
    // With a contribution named, the full message reads, for example, "Value of "Reference" must
    // be a finite number >= 0 (got -1)"; with empty text it is "Value must be ...".
    return contribution.empty() ? text : contribution + " " + text;
}

// Degrees of freedom as a script author enters them: 0 (infinite) or a
// finite number >= 1. acceptInfinity: +infinity, the library's own form,
// is fine too.
void checkDegreesOfFreedom(double nu, bool acceptInfinity, const std::string &contribution)
{
    // Zero has to be let through before the range test below, which would refuse it as less than
    // 1.
    if (nu == 0 || (acceptInfinity && nu == kInfiniteDegreesOfFreedom))
        return;
    // The isfinite test also catches NaN, for which nu < 1 is false, and +infinity where the
    // caller does not accept it.
    if (!std::isfinite(nu) || nu < 1)
        throw MeasurementError("DegreesOfFreedom",
                               about(contribution, "must be 0 (infinite) or a finite number >= 1 (got "
                                                       + numberText(nu) + ")"));
}

void checkSensitivity(double sensitivity, const std::string &contribution)
{
    if (!std::isfinite(sensitivity))
        throw MeasurementError("Sensitivity",
                               about(contribution, "must be a finite number (got " + numberText(sensitivity) + ")"));
}

void checkValue(double value, const std::string &contribution)
{
    if (!std::isfinite(value) || value < 0)
        throw MeasurementError("Value",
                               about(contribution, "must be a finite number >= 0 (got " + numberText(value) + ")"));
}

// |c_i| u_i must itself be a number: a huge value times a huge sensitivity
// is not.
void checkProduct(const Contribution &c, const std::string &contribution)
{
    const double product = c.uncertaintyContribution();
    if (!std::isfinite(product))
        throw MeasurementError("Sensitivity",
                               about(contribution, "times the standard uncertainty must be a finite number (got "
                                                       + numberText(product) + ")"));
}

void checkContribution(const Contribution &c, bool acceptInfinity, const std::string &contribution)
{
    checkValue(c.value, contribution);
    checkSensitivity(c.sensitivity, contribution);
    checkDegreesOfFreedom(c.degreesOfFreedom, acceptInfinity, contribution);
    // Comes last: with value and sensitivity already known to be finite, a product that is not
    // finite can only mean overflow, which is what its message describes.
    checkProduct(c, contribution);
}

double infiniteIfZero(double nu)
{
    return nu == 0 ? kInfiniteDegreesOfFreedom : nu;
}

void checkCoverageProbability(double p)
{
    // Written as a negated range so that NaN, which fails every comparison, is refused too.
    if (!(p > 0 && p < 1))
        throw MeasurementError("CoverageProbability", "must lie between 0 and 1, both excluded (got "
                                                          + numberText(p) + ")");
}

} // namespace

Distribution parseDistribution(std::string_view text)
{
    const std::string name = normalisedName(text);
    // Names are matched against distributionName, so the spelling is kept in one place. A new
    // enumerator must be added to this list as well as to the two switches below, or its name will
    // not be recognised.
    for (Distribution d : {Distribution::Standard, Distribution::Normal, Distribution::Rectangular,
                           Distribution::Triangular, Distribution::UShaped})
        if (name == distributionName(d))
            return d;
    throw MeasurementError("Distribution", "must be one of standard, normal, rectangular, triangular, u-shaped (got \""
                                               + std::string(text) + "\")");
}

std::string_view distributionName(Distribution distribution)
{
    switch (distribution) {
    case Distribution::Standard: return "standard";
    case Distribution::Normal: return "normal";
    case Distribution::Rectangular: return "rectangular";
    case Distribution::Triangular: return "triangular";
    case Distribution::UShaped: return "u-shaped";
    }
    return {};
}

double distributionDivisor(Distribution distribution)
{
    switch (distribution) {
    case Distribution::Standard: return 1;
    case Distribution::Normal: return 2;
    case Distribution::Rectangular: return std::numbers::sqrt3;
    case Distribution::Triangular: return std::sqrt(6.0);
    case Distribution::UShaped: return std::numbers::sqrt2;
    }
    return 1;
}

double Contribution::standardUncertainty() const
{
    // A rectangular half-width of 3 gives 3 / sqrt 3, about 1.732.
    return value / distributionDivisor(distribution);
}

double Contribution::uncertaintyContribution() const
{
    // The sign of the sensitivity is dropped here, so contributions with opposite signs do not
    // cancel in combine.
    return std::fabs(sensitivity) * standardUncertainty();
}

Contribution typeB(std::string name, double value, Distribution distribution, double sensitivity,
                   double degreesOfFreedom)
{
    Contribution c;
    c.name = std::move(name);
    c.value = value;
    c.distribution = distribution;
    c.sensitivity = sensitivity;
    c.degreesOfFreedom = degreesOfFreedom;
    c.evaluation = Evaluation::TypeB;
    // The check runs on the degrees of freedom as entered, with +infinity refused. Converting 0 to
    // +infinity first would make the default argument fail.
    checkContribution(c, false, std::string());
    c.degreesOfFreedom = infiniteIfZero(degreesOfFreedom);
    return c;
}

Contribution typeB(std::string name, double value, std::string_view distribution, double sensitivity,
                   double degreesOfFreedom)
{
    return typeB(std::move(name), value, parseDistribution(distribution), sensitivity, degreesOfFreedom);
}

TypeAEvaluation typeA(std::string name, std::span<const double> readings, double sensitivity)
{
    const std::size_t n = readings.size();
    // With a single reading the divisor n - 1 below would be 0 and the contribution would have no
    // degrees of freedom.
    if (n < 2)
        throw MeasurementError("Readings", "must hold at least 2 readings (got " + std::to_string(n) + ")");
    for (std::size_t i = 0; i < n; ++i)
        if (!std::isfinite(readings[i]))
            throw MeasurementError("Readings", "must all be finite numbers (reading " + std::to_string(i + 1)
                                                   + " is " + numberText(readings[i]) + ")");
    checkSensitivity(sensitivity, std::string());

    // Two passes: a first mean, then the deviations from it, whose sum
    // corrects the mean for the rounding of the first pass and whose
    // squares give the spread without the cancellation of sum(x^2) - n mean^2.
    double sum = 0;
    for (double x : readings)
        sum += x;
    const double firstMean = sum / double(n);
    double deviationSum = 0, squareSum = 0;
    // For 1000000012, 1000000015 and 1000000018 the first mean is 1000000015 and the deviations
    // are -3, 0 and 3. Their squares add up to 18, so s = sqrt(18 / 2) = 3 and u = 3 / sqrt 3,
    // about 1.732.
    for (double x : readings) {
        const double deviation = x - firstMean;
        deviationSum += deviation;
        squareSum += deviation * deviation;
    }
    TypeAEvaluation result;
    result.count = n;
    result.mean = firstMean + deviationSum / double(n);
    // The subtracted term removes what the error of firstMean added to the squares. Rounding could
    // leave the difference slightly negative, and its square root would be NaN, hence the floor at
    // 0.
    const double squares = std::max(0.0, squareSum - deviationSum * deviationSum / double(n));
    result.standardDeviation = std::sqrt(squares / double(n - 1));
    // Both results need testing. When the sum overflows, firstMean is infinite and the correction
    // makes the mean NaN, while std::max(0.0, NaN) yields 0 and so hides the overflow from the
    // standard deviation.
    if (!std::isfinite(result.mean) || !std::isfinite(result.standardDeviation))
        throw MeasurementError("Readings", "are too large: their sum or spread is beyond the range of numbers");

    Contribution &c = result.contribution;
    c.name = std::move(name);
    c.value = result.standardDeviation / std::sqrt(double(n));
    // The value is already divided by sqrt n, so it needs the distribution whose divisor is 1; any
    // other would reduce it a second time.
    c.distribution = Distribution::Standard;
    c.sensitivity = sensitivity;
    // At least 1, since n >= 2, which is the minimum combine accepts for a finite number.
    c.degreesOfFreedom = double(n - 1);
    c.evaluation = Evaluation::TypeA;
    checkProduct(c, std::string());
    return result;
}

double coverageDegreesOfFreedom(double effectiveDegreesOfFreedom)
{
    if (std::isinf(effectiveDegreesOfFreedom))
        return effectiveDegreesOfFreedom;
    // 7.999999999999998 is lifted just above 8 and floors to 8, whereas 8.7 still floors to 8. The
    // lower limit of 1 covers a nu_eff that rounding left slightly under 1.
    return std::max(1.0, std::floor(effectiveDegreesOfFreedom * (1 + 1e-9)));
}

double coverageFactor(double degreesOfFreedom, double coverageProbability)
{
    // NaN must be stopped here: coverageDegreesOfFreedom would turn it into 1, because
    // std::max(1.0, NaN) is 1, and a plausible k would come back.
    if (!(degreesOfFreedom >= 1))
        throw MeasurementError("DegreesOfFreedom", "must be a number >= 1 or infinite (got "
                                                       + numberText(degreesOfFreedom) + ")");
    // Keeps the tail passed on below within the range studentTUpperQuantile accepts. For p = 0.95
    // the tail is 0.025, which gives k of about 2.306 at 8 degrees of freedom and 1.96 at
    // infinity.
    checkCoverageProbability(coverageProbability);
    // k = t quantile at (1 + p) / 2, from its upper tail (1 - p) / 2;
    // 1 - p is exact for p >= 1/2.
    return studentTUpperQuantile((1 - coverageProbability) / 2, coverageDegreesOfFreedom(degreesOfFreedom));
}

CombinedUncertainty combine(std::span<const Contribution> contributions, double coverageProbability)
{
    checkCoverageProbability(coverageProbability);
    double largest = 0;
    for (std::size_t i = 0; i < contributions.size(); ++i) {
        const Contribution &c = contributions[i];
        // +infinity is accepted here because typeB stores it for an entered 0.
        checkContribution(c, true, which(c, i));
        largest = std::max(largest, c.uncertaintyContribution());
    }

    CombinedUncertainty result;
    result.coverageProbability = coverageProbability;
    result.shares.assign(contributions.size(), 0.0);
    // For an empty or all-zero budget this block is skipped, which avoids dividing by zero and
    // leaves the defaults: u_c = 0 and infinite degrees of freedom.
    if (largest > 0) {
        // Scaled by the largest: r_i = |c_i| u_i / largest lies in [0, 1].
        double scaledSquares = 0;
        // Contributions of 3 and 4 give r = 0.75 and 1, scaledSquares = 1.5625 and u_c = 4 * 1.25
        // = 5. The largest one has r = 1, so scaledSquares is at least 1 and can be divided by
        // below.
        for (const Contribution &c : contributions) {
            const double r = c.uncertaintyContribution() / largest;
            scaledSquares += r * r;
        }
        result.standardUncertainty = largest * std::sqrt(scaledSquares);
        // With the shares s_i = (c_i u_i)^2 / u_c^2 the Welch-Satterthwaite
        // formula reads nu_eff = 1 / sum(s_i^2 / nu_i).
        double inverse = 0;
        for (std::size_t i = 0; i < contributions.size(); ++i) {
            const double r = contributions[i].uncertaintyContribution() / largest;
            const double share = r * r / scaledSquares;
            result.shares[i] = share;
            // A contribution filled in directly may still hold 0; dividing by it would make the
            // sum infinite and nu_eff 0.
            const double nu = infiniteIfZero(contributions[i].degreesOfFreedom);
            if (std::isfinite(nu))
                inverse += share * share / nu;
        }
        // Continuing with 3 and 4, the shares are 0.36 and 0.64. If the first has 8 degrees of
        // freedom and the second infinitely many, inverse = 0.1296 / 8 = 0.0162 and nu_eff is
        // about 61.7, so k is taken at 61.
        result.effectiveDegreesOfFreedom = inverse > 0 ? 1 / inverse : kInfiniteDegreesOfFreedom;
    }
    result.coverageDegreesOfFreedom = coverageDegreesOfFreedom(result.effectiveDegreesOfFreedom);
    // From the truncated number, which is at least 1 even where rounding
    // left nu_eff a hair below 1.
    result.coverageFactor = coverageFactor(result.coverageDegreesOfFreedom, coverageProbability);
    result.expandedUncertainty = result.coverageFactor * result.standardUncertainty;
    // Each product was finite on its own, but the root of the summed squares or the multiplication
    // by k can still overflow.
    if (!std::isfinite(result.expandedUncertainty))
        throw MeasurementError("Value", "and Sensitivity of the contributions are too large: together they give U = "
                                            + numberText(result.expandedUncertainty));
    return result;
}

} // namespace vn::measurement
