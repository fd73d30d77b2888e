#include "analysis/toolkit/analytic_signal.h"
#include "analysis/toolkit/cone_shaped.h"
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
std::vector<double> RunCs(const std::vector<double>& x, int bins, int dt, double alpha, int analytic) {
    return RunGuarded(SptRealConeShapedDistribution, x, bins, dt, alpha, analytic);
}

// The definition summed directly, for z = x (analytic 0) or its analytic signal:
//   CS[i, j] = Σ_τ e^{-i2πjτ/P} · g(τ)/(2|τ|+1) · Σ_{|μ| ≤ |τ|} r[n_i - μ, τ],  g(τ) = e^{-α(1000τ/H)²}
// with r[m, τ] = z[m+τ]·conj(z[m-τ]) for |τ| ≤ min(m, L-1-m, max(P/2-1, 0)), H = max(P/2, 1).
std::vector<double> DirectCone(const std::vector<cplx>& z, int bins, int dt, double alpha) {
    const int L = static_cast<int>(z.size()), C = bins / 2, P = C, rows = L / dt;
    const double H = std::max(P / 2, 1);
    std::vector<double> out(rows * C, 0.0);
    for (int i = 0; i < rows; ++i) {
        const int n = i * dt;
        const int T = std::max(P / 2 - 1, 0);
        for (int tau = -T; tau <= T; ++tau) {
            const int a = std::abs(tau);
            cplx sum = 0.0;
            for (int mu = -a; mu <= a; ++mu) {
                const int m = n - mu;
                if (m < 0 || m > L - 1 || a > std::min(m, L - 1 - m)) continue;
                sum += z[m + tau] * std::conj(z[m - tau]);
            }
            const double weight = std::exp(-alpha * std::pow(1000.0 * a / H, 2)) / (2 * a + 1);
            for (int j = 0; j < C; ++j)
                out[i * C + j] += weight * (sum * std::polar(1.0, -2 * kPi * j * tau / P)).real();
        }
    }
    return out;
}

struct DirectCase {
    int len, bins, dt;
    double alpha;
    int analytic = 0;
};
class CsDirect : public ::testing::TestWithParam<DirectCase> {};

// Also the size, guard and finiteness check: every written value is compared.
TEST_P(CsDirect, MatchesTheDefinitionSummedDirectly) {
    const DirectCase c = GetParam();
    std::vector<double> x = Chirp(c.len, 0.03, 0.41);
    x[c.len / 3] += 2.0;  // an impulse: the cone's time spread shows at every lag
    const std::vector<double> out = RunCs(x, c.bins, c.dt, c.alpha, c.analytic);
    std::vector<cplx> z(x.begin(), x.end());
    if (c.analytic == 1) {
        const auto analytic = spt_detail::AnalyticSignal(x.data(), c.len, 1);
        z.assign(analytic.begin(), analytic.end());
    }
    const std::vector<double> expected = DirectCone(z, c.bins, c.dt, c.alpha);
    ASSERT_EQ(out.size(), expected.size());
    for (size_t k = 0; k < out.size(); ++k) ASSERT_NEAR(out[k], expected[k], 1e-9) << k;
}

INSTANTIATE_TEST_SUITE_P(All, CsDirect,
                         ::testing::Values(DirectCase{100, 64, 2, 0.0}, DirectCase{101, 64, 2, kDefaultAlpha},
                                           DirectCase{97, 255, 3, 1e-5}, DirectCase{40, 256, 1, kDefaultAlpha},
                                           DirectCase{5, 8, 1, 0.0}, DirectCase{3, 2, 2, 1.0},
                                           // Long enough for rows whose running sums move
                                           // within a block: all lags in vectors; a tail
                                           // of lags one at a time, and a step of 3.
                                           DirectCase{3000, 64, 2, kDefaultAlpha, 1},
                                           DirectCase{2000, 128, 3, 1e-5, 1}));

// The taper is a Gaussian lag window: a larger α widens the tone's peak and
// lowers its far sidelobes; α = 0 leaves the plain cone (checked above too).
TEST(ConeShaped, TaperWidensThePeakAndLowersFarSidelobes) {
    const int L = 256, bins = 128, C = 64, dt = 2, row = 64;
    const std::vector<double> x = Tones(L, {0.2 + 0.3 / (2 * C)});
    const std::vector<double> plain = RunCs(x, bins, dt, 0.0, 1), tapered = RunCs(x, bins, dt, 1e-5, 1);
    const int peak = std::lround(0.2 * 2 * C);
    auto farSidelobe = [&](const std::vector<double>& out) {
        double m = 0.0;
        for (int j = 0; j < C; ++j)
            if (std::abs(j - peak) >= 8) m = std::max(m, std::abs(out[row * C + j]));
        return m / out[row * C + peak];
    };
    EXPECT_LT(farSidelobe(tapered), 0.1 * farSidelobe(plain));
    EXPECT_GT(tapered[row * C + peak + 2] / tapered[row * C + peak],
              plain[row * C + peak + 2] / plain[row * C + peak]);
}

}  // namespace
