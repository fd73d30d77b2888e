/*
 * Checks the analytic-signal builder and the lag helpers against values known in closed form,
 * worked by hand or summed directly. The signal tests feed in cosines, constants and short arrays
 * and look at both parts of the result, the empty result for bad input, and forced failures of
 * single internal steps. The lag tests cover the largest usable lag, one autocorrelation row and
 * its Hermitian transform. The forced failure is state that outlives a call, so the test that arms
 * it must also disarm it.
 */
#include "analysis/toolkit/analytic_signal.h"
#include "analysis/toolkit/fft_plans.h"
#include "analysis/toolkit/lag_transform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace {

using spt_detail::cplx;
constexpr double kPi = std::numbers::pi;

TEST(AnalyticSignal, CosineOnABinBecomesTheComplexExponential) {
    // cos(2π·3m/L) → e^{i2π·3m/L}: the Hilbert transform of a cosine is a sine.
    for (int len : {32, 33}) {
        std::vector<double> x(len);
        for (int m = 0; m < len; ++m) x[m] = std::cos(2 * kPi * 3 * m / len);
        const auto z = spt_detail::AnalyticSignal(x.data(), len, 1);
        ASSERT_EQ(static_cast<int>(z.size()), len);
        for (int m = 0; m < len; ++m) {
            // The real part must match the input to within a few units in the last place, while
            // the imaginary part gets 1e-12 for transform rounding.
            EXPECT_DOUBLE_EQ(z[m].real(), x[m]);
            EXPECT_NEAR(z[m].imag(), std::sin(2 * kPi * 3 * m / len), 1e-12) << len << " " << m;
        }
    }
}

TEST(AnalyticSignal, DcAndNyquistStayReal) {
    // x = 2 + (-1)^m: both components are their own analytic parts.
    const int len = 8;
    std::vector<double> x(len);
    for (int m = 0; m < len; ++m) x[m] = 2.0 + (m % 2 == 0 ? 1.0 : -1.0);
    const auto z = spt_detail::AnalyticSignal(x.data(), len, 1);
    for (int m = 0; m < len; ++m) EXPECT_NEAR(z[m].imag(), 0.0, 1e-12);
}

TEST(AnalyticSignal, ZeroFlagKeepsTheSignalAsItIs) {
    const std::vector<double> x{1.0, -2.0, 0.5};
    const auto z = spt_detail::AnalyticSignal(x.data(), 3, 0);
    ASSERT_EQ(z.size(), 3u);
    for (int m = 0; m < 3; ++m) EXPECT_EQ(z[m], cplx(x[m], 0.0));
}

TEST(AnalyticSignal, BadArgumentsGiveAnEmptySignal) {
    const double x[1] = {1.0};
    EXPECT_TRUE(spt_detail::AnalyticSignal(nullptr, 4, 1).empty());
    EXPECT_TRUE(spt_detail::AnalyticSignal(x, 0, 1).empty());
    EXPECT_TRUE(spt_detail::AnalyticSignal(x, -3, 0).empty());
    // One sample is the shortest length accepted.
    EXPECT_EQ(spt_detail::AnalyticSignal(x, 1, 1).size(), 1u);
}

// Its buffers (steps 0 .. 2) and its two transforms (3, 4): a step without
// memory gives no signal at all, never the real part with a zero or stale
// imaginary part (a mirror image of every component, once drawn).
TEST(AnalyticSignal, AStepWithoutMemoryGivesAnEmptySignal) {
    std::vector<double> x(16);
    for (int m = 0; m < 16; ++m) x[m] = std::cos(2 * kPi * 3 * m / 16);
    for (const long long step : {0, 1, 2, 3, 4}) {
        spt_detail::FailStepAfter(step);
        EXPECT_TRUE(spt_detail::AnalyticSignal(x.data(), 16, 1).empty()) << step;
        // Shows that the armed failure was really reached, so the empty result came from that
        // step.
        EXPECT_FALSE(spt_detail::StepFailurePending()) << step;
        // Disarms the hook, so that a failure left pending cannot hit the next call or another
        // test.
        spt_detail::FailStepAfter(-1);
    }
    EXPECT_EQ(spt_detail::AnalyticSignal(x.data(), 16, 1).size(), 16u);
}

TEST(LagStructure, LimitIsTheNearestEdgeOrTheTransform) {
    EXPECT_EQ(spt_detail::LagLimit(0, 10, 8), 0);
    EXPECT_EQ(spt_detail::LagLimit(2, 10, 8), 2);
    // Row 5 of 10 has 5 samples before it and 4 after it, but the transform allows only 8/2 - 1 =
    // 3.
    EXPECT_EQ(spt_detail::LagLimit(5, 10, 8), 3);   // P/2 - 1
    EXPECT_EQ(spt_detail::LagLimit(8, 10, 8), 1);   // L-1-n
    EXPECT_EQ(spt_detail::LagLimit(5, 10, 1), 0);   // τ = 0 always kept
    EXPECT_EQ(spt_detail::LagLimit(10, 10, 8), -1);
    EXPECT_EQ(spt_detail::LagLimit(-1, 10, 8), -1);
}

TEST(LagStructure, AutocorrelationRowByHand) {
    // z = 1, i, -1, -i, 1: z[2+τ]·conj(z[2-τ]) = i^{2+τ}·i^{-(2-τ)} = i^{2τ} = (-1)^τ.
    const std::vector<cplx> z{1.0, {0.0, 1.0}, -1.0, {0.0, -1.0}, 1.0};
    // Filled with 99 so that the zeros expected past the last lag must have been written by the
    // call.
    std::vector<cplx> row(5, 99.0);
    spt_detail::InstantaneousAutocorrelation(z.data(), 5, 2, 8, row.data());
    EXPECT_NEAR(std::abs(row[0] - cplx(1.0)), 0.0, 1e-15);
    EXPECT_NEAR(std::abs(row[1] - cplx(-1.0)), 0.0, 1e-15);
    EXPECT_NEAR(std::abs(row[2] - cplx(1.0)), 0.0, 1e-15);
    EXPECT_EQ(row[3], cplx(0.0));  // beyond the edge
    EXPECT_EQ(row[4], cplx(0.0));
}

TEST(LagStructure, TransformEqualsTheDirectHermitianSum) {
    for (int P : {1, 2, 5, 8, 12}) {
        const int half = P / 2;
        std::vector<cplx> r(half + 1);
        r[0] = 1.5;
        for (int t = 1; t <= half; ++t) r[t] = {0.3 * t, -0.2 * t * t};
        auto row = spt_detail::MakeComplexBuffer(half + 1);
        for (int t = 0; t <= half; ++t) row[t] = r[t];
        auto W = spt_detail::MakeRealBuffer(P);
        ASSERT_TRUE(spt_detail::HermitianLagTransform(P, row.get(), W.get()));
        for (int j = 0; j < P; ++j) {
            cplx sum = r[0];
            // The sum stops at half - 1: for P = 8 it uses lags 1 to 3, so the nonzero r[4] handed
            // to the transform must not affect W.
            for (int t = 1; t <= half - 1; ++t) {
                const cplx e(std::cos(2 * kPi * j * t / P), -std::sin(2 * kPi * j * t / P));
                // Lags t and -t form a conjugate pair, so the sum is real and comparing its real
                // part loses nothing.
                sum += r[t] * e + std::conj(r[t]) * std::conj(e);
            }
            EXPECT_NEAR(W[j], sum.real(), 1e-12) << P << " " << j;
        }
    }
}

}  // namespace
