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

// Runs the distribution into a buffer with a guard value on each side, checks
// that the guards and only the documented (L/Δ)·(bins/2) values were written.
std::vector<double> RunCw(const std::vector<double>& x, int bins, int dt, double alpha, int analytic) {
    const int L = static_cast<int>(x.size());
    const int size = (L / dt) * (bins / 2);
    std::vector<double> out(size + 2, kGuard);
    EXPECT_EQ(SptRealChoiWilliamsDistribution(x.data(), L, bins, dt, alpha, analytic, out.data() + 1),
              SptSuccess);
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

int ArgMax(const double* row, int C) { return static_cast<int>(std::max_element(row, row + C) - row); }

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

struct ToneCase {
    double f;  // in units of fs
    int bins;
    double alpha;
};
class CwTone : public ::testing::TestWithParam<ToneCase> {};

TEST_P(CwTone, PeaksAtTheTonesColumnOnInteriorRows) {
    const ToneCase c = GetParam();
    const int L = 512, dt = 2, C = c.bins / 2;
    const std::vector<double> out = RunCw(Tones(L, {c.f}), c.bins, dt, c.alpha, 1);
    const double dy = 1.0 / (2.0 * C);
    for (int i = 0; i < L / dt; ++i) {
        const int n = i * dt;
        if (n < C / 2 || n > L - 1 - C / 2) continue;
        EXPECT_EQ(ArgMax(&out[i * C], C), std::lround(c.f / dy)) << "row " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(All, CwTone,
                         ::testing::Values(ToneCase{0.1, 256, kDefaultAlpha}, ToneCase{0.3, 256, kDefaultAlpha},
                                           ToneCase{0.4109, 128, kDefaultAlpha}, ToneCase{0.2, 256, 1e-3},
                                           ToneCase{0.05, 255, 0.0}));

class CwChirp : public ::testing::TestWithParam<double> {};

TEST_P(CwChirp, RidgeFollowsTheInstantaneousFrequency) {
    const int L = 512, bins = 256, C = 128, dt = 2;
    const double f0 = 0.1, f1 = 0.4;
    const std::vector<double> out = RunCw(Chirp(L, f0, f1), bins, dt, GetParam(), 1);
    for (int i = 0; i < L / dt; ++i) {
        const int n = i * dt;
        if (n < 96 || n > L - 96) continue;
        const double expected = (f0 + (f1 - f0) * n / L) * 2.0 * C;
        EXPECT_LE(std::abs(ArgMax(&out[i * C], C) - expected), 1.0) << "row " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(All, CwChirp, ::testing::Values(kDefaultAlpha, 1e-8));

// Largest value at a column over the interior rows, and at the auto-terms' columns.
struct CrossTerm {
    double cross, autoTerm;
};
CrossTerm MeasureTwoTones(const std::vector<double>& out, int L, int C, int dt) {
    const int autoA = std::lround(0.1 * 2 * C), autoB = std::lround(0.3 * 2 * C), mid = std::lround(0.2 * 2 * C);
    CrossTerm m{0.0, std::numeric_limits<double>::max()};
    for (int i = 0; i < L / dt; ++i) {
        const int n = i * dt;
        if (n < C / 2 || n > L - 1 - C / 2) continue;
        const double* row = &out[i * C];
        m.cross = std::max(m.cross, std::abs(row[mid]));
        m.autoTerm = std::min({m.autoTerm, row[autoA], row[autoB]});
    }
    return m;
}

// Decibels of a ratio of distribution values, as the image's decibel scale has them.
double Db(double ratio) { return 20.0 * std::log10(ratio); }

TEST(ChoiWilliams, SuppressesTheCrossTermOfTwoTonesWhereWignerVilleShowsIt) {
    const int L = 512, bins = 256, C = 128, dt = 2;
    const std::vector<double> x = Tones(L, {0.1, 0.3});
    const CrossTerm wv = MeasureTwoTones(RunWv(x, bins, dt, 1), L, C, dt);
    const CrossTerm cw = MeasureTwoTones(RunCw(x, bins, dt, kDefaultAlpha, 1), L, C, dt);
    EXPECT_GT(Db(wv.cross / wv.autoTerm), -1.0);
    EXPECT_LT(Db(cw.cross / cw.autoTerm), -15.0);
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

// The recursive Gaussian used above σ = 4 against the Gaussian summed directly
// over the whole record, normalised on the infinite line: within 10⁻³ of the
// column's peak, at the record's ends too and for kernels wider than the record.
class CwGaussian : public ::testing::TestWithParam<double> {};

TEST_P(CwGaussian, RecursiveSmoothingMatchesTheDirectSum) {
    const double sigma = GetParam();
    const int L = 257, tau = 5, dt = 3, rows = L / dt;
    std::vector<cplx> z(L);
    for (int k = 0; k < L; ++k) z[k] = std::polar(1.0 + 0.5 * std::sin(0.05 * k), 0.7 * k + 0.002 * k * k);
    std::vector<double> out(2 * rows);  // (re, im) pairs
    std::vector<cplx> scratch(L + 1);
    const spt_detail::LagColumn column{z.data(), L, tau, tau, L - 1 - tau, rows, dt, out.data(), 2};
    spt_detail::SmoothGaussianRecursive(column, sigma, scratch.data());
    double norm = 0.0;
    for (int mu = -20 * static_cast<int>(sigma) - 50; mu <= 20 * static_cast<int>(sigma) + 50; ++mu)
        norm += std::exp(-0.5 * mu * mu / (sigma * sigma));
    double largest = 0.0, error = 0.0;
    for (int i = 0; i < rows; ++i) {
        cplx expected = 0.0;
        for (int m = tau; m <= L - 1 - tau; ++m) {
            const double d = i * dt - m;
            expected += std::exp(-0.5 * d * d / (sigma * sigma)) * z[m + tau] * std::conj(z[m - tau]);
        }
        expected /= norm;
        largest = std::max(largest, std::abs(expected));
        error = std::max(error, std::abs(cplx(out[2 * i], out[2 * i + 1]) - expected));
    }
    EXPECT_LT(error, 1e-3 * largest);
}

INSTANTIATE_TEST_SUITE_P(All, CwGaussian, ::testing::Values(4.0, 9.5, 40.0, 400.0));

struct BadCase {
    bool nullX, nullOut;
    int len, bins, dt, analytic;
    double alpha, badSample;
    int status;
};
class CwBad : public ::testing::TestWithParam<BadCase> {};

TEST_P(CwBad, GivesItsStatusAndWritesNothing) {
    const BadCase c = GetParam();
    std::vector<double> x(16, 1.0), out(256, kGuard);
    x[5] = c.badSample;
    EXPECT_EQ(SptRealChoiWilliamsDistribution(c.nullX ? nullptr : x.data(), c.len, c.bins, c.dt, c.alpha,
                                              c.analytic, c.nullOut ? nullptr : out.data()),
              c.status);
    for (double v : out) EXPECT_EQ(v, kGuard);
}

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
INSTANTIATE_TEST_SUITE_P(
    All, CwBad,
    ::testing::Values(BadCase{true, false, 16, 16, 2, 1, 1e-6, 1, SptNullPointer},
                      BadCase{false, true, 16, 16, 2, 1, 1e-6, 1, SptNullPointer},
                      BadCase{false, false, 0, 16, 2, 1, 1e-6, 1, SptInvalidLength},
                      BadCase{false, false, 16, 1, 2, 1, 1e-6, 1, SptInvalidLength},
                      BadCase{false, false, 1, 16, 2, 1, 1e-6, 1, SptInvalidLength},
                      BadCase{false, false, 16, 16, 0, 1, 1e-6, 1, SptInvalidParameter},
                      BadCase{false, false, 16, 16, 2, 2, 1e-6, 1, SptInvalidParameter},
                      BadCase{false, false, 16, 16, 2, 1, 1e-6, kNaN, SptInvalidParameter},
                      BadCase{false, false, 16, 16, 2, 1, -1e-6, 1, SptInvalidParameter},
                      BadCase{false, false, 16, 16, 2, 1, kNaN, 1, SptInvalidParameter},
                      BadCase{false, false, 16, 16, 2, 1, kInf, 1, SptInvalidParameter}));

}  // namespace
