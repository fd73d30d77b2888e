#include "analysis/toolkit/fft_plans.h"
#include "analysis/toolkit/spectrum.h"
#include "analysis/toolkit/spt_types.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>
#include <numbers>
#include <vector>

namespace {

constexpr double kPi = std::numbers::pi;

// One-sided power from a direct DFT: |X0|²/n², 2|Xk|²/n² below n/2, |X_{n/2}|²/n².
std::vector<double> DirectPower(const std::vector<double>& x) {
    const int n = static_cast<int>(x.size());
    std::vector<double> p(n, 0.0);
    for (int k = 0; k <= n / 2; ++k) {
        std::complex<double> sum = 0.0;
        for (int m = 0; m < n; ++m) sum += x[m] * std::polar(1.0, -2 * kPi * k * m / n);
        p[k] = std::norm(sum) / (double(n) * n) * ((k > 0 && 2 * k < n) ? 2.0 : 1.0);
    }
    return p;
}

class SpectrumSizes : public ::testing::TestWithParam<int> {};

TEST_P(SpectrumSizes, EqualsTheDirectDftAndLeavesTheRestZero) {
    const int n = GetParam();
    std::vector<double> x(n);
    for (int m = 0; m < n; ++m) x[m] = std::sin(0.9 * m) + 0.3 * std::cos(2.1 * m) + 0.05 * m;
    const std::vector<double> expected = DirectPower(x);
    std::vector<double> guarded(n + 2, -1.0);
    std::copy(x.begin(), x.end(), guarded.begin() + 1);
    ASSERT_EQ(Spectrum(guarded.data() + 1, n), SptSuccess);
    EXPECT_EQ(guarded.front(), -1.0);
    EXPECT_EQ(guarded.back(), -1.0);
    double total = 0, energy = 0;
    for (int k = 0; k < n; ++k) {
        EXPECT_NEAR(guarded[k + 1], expected[k], 1e-12) << k;
        total += guarded[k + 1];
        energy += x[k] * x[k];
    }
    EXPECT_NEAR(total, energy / n, 1e-10);  // Parseval
}

INSTANTIATE_TEST_SUITE_P(AnyLength, SpectrumSizes, ::testing::Values(1, 2, 3, 7, 10, 64, 255, 1000));

struct ToneCase {
    int n, bin;
    double amplitude, phase;
};
class SpectrumTones : public ::testing::TestWithParam<ToneCase> {};

TEST_P(SpectrumTones, ToneOnABinShowsHalfItsSquaredAmplitude) {
    const ToneCase c = GetParam();
    std::vector<double> x(c.n);
    for (int m = 0; m < c.n; ++m) x[m] = c.amplitude * std::sin(2 * kPi * c.bin * m / c.n + c.phase);
    ASSERT_EQ(Spectrum(x.data(), c.n), SptSuccess);
    for (int k = 0; k < c.n / 2; ++k)
        EXPECT_NEAR(x[k], k == c.bin ? c.amplitude * c.amplitude / 2 : 0.0, 1e-12) << k;
}

INSTANTIATE_TEST_SUITE_P(Tones, SpectrumTones,
                         ::testing::Values(ToneCase{64, 5, 1.0, 0.0}, ToneCase{100, 13, 3.0, 0.4},
                                           ToneCase{255, 100, 0.5, 1.0}, ToneCase{7, 3, 2.0, 0.2}));

TEST(Spectrum, ConstantShowsItsSquareAtDc) {
    std::vector<double> x(9, -3.0);
    ASSERT_EQ(Spectrum(x.data(), 9), SptSuccess);
    EXPECT_NEAR(x[0], 9.0, 1e-12);
    for (int k = 1; k < 9; ++k) EXPECT_NEAR(x[k], 0.0, 1e-12);
}

TEST(Spectrum, BadArgumentsGiveTheirStatusAndLeaveTheInput) {
    std::vector<double> x{1.0, std::numeric_limits<double>::quiet_NaN(), 2.0};
    EXPECT_EQ(Spectrum(nullptr, 4), SptNullPointer);
    EXPECT_EQ(Spectrum(x.data(), 0), SptInvalidLength);
    EXPECT_EQ(Spectrum(x.data(), -5), SptInvalidLength);
    EXPECT_EQ(Spectrum(x.data(), 3), SptNonFiniteInput);
    x[1] = std::numeric_limits<double>::infinity();
    EXPECT_EQ(Spectrum(x.data(), 3), SptNonFiniteInput);
    EXPECT_EQ(x[0], 1.0);
    EXPECT_EQ(x[2], 2.0);
    // Finite samples whose power overflows: refused, and x kept.
    std::vector<double> huge{1e154, -3e155, 2e160, 1.0};
    const std::vector<double> before = huge;
    EXPECT_EQ(Spectrum(huge.data(), 4), SptResultNotFinite);
    EXPECT_EQ(huge, before);
}

// No memory for a buffer or for the transform's plan: the status says so and
// the signal is left as it was, not replaced by a spectrum of zeros.
TEST(Spectrum, AStepWithoutMemoryGivesItsStatusAndLeavesTheInput) {
    for (const long long step : {0, 1, 2}) {
        std::vector<double> x = {1.0, -2.0, 0.5, 3.0, 0.25, -1.0, 2.0};
        const std::vector<double> before = x;
        spt_detail::FailStepAfter(step);
        EXPECT_EQ(Spectrum(x.data(), static_cast<int>(x.size())), SptOutOfMemory) << step;
        EXPECT_FALSE(spt_detail::StepFailurePending()) << step;
        spt_detail::FailStepAfter(-1);
        EXPECT_EQ(x, before) << step;
        EXPECT_EQ(Spectrum(x.data(), static_cast<int>(x.size())), SptSuccess) << step;
    }
}

TEST(MaxMin1D, FindsTheExtremaAndTheirFirstIndices) {
    const std::vector<double> x{2.0, -1.0, 5.0, 5.0, -1.0, 0.0};
    double hi = 0, lo = 0;
    int hiIndex = -1, loIndex = -1;
    ASSERT_EQ(MaxMin1D(x.data(), 6, &hi, &hiIndex, &lo, &loIndex), SptSuccess);
    EXPECT_EQ(hi, 5.0);
    EXPECT_EQ(hiIndex, 2);
    EXPECT_EQ(lo, -1.0);
    EXPECT_EQ(loIndex, 1);
}

TEST(MaxMin1D, PassesOverNaN) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<double> x{nan, 3.0, nan, -2.0};
    double hi = 0, lo = 0;
    int hiIndex = -1, loIndex = -1;
    ASSERT_EQ(MaxMin1D(x.data(), 4, &hi, &hiIndex, &lo, &loIndex), SptSuccess);
    EXPECT_EQ(hi, 3.0);
    EXPECT_EQ(hiIndex, 1);
    EXPECT_EQ(lo, -2.0);
    EXPECT_EQ(loIndex, 3);
}

TEST(MaxMin1D, BadArgumentsGiveTheirStatus) {
    const double x[2] = {1.0, 2.0};
    double v = 0;
    int i = 0;
    EXPECT_EQ(MaxMin1D(nullptr, 2, &v, &i, &v, &i), SptNullPointer);
    EXPECT_EQ(MaxMin1D(x, 2, nullptr, &i, &v, &i), SptNullPointer);
    EXPECT_EQ(MaxMin1D(x, 2, &v, nullptr, &v, &i), SptNullPointer);
    EXPECT_EQ(MaxMin1D(x, 2, &v, &i, nullptr, &i), SptNullPointer);
    EXPECT_EQ(MaxMin1D(x, 2, &v, &i, &v, nullptr), SptNullPointer);
    EXPECT_EQ(MaxMin1D(x, 0, &v, &i, &v, &i), SptInvalidLength);
}

}  // namespace
