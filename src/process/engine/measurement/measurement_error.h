#pragma once
// The one error type of the measurement model. Every check that refuses an
// input throws it, with a message written for the script author that
// starts with the name of the argument at fault, for example
// "Value must be a finite number >= 0 (got -1)". The script routine that
// passed the argument puts its own name in front when it shows the message
// ("AddUncertainty: Value must be ...").
#include <stdexcept>
#include <string>
#include <string_view>

namespace vn::measurement {

class MeasurementError : public std::invalid_argument {
public:
    // The message is "<argument> <problem>".
    MeasurementError(std::string_view argument, std::string_view problem);

    // The argument's name as the script author writes it ("Value", "Rule").
    const std::string &argument() const noexcept { return argument_; }

private:
    std::string argument_;
};

// A number as the messages show it: the shortest text that reads back as
// the same double, with an upper-case exponent ("-1", "0.5", "1E300");
// "NAN", "INF" and "-INF" for the values that are not finite.
std::string numberText(double value);

// Throw unless the value is finite ("... must be a finite number (got NAN)"),
// or finite and not negative ("... must be a finite number >= 0 (got -1)").
void requireFinite(std::string_view argument, double value);
void requireFiniteNonNegative(std::string_view argument, double value);

} // namespace vn::measurement
