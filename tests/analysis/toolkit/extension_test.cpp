// Boundary extension: the values of each mode on x = {1, 2, 4}, worked out by
// hand from the definitions, plus the degenerate lengths and bad arguments.
#include "analysis/toolkit/extension.h"

#include <gtest/gtest.h>

#include <climits>
#include <ostream>
#include <string>
#include <vector>

namespace {

// One mode with its nine expected values; entries 3 to 5 are the signal itself, with three
// extended values on each side.
struct HandCase {
    const char* name;
    int mode;
    std::vector<double> expected; // indices -3 .. 5
};

// Makes GoogleTest print the case name in failure messages instead of the raw bytes of the struct.
void PrintTo(const HandCase& c, std::ostream* os) { *os << c.name; }

const double kInit[] = {-10.0, -20.0}; // init[1] stands just before x[0]
const double kFinal[] = {7.0};         // final[0] stands just after x[L-1]

class ExtensionByHand : public ::testing::TestWithParam<HandCase> {};

TEST_P(ExtensionByHand, MatchesTheDefinitionOnThreeSamples)
{
    const HandCase& c = GetParam();
    const double x[] = {1.0, 2.0, 4.0};
    // The filler is not an expected value in any case, so a position left unwritten fails.
    std::vector<double> out(9, -999.0);
    // Asks for nine values from index -3, with 2 values before the signal and 1 after it. In the
    // user-defined case, index -3 lies beyond init and indices 4 and 5 beyond final, so these give
    // 0.
    ASSERT_EQ(SptExtendSignal(x, 3, c.mode, kInit, 2, kFinal, 1, -3, 9, out.data()), SptSuccess);
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(out[i], c.expected[i], 1e-12) << "index " << i - 3;
}

// Second derivative: the parabola 1 + t/2 + t²/2 through (0,1), (1,2), (2,4).
// Spline: the natural spline through the three samples has M1 = 1.5, so the end
// slopes are 1 - M1/6 = 0.75 and 2 + M1/6 = 2.25.
INSTANTIATE_TEST_SUITE_P(
    AllModes, ExtensionByHand,
    ::testing::Values(
        HandCase{"zero", SptZeroPadding, {0, 0, 0, 1, 2, 4, 0, 0, 0}},
        HandCase{"symmetric", SptSymmetric, {4, 2, 1, 1, 2, 4, 4, 2, 1}},
        HandCase{"periodic", SptPeriodic, {1, 2, 4, 1, 2, 4, 1, 2, 4}},
        HandCase{"spline", SptSpline, {-1.25, -0.5, 0.25, 1, 2, 4, 6.25, 8.5, 10.75}},
        HandCase{"user", SptUserDefined, {0, -10, -20, 1, 2, 4, 7, 0, 0}},
        HandCase{"first", SptFirstDerivative, {-2, -1, 0, 1, 2, 4, 6, 8, 10}},
        HandCase{"second", SptSecondDerivative, {4, 2, 1, 1, 2, 4, 7, 11, 16}}),
    [](const ::testing::TestParamInfo<HandCase>& info) { return std::string(info.param.name); });

// The parameter is the extension mode alone, so each test must hold for all seven.
class ExtensionEveryMode : public ::testing::TestWithParam<int> {};

TEST_P(ExtensionEveryMode, OneSampleAndFarIndicesAreSafe)
{
    const double x[] = {5.0};
    double out[5];
    // The run from -2 includes the sample itself; the others lie far outside. LLONG_MAX - 4 is the
    // last start whose fifth index still fits, so index arithmetic that overflows would show here.
    const long long firsts[] = {-2, -1000000000000LL, 999999999999LL, LLONG_MIN, LLONG_MAX - 4};
    for (long long first : firsts) {
        // The counts say 3 but the arrays are null, which must be accepted and, in the
        // user-defined mode, give zeros outside the signal.
        ASSERT_EQ(SptExtendSignal(x, 1, GetParam(), nullptr, 3, nullptr, 3, first, 5, out), SptSuccess);
        for (double v : out) {
            // These two modes give 0 outside the signal and 5 on it. In the others, a single
            // sample has no slope or curvature, so it continues as a constant.
            if (GetParam() == SptZeroPadding || GetParam() == SptUserDefined)
                EXPECT_TRUE(v == 0.0 || v == 5.0);
            else
                EXPECT_EQ(v, 5.0);
        }
    }
}

TEST_P(ExtensionEveryMode, InsideIndicesGiveTheSignal)
{
    const double x[] = {3.0, -1.0, 2.5, 8.0};
    double out[4];
    ASSERT_EQ(SptExtendSignal(x, 4, GetParam(), nullptr, 0, nullptr, 0, 0, 4, out), SptSuccess);
    // Exact equality: inside the signal the samples must be copied, not recomputed from a fitted
    // curve.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(out[i], x[i]);
}

INSTANTIATE_TEST_SUITE_P(AllModes, ExtensionEveryMode,
                         ::testing::Values(SptZeroPadding, SptSymmetric, SptPeriodic, SptSpline,
                                           SptUserDefined, SptFirstDerivative, SptSecondDerivative));

TEST(Extension, PolynomialModesContinueTheirPolynomialExactly)
{
    // A line is continued exactly by the first-derivative and spline modes, a
    // parabola by the second-derivative mode, at both ends.
    std::vector<double> line(40), parabola(40);
    for (int k = 0; k < 40; ++k) {
        line[k] = 3.0 - 0.5 * k;
        parabola[k] = 1.0 + 0.25 * k - 0.125 * k * k;
    }
    // 50 values before the signal, its 40 samples and 50 after it.
    std::vector<double> out(140);
    for (int mode : {SptFirstDerivative, SptSpline}) {
        ASSERT_EQ(SptExtendSignal(line.data(), 40, mode, nullptr, 0, nullptr, 0, -50, 140, out.data()), SptSuccess);
        for (int i = 0; i < 140; ++i) EXPECT_NEAR(out[i], 3.0 - 0.5 * (i - 50), 1e-9) << mode;
    }
    ASSERT_EQ(SptExtendSignal(parabola.data(), 40, SptSecondDerivative, nullptr, 0, nullptr, 0, -50, 140,
                              out.data()),
              SptSuccess);
    for (int i = 0; i < 140; ++i) {
        const double k = i - 50;
        // Far from the signal the parabola is steep: at k = -50 it is 1 - 12.5 - 312.5 = -324, so
        // a small error in the fitted curvature would exceed the tolerance.
        EXPECT_NEAR(out[i], 1.0 + 0.25 * k - 0.125 * k * k, 1e-9);
    }
}

// Two samples fix only a line, so all three modes must continue the slope of 2: 1 - 2 = -1 before
// the signal, then 5 and 7 after it.
TEST(Extension, ShortSignalsFallBackToLowerDegree)
{
    const double x[] = {1.0, 3.0};
    double out[2];
    for (int mode : {SptSecondDerivative, SptSpline, SptFirstDerivative}) {
        ASSERT_EQ(SptExtendSignal(x, 2, mode, nullptr, 0, nullptr, 0, -1, 1, out), SptSuccess);
        EXPECT_DOUBLE_EQ(out[0], -1.0);
        ASSERT_EQ(SptExtendSignal(x, 2, mode, nullptr, 0, nullptr, 0, 2, 2, out), SptSuccess);
        EXPECT_DOUBLE_EQ(out[0], 5.0);
        EXPECT_DOUBLE_EQ(out[1], 7.0);
    }
}

// Within a period, index 4 reflects to 2·3 - 1 - 4 = 1. Both indices are too large for 32 bits, so
// a narrowed index would most likely pick the wrong sample.
TEST(Extension, SymmetricFarIndexRepeatsTheReflection)
{
    const double x[] = {1.0, 2.0, 4.0};
    double out[2];
    // Period 2L = 6: index 6·10^11 + 4 acts as 4 -> x[1]; -6·10^11 - 1 acts as -1 -> x[0].
    ASSERT_EQ(SptExtendSignal(x, 3, SptSymmetric, nullptr, 0, nullptr, 0, 600000000004LL, 1, out), SptSuccess);
    EXPECT_EQ(out[0], 2.0);
    ASSERT_EQ(SptExtendSignal(x, 3, SptSymmetric, nullptr, 0, nullptr, 0, -600000000001LL, 1, out), SptSuccess);
    EXPECT_EQ(out[0], 1.0);
}

TEST(Extension, BadArgumentsGiveTheirStatus)
{
    const double x[] = {1.0, 2.0};
    double out[2];
    EXPECT_EQ(SptExtendSignal(nullptr, 2, SptSymmetric, nullptr, 0, nullptr, 0, 0, 2, out), SptNullPointer);
    EXPECT_EQ(SptExtendSignal(x, 2, SptSymmetric, nullptr, 0, nullptr, 0, 0, 2, nullptr), SptNullPointer);
    EXPECT_EQ(SptExtendSignal(x, 0, SptSymmetric, nullptr, 0, nullptr, 0, 0, 2, out), SptInvalidLength);
    EXPECT_EQ(SptExtendSignal(x, 2, SptSymmetric, nullptr, 0, nullptr, 0, 0, -1, out), SptInvalidLength);
    EXPECT_EQ(SptExtendSignal(x, 2, -1, nullptr, 0, nullptr, 0, 0, 2, out), SptInvalidParameter);
    EXPECT_EQ(SptExtendSignal(x, 2, 7, nullptr, 0, nullptr, 0, 0, 2, out), SptInvalidParameter);
    // The second index would be LLONG_MAX + 1, so the range is refused before it can overflow.
    EXPECT_EQ(SptExtendSignal(x, 2, SptSymmetric, nullptr, 0, nullptr, 0, LLONG_MAX, 2, out), SptInvalidParameter);
    // An empty range is a valid request, unlike the negative count above.
    EXPECT_EQ(SptExtendSignal(x, 2, SptSymmetric, nullptr, 0, nullptr, 0, 0, 0, out), SptSuccess);
}

} // namespace
