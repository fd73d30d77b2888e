/*
 * Runs each window function in the table through the same three parameterized tests: its values
 * against a cosine sum, its scaling of the samples, and its status for bad arguments. A WindowCase
 * carries the function pointer, the four coefficients and the expected edge value, so a new window
 * needs only a new row. The functions multiply the caller's buffer in place, which is why a buffer
 * of ones reads back as the window itself.
 */
#include "analysis/toolkit/windows.h"
#include "analysis/toolkit/spt_types.h"

#include <gtest/gtest.h>

#include <limits>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

namespace {

using WindowFunction = int (*)(double*, int);

struct WindowCase {
    const char* name;
    WindowFunction apply;
    double a0, a1, a2, a3;  // cosine-sum coefficients, worked out from the textbook forms
    double end;             // w[0]
};

class Windows : public ::testing::TestWithParam<WindowCase> {};

TEST_P(Windows, MatchTheCosineSumAndAreSymmetricWithUnitPeak) {
    const WindowCase& c = GetParam();
    for (int n : {2, 5, 8, 63, 64}) {
        // The function gets n samples from the second element on, so a write one place before or
        // after them changes a guard.
        std::vector<double> x(n + 2, 1.0);
        x.front() = x.back() = -7.0;  // guards
        ASSERT_EQ(c.apply(x.data() + 1, n), SptSuccess);
        EXPECT_EQ(x.front(), -7.0);
        EXPECT_EQ(x.back(), -7.0);
        const double* w = x.data() + 1;
        for (int k = 0; k < n; ++k) {
            // Dividing by n - 1 puts both ends on the curve: for n = 5, k = 2 gives t = pi, and
            // Hanning gives 0.5 + 0.5 = 1, the middle value checked below.
            const double t = 2 * std::numbers::pi * k / (n - 1);
            const double expected = c.a0 - c.a1 * std::cos(t) + c.a2 * std::cos(2 * t) - c.a3 * std::cos(3 * t);
            EXPECT_NEAR(w[k], expected, 1e-15) << c.name << " n=" << n << " k=" << k;
            EXPECT_EQ(w[k], w[n - 1 - k]) << c.name << " n=" << n << " k=" << k;
            EXPECT_LE(w[k], 1.0 + 1e-15);
        }
        EXPECT_NEAR(w[0], c.end, 1e-15) << c.name;
        if (n % 2 == 1) {
            EXPECT_NEAR(w[n / 2], 1.0, 1e-15) << c.name;
        }
    }
}

TEST_P(Windows, MultiplyInPlaceAndKeepASingleSample) {
    const WindowCase& c = GetParam();
    std::vector<double> ones(9, 1.0), scaled(9, -2.5);
    c.apply(ones.data(), 9);
    c.apply(scaled.data(), 9);
    for (int k = 0; k < 9; ++k) EXPECT_DOUBLE_EQ(scaled[k], -2.5 * ones[k]);
    double single = 3.0;
    EXPECT_EQ(c.apply(&single, 1), SptSuccess);
    EXPECT_EQ(single, 3.0);
}

TEST_P(Windows, BadArgumentsGiveTheirStatus) {
    const WindowCase& c = GetParam();
    double x[2] = {1.0, 1.0};
    EXPECT_EQ(c.apply(nullptr, 4), SptNullPointer);
    EXPECT_EQ(c.apply(x, 0), SptInvalidLength);
    EXPECT_EQ(c.apply(x, -1), SptInvalidLength);
    EXPECT_EQ(x[0], 1.0);
    for (const double bad : {std::numeric_limits<double>::quiet_NaN(), -std::numeric_limits<double>::infinity()}) {
        double y[3] = {1.0, bad, 1.0};
        EXPECT_EQ(c.apply(y, 3), SptNonFiniteInput);
        // The good neighbours stay 1.0, so the whole input has to be checked before the first
        // product is stored; Hanning would otherwise leave 0 here.
        EXPECT_EQ(y[0], 1.0);
        EXPECT_EQ(y[2], 1.0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    All, Windows,
    ::testing::Values(WindowCase{"Hanning", HanWin, 0.5, 0.5, 0, 0, 0.0},
                      WindowCase{"Hamming", HamWin, 0.54, 0.46, 0, 0, 0.08},
                      WindowCase{"Blackman", BkmanWin, 0.42, 0.5, 0.08, 0, 0.0},
                      WindowCase{"BlackmanHarris", BlkHarrisWin, 0.35875, 0.48829, 0.14128,
                                 0.01168, 0.00006}),
    [](const ::testing::TestParamInfo<WindowCase>& info) { return std::string(info.param.name); });

}  // namespace
