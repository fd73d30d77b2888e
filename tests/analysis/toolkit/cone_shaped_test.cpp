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

namespace {

using cplx = std::complex<double>;
constexpr double kPi = std::numbers::pi;
constexpr double kGuard = -12345.0;
constexpr double kDefaultAlpha = 0.000001;

std::vector<double> Tones(int L, std::initializer_list<double> freqs) {
    std::vector<double> x(L, 0.0);
    for (double f : freqs)
        for (int k = 0; k < L; ++k) x[k] += std::cos(2 * kPi * f * k + 0.3);
    return x;
}

// Linear chirp from f0 to f1 (in units of fs) over L samples: f(k) = f0 + (f1 - f0)·k/L.
std::vector<double> Chirp(int L, double f0, double f1) {
    std::vector<double> x(L);
    for (int k = 0; k < L; ++k) x[k] = std::cos(2 * kPi * (f0 * k + (f1 - f0) * k * k / (2.0 * L)));
    return x;
}

// Runs the distribution between two guard values and checks that they stay.
std::vector<double> RunCs(const std::vector<double>& x, int bins, int dt, double alpha, int analytic) {
    const int L = static_cast<int>(x.size());
    const int size = (L / dt) * (bins / 2);
    std::vector<double> out(size + 2, kGuard);
    EXPECT_EQ(SptRealConeShapedDistribution(x.data(), L, bins, dt, alpha, analytic, out.data() + 1), SptSuccess);
    EXPECT_EQ(out.front(), kGuard);
    EXPECT_EQ(out.back(), kGuard);
    return std::vector<double>(out.begin() + 1, out.end() - 1);
}

std::vector<double> RunWv(const std::vector<double>& x, int bins, int dt, int analytic) {
    const int L = static_cast<int>(x.size());
    std::vector<double> out((L / dt) * (bins / 2));
    EXPECT_EQ(SptRealWignerVilleDistribution(x.data(), L, bins, dt, analytic, out.data()), SptSuccess);
    return out;
}

// The definition summed directly, for x as it is (analytic 0):
//   CS[i, j] = Σ_τ e^{-i2πjτ/P} · g(τ)/(2|τ|+1) · Σ_{|μ| ≤ |τ|} r[n_i - μ, τ],  g(τ) = e^{-α(1000τ/H)²}
// with r[m, τ] = x[m+τ]·x[m-τ] for |τ| ≤ min(m, L-1-m, max(P/2-1, 0)), H = max(P/2, 1).
std::vector<double> DirectCone(const std::vector<double>& x, int bins, int dt, double alpha) {
    const int L = static_cast<int>(x.size()), C = bins / 2, P = C, rows = L / dt;
    const double H = std::max(P / 2, 1);
    std::vector<double> out(rows * C, 0.0);
    for (int i = 0; i < rows; ++i) {
        const int n = i * dt;
        const int T = std::max(P / 2 - 1, 0);
        for (int tau = -T; tau <= T; ++tau) {
            const int a = std::abs(tau);
            double sum = 0.0;
            for (int mu = -a; mu <= a; ++mu) {
                const int m = n - mu;
                if (m < 0 || m > L - 1 || a > std::min(m, L - 1 - m)) continue;
                sum += x[m + tau] * x[m - tau];
            }
            const double weight = std::exp(-alpha * std::pow(1000.0 * a / H, 2)) / (2 * a + 1);
            for (int j = 0; j < C; ++j) out[i * C + j] += weight * sum * std::cos(2 * kPi * j * tau / P);
        }
    }
    return out;
}

int ArgMax(const double* row, int C) { return static_cast<int>(std::max_element(row, row + C) - row); }

struct DirectCase {
    int len, bins, dt;
    double alpha;
};
class CsDirect : public ::testing::TestWithParam<DirectCase> {};

// Also the size, guard and finiteness check: every written value is compared.
TEST_P(CsDirect, MatchesTheDefinitionSummedDirectly) {
    const DirectCase c = GetParam();
    std::vector<double> x = Chirp(c.len, 0.03, 0.41);
    x[c.len / 3] += 2.0;  // an impulse: the cone's time spread shows at every lag
    const std::vector<double> out = RunCs(x, c.bins, c.dt, c.alpha, 0);
    const std::vector<double> expected = DirectCone(x, c.bins, c.dt, c.alpha);
    ASSERT_EQ(out.size(), expected.size());
    for (size_t k = 0; k < out.size(); ++k) ASSERT_NEAR(out[k], expected[k], 1e-9) << k;
}

INSTANTIATE_TEST_SUITE_P(All, CsDirect,
                         ::testing::Values(DirectCase{100, 64, 2, 0.0}, DirectCase{101, 64, 2, kDefaultAlpha},
                                           DirectCase{97, 255, 3, 1e-5}, DirectCase{40, 256, 1, kDefaultAlpha},
                                           DirectCase{5, 8, 1, 0.0}, DirectCase{3, 2, 2, 1.0}));

struct ToneCase {
    double f;  // in units of fs
    int bins;
    double alpha;
};
class CsTone : public ::testing::TestWithParam<ToneCase> {};

TEST_P(CsTone, PeaksAtTheTonesColumnOnInteriorRows) {
    const ToneCase c = GetParam();
    const int L = 512, dt = 2, C = c.bins / 2;
    const std::vector<double> out = RunCs(Tones(L, {c.f}), c.bins, dt, c.alpha, 1);
    const double dy = 1.0 / (2.0 * C);
    for (int i = 0; i < L / dt; ++i) {
        const int n = i * dt;
        if (n < C / 2 || n > L - 1 - C / 2) continue;
        EXPECT_EQ(ArgMax(&out[i * C], C), std::lround(c.f / dy)) << "row " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(All, CsTone,
                         ::testing::Values(ToneCase{0.1, 256, kDefaultAlpha}, ToneCase{0.3, 256, kDefaultAlpha},
                                           ToneCase{0.4109, 128, kDefaultAlpha}, ToneCase{0.2, 256, 1e-5},
                                           ToneCase{0.05, 255, 0.0}));

class CsChirp : public ::testing::TestWithParam<double> {};

TEST_P(CsChirp, RidgeFollowsTheInstantaneousFrequency) {
    const int L = 512, bins = 256, C = 128, dt = 2;
    const double f0 = 0.1, f1 = 0.4;
    const std::vector<double> out = RunCs(Chirp(L, f0, f1), bins, dt, GetParam(), 1);
    for (int i = 0; i < L / dt; ++i) {
        const int n = i * dt;
        if (n < 96 || n > L - 96) continue;
        const double expected = (f0 + (f1 - f0) * n / L) * 2.0 * C;
        EXPECT_LE(std::abs(ArgMax(&out[i * C], C) - expected), 1.0) << "row " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(All, CsChirp, ::testing::Values(kDefaultAlpha, 0.0));

// Decibels of a ratio of distribution values, as the image's decibel scale has them.
double Db(double ratio) { return 20.0 * std::log10(ratio); }

TEST(ConeShaped, SuppressesTheCrossTermOfTwoTonesWhereWignerVilleShowsIt) {
    const int L = 512, bins = 256, C = 128, dt = 2;
    const std::vector<double> x = Tones(L, {0.1, 0.3});
    auto measure = [&](const std::vector<double>& out, double& cross, double& autoTerm) {
        const int a = std::lround(0.1 * 2 * C), b = std::lround(0.3 * 2 * C), mid = std::lround(0.2 * 2 * C);
        cross = 0.0;
        autoTerm = std::numeric_limits<double>::max();
        for (int i = 0; i < L / dt; ++i) {
            const int n = i * dt;
            if (n < C / 2 || n > L - 1 - C / 2) continue;
            cross = std::max(cross, std::abs(out[i * C + mid]));
            autoTerm = std::min({autoTerm, out[i * C + a], out[i * C + b]});
        }
    };
    double wvCross, wvAuto, csCross, csAuto;
    measure(RunWv(x, bins, dt, 1), wvCross, wvAuto);
    measure(RunCs(x, bins, dt, kDefaultAlpha, 1), csCross, csAuto);
    EXPECT_GT(Db(wvCross / wvAuto), -1.0);
    EXPECT_LT(Db(csCross / csAuto), -15.0);
}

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

struct BadCase {
    bool nullX, nullOut;
    int len, bins, dt, analytic;
    double alpha, badSample;
    int status;
};
class CsBad : public ::testing::TestWithParam<BadCase> {};

TEST_P(CsBad, GivesItsStatusAndWritesNothing) {
    const BadCase c = GetParam();
    std::vector<double> x(16, 1.0), out(256, kGuard);
    x[5] = c.badSample;
    EXPECT_EQ(SptRealConeShapedDistribution(c.nullX ? nullptr : x.data(), c.len, c.bins, c.dt, c.alpha,
                                            c.analytic, c.nullOut ? nullptr : out.data()),
              c.status);
    for (double v : out) EXPECT_EQ(v, kGuard);
}

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
INSTANTIATE_TEST_SUITE_P(
    All, CsBad,
    ::testing::Values(BadCase{true, false, 16, 16, 2, 1, 1e-6, 1, SptNullPointer},
                      BadCase{false, true, 16, 16, 2, 1, 1e-6, 1, SptNullPointer},
                      BadCase{false, false, -3, 16, 2, 1, 1e-6, 1, SptInvalidLength},
                      BadCase{false, false, 16, 0, 2, 1, 1e-6, 1, SptInvalidLength},
                      BadCase{false, false, 3, 16, 4, 1, 1e-6, 1, SptInvalidLength},
                      BadCase{false, false, 16, 16, -2, 1, 1e-6, 1, SptInvalidParameter},
                      BadCase{false, false, 16, 16, 2, -1, 1e-6, 1, SptInvalidParameter},
                      BadCase{false, false, 16, 16, 2, 0, 1e-6, kInf, SptInvalidParameter},
                      BadCase{false, false, 16, 16, 2, 1, -0.5, 1, SptInvalidParameter},
                      BadCase{false, false, 16, 16, 2, 1, kNaN, 1, SptInvalidParameter},
                      BadCase{false, false, 16, 16, 2, 1, -kInf, 1, SptInvalidParameter}));

}  // namespace
