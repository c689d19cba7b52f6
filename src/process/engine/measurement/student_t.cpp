#include "measurement/student_t.h"

#include "measurement/measurement_error.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace vn::measurement {

namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();
constexpr double kEpsilon = std::numeric_limits<double>::epsilon();

// Beyond this many degrees of freedom the t distribution is the normal one
// to double precision: their tails differ by a relative (z^4 + ...) / (4 nu),
// below 1e-17 even at z = 38, where the normal tail leaves the double
// range. (The continued fraction's terms, of order 1/nu and 1/nu^2, would
// also start to underflow far beyond it.)
constexpr double kNormalDegreesOfFreedom = 1e25;

bool normalLimit(double nu)
{
    return nu >= kNormalDegreesOfFreedom;
}

// Stirling's correction delta(x) = ln Gamma(x) - ((x - 1/2) ln x - x + ln(2 pi)/2)
// from its asymptotic series, for x >= 10, where the first omitted term is
// below 3e-17.
double stirlingCorrection(double x)
{
    const double r = 1.0 / x;
    const double r2 = r * r;
    return r * (1.0 / 12 - r2 * (1.0 / 360 - r2 * (1.0 / 1260 - r2 * (1.0 / 1680 - r2 * (1.0 / 1188
                 - r2 * (691.0 / 360360 - r2 / 156))))));
}

// ln Gamma(q) - ln Gamma(q + p) for q >= 10 without subtracting two large
// logarithms: Stirling's formula for both, the leading terms combined
// through log1p(p / q).
double logGammaDifference(double q, double p)
{
    return -p * std::log(q) - (q + p - 0.5) * std::log1p(p / q) + p + stirlingCorrection(q)
           - stirlingCorrection(q + p);
}

void requirePositiveDegrees(double nu)
{
    if (!(nu > 0))
        throw MeasurementError("DegreesOfFreedom", "must be a number > 0 (got " + numberText(nu) + ")");
}

void requireProbability(double p)
{
    if (!(p > 0 && p < 1))
        throw MeasurementError("Probability", "must lie between 0 and 1, both excluded (got " + numberText(p)
                                                  + ")");
}

// The argument of the incomplete beta function with its complement and
// both logarithms, each to full relative precision: x + y = 1.
struct BetaArgument {
    double x, y, logX, logY;
};

BetaArgument swapped(const BetaArgument &s)
{
    return {s.y, s.x, s.logY, s.logX};
}

// The continued fraction of the incomplete beta function,
//   I_x(a, b) = x^a y^b / (a B(a, b)) / F,  F = 1 + d1 / (1 + d2 / (1 + d3 / ...)),
//   d(2m+1) = -(a + m)(a + b + m) x / ((a + 2m)(a + 2m + 1)),
//   d(2m)   = m (b - m) x / ((a + 2m - 1)(a + 2m)),
// which converges for x below the mean (a + 1) / (a + b + 2); the caller
// ensures that. Returns F.
//
// For large a and x close to 1 (the t distribution at many degrees of
// freedom) each odd term is close to -1 and 1 + d(2m+1) is a small
// difference: formed from x, it would keep only the digits that x keeps of
// y = 1 - x. So the fraction is taken in its even part, pairing each odd
// term with the even term before it, in which every odd term appears as
// e(2m+1) = 1 + d(2m+1) or in a product:
//   F = (e1 + h) / (1 + h),
//   h = d2 - d2 d3 / (e3 + d4 - d4 d5 / (e5 + d6 - d6 d7 / (e7 + ...))),
// and for x > 1/2 e(2m+1) is computed from y by its expanded numerator
//   (a + 2m)(a + 2m + 1) - (a + m)(a + b + m) (1 - y)
//     = a (2m + 1 - b) + 3m^2 + m (2 - b) + (a + m)(a + b + m) y,
// whose terms are all positive when b < 1. h is evaluated forwards by
// the modified Lentz method.
double betaFraction(const BetaArgument &s, double a, double b)
{
    constexpr double tiny = 1e-300;   // stands in for a zero denominator
    constexpr int maxTerms = 1000000;
    const double x = s.x;
    // The terms as products of ratios, which stay in range however large a
    // is (a product such as (a + m)(a + b + m) would overflow beyond 1e154).
    auto oddTerm = [&](double m) { return -((a + m) / (a + 2 * m)) * ((a + b + m) / (a + 2 * m + 1)) * x; };
    auto evenTerm = [&](double m) { return (m / (a + 2 * m - 1)) * ((b - m) / (a + 2 * m)) * x; };
    auto onePlusOddTerm = [&](double m) {
        if (x <= 0.5)
            return 1 + oddTerm(m);
        return (a / (a + 2 * m)) * ((2 * m + 1 - b) / (a + 2 * m + 1))
               + (m * (3 * m + 2 - b) / (a + 2 * m)) / (a + 2 * m + 1)
               + ((a + m) / (a + 2 * m)) * ((a + b + m) / (a + 2 * m + 1)) * s.y;
    };

    // h = beta0 + alpha1 / (beta1 + alpha2 / (beta2 + ...)) with beta0 = d2,
    // alpha_k = -d(2k) d(2k+1), beta_k = e(2k+1) + d(2k+2).
    double h = evenTerm(1);
    if (std::fabs(h) < tiny)
        h = tiny;
    double c = h, d = 0;
    for (int k = 1; k <= maxTerms; ++k) {
        const double alpha = -evenTerm(k) * oddTerm(k);
        const double beta = onePlusOddTerm(k) + evenTerm(k + 1);
        d = beta + alpha * d;
        if (std::fabs(d) < tiny)
            d = tiny;
        c = beta + alpha / c;
        if (std::fabs(c) < tiny)
            c = tiny;
        d = 1 / d;
        const double factor = c * d;
        h *= factor;
        if (std::fabs(factor - 1) <= kEpsilon)
            break;
    }
    return (onePlusOddTerm(0) + h) / (1 + h);
}

// I_x(a, b) from the continued fraction, for x at or below the mean.
double incompleteBetaBelowMean(const BetaArgument &s, double a, double b)
{
    const double logFront = a * s.logX + b * s.logY - std::log(a) - logBeta(a, b);
    return std::exp(logFront) / betaFraction(s, a, b);
}

// I_x(a, b); above the mean through I_x(a, b) = 1 - I_y(b, a), where the
// result is large and the subtraction loses nothing that matters.
double incompleteBeta(const BetaArgument &s, double a, double b)
{
    if (s.logX == -kInfinity)
        return 0;
    if (s.logY == -kInfinity)
        return 1;
    // x above the mean (a + 1) / (a + b + 2); near 1 the comparison is made
    // on y, where it keeps its digits.
    const bool aboveMean = s.x <= 0.5 ? s.x > (a + 1) / (a + b + 2) : s.y < (b + 1) / (a + b + 2);
    if (aboveMean)
        return 1 - incompleteBetaBelowMean(swapped(s), b, a);
    return incompleteBetaBelowMean(s, a, b);
}

// The beta argument of the t distribution's tail, x = nu / (nu + t^2) and
// y = t^2 / (nu + t^2), for t > 0; when t^2 / nu is beyond the double
// range, x comes from its logarithm.
BetaArgument tailArgument(double t, double nu)
{
    const double r = t * t / nu;
    if (std::isfinite(r)) {
        const double logY = r > 1 ? -std::log1p(1 / r) : std::log(r) - std::log1p(r);
        return {1 / (1 + r), r / (1 + r), -std::log1p(r), logY};
    }
    const double logX = std::log(nu) - 2 * std::log(t);
    const double x = std::exp(logX);
    return {x, 1, logX, -x};
}

// The t > 0 with tail(t) = q, 0 < q < 0.5, for a tail falling from 0.5 at
// t = 0 towards 0 with density = -tail'. Newton steps on ln tail (nearly
// linear far out, so the steps stay sensible in the far tail) from the
// guess; a step that leaves the bracket [lo, hi] known to hold the root is
// replaced by bisection, or by doubling while no upper end is known. Ends
// when a step no longer changes t at double precision.
template <class Tail, class Density>
double solveUpperTail(double q, double guess, Tail tail, Density density)
{
    const double logQ = std::log(q);
    double lo = 0, hi = kInfinity;
    double t = guess > 0 && std::isfinite(guess) ? guess : 1;
    for (int i = 0; i < 2000; ++i) {
        const double value = tail(t);
        if (value == q)
            return t;
        if (value > q)
            lo = t;
        else
            hi = t;
        double next = t + (std::log(value) - logQ) * value / density(t);
        if (!(next > lo && next < hi))   // outside the bracket, or not a number
            next = std::isinf(hi) ? 2 * t + 1 : lo + (hi - lo) / 2;
        if (std::isinf(next))
            return kInfinity;
        if (std::fabs(next - t) <= 2 * kEpsilon * t || next == lo || next == hi)
            return next;
        t = next;
    }
    return t;
}

// A first guess at the normal upper quantile (rational approximation of
// Hastings, absolute error below 5e-4), refined by the solver.
double normalQuantileGuess(double q)
{
    const double s = std::sqrt(-2 * std::log(q));
    return s - (2.515517 + s * (0.802853 + s * 0.010328)) / (1 + s * (1.432788 + s * (0.189269 + s * 0.001308)));
}

double normalUpperQuantile(double q)
{
    return solveUpperTail(q, normalQuantileGuess(q), normalUpperTail, normalDensity);
}

} // namespace

double logBeta(double a, double b)
{
    const double p = std::min(a, b);
    const double q = std::max(a, b);
    if (q < 10)
        return std::lgamma(p) + std::lgamma(q) - std::lgamma(p + q);
    return std::lgamma(p) + logGammaDifference(q, p);
}

double regularizedIncompleteBeta(double x, double a, double b)
{
    if (!(x >= 0 && x <= 1))
        throw MeasurementError("x", "must lie between 0 and 1 (got " + numberText(x) + ")");
    if (!(a > 0) || !std::isfinite(a))
        throw MeasurementError("a", "must be a finite number > 0 (got " + numberText(a) + ")");
    if (!(b > 0) || !std::isfinite(b))
        throw MeasurementError("b", "must be a finite number > 0 (got " + numberText(b) + ")");
    const double y = 1 - x;
    return incompleteBeta({x, y, std::log(x), std::log1p(-x)}, a, b);
}

double normalDensity(double z)
{
    return std::exp(-0.5 * z * z) / std::sqrt(2 * std::numbers::pi);
}

double normalUpperTail(double z)
{
    return 0.5 * std::erfc(z / std::numbers::sqrt2);
}

double normalQuantile(double p)
{
    requireProbability(p);
    if (p == 0.5)
        return 0;
    // 1 - p is exact for p >= 0.5.
    return p > 0.5 ? normalUpperQuantile(1 - p) : -normalUpperQuantile(p);
}

double studentTDensity(double t, double nu)
{
    requirePositiveDegrees(nu);
    if (normalLimit(nu))
        return normalDensity(t);
    return std::exp(-(nu + 1) / 2 * std::log1p(t * t / nu) - 0.5 * std::log(nu) - logBeta(nu / 2, 0.5));
}

double studentTUpperTail(double t, double nu)
{
    requirePositiveDegrees(nu);
    if (std::isnan(t))
        return t;
    if (normalLimit(nu))
        return normalUpperTail(t);
    if (t == 0)
        return 0.5;
    // P(|T| > |t|) = I_x(nu/2, 1/2) with x = nu / (nu + t^2).
    const double bothTails = incompleteBeta(tailArgument(std::fabs(t), nu), nu / 2, 0.5);
    return t > 0 ? bothTails / 2 : 1 - bothTails / 2;
}

double studentTCdf(double t, double nu)
{
    // The lower tail is the upper tail at -t: also exact for small values.
    return studentTUpperTail(-t, nu);
}

double studentTUpperQuantile(double q, double nu)
{
    requirePositiveDegrees(nu);
    if (!(q > 0 && q <= 0.5))
        throw MeasurementError("Probability", "must lie above 0 and at most 0.5 (got " + numberText(q) + ")");
    if (q == 0.5)
        return 0;
    const double z = normalUpperQuantile(q);
    if (normalLimit(nu))
        return z;
    // Guess from the normal quantile and the first terms of the series of
    // the t quantile in 1/nu (Fisher, Cornish); close for large nu, too
    // small for few degrees of freedom, where the solver does the rest.
    const double z2 = z * z;
    const double g1 = z * (z2 + 1) / 4;
    const double g2 = z * ((5 * z2 + 16) * z2 + 3) / 96;
    const double guess = z + g1 / nu + g2 / (nu * nu);
    auto tail = [nu](double t) { return studentTUpperTail(t, nu); };
    auto density = [nu](double t) { return studentTDensity(t, nu); };
    return solveUpperTail(q, guess, tail, density);
}

double studentTQuantile(double p, double nu)
{
    requireProbability(p);
    requirePositiveDegrees(nu);
    if (p == 0.5)
        return 0;
    return p > 0.5 ? studentTUpperQuantile(1 - p, nu) : -studentTUpperQuantile(p, nu);
}

} // namespace vn::measurement
