#include "analysis/toolkit/choi_williams.h"
#include "analysis/toolkit/choi_williams_detail.h"
#include "analysis/toolkit/spt_types.h"
#include "analysis/toolkit/wigner_ville.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <numbers>
#include <vector>

#include "tests/analysis/toolkit/tf_test_signals.h"

namespace {

using namespace tf_test;
using cplx = std::complex<double>;
std::vector<double> RunCw(const std::vector<double>& x, int bins, int dt, double alpha, int analytic) {
    return RunGuarded(SptRealChoiWilliamsDistribution, x, bins, dt, alpha, analytic);
}

struct SizeCase {
    int len, bins, dt, analytic;
};
class CwSize : public ::testing::TestWithParam<SizeCase> {};

TEST_P(CwSize, WritesExactlyTheDocumentedFiniteValues) {
    const SizeCase c = GetParam();
    const std::vector<double> out = RunCw(Chirp(c.len, 0.02, 0.4), c.bins, c.dt, kDefaultAlpha, c.analytic);
    ASSERT_EQ(out.size(), static_cast<size_t>((c.len / c.dt) * (c.bins / 2)));
    for (double v : out) ASSERT_TRUE(std::isfinite(v));
}

INSTANTIATE_TEST_SUITE_P(All, CwSize,
                         ::testing::Values(SizeCase{1001, 255, 2, 1}, SizeCase{512, 256, 2, 0},
                                           SizeCase{300, 64, 3, 1}, SizeCase{7, 256, 2, 1},
                                           SizeCase{16, 2, 1, 1}, SizeCase{1, 4, 1, 0}));

// With analytic 0, z = x and ψ_0 = δ: Σ_j CW[i, j] = P·x[n_i]² for every row.
TEST(ChoiWilliams, KeepsTheTimeMarginal) {
    const std::vector<double> x = Chirp(200, 0.05, 0.3);
    const int bins = 64, P = 32, dt = 3;
    const std::vector<double> out = RunCw(x, bins, dt, 1e-4, 0);
    for (int i = 0; i < 200 / dt; ++i) {
        double sum = 0.0;
        for (int j = 0; j < P; ++j) sum += out[i * P + j];
        EXPECT_NEAR(sum, P * x[i * dt] * x[i * dt], 1e-9 * P) << i;
    }
}

// As α falls the distribution approaches the Wigner-Ville distribution; α = 0 is it.
TEST(ChoiWilliams, ApproachesWignerVilleAsAlphaFalls) {
    const int L = 300, bins = 128, dt = 2;
    std::vector<double> x = Chirp(L, 0.05, 0.4);
    const std::vector<double> tones = Tones(L, {0.12, 0.33});
    for (int k = 0; k < L; ++k) x[k] += tones[k];
    const std::vector<double> wv = RunWv(x, bins, dt, 1);
    double peak = 0.0;
    for (double v : wv) peak = std::max(peak, std::abs(v));
    auto distance = [&](double alpha) {
        const std::vector<double> cw = RunCw(x, bins, dt, alpha, 1);
        double d = 0.0;
        for (size_t k = 0; k < wv.size(); ++k) d = std::max(d, std::abs(cw[k] - wv[k]));
        return d / peak;
    };
    const double d6 = distance(1e-6), d8 = distance(1e-8), d10 = distance(1e-10);
    EXPECT_GT(d6, 0.1);
    EXPECT_LT(d8, d6);
    EXPECT_LT(d10, d8);
    EXPECT_LT(distance(1e-12), 1e-9);
    EXPECT_LT(distance(0.0), 1e-12);
}

// A linear chirp 40 + 300·t Hz at 1000 Hz over 1024 samples: the ridge follows
// the instantaneous frequency within one column on every row at least 32
// samples from either end. The long lags' smoothing (σ up to 89 samples at the
// default α) reaches past the record's ends there; weighted over the samples
// that exist, it keeps its level instead of fading on one side.
TEST(ChoiWilliams, RidgeFollowsALinearChirpUpToTheRecordsEnds) {
    const int L = 1024, bins = 256, C = bins / 2, dt = 2;
    const double fs = 1000.0;
    std::vector<double> x(L);
    for (int k = 0; k < L; ++k) {
        const double t = k / fs;
        x[k] = std::cos(2 * kPi * (40.0 * t + 150.0 * t * t));
    }
    const std::vector<double> out = RunCw(x, bins, dt, kDefaultAlpha, 1);
    for (int i = 0; i < L / dt; ++i) {
        const int n = i * dt;
        if (n < 32 || n > L - 1 - 32) continue;
        const double column = (40.0 + 300.0 * n / fs) / (fs / (2.0 * C));
        EXPECT_LE(std::abs(ArgMax(&out[static_cast<size_t>(i) * C], C) - column), 1.0) << "sample " << n;
    }
}

// The recursive Gaussian used above σ = 4 against the Gaussian summed directly,
// with the edge rule: 0 outside lo .. hi; at a row n less than 4σ from the
// nearer end (d = min(n - lo, hi - n)) the Gaussian of σ = d/4 over |μ| ≤ d;
// deeper rows weighted over lo .. hi. Within 10⁻³ of the column's peak, at the
// record's ends too and for kernels wider than the record.
class CwGaussian : public ::testing::TestWithParam<double> {};

TEST_P(CwGaussian, RecursiveSmoothingMatchesTheDirectSum) {
    const double sigma = GetParam();
    const int L = 257, tau = 5, dt = 3, rows = L / dt, lo = tau, hi = L - 1 - tau;
    std::vector<cplx> z(L);
    for (int k = 0; k < L; ++k) z[k] = std::polar(1.0 + 0.5 * std::sin(0.05 * k), 0.7 * k + 0.002 * k * k);
    std::vector<double> out(2 * rows);  // (re, im) pairs
    std::vector<cplx> scratch(rows + 1);
    const spt_detail::LagColumn column{z.data(), L, tau, lo, hi, rows, dt, out.data(), 2};
    spt_detail::SmoothGaussianRecursive(column, sigma, scratch.data());
    double largest = 0.0, error = 0.0;
    for (int i = 0; i < rows; ++i) {
        const int n = i * dt, d = std::min(n - lo, hi - n);
        const bool narrowed = d < 4.0 * sigma;
        const double s = narrowed ? d / 4.0 : sigma;
        const int from = narrowed ? n - d : lo, to = narrowed ? n + d : hi;
        cplx expected = 0.0;
        double weight = 0.0;
        for (int m = from; m <= to && d >= 0; ++m) {
            const double w = s > 0.0 ? std::exp(-0.5 * (n - m) * (n - m) / (s * s)) : (m == n ? 1.0 : 0.0);
            expected += w * z[m + tau] * std::conj(z[m - tau]);
            weight += w;
        }
        if (d >= 0) expected /= weight;
        largest = std::max(largest, std::abs(expected));
        error = std::max(error, std::abs(cplx(out[2 * i], out[2 * i + 1]) - expected));
    }
    EXPECT_LT(error, 1e-3 * largest);
}

INSTANTIATE_TEST_SUITE_P(All, CwGaussian, ::testing::Values(4.0, 9.5, 40.0, 400.0));

}  // namespace
