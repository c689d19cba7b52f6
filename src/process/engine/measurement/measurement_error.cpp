/*
 * Builds the text of refused-input errors and provides the two finite-number checks, both of which
 * put the offending value through numberText so that it reads the same in either message.
 */
#include "measurement/measurement_error.h"

#include <charconv>
#include <cmath>

namespace vn::measurement {

MeasurementError::MeasurementError(std::string_view argument, std::string_view problem)
    : std::invalid_argument(std::string(argument) + " " + std::string(problem)), argument_(argument)
{
}

std::string numberText(double value)
{
    if (std::isnan(value))
        return "NAN";
    if (std::isinf(value))
        return value > 0 ? "INF" : "-INF";
    char buffer[64];
    // The shortest round-trip form of a double takes at most 24 characters, so the buffer cannot
    // run out and the error code needs no test.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    const std::string text(buffer, result.ptr);
    // The library writes "2.5e-07" and "1e+300"; the messages "2.5E-7" and "1E300".
    const auto e = text.find('e');
    if (e == std::string::npos)
        return text;
    std::string exponent = text.substr(e + 1);
    // The sign is read before the erase strips it with the leading zeros: "-07" becomes "7" and
    // the result regains its minus, "E-7".
    const bool negative = exponent[0] == '-';
    exponent.erase(0, exponent.find_first_not_of("+-0"));
    if (exponent.empty())
        exponent = "0";
    return text.substr(0, e) + "E" + (negative ? "-" : "") + exponent;
}

void requireFinite(std::string_view argument, double value)
{
    if (!std::isfinite(value))
        throw MeasurementError(argument, "must be a finite number (got " + numberText(value) + ")");
}

void requireFiniteNonNegative(std::string_view argument, double value)
{
    if (!std::isfinite(value) || value < 0)
        throw MeasurementError(argument, "must be a finite number >= 0 (got " + numberText(value) + ")");
}

} // namespace vn::measurement
