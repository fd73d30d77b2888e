#include "analysis/toolkit/gabor_spectrogram.h"
#include "analysis/toolkit/analytic_signal.h"
#include "analysis/toolkit/gabor_detail.h"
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
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Queries the dimensions, runs the spectrogram between two guard values, and
// checks that exactly rows × cols finite values were written.
std::vector<double> RunGabor(const std::vector<double>& x, int W, double var, int dt, int order,
                             int* colsOut = nullptr) {
    const int L = static_cast<int>(x.size());
    int rows = -1, cols = -1;
    EXPECT_EQ(SptGetEasyGaborSpDimSize(L, 0, W, var, dt, &rows, &cols), SptSuccess);
    std::vector<double> out(static_cast<size_t>(rows) * cols + 2, kGuard);
    EXPECT_EQ(SptRealEasyGaborSpectrogram(x.data(), L, W, var, dt, order, out.data() + 1), SptSuccess);
    EXPECT_EQ(out.front(), kGuard);
    EXPECT_EQ(out.back(), kGuard);
    for (size_t k = 1; k + 1 < out.size(); ++k) EXPECT_TRUE(std::isfinite(out[k])) << k;
    if (colsOut != nullptr) *colsOut = cols;
    return std::vector<double>(out.begin() + 1, out.end() - 1);
}

struct DimCase {
    int len, W;
    double var;
    int dt, rows, cols;
};
class GaborDims : public ::testing::TestWithParam<DimCase> {};

// rows = ⌊len/Δ⌋ and cols = W/2, so that dy = fs/(2·cols) spans 0 .. fs/2.
TEST_P(GaborDims, QueryAgreesWithWhatTheComputationWrites) {
    const DimCase c = GetParam();
    int rows = -1, cols = -1;
    ASSERT_EQ(SptGetEasyGaborSpDimSize(c.len, 0, c.W, c.var, c.dt, &rows, &cols), SptSuccess);
    EXPECT_EQ(rows, c.rows);
    EXPECT_EQ(cols, c.cols);
    EXPECT_EQ(RunGabor(Chirp(c.len, 0.05, 0.45), c.W, c.var, c.dt, 2).size(),
              static_cast<size_t>(c.rows) * c.cols);
}

INSTANTIATE_TEST_SUITE_P(All, GaborDims,
                         ::testing::Values(DimCase{1000, 128, 166.5, 2, 500, 64}, DimCase{1001, 64, 30.0, 2, 500, 32},
                                           DimCase{300, 256, 2000.0, 3, 100, 128}, DimCase{50, 128, 166.5, 2, 25, 64},
                                           DimCase{2, 2, 0.5, 1, 2, 1}, DimCase{100, 16, 0.01, 7, 14, 8}));

struct ToneCase {
    double f;  // in units of fs
    int order;
};
class GaborTone : public ::testing::TestWithParam<ToneCase> {};

TEST_P(GaborTone, PeaksAtTheTonesColumnOnInteriorRows) {
    const ToneCase c = GetParam();
    const int L = 512, W = 128, dt = 2;
    int cols = 0;
    const std::vector<double> out = RunGabor(Tones(L, {c.f}), W, 166.5, dt, c.order, &cols);
    const double dy = 1.0 / (2.0 * cols);
    for (int i = 0; i < L / dt; ++i) {
        const int n = i * dt;
        if (n < 64 || n > L - 64) continue;
        EXPECT_EQ(ArgMax(&out[i * cols], cols), std::lround(c.f / dy)) << "row " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(All, GaborTone,
                         ::testing::Values(ToneCase{0.1, 2}, ToneCase{0.3, 2}, ToneCase{0.4611, 0},
                                           ToneCase{0.0234, 4}, ToneCase{0.25, 1}));

class GaborChirp : public ::testing::TestWithParam<int> {};

TEST_P(GaborChirp, RidgeFollowsTheInstantaneousFrequency) {
    const int L = 512, W = 128, dt = 2;
    const double f0 = 0.1, f1 = 0.4;
    int cols = 0;
    const std::vector<double> out = RunGabor(Chirp(L, f0, f1), W, 166.5, dt, GetParam(), &cols);
    for (int i = 0; i < L / dt; ++i) {
        const int n = i * dt;
        if (n < 64 || n > L - 64) continue;
        const double expected = (f0 + (f1 - f0) * n / L) * 2.0 * cols;
        EXPECT_LE(std::abs(ArgMax(&out[i * cols], cols) - expected), 1.0) << "row " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(All, GaborChirp, ::testing::Values(0, 2, 4));

TEST(GaborSpectrogram, OrderZeroIsNonNegativeEverywhere) {
    std::vector<double> x = Chirp(400, 0.02, 0.45);
    const std::vector<double> tones = Tones(400, {0.13, 0.31});
    for (int k = 0; k < 400; ++k) x[k] += tones[k] + (k == 200 ? 3.0 : 0.0);
    for (double v : RunGabor(x, 64, 60.0, 1, 0)) ASSERT_GE(v, 0.0);
}

// Distance to the Wigner-Ville distribution of the same signal on the same grid
// (2·cols bins: column j at j·fs/(2·cols) in both), each normalised to a peak of 1.
TEST(GaborSpectrogram, ComesCloserToWignerVilleAsTheOrderGrows) {
    const int L = 512, W = 128, dt = 2, bins = W;
    std::vector<double> x = Chirp(L, 0.1, 0.4);
    const std::vector<double> tone = Tones(L, {0.15});
    for (int k = 0; k < L; ++k) x[k] += 0.7 * tone[k];
    std::vector<double> wv((L / dt) * (bins / 2));
    ASSERT_EQ(SptRealWignerVilleDistribution(x.data(), L, bins, dt, 1, wv.data()), SptSuccess);
    const double wvPeak = *std::max_element(wv.begin(), wv.end());
    std::vector<double> distance;
    for (int order = 0; order <= 4; ++order) {
        int cols = 0;
        const std::vector<double> gs = RunGabor(x, W, 166.5, dt, order, &cols);
        ASSERT_EQ(gs.size(), wv.size());
        const double gsPeak = *std::max_element(gs.begin(), gs.end());
        double d = 0.0;
        for (int i = 0; i < L / dt; ++i) {
            const int n = i * dt;
            if (n < 64 || n > L - 64) continue;
            for (int j = 0; j < cols; ++j) {
                const double e = gs[i * cols + j] / gsPeak - wv[i * cols + j] / wvPeak;
                d += e * e;
            }
        }
        distance.push_back(std::sqrt(d));
    }
    for (int order = 1; order <= 4; ++order)
        EXPECT_LT(distance[order], distance[order - 1]) << "order " << order;
}

// Cross Wigner-Ville distribution of two Gaussian atoms (t_a, ω_a), (t_b, ω_b)
// of spread σ, in closed form:
//   2·exp(-(t - t̄)²/σ² - σ²(ω - ω̄)²) · exp(i[(ω_a - ω_b)·t - (t_a - t_b)·(ω - ω̄)])
cplx CrossWv(double ta, double wa, double tb, double wb, double sigma, double t, double w) {
    const double tm = 0.5 * (ta + tb), wm = 0.5 * (wa + wb);
    return 2.0 * std::exp(-(t - tm) * (t - tm) / (sigma * sigma) - sigma * sigma * (w - wm) * (w - wm)) *
           std::polar(1.0, (wa - wb) * t - (ta - tb) * (w - wm));
}

// The closed form against the lag sum of two sampled atoms: the discrete
// Σ_τ x[n+τ]·conj(y[n-τ])·e^{-i2ωτ} is half the continuous distribution.
TEST(GaborSpectrogram, CrossTermOfTwoAtomsHasTheClosedForm) {
    const double sigma = std::sqrt(30.0), ta = 60.0, wa = 0.5, tb = 71.0, wb = 0.8;
    auto atom = [&](double t0, double w0, int l) {
        return std::pow(kPi * sigma * sigma, -0.25) * std::exp(-0.5 * (l - t0) * (l - t0) / (sigma * sigma)) *
               std::polar(1.0, w0 * l);
    };
    double peak = 0.0, error = 0.0;
    for (int n = 50; n <= 80; n += 3) {
        for (double w = 0.3; w <= 1.0; w += 0.05) {
            cplx sum = 0.0;
            for (int tau = -60; tau <= 60; ++tau)
                sum += atom(ta, wa, n + tau) * std::conj(atom(tb, wb, n - tau)) * std::polar(1.0, -2.0 * w * tau);
            const cplx expected = CrossWv(ta, wa, tb, wb, sigma, n, w);
            peak = std::max(peak, std::abs(expected));
            error = std::max(error, std::abs(2.0 * sum - expected));
        }
    }
    EXPECT_GT(peak, 0.5);
    EXPECT_LT(error, 1e-6 * peak);
}

struct DirectCase {
    int L, W;
    double var;
    int dt, order;
};
class GaborDirect : public ::testing::TestWithParam<DirectCase> {};

// The spectrogram against the pair sum evaluated everywhere, without the 4σ
// cut-offs, from the same Gabor coefficients of the analytic signal.
TEST_P(GaborDirect, MatchesThePairSumOfCrossTerms) {
    const DirectCase c = GetParam();
    std::vector<double> x = Chirp(c.L, 0.05, 0.4);
    x[c.L / 2] += 2.0;
    int cols = 0;
    const std::vector<double> out = RunGabor(x, c.W, c.var, c.dt, c.order, &cols);
    const std::vector<cplx> z = spt_detail::AnalyticSignal(x.data(), c.L, 1);
    const spt_detail::GaborLattice g = spt_detail::MakeGaborLattice(c.L, c.W, c.var);
    const std::vector<double> gamma = spt_detail::GaborDualWindow(g, spt_detail::GaborWindow(g));
    std::vector<cplx> C;
    ASSERT_TRUE(spt_detail::GaborAnalysis(g, gamma, z.data(), c.L, C));
    const int rows = c.L / c.dt;
    std::vector<double> expected(rows * cols, 0.0);
    for (int a = 0; a < g.M * g.N; ++a) {
        const int ma = a / g.N, ka = a % g.N;
        for (int b = 0; b < g.M * g.N; ++b) {
            const int mb = b / g.N, kb = b % g.N;
            if (std::abs(ma - mb) + std::abs(ka - kb) > c.order) continue;
            const cplx coefficient = C[a] * std::conj(C[b]);
            const double ta = g.T(g.mFirst + ma), tb = g.T(g.mFirst + mb);
            const double wa = g.Omega(g.kFirst + ka), wb = g.Omega(g.kFirst + kb);
            for (int i = 0; i < rows; ++i)
                for (int j = 0; j < cols; ++j)
                    expected[i * cols + j] +=
                        (coefficient * CrossWv(ta, wa, tb, wb, g.sigma, i * c.dt, 2 * kPi * j / c.W)).real();
        }
    }
    double peak = 0.0;
    for (double v : expected) peak = std::max(peak, std::abs(v));
    for (size_t k = 0; k < expected.size(); ++k) ASSERT_NEAR(out[k], expected[k], 1e-6 * peak) << k;
}

INSTANTIATE_TEST_SUITE_P(All, GaborDirect,
                         ::testing::Values(DirectCase{64, 32, 20.0, 3, 2}, DirectCase{50, 16, 6.0, 1, 0},
                                           DirectCase{40, 16, 100.0, 2, 3}));

struct LatticeCase {
    int L, W;
    double var;
};
class GaborExpansion : public ::testing::TestWithParam<LatticeCase> {};

// s = Σ_{m,k} C_{m,k} h_{m,k} with the coefficients taken through the dual window.
TEST_P(GaborExpansion, ReconstructsTheSignalPerfectly) {
    const LatticeCase c = GetParam();
    std::vector<cplx> s(c.L);
    for (int k = 0; k < c.L; ++k)
        s[k] = cplx(std::sin(0.37 * k) + 0.2 * std::cos(0.011 * k * k), std::cos(1.3 * k + 0.1 * (k % 7)));
    const spt_detail::GaborLattice g = spt_detail::MakeGaborLattice(c.L, c.W, c.var);
    EXPECT_EQ(g.N, c.W);
    EXPECT_LE(g.dM * 4, std::max(c.W, 4));
    const std::vector<double> h = spt_detail::GaborWindow(g);
    const std::vector<double> gamma = spt_detail::GaborDualWindow(g, h);
    std::vector<cplx> C;
    ASSERT_TRUE(spt_detail::GaborAnalysis(g, gamma, s.data(), c.L, C));
    const std::vector<cplx> back = spt_detail::GaborSynthesis(g, h, C, c.L);
    ASSERT_EQ(back.size(), s.size());
    for (int k = 0; k < c.L; ++k) EXPECT_LT(std::abs(back[k] - s[k]), 1e-10) << k;
}

INSTANTIATE_TEST_SUITE_P(All, GaborExpansion,
                         ::testing::Values(LatticeCase{300, 128, 166.5}, LatticeCase{100, 64, 4.0},
                                           LatticeCase{77, 16, 200.0}, LatticeCase{50, 2, 0.3},
                                           LatticeCase{64, 32, 0.05}));

struct QueryBad {
    bool nullRows, nullCols;
    int len, type, W;
    double var;
    int dt, status;
};
class GaborQueryBad : public ::testing::TestWithParam<QueryBad> {};

TEST_P(GaborQueryBad, GivesItsStatusAndZeroDimensions) {
    const QueryBad c = GetParam();
    int rows = 77, cols = 77;
    EXPECT_EQ(SptGetEasyGaborSpDimSize(c.len, c.type, c.W, c.var, c.dt, c.nullRows ? nullptr : &rows,
                                       c.nullCols ? nullptr : &cols),
              c.status);
    if (!c.nullRows && !c.nullCols) {
        EXPECT_EQ(rows, 0);
        EXPECT_EQ(cols, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    All, GaborQueryBad,
    ::testing::Values(QueryBad{true, false, 100, 0, 64, 10.0, 2, SptNullPointer},
                      QueryBad{false, true, 100, 0, 64, 10.0, 2, SptNullPointer},
                      QueryBad{false, false, 100, 1, 64, 10.0, 2, SptInvalidParameter},
                      QueryBad{false, false, 100, -1, 64, 10.0, 2, SptInvalidParameter},
                      QueryBad{false, false, 1, 0, 64, 10.0, 1, SptInvalidLength},
                      QueryBad{false, false, 100, 0, 1, 10.0, 2, SptInvalidLength},
                      QueryBad{false, false, 100, 0, 100, 10.0, 2, SptInvalidLength},
                      QueryBad{false, false, 100, 0, 1 << 17, 10.0, 2, SptInvalidLength},
                      QueryBad{false, false, 100, 0, 64, 0.0, 2, SptInvalidParameter},
                      QueryBad{false, false, 100, 0, 64, -3.0, 2, SptInvalidParameter},
                      QueryBad{false, false, 100, 0, 64, kNaN, 2, SptInvalidParameter},
                      QueryBad{false, false, 100, 0, 64, kInf, 2, SptInvalidParameter},
                      QueryBad{false, false, 100, 0, 64, 64.0 * 64.0 + 1.0, 2, SptInvalidParameter},
                      QueryBad{false, false, 100, 0, 64, 10.0, 0, SptInvalidParameter},
                      QueryBad{false, false, 3, 0, 64, 10.0, 4, SptInvalidLength}));

struct ComputeBad {
    bool nullIn, nullOut;
    int len, W;
    double var;
    int dt, order;
    double badSample;
    int status;
};
class GaborBad : public ::testing::TestWithParam<ComputeBad> {};

TEST_P(GaborBad, GivesItsStatusAndWritesNothing) {
    const ComputeBad c = GetParam();
    std::vector<double> x(64, 1.0), out(4096, kGuard);
    x[9] = c.badSample;
    EXPECT_EQ(SptRealEasyGaborSpectrogram(c.nullIn ? nullptr : x.data(), c.len, c.W, c.var, c.dt, c.order,
                                          c.nullOut ? nullptr : out.data()),
              c.status);
    for (double v : out) EXPECT_EQ(v, kGuard);
}

INSTANTIATE_TEST_SUITE_P(
    All, GaborBad,
    ::testing::Values(ComputeBad{true, false, 64, 32, 10.0, 2, 2, 1.0, SptNullPointer},
                      ComputeBad{false, true, 64, 32, 10.0, 2, 2, 1.0, SptNullPointer},
                      ComputeBad{false, false, 0, 32, 10.0, 2, 2, 1.0, SptInvalidLength},
                      ComputeBad{false, false, 64, 0, 10.0, 2, 2, 1.0, SptInvalidLength},
                      ComputeBad{false, false, 64, 48, 10.0, 2, 2, 1.0, SptInvalidLength},
                      ComputeBad{false, false, 64, 32, -1.0, 2, 2, 1.0, SptInvalidParameter},
                      ComputeBad{false, false, 64, 32, 10.0, -2, 2, 1.0, SptInvalidParameter},
                      ComputeBad{false, false, 64, 32, 10.0, 65, 2, 1.0, SptInvalidLength},
                      ComputeBad{false, false, 64, 32, 10.0, 2, -1, 1.0, SptInvalidParameter},
                      ComputeBad{false, false, 64, 32, 10.0, 2, 9, 1.0, SptInvalidParameter},
                      ComputeBad{false, false, 64, 32, 10.0, 2, 2, kNaN, SptInvalidParameter},
                      ComputeBad{false, false, 64, 32, 10.0, 2, 2, -kInf, SptInvalidParameter}));

}  // namespace
