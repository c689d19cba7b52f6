#pragma once
// A worked example of the measurement model, with every result worked out
// by hand below, for the tests of the library and for later tests that run
// the same measurement end to end (script routines, stored rows, results
// window, certificate).
//
// A 10 V DC reference (the unit under test) is compared with the
// laboratory's 10 V standard through a null detector, which reads the
// difference in microvolts. The measured value is the unit's deviation
// from 10 V, in uV; its tolerance is +/-15 uV.
//
// Type A, five readings 12, 15, 10, 13, 15 uV:
//   mean = 65 / 5 = 13 uV; deviations -1, 2, -3, 0, 2; sum of squares 18
//   s^2 = 18 / 4 = 4.5 uV^2, s = 2.1213203 uV
//   u_A = s / sqrt 5 = sqrt 0.9 = 0.9486833 uV, u_A^2 = 0.9, nu = 4
// Type B:
//   reference standard, certificate 2.0 uV at k = 2 (normal):
//     u = 2.0 / 2 = 1.0 uV, u^2 = 1, nu infinite
//   detector resolution, half-width 0.5 uV (rectangular):
//     u = 0.5 / sqrt 3 = 0.2886751 uV, u^2 = 1/12 = 0.0833333, nu infinite
//   thermal EMFs, half-width 0.6 uV (u-shaped), 10 degrees of freedom:
//     u = 0.6 / sqrt 2 = 0.4242641 uV, u^2 = 0.18, nu = 10
// Combination (all sensitivities 1):
//   u_c^2 = 0.9 + 1 + 0.0833333 + 0.18 = 2.1633333 uV^2, u_c = 1.4708274 uV
//   shares 0.9 / 2.1633333 = 0.4160247, 1 / 2.1633333 = 0.4622496,
//          0.0833333 / 2.1633333 = 0.0385208, 0.18 / 2.1633333 = 0.0832049
//   u_c^4 = 4.6800111
//   sum (u_i^4 / nu_i) = 0.81 / 4 + 0.0324 / 10 = 0.2025 + 0.00324 = 0.20574
//   nu_eff = 4.6800111 / 0.20574 = 22.747211 -> 22 degrees of freedom
//   k = t quantile at (1 + erf(sqrt 2)) / 2 for 22 degrees of freedom
//     = 2.1202404 (mpmath at 50 digits, as the golden table of
//       test_student_t.cpp)
//   U = k u_c = 2.1202404 x 1.4708274 = 3.1185078 uV
// Decisions against -15 .. +15 uV for the measured value 13 uV:
//   simple       w = 0: 13 lies in [-15, 15]                 -> Pass
//   guarded      w = U = 3.1185078: acceptance [-11.881492, 11.881492];
//                13 > 11.881492                               -> Fail
//   guarded:0.5  w = 1.5592539: acceptance up to 13.440746   -> Pass
//   nonbinary    w = U: inside the tolerance, above the
//                acceptance limit                             -> Conditional Pass
//   PFA = P(true > 15) + P(true < -15) for N(13, u_c):
//       = erfc(2 / (1.4708274 sqrt 2)) / 2 + erfc(28 / (1.4708274 sqrt 2)) / 2
//       = 0.0869500 (the second tail is about 1e-80)
//   TUR = 30 / (2 x 3.1185078) = 4.8099928
// and for 16.5 uV (1.5 uV outside, less than U):
//   simple Fail, guarded Fail, guarded:0.5 Fail, nonbinary Conditional Fail;
//   PFA = erfc(-1.5 / (u_c sqrt 2)) / 2 + erfc(31.5 / (u_c sqrt 2)) / 2 = 0.8460964
// The values below carry the digits of the same calculation done with
// mpmath at 40 digits.
#include <vector>

namespace vn::measurement::example {

inline const std::vector<double> kReadings{12, 15, 10, 13, 15};

// The Type B contributions as a script author enters them.
struct TypeBLine {
    const char *name;
    double value;
    const char *distribution;
    double sensitivity;
    double degreesOfFreedom;   // 0: infinite
};
inline const std::vector<TypeBLine> kTypeB{
    {"Reference standard", 2.0, "normal", 1, 0},
    {"Detector resolution", 0.5, "rectangular", 1, 0},
    {"Thermal EMF", 0.6, "u-shaped", 1, 10},
};

inline constexpr double kLower = -15;
inline constexpr double kUpper = 15;

inline constexpr double kMean = 13;
inline constexpr double kTypeAStandardDeviation = 2.1213203435596425732;
inline constexpr double kTypeAUncertainty = 0.9486832980505137996;
inline constexpr double kCombinedUncertainty = 1.4708274315273472398;
// Shares in the order: Type A, then the Type B lines as listed.
inline constexpr double kShares[] = {0.41602465331278890601, 0.46224961479198767334, 0.038520801232665639445,
                                     0.083204930662557781202};
inline constexpr double kEffectiveDegreesOfFreedom = 22.7472106110193016;
inline constexpr double kCoverageDegreesOfFreedom = 22;
inline constexpr double kCoverageFactor = 2.1202404265211149001;
inline constexpr double kExpandedUncertainty = 3.1185077807604986325;
inline constexpr double kTestUncertaintyRatio = 4.809992808913886066;

struct Outcome {
    double measured;
    double falseAcceptProbability;
    const char *simple, *guarded, *guardedHalf, *nonbinary;   // statement texts
};
inline const std::vector<Outcome> kOutcomes{
    {13, 0.086949962214894441285, "Pass", "Fail", "Pass", "Conditional Pass"},
    {16.5, 0.84609643096362789676, "Fail", "Fail", "Fail", "Conditional Fail"},
};

} // namespace vn::measurement::example
