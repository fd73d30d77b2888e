/*
 * Compares the library's Wigner-Ville distribution with a direct evaluation of its definition and
 * checks properties that follow from the theory. DirectAnalytic produces the optional analytic
 * signal by plain DFTs and DirectWv sums the lag products over it, while RunWv calls the library
 * with a guard value on either side of the output. Longer signals are checked by output size and
 * peak position, and a windowed tone by its sums over time and over frequency. The error cases
 * call the library directly and expect an untouched buffer.
 */
#include "analysis/toolkit/wigner_ville.h"
#include "analysis/toolkit/spt_types.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

namespace {

using cplx = std::complex<double>;
constexpr double kPi = std::numbers::pi;
constexpr double kGuard = -12345.0;

// Analytic signal by direct DFTs: Z[0], Z[L/2] kept, 2·Z[1 .. ⌈L/2⌉−1], rest zero.
std::vector<cplx> DirectAnalytic(const std::vector<double>& x, bool analytic) {
    // Without the analytic option the samples are returned as complex numbers with zero imaginary
    // part.
    const int L = static_cast<int>(x.size());
    std::vector<cplx> z(x.begin(), x.end());
    if (!analytic) return z;
    std::vector<cplx> X(L, 0.0);
    for (int k = 0; k < L; ++k)
        for (int m = 0; m < L; ++m) X[k] += x[m] * std::polar(1.0, -2 * kPi * k * m / L);
    for (int k = 0; k < L; ++k) {
        // Only an even length has a bin at half the sampling rate. L = 32 keeps bins 0 and 16 and
        // doubles 1 to 15; L = 5 keeps 0, doubles 1 and 2 and clears 3 and 4.
        const bool kept = k == 0 || (L % 2 == 0 && k == L / 2);
        const bool doubled = k >= 1 && k <= (L + 1) / 2 - 1;
        X[k] *= kept ? 1.0 : (doubled ? 2.0 : 0.0);
    }
    for (int m = 0; m < L; ++m) {
        z[m] = 0.0;
        for (int k = 0; k < L; ++k) z[m] += X[k] * std::polar(1.0, 2 * kPi * k * m / L);
        z[m] /= L;
    }
    return z;
}

// W[i, j] = Σ_{|τ| ≤ min(n, L−1−n, P/2−1)} z[n+τ] conj(z[n−τ]) e^{−i2πjτ/P}, n = i·Δ, P = C.
std::vector<cplx> DirectWv(const std::vector<cplx>& z, int bins, int dt) {
    // There are L/Δ rows with no extra one at the end: 33 samples with step 2 give 16 rows, the
    // last at sample 30.
    const int L = static_cast<int>(z.size()), C = bins / 2, P = C, rows = L / dt;
    std::vector<cplx> w(rows * C, 0.0);
    for (int i = 0; i < rows; ++i) {
        const int n = i * dt;
        // The lag may not leave the record on either side, so the row at sample 0 has the single
        // term τ = 0. The inner max matters for P = 1, where P/2 − 1 is −1 and the loop would
        // otherwise run over nothing.
        const int T = std::min({n, L - 1 - n, std::max(P / 2 - 1, 0)});
        for (int j = 0; j < C; ++j)
            for (int t = -T; t <= T; ++t)
                w[i * C + j] += z[n + t] * std::conj(z[n - t]) * std::polar(1.0, -2 * kPi * j * t / P);
    }
    return w;
}

std::vector<double> RunWv(const std::vector<double>& x, int bins, int dt, int analytic) {
    const int L = static_cast<int>(x.size());
    const int size = (L / dt) * (bins / 2);
    std::vector<double> out(size + 2, kGuard);
    // The front guard sits directly before the first value handed to the library.
    EXPECT_EQ(SptRealWignerVilleDistribution(x.data(), L, bins, dt, analytic, out.data() + 1), SptSuccess);
    EXPECT_EQ(out.front(), kGuard);
    EXPECT_EQ(out.back(), kGuard);
    std::vector<double> w(out.begin() + 1, out.end() - 1);
    for (double v : w) EXPECT_TRUE(std::isfinite(v));
    return w;
}

// In order: signal length, frequency bins, step between rows, and 1 or 0 for using the analytic
// signal.
struct WvCase {
    int len, bins, dt, analytic;
};
class WvDirect : public ::testing::TestWithParam<WvCase> {};

TEST_P(WvDirect, EqualsTheDirectSumWhichIsReal) {
    const WvCase c = GetParam();
    std::vector<double> x(c.len);
    for (int m = 0; m < c.len; ++m) x[m] = std::sin(0.45 * m) + 0.4 * std::cos(2.3 * m + 1.0) + 0.02 * m;
    const std::vector<double> w = RunWv(x, c.bins, c.dt, c.analytic);
    const std::vector<cplx> expected = DirectWv(DirectAnalytic(x, c.analytic == 1), c.bins, c.dt);
    ASSERT_EQ(w.size(), expected.size());
    for (size_t k = 0; k < w.size(); ++k) {
        // The terms for τ and −τ are complex conjugates, so their imaginary parts cancel up to
        // rounding.
        EXPECT_NEAR(expected[k].imag(), 0.0, 1e-10) << k;  // the definition is real
        EXPECT_NEAR(w[k], expected[k].real(), 1e-10) << k;
    }
}

INSTANTIATE_TEST_SUITE_P(Grid, WvDirect,
                         ::testing::Values(WvCase{32, 16, 1, 1}, WvCase{33, 16, 2, 0}, WvCase{40, 20, 3, 1},
                                           WvCase{25, 255, 2, 1},  // odd bins: 127 columns, P odd
                                           WvCase{9, 2, 1, 0},     // P = 1: only lag 0
                                           WvCase{5, 64, 2, 1},    // lags cut by the ends
                                           WvCase{1, 8, 1, 1}));

TEST(WignerVille, SizeIsLenOverStepByHalfTheBins) {
    std::vector<double> x(1001, 0.5);
    EXPECT_EQ(RunWv(x, 255, 2, 1).size(), 500u * 127u);
    EXPECT_EQ(RunWv(x, 256, 2, 0).size(), 500u * 128u);
}

TEST(WignerVille, ToneAndChirpPeakAtTheirFrequencyOnInteriorRows) {
    const double fs = 1000.0;
    const int L = 1024, bins = 256, dt = 2, C = bins / 2;
    // The product z[n+τ]·conj(z[n−τ]) turns at twice the signal's frequency, so the 128 columns
    // span 0 to fs/2 and are 3.90625 Hz apart.
    const double dy = fs / (2 * C);
    std::vector<double> tone(L), chirp(L);
    for (int m = 0; m < L; ++m) {
        tone[m] = std::cos(2 * kPi * 151.3 * m / fs);
        chirp[m] = std::cos(2 * kPi * (40.0 * m + 0.15 * m * m) / fs);  // f(n) = 40 + 0.3 n
    }
    const std::vector<double> wt = RunWv(tone, bins, dt, 1);
    const std::vector<double> wc = RunWv(chirp, bins, dt, 1);
    // Rows start at sample 128 and stop before 896, so all lags up to ±63 fit and the frequency
    // resolution is complete.
    for (int i = C / dt; i < L / dt - C / dt; i += 23) {
        const auto rowT = wt.begin() + i * C;
        // 151.3 Hz lies at column 38.73, so the peak belongs in column 39.
        EXPECT_EQ(std::max_element(rowT, rowT + C) - rowT, std::lround(151.3 / dy)) << i;
        // No half-sample shift is needed, because the lags are symmetric about n.
        const double f = 40.0 + 0.3 * i * dt;
        if (f < 30.0 || f > 0.45 * fs) continue;
        const auto rowC = wc.begin() + i * C;
        EXPECT_LE(std::abs((std::max_element(rowC, rowC + C) - rowC) - f / dy), 1.0) << i;
    }
}

TEST(WignerVille, MarginalsOfTheAnalyticSignal) {
    // A Gaussian-windowed tone in the middle: its lag window is complete (it
    // dies out well within P/2 − 1 of each edge) and it has no negative
    // frequencies to speak of.
    const int L = 96, bins = 256, C = bins / 2, P = C;
    std::vector<double> x(L);
    for (int m = 0; m < L; ++m) x[m] = std::exp(-std::pow((m - 48.0) / 6.0, 2)) * std::cos(0.9 * m);
    const std::vector<double> w = RunWv(x, bins, 1, 1);
    const std::vector<cplx> z = DirectAnalytic(x, true);

    // Time marginal: Σ_j W[n, j] = P·|z[n]|² (only τ = 0 survives the sum over j).
    for (int n = 0; n < L; ++n) {
        double sum = 0.0;
        for (int j = 0; j < C; ++j) sum += w[n * C + j];
        // Summed over j, the exponential gives P for τ = 0 and 0 for the other lags, as they are
        // all smaller than P in magnitude.
        EXPECT_NEAR(sum, P * std::norm(z[n]), 1e-9) << n;
    }
    // Frequency marginal: Σ_n W[n, j] = ½|Z(πj/P)|², Z(ω) = Σ_m z[m] e^{−iωm}.
    double peak = 0.0;
    std::vector<double> expected(C);
    for (int j = 0; j < C; ++j) {
        cplx Z = 0.0;
        for (int m = 0; m < L; ++m) Z += z[m] * std::polar(1.0, -kPi * j * m / P);
        // The factor ½ arises because n+τ and n−τ have the same parity, so only such pairs of
        // samples enter. Their sum is ½(|Z(ω)|² + |Z(ω+π)|²), and the second term, at negative
        // frequencies, nearly vanishes for an analytic signal.
        expected[j] = 0.5 * std::norm(Z);
        peak = std::max(peak, expected[j]);
    }
    for (int j = 0; j < C; ++j) {
        double sum = 0.0;
        for (int n = 0; n < L; ++n) sum += w[n * C + j];
        // The tolerance is wide and relative to the peak, since the lag limit and the remaining
        // negative frequencies leave a small difference.
        EXPECT_NEAR(sum, expected[j], 1e-3 * peak) << j;
    }
}

struct BadCase {
    bool nullX, nullOut;
    int len, bins, dt, analytic;
    double badSample;
    int status;
};
class WvBad : public ::testing::TestWithParam<BadCase> {};

TEST_P(WvBad, GivesItsStatusAndWritesNothing) {
    const BadCase c = GetParam();
    // 256 cells are more than the 8 · 8 values of the regular arguments, so a write in the wrong
    // place within that room is noticed as well.
    std::vector<double> x(16, 1.0), out(256, kGuard);
    x[5] = c.badSample;
    EXPECT_EQ(SptRealWignerVilleDistribution(c.nullX ? nullptr : x.data(), c.len, c.bins, c.dt, c.analytic,
                                             c.nullOut ? nullptr : out.data()),
              c.status);
    for (double v : out) EXPECT_EQ(v, kGuard);
}

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// Each case has one fault. One sample with step 2 gives 0 rows, 1 bin gives 0 columns, and
// 2147483647 bins ask for 16 · 1073741823 values, more than an int can count. The non-finite
// samples are tried with and without the analytic signal.
INSTANTIATE_TEST_SUITE_P(
    All, WvBad,
    ::testing::Values(BadCase{true, false, 16, 16, 2, 1, 1, SptNullPointer},
                      BadCase{false, true, 16, 16, 2, 1, 1, SptNullPointer},
                      BadCase{false, false, 0, 16, 2, 1, 1, SptInvalidLength},
                      BadCase{false, false, 16, 1, 2, 1, 1, SptInvalidLength},
                      BadCase{false, false, 16, -4, 2, 1, 1, SptInvalidLength},
                      BadCase{false, false, 1, 16, 2, 1, 1, SptInvalidLength},  // no row
                      BadCase{false, false, 16, 2147483647, 1, 1, 1, SptInvalidLength},
                      BadCase{false, false, 16, 16, 0, 1, 1, SptInvalidParameter},
                      BadCase{false, false, 16, 16, -1, 1, 1, SptInvalidParameter},
                      BadCase{false, false, 16, 16, 2, 2, 1, SptInvalidParameter},
                      BadCase{false, false, 16, 16, 2, -1, 1, SptInvalidParameter},
                      BadCase{false, false, 16, 16, 2, 1, kNaN, SptNonFiniteInput},
                      BadCase{false, false, 16, 16, 2, 0, -std::numeric_limits<double>::infinity(),
                              SptNonFiniteInput}));

}  // namespace
