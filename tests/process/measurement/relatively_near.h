#pragma once
// The comparison the measurement tests use for computed figures: equal to a
// relative tolerance, with both numbers and the relative error in the
// failure message.
#include <gtest/gtest.h>

#include <cmath>

namespace vn::measurement::testing {

// |actual - expected| <= tolerance * |expected|.
inline ::testing::AssertionResult relativelyNear(double actual, double expected, double tolerance)
{
    const double error = std::fabs(actual - expected);
    if (error <= tolerance * std::fabs(expected))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got " << actual << ", expected " << expected << ", relative error "
                                         << error / std::fabs(expected);
}

} // namespace vn::measurement::testing
