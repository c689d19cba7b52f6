#pragma once
// Student's t distribution and the standard normal distribution, as the
// coverage factor needs them: the regularised incomplete beta function
// (evaluated as a continued fraction), the t distribution's density, tails
// and quantile, the quantile found by a Newton iteration held inside a
// bisection bracket until it stops moving at double precision.
//
// Degrees of freedom nu are real and > 0; nu = +infinity is the standard
// normal distribution, and so is nu >= 1e25, where the two agree to double
// precision. Tails are computed directly (never as 1 - CDF), so
// small tail probabilities keep their full relative precision. Arguments
// out of range throw MeasurementError.

namespace vn::measurement {

// ln B(a, b) for a, b > 0, accurate also when one argument is large and
// the other small (the t distribution's B(nu/2, 1/2) at large nu).
double logBeta(double a, double b);

// The regularised incomplete beta function I_x(a, b), 0 <= x <= 1, a, b > 0,
// to about 1e-13 relative where one of a, b is at most 1 (the t
// distribution's case: b = 1/2) and the other below 1e25.
double regularizedIncompleteBeta(double x, double a, double b);

// The standard normal distribution: density, P(Z > z), and the z with
// P(Z <= z) = p for 0 < p < 1.
double normalDensity(double z);
double normalUpperTail(double z);
double normalQuantile(double p);

// Student's t distribution with nu degrees of freedom: density, P(T > t),
// P(T <= t), and the t with P(T <= t) = p for 0 < p < 1 (+/-infinity when
// that t lies beyond the range of a double, possible only for nu < 1).
double studentTDensity(double t, double nu);
double studentTUpperTail(double t, double nu);
double studentTCdf(double t, double nu);
double studentTQuantile(double p, double nu);

// The t > 0 with P(T > t) = q, for 0 < q <= 0.5: the quantile from the
// upper tail, exact to the last digits even for very small q.
double studentTUpperQuantile(double q, double nu);

} // namespace vn::measurement
