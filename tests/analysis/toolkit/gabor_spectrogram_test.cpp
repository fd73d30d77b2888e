#include "analysis/toolkit/gabor_spectrogram.h"
#include "analysis/toolkit/analytic_signal.h"
#include "analysis/toolkit/gabor_detail.h"
#include "analysis/toolkit/parallel_rows.h"
#include "analysis/toolkit/spt_types.h"
#include "analysis/toolkit/wigner_ville.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <complex>
#include <cstring>
#include <limits>
#include <numbers>
#include <string>
#include <tuple>
#include <vector>

#include "tests/analysis/toolkit/tf_test_signals.h"

namespace {

using namespace tf_test;
using cplx = std::complex<double>;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Queries the dimensions, runs the spectrogram between two guard values, and
// checks that exactly rows × cols finite values were written.
std::vector<double> RunGabor(const std::vector<double>& x, int W, double var, int dt, int order, int analytic,
                             int* colsOut = nullptr) {
    const int L = static_cast<int>(x.size());
    int rows = -1, cols = -1;
    EXPECT_EQ(SptGetEasyGaborSpDimSize(L, 0, W, var, dt, &rows, &cols), SptSuccess);
    std::vector<double> out(static_cast<size_t>(rows) * cols + 2, kGuard);
    EXPECT_EQ(SptRealEasyGaborSpectrogram(x.data(), L, W, var, dt, order, analytic, out.data() + 1), SptSuccess);
    EXPECT_EQ(out.front(), kGuard);
    EXPECT_EQ(out.back(), kGuard);
    for (size_t k = 1; k + 1 < out.size(); ++k) EXPECT_TRUE(std::isfinite(out[k])) << k;
    if (colsOut != nullptr) *colsOut = cols;
    return std::vector<double>(out.begin() + 1, out.end() - 1);
}

// x at twice the rate by its discrete Fourier series, summed directly: X[k]
// for |k| < L/2, half of X[L/2] at ±L/2 (even L), so that x2[2l] = x[l].
std::vector<double> TwiceTheRate(const std::vector<double>& x) {
    const int L = static_cast<int>(x.size());
    std::vector<cplx> X(L);
    for (int k = 0; k < L; ++k)
        for (int l = 0; l < L; ++l) X[k] += x[l] * std::polar(1.0, -2.0 * kPi * ((1LL * k * l) % L) / L);
    std::vector<double> x2(2 * L, 0.0);
    for (int m = 0; m < 2 * L; ++m) {
        cplx sum = X[0];
        for (int k = 1; 2 * k <= L; ++k) {
            const double weight = 2 * k == L ? 0.5 : 1.0;
            sum += weight * (X[k] * std::polar(1.0, 2.0 * kPi * ((1LL * k * m) % (2 * L)) / (2 * L)) +
                             X[L - k] * std::polar(1.0, -2.0 * kPi * ((1LL * k * m) % (2 * L)) / (2 * L)));
        }
        x2[m] = sum.real() / L;
    }
    return x2;
}

// The Wigner-Ville distribution the spectrogram of window W tends to as its
// order grows, on its grid (L/Δ rows, W/2 columns at j·fs/W): the real
// signal's with W bins; for the analytic signal, the one of x at twice the
// rate, lags up to W/2 samples (4W bins there), at every other column.
std::vector<double> LimitWv(const std::vector<double>& x, int W, int dt, int analytic) {
    if (analytic == 0) return RunWv(x, W, dt, 0);
    const std::vector<double> wide = RunWv(TwiceTheRate(x), 4 * W, 2 * dt, 1);
    const int rows = static_cast<int>(x.size()) / dt, cols = W / 2;
    std::vector<double> wv(static_cast<size_t>(rows) * cols);
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < cols; ++j) wv[static_cast<size_t>(i) * cols + j] = wide[static_cast<size_t>(i) * 2 * W + 2 * j];
    return wv;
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
    EXPECT_EQ(RunGabor(Chirp(c.len, 0.05, 0.45), c.W, c.var, c.dt, 2, 1).size(),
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
    const std::vector<double> out = RunGabor(Tones(L, {c.f}), W, 166.5, dt, c.order, 1, &cols);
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
    const std::vector<double> out = RunGabor(Chirp(L, f0, f1), W, 166.5, dt, GetParam(), 1, &cols);
    for (int i = 0; i < L / dt; ++i) {
        const int n = i * dt;
        if (n < 64 || n > L - 64) continue;
        const double expected = (f0 + (f1 - f0) * n / L) * 2.0 * cols;
        EXPECT_LE(std::abs(ArgMax(&out[i * cols], cols) - expected), 1.0) << "row " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(All, GaborChirp, ::testing::Values(0, 2, 4));

class GaborSignal : public ::testing::TestWithParam<int> {};  // analytic 0 or 1

TEST_P(GaborSignal, OrderZeroIsNonNegativeEverywhere) {
    const int analytic = GetParam();
    std::vector<double> x = Chirp(400, 0.02, 0.45);
    const std::vector<double> tones = Tones(400, {0.13, 0.31});
    for (int k = 0; k < 400; ++k) x[k] += tones[k] + (k == 200 ? 3.0 : 0.0);
    // Each atom's term is the lag transform of e^{-τ²/σ²} over the lags the
    // Wigner-Ville distribution keeps (|τ| < cols/2, and < W/2 for the
    // analytic signal): a Gaussian in frequency, with ripples of at most
    // e^{-τ²/σ²} of the peak at the last lag where the lag window cuts it,
    // or e^{-(W/2)²/(2σ²)} where the window cuts the atom itself. A variance
    // that the window holds leaves only rounding. Rows that near either end
    // have a shorter lag window.
    const int lags = analytic == 1 ? 32 : 16;
    for (const double var : {60.0, 20.0}) {
        const std::vector<double> gs = RunGabor(x, 64, var, 1, 0, analytic);
        const double cut = std::max({std::exp(-1.0 * lags * lags / var), std::exp(-32.0 * 32.0 / (2.0 * var)), 1e-13});
        const double peak = *std::max_element(gs.begin(), gs.end());
        for (size_t k = lags * 32; k < gs.size() - lags * 32; ++k) ASSERT_GE(gs[k], -4.0 * cut * peak) << var;
    }
}

// A sampled 500 Hz tone at 48 kHz (a column and a third of a window of 128):
// every atom near it spreads σ^{-1} either side of its channel, below 0 Hz
// too, and on the grid of the samples that part comes back just under fs/2
// (a few decibels under the tone). Worked at twice the rate, the analytic
// signal keeps it out: above fs/2 - 2 kHz everything lies 60 dB below the
// peak, at orders 0, 2 and the highest, and order 0 is non-negative but for
// rounding where the window and the lags hold the Gaussian (variance 40:
// ±64 samples are 10σ). Rows within an eighth of the record of either end
// are left out: there the analytic signal of a cut tone is no tone (its
// error falls off as 1/distance).
struct LowToneCase {
    double var;
    int order;
    bool nonNegative;  // order 0 with a Gaussian the window holds
};
class GaborLowTone : public ::testing::TestWithParam<LowToneCase> {};

struct LowToneMeasure {
    double topDb;    // the largest |value| above fs/2 - 2 kHz, dB of the peak
    double lowest;   // the smallest value, in units of the peak
};

LowToneMeasure MeasureLowTone(double var, int order, int analytic) {
    const double fs = 48000.0;
    const int L = 4096, W = 128, dt = 2;
    std::vector<double> x(L);
    for (int l = 0; l < L; ++l) x[l] = std::sin(2.0 * kPi * 500.0 / fs * l);
    int cols = 0;
    const std::vector<double> gs = RunGabor(x, W, var, dt, order, analytic, &cols);
    double peak = 0.0, top = 0.0, lowest = 0.0;
    for (int i = 0; i < L / dt; ++i) {
        if (i * dt < L / 8 || i * dt > L - L / 8) continue;
        for (int j = 0; j < cols; ++j) {
            const double v = gs[static_cast<size_t>(i) * cols + j];
            peak = std::max(peak, v);
            lowest = std::min(lowest, v);
            if (j * fs / W > fs / 2 - 2000.0) top = std::max(top, std::abs(v));
        }
    }
    return {10.0 * std::log10(top / peak), lowest / peak};
}

TEST_P(GaborLowTone, AnalyticSignalLeavesNothingNearHalfTheRate) {
    const LowToneCase c = GetParam();
    const LowToneMeasure m = MeasureLowTone(c.var, c.order, 1);
    EXPECT_LE(m.topDb, -60.0);
    if (c.nonNegative) {
        EXPECT_GE(m.lowest, -1e-9);
    }
}

INSTANTIATE_TEST_SUITE_P(All, GaborLowTone,
                         ::testing::Values(LowToneCase{40.0, 0, true}, LowToneCase{40.0, 2, false},
                                           LowToneCase{40.0, spt_detail::kGaborMaxOrder, false},
                                           // The panel's default variance, whose Gaussian the
                                           // window cuts at ±5σ.
                                           LowToneCase{166.5, 0, false}, LowToneCase{166.5, 2, false}));

// The real signal's samples as they are: the tone's mirror at fs/2 - 500 Hz
// is as strong as the tone.
TEST(GaborSpectrogram, RealLowToneShowsItsMirrorNearHalfTheRate) {
    EXPECT_GE(MeasureLowTone(40.0, 0, 0).topDb, -3.0);
}

// Distance to the Wigner-Ville distribution of the same signal on the same grid
// (2·cols bins: column j at j·fs/(2·cols) in both), each normalised to a peak of 1.
TEST_P(GaborSignal, ComesCloserToWignerVilleAsTheOrderGrows) {
    const int L = 512, W = 128, dt = 2;
    std::vector<double> x = Chirp(L, 0.1, 0.4);
    const std::vector<double> tone = Tones(L, {0.15});
    for (int k = 0; k < L; ++k) x[k] += 0.7 * tone[k];
    const std::vector<double> wv = LimitWv(x, W, dt, GetParam());
    const double wvPeak = *std::max_element(wv.begin(), wv.end());
    std::vector<double> distance;
    for (int order = 0; order <= 4; ++order) {
        int cols = 0;
        const std::vector<double> gs = RunGabor(x, W, 166.5, dt, order, GetParam(), &cols);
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

// The discrete cross Wigner-Ville distribution of every kept pair of atoms,
// summed pair by pair from the same Gabor coefficients: what the spectrogram's
// offsets, folded transforms and Hermitian halves must add up to. The
// analytic signal's: that of x at twice the rate, with the lengths in its
// samples (W, σ², Δ and the lag columns P = 2W), at every other column.
std::vector<double> PairSum(const std::vector<double>& signal, int window, double variance, int step, int order,
                            int analytic) {
    const int rate = analytic == 1 ? 2 : 1;
    const std::vector<double> x = analytic == 1 ? TwiceTheRate(signal) : signal;
    const int L = static_cast<int>(x.size()), W = rate * window, dt = rate * step;
    const auto z = spt_detail::AnalyticSignal(x.data(), L, analytic);
    const spt_detail::GaborLattice g = spt_detail::MakeGaborLattice(L, W, rate * rate * variance);
    const std::vector<double> h = spt_detail::GaborWindow(g);
    std::vector<cplx> C;
    EXPECT_TRUE(spt_detail::GaborAnalysis(g, spt_detail::GaborDualWindow(g, h), z.data(), L, C));
    const int rows = L / dt, P = analytic == 1 ? W : W / 2, cols = window / 2;
    // h_a[l], l = 0 .. L-1, zero outside the truncated window.
    std::vector<cplx> atoms(static_cast<size_t>(g.M) * g.N * L, 0.0);
    for (int a = 0; a < g.M * g.N; ++a) {
        const int t = g.T(g.mFirst + a / g.N);
        for (int l = std::max(0, t - W / 2); l <= std::min(L - 1, t + W / 2 - 1); ++l)
            atoms[static_cast<size_t>(a) * L + l] = h[l - t + W / 2] * std::polar(1.0, g.Omega(g.kFirst + a % g.N) * l);
    }
    auto atom = [&](int a, int l) { return atoms[static_cast<size_t>(a) * L + l]; };
    std::vector<double> out(static_cast<size_t>(rows) * cols, 0.0);
    for (int i = 0; i < rows; ++i) {
        const int n = i * dt;
        const int T = std::min({n, L - 1 - n, std::max(P / 2 - 1, 0)});
        std::vector<cplx> r(2 * T + 1, 0.0);
        // Every pair (a, b) within the order, a's window reaching the row's lags.
        for (int a = 0; a < g.M * g.N; ++a) {
            if (std::abs(n - g.T(g.mFirst + a / g.N)) > W / 2 + T) continue;
            for (int dm = -order; dm <= order; ++dm) {
                const int mb = a / g.N + dm, reach = order - std::abs(dm);
                if (mb < 0 || mb >= g.M) continue;
                for (int kb = std::max(0, a % g.N - reach); kb <= std::min(g.N - 1, a % g.N + reach); ++kb) {
                    const int b = mb * g.N + kb;
                    const cplx c = C[a] * std::conj(C[b]);
                    if (c == 0.0) continue;
                    for (int tau = -T; tau <= T; ++tau) r[tau + T] += c * atom(a, n + tau) * std::conj(atom(b, n - tau));
                }
            }
        }
        for (int j = 0; j < cols; ++j) {
            cplx sum = 0.0;
            for (int tau = -T; tau <= T; ++tau) sum += r[tau + T] * std::polar(1.0, -2.0 * kPi * rate * j * tau / P);
            out[static_cast<size_t>(i) * cols + j] = sum.real();
        }
    }
    return out;
}

double PeakOf(const std::vector<double>& v) {
    double peak = 0.0;
    for (double e : v) peak = std::max(peak, std::abs(e));
    return peak;
}

struct DirectCase {
    int L, W;
    double var;
    int dt, order;
};
class GaborDirect : public ::testing::TestWithParam<std::tuple<DirectCase, int>> {};

TEST_P(GaborDirect, MatchesTheDiscretePairSum) {
    const auto [c, analytic] = GetParam();
    std::vector<double> x = Chirp(c.L, 0.05, 0.4);
    x[c.L / 2] += 2.0;
    const std::vector<double> out = RunGabor(x, c.W, c.var, c.dt, c.order, analytic);
    const std::vector<double> expected = PairSum(x, c.W, c.var, c.dt, c.order, analytic);
    ASSERT_EQ(out.size(), expected.size());
    const double peak = PeakOf(expected);
    for (size_t k = 0; k < expected.size(); ++k) ASSERT_NEAR(out[k], expected[k], 1e-12 * peak) << k;
}

// The pairs far apart in time (Δm·ΔM ≥ cols) are those the continuous closed
// form used to alias onto every column. The window's truncation to W samples
// bites where √74·σ > W/2 (the first four and the last), elsewhere only the
// Gaussian's own reach bounds the lags.
INSTANTIATE_TEST_SUITE_P(All, GaborDirect,
                         ::testing::Combine(
                             ::testing::Values(DirectCase{64, 32, 20.0, 3, 2}, DirectCase{50, 16, 6.0, 1, 0},
                                               DirectCase{40, 16, 100.0, 2, 3}, DirectCase{48, 16, 30.0, 1, 6},
                                               // Narrow Gaussians: only a few lags of each pair carry anything.
                                               DirectCase{40, 32, 0.01, 1, 2}, DirectCase{48, 32, 0.3, 2, 3},
                                               // Lattice steps of 4 and 8 samples: several atoms per
                                               // row, some with every lag inside the window, some cut.
                                               DirectCase{48, 64, 8.0, 2, 2}, DirectCase{72, 64, 60.0, 1, 4}),
                             ::testing::Values(0, 1)));

// With every pair kept the spectrogram is the Wigner-Ville distribution of the
// signal the expansion gives back, which is the signal: no constant between them.
// (For the analytic signal: of the signal at twice the rate, on which the
// expansion works.)
TEST_P(GaborSignal, WithEveryPairKeptIsTheWignerVilleDistribution) {
    const int analytic = GetParam(), rate = analytic == 1 ? 2 : 1;
    const int L = 64, W = 16, dt = 1;
    const double var = 4.0;
    std::vector<double> x = Chirp(L, 0.08, 0.42);
    const std::vector<double> tone = Tones(L, {0.3});
    for (int k = 0; k < L; ++k) x[k] += 0.5 * tone[k] + (k == 20 ? 1.5 : 0.0);
    const std::vector<double> worked = analytic == 1 ? TwiceTheRate(x) : x;
    const int Lw = rate * L;
    const spt_detail::GaborLattice g = spt_detail::MakeGaborLattice(Lw, rate * W, rate * rate * var);
    const int everyPair = (g.M - 1) + (g.N - 1);

    const auto z = spt_detail::AnalyticSignal(worked.data(), Lw, analytic);
    const std::vector<double> h = spt_detail::GaborWindow(g);
    std::vector<cplx> C;
    ASSERT_TRUE(spt_detail::GaborAnalysis(g, spt_detail::GaborDualWindow(g, h), z.data(), Lw, C));
    const std::vector<cplx> back = spt_detail::GaborSynthesis(g, h, C, Lw);
    ASSERT_EQ(back.size(), z.size());
    for (int k = 0; k < Lw; ++k) ASSERT_LT(std::abs(back[k] - z[k]), 1e-9 * (1.0 + std::abs(z[k]))) << k;

    std::vector<double> gs(static_cast<size_t>(L / dt) * (W / 2));
    ASSERT_EQ(spt_detail::GaborSpectrogram(x.data(), L, W, var, dt, everyPair, analytic, gs.data()), SptSuccess);
    const std::vector<double> wv = LimitWv(x, W, dt, analytic);
    ASSERT_EQ(wv.size(), gs.size());
    const double peak = PeakOf(wv);
    ASSERT_GT(peak, 1.0);
    for (size_t k = 0; k < wv.size(); ++k) ASSERT_NEAR(gs[k], wv[k], 1e-9 * peak) << k;
}

// ---- Convergence towards the Wigner-Ville distribution ----

// The default variance of a window length: the panel's 166.5 at 128 samples,
// scaled with the window's square, so that every length truncates its Gaussian
// at the same ±4.96σ.
double DefaultVariance(int W) { return 166.5 * (W / 128.0) * (W / 128.0); }

double Correlation(const std::vector<double>& a, const std::vector<double>& b) {
    double ab = 0.0, aa = 0.0, bb = 0.0;
    for (size_t k = 0; k < a.size(); ++k) {
        ab += a[k] * b[k];
        aa += a[k] * a[k];
        bb += b[k] * b[k];
    }
    return ab / std::sqrt(aa * bb);
}

double Energy(const std::vector<double>& v) {
    double sum = 0.0;
    for (double e : v) sum += e;
    return sum;
}

struct ConvergenceCase {
    const char* signal;
    int W, analytic;
};
class GaborConvergence : public ::testing::TestWithParam<ConvergenceCase> {};

TEST_P(GaborConvergence, EveryOrderComesCloserToWignerVille) {
    const ConvergenceCase c = GetParam();
    const int L = std::max(512, 4 * c.W), dt = std::max(2, c.W / 64), bins = c.W;
    const double var = DefaultVariance(c.W);
    const std::string name = c.signal;
    double tone = 0.0;
    std::vector<double> x;
    if (name == "tone") {
        tone = 0.1 + 0.5 * std::lround(0.41 * c.W) / c.W;  // on a column
        x = Tones(L, {tone});
    } else if (name == "chirp") {
        x = Chirp(L, 0.05, 0.4);
    } else if (name == "twoTones") {
        x = Tones(L, {0.12, 0.31});
    } else {
        x.assign(L, 0.0);
        for (int k = 0; k < L; ++k) {
            const double a = (k - 0.3 * L) / (0.06 * L), b = (k - 0.65 * L) / (0.06 * L);
            x[k] = std::exp(-a * a) * std::cos(2 * kPi * 0.1 * k) + std::exp(-b * b) * std::cos(2 * kPi * 0.33 * k);
        }
    }
    const std::vector<double> wv = LimitWv(x, bins, dt, c.analytic);
    // The energy the orders tend to, Σ_i (lag-transform columns a row sums
    // over)·|z[n_i]|²: all of the real signal's limit; for the analytic
    // signal, W·|z|² a row (half of P = 2W columns at twice the rate), of
    // which the limit's own columns 0 .. fs/2 hold only part, its lag window
    // spreading the rest over the columns not shown.
    double limit = Energy(wv);
    if (c.analytic == 1) {
        const auto z = spt_detail::AnalyticSignal(x.data(), L, 1);
        limit = 0.0;
        for (int i = 0; i < L / dt; ++i) limit += c.W * std::norm(z[static_cast<size_t>(i) * dt]);
    }
    ASSERT_GT(limit, 0.0);
    double previous = -1.0;
    for (int order = 0; order <= spt_detail::kGaborMaxOrder; ++order) {
        int cols = 0;
        const std::vector<double> gs = RunGabor(x, c.W, var, dt, order, c.analytic, &cols);
        ASSERT_EQ(gs.size(), wv.size());
        const double correlation = Correlation(gs, wv), energy = Energy(gs);
        EXPECT_GE(correlation, previous - 0.01) << "order " << order;
        previous = correlation;
        EXPECT_LE(energy, 1.5 * limit) << "order " << order;
        // The narrowest Gaussians (σ of 1.6 and 3.2 samples) spread over more
        // channels than four lattice steps: a real signal's mirror then
        // straddles the end of the channels (kept for the analytic band) and
        // loses pairs; and for the analytic signal the columns shown, 0 ..
        // fs/2, do not hold all of the Gaussian's spread. The analytic signal's
        // pairs reach lags twice as long, and their sum swings a little wider.
        const double within = c.analytic == 1 ? 0.15 : 0.1;
        if (order >= 4 && c.W >= 64) {
            EXPECT_NEAR(energy, limit, within * limit) << "order " << order;
        }
        if (order == 0) {
            // Non-negative but for what the lag window cuts off each atom's
            // Gaussian: e^{-lags²/σ²} of it where the window is whole (lags =
            // cols/2, or W/2 for the analytic signal). Within that many samples
            // of the record's ends the Wigner-Ville distribution's lag window
            // shrinks to the samples there are, and so does each term's.
            const int lags = c.analytic == 1 ? c.W / 2 : cols / 2;
            // (or e^{-(W/2)²/(2σ²)} where the window cuts the atom itself)
            const double cut = std::max(std::exp(-std::pow(lags, 2) / var), std::exp(-std::pow(c.W / 2.0, 2) / (2.0 * var)));
            const double floor = -4.0 * cut * PeakOf(gs);
            for (int i = 0; i < L / dt; ++i) {
                if (i * dt < lags || i * dt > L - 1 - lags) continue;
                for (int j = 0; j < cols; ++j) ASSERT_GE(gs[static_cast<size_t>(i) * cols + j], floor) << i;
            }
        }
        // (The real signal's tone shows at its mirror fs/2 - f as strongly.)
        if (tone > 0.0 && c.analytic == 1) {
            for (int i = 0; i < L / dt; ++i) {
                if (i * dt < c.W / 2 || i * dt > L - c.W / 2) continue;
                ASSERT_EQ(ArgMax(&gs[static_cast<size_t>(i) * cols], cols), std::lround(tone * 2 * cols))
                    << "order " << order << " row " << i;
            }
        }
        RecordProperty("order" + std::to_string(order), std::to_string(correlation) + " " + std::to_string(energy / limit));
    }
}

std::vector<ConvergenceCase> ConvergenceCases() {
    std::vector<ConvergenceCase> cases;
    for (const char* signal : {"tone", "chirp", "twoTones", "twoAtoms"})
        for (int W = 16; W <= spt_detail::kGaborMaxWindow; W *= 2)
            for (int analytic : {0, 1}) cases.push_back({signal, W, analytic});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(All, GaborConvergence, ::testing::ValuesIn(ConvergenceCases()),
                         [](const ::testing::TestParamInfo<ConvergenceCase>& info) {
                             return std::string(info.param.signal) + std::to_string(info.param.W) +
                                    (info.param.analytic == 1 ? "Analytic" : "Real");
                         });

// The lattices whose sums take each path of the kernel (a transform of the
// channel products, the correlation in time of a narrow Gaussian's few
// samples, a step of one or two samples), each with several blocks of rows:
// the result is the same to the bit with 1, 2 or 4 workers.
TEST(GaborSpectrogram, GivesBitwiseTheSameResultWithOneTwoOrFourWorkers) {
    struct Case {
        int L, W;
        double var;
        int dt, order;
    };
    std::vector<double> x = Chirp(5000, 0.02, 0.45);
    const std::vector<double> tones = Tones(5000, {0.11, 0.37});
    for (size_t k = 0; k < x.size(); ++k) x[k] += tones[k];
    for (const Case c : {Case{5000, 128, 166.5, 2, 2}, Case{3000, 256, 3.0, 1, 5}, Case{3000, 64, 0.5, 3, 8},
                         Case{2000, 32, 0.01, 1, 4}}) {
        const std::vector<double> signal(x.begin(), x.begin() + c.L);
        for (const int analytic : {0, 1}) {
            std::vector<std::vector<double>> results;
            for (const int workers : {1, 2, 4}) {
                spt_detail::SetWorkerCount(workers);
                results.push_back(RunGabor(signal, c.W, c.var, c.dt, c.order, analytic));
            }
            spt_detail::SetWorkerCount(0);
            for (size_t r = 1; r < results.size(); ++r)
                EXPECT_EQ(std::memcmp(results[0].data(), results[r].data(), results[0].size() * sizeof(double)), 0)
                    << "window " << c.W << ", variance " << c.var << ", analytic " << analytic << ", worker count #"
                    << r;
        }
    }
}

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
                      QueryBad{false, false, 100, 0, 2 * spt_detail::kGaborMaxWindow, 10.0, 2, SptInvalidLength},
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
    int analytic = 1;
};
class GaborBad : public ::testing::TestWithParam<ComputeBad> {};

TEST_P(GaborBad, GivesItsStatusAndWritesNothing) {
    const ComputeBad c = GetParam();
    std::vector<double> x(64, 1.0), out(4096, kGuard);
    x[9] = c.badSample;
    EXPECT_EQ(SptRealEasyGaborSpectrogram(c.nullIn ? nullptr : x.data(), c.len, c.W, c.var, c.dt, c.order,
                                          c.analytic, c.nullOut ? nullptr : out.data()),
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
                      ComputeBad{false, false, 64, 32, 10.0, 2, spt_detail::kGaborMaxOrder + 1, 1.0, SptInvalidParameter},
                      ComputeBad{false, false, 64, 32, 10.0, 2, 2, kNaN, SptNonFiniteInput},
                      ComputeBad{false, false, 64, 32, 10.0, 2, 2, -kInf, SptNonFiniteInput},
                      ComputeBad{false, false, 64, 32, 10.0, 2, 2, kNaN, SptNonFiniteInput, 0},
                      // Twice the samples would not fit an int: refused before a sample is read.
                      ComputeBad{false, false, INT_MAX / 2 + 1, 32, 10.0, 1 << 20, 2, 1.0, SptInvalidLength},
                      ComputeBad{false, false, 64, 32, 10.0, 2, 2, 1.0, SptInvalidParameter, 2},
                      ComputeBad{false, false, 64, 32, 10.0, 2, 2, 1.0, SptInvalidParameter, -1},
                      // The order's check comes before the switch's, the signal's after both.
                      ComputeBad{false, false, 64, 32, 10.0, 2, -1, kNaN, SptInvalidParameter, 5}));

INSTANTIATE_TEST_SUITE_P(RealAndAnalytic, GaborSignal, ::testing::Values(0, 1),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(info.param == 1 ? "Analytic" : "Real");
                         });

}  // namespace
