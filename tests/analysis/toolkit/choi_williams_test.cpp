#include "analysis/toolkit/choi_williams.h"
#include "analysis/toolkit/spt_types.h"
#include "analysis/toolkit/wigner_ville.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <numbers>
#include <string>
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

// The whole distribution against the smoothing summed directly, lag by lag,
// and the lag transform summed directly. The smoothing of lag τ at row n, with
// d = min(n - lo, hi - n) its distance from the nearer end of lo .. hi:
//   d < 0: 0; σ_τ below 10⁻³: r[n]; d < 4σ_τ and d ≤ 2048 (the edge rule): the
//   Gaussian of σ = d/4 over |μ| ≤ d; σ_τ < 4: the Gaussian over ⌈4σ_τ⌉ taps
//   (at most 16); else the Gaussian weighted over lo .. hi.
// Within 10⁻³ of the peak (the recursive Gaussian's own accuracy), at the
// record's ends too, for every rule and for kernels wider than the record.
struct GaussianCase {
    const char* name;
    int L, bins, dt;
    double alpha;
};
class CwGaussian : public ::testing::TestWithParam<GaussianCase> {};

std::vector<double> DirectCw(const std::vector<cplx>& z, int bins, int dt, double alpha) {
    const int L = static_cast<int>(z.size()), P = bins / 2, rows = L / dt;
    const int maxLag = std::min(std::max(P / 2 - 1, 0), (L - 1) / 2);
    const double spread = std::sqrt(2.0 * alpha * 1e6);
    std::vector<double> out(static_cast<size_t>(rows) * P);
    const auto r = [&](int m, int tau) { return z[m + tau] * std::conj(z[m - tau]); };
    for (int i = 0; i < rows; ++i) {
        const int n = i * dt;
        std::vector<cplx> smoothed(maxLag + 1);
        for (int tau = 0; tau <= maxLag; ++tau) {
            const int lo = tau, hi = L - 1 - tau, d = std::min(n - lo, hi - n);
            const double sigma = spread * tau;
            if (d < 0) continue;
            if (sigma < 1e-3) {
                smoothed[tau] = r(n, tau);
                continue;
            }
            const bool narrowed = d < 4.0 * sigma && d <= 2048;
            const double s = narrowed ? d / 4.0 : sigma;
            // Beyond 20σ the weights are below e^{-200}.
            const int reach = static_cast<int>(std::min<double>(20.0 * sigma + 1.0, L));
            int from = std::max(lo, n - reach), to = std::min(hi, n + reach);
            if (narrowed) {
                from = n - d, to = n + d;
            } else if (sigma < 4.0) {
                const int taps = std::min(16, static_cast<int>(std::ceil(4.0 * sigma)));
                from = n - taps, to = n + taps;
            }
            cplx sum = 0.0;
            double weight = 0.0;
            for (int m = from; m <= to; ++m) {
                const double w = s > 0.0 ? std::exp(-0.5 * (n - m) * (n - m) / (s * s)) : (m == n ? 1.0 : 0.0);
                sum += w * r(m, tau);
                weight += w;
            }
            smoothed[tau] = sum / weight;
        }
        for (int j = 0; j < P; ++j) {
            double v = smoothed[0].real();
            for (int tau = 1; tau <= maxLag; ++tau)
                v += 2.0 * (smoothed[tau] * std::polar(1.0, -2.0 * kPi * j * tau / P)).real();
            out[static_cast<size_t>(i) * P + j] = v;
        }
    }
    return out;
}

TEST_P(CwGaussian, MatchesTheSmoothingSummedDirectly) {
    const GaussianCase c = GetParam();
    std::vector<double> x(c.L);
    // A tone, which any normalised smoothing keeps as it is (so a weight that
    // does not sum to 1 shows), and a modulated chirp, which it does not.
    for (int k = 0; k < c.L; ++k)
        x[k] = std::cos(2 * kPi * 0.11 * k) + 0.5 * (1.0 + 0.5 * std::sin(0.05 * k)) * std::cos(0.7 * k + 0.002 * k * k);
    std::vector<cplx> z(c.L);
    for (int k = 0; k < c.L; ++k) z[k] = x[k];
    const std::vector<double> expected = DirectCw(z, c.bins, c.dt, c.alpha);
    const std::vector<double> out = RunCw(x, c.bins, c.dt, c.alpha, 0);
    ASSERT_EQ(out.size(), expected.size());
    double largest = 0.0, error = 0.0;
    for (size_t k = 0; k < out.size(); ++k) {
        largest = std::max(largest, std::abs(expected[k]));
        error = std::max(error, std::abs(out[k] - expected[k]));
    }
    EXPECT_LT(error, 1e-3 * largest);
}

// σ_τ = spread·τ, spread = √(2α·10⁶): 1.4 at the default α; 14 and 1400 reach
// past the record; 4.5·10⁴ makes the longer lags flat; 300 with 4 300 samples
// gives rows deeper than 2048 whose Gaussian still reaches an end.
INSTANTIATE_TEST_SUITE_P(
    All, CwGaussian,
    ::testing::Values(GaussianCase{"WignerVille", 257, 64, 3, 0.0}, GaussianCase{"Direct", 257, 64, 3, 1e-9},
                      GaussianCase{"Default", 257, 64, 3, 1e-6},
                      GaussianCase{"Interior", 3000, 64, 2, 1e-6}, GaussianCase{"StepOne", 200, 64, 1, 1e-6},
                      GaussianCase{"Wide", 257, 64, 3, 1e-4}, GaussianCase{"Wider", 257, 64, 2, 1.0},
                      GaussianCase{"Flat", 257, 64, 3, 1e3}, GaussianCase{"OddBins", 301, 63, 2, 1e-5},
                      GaussianCase{"DeepRows", 4300, 16, 7, 0.045}),
    [](const ::testing::TestParamInfo<GaussianCase>& info) { return std::string(info.param.name); });

}  // namespace
