// What the Choi-Williams and cone-shaped distributions share: tones and chirps
// where they belong, and the cross-term between two tones held well below the
// auto-terms at the panel's default kernel parameter.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <tuple>
#include <string>
#include <vector>

#include "analysis/toolkit/choi_williams.h"
#include "analysis/toolkit/cone_shaped.h"
#include "tests/analysis/toolkit/tf_test_signals.h"

namespace {

using namespace tf_test;

// Both kernels take the same arguments in the same order (signal, length, bins, time step, alpha,
// analytic flag, output), so the test bodies below run on either through this pointer. The name
// ends up in the generated test names, so it must stay short and plain.
struct Method {
    const char* name;
    LagDistribution run;
};
const Method kChoiWilliams{"ChoiWilliams", SptRealChoiWilliamsDistribution};
const Method kConeShaped{"ConeShaped", SptRealConeShapedDistribution};

struct ToneCase {
    Method method;
    double f;  // in units of fs
    int bins;
    double alpha;
};
class SmoothedTone : public ::testing::TestWithParam<ToneCase> {};

TEST_P(SmoothedTone, PeaksAtTheTonesColumnOnInteriorRows) {
    const ToneCase c = GetParam();
    // C is half the bins, rounded down, and is the number of frequency columns: 255 bins give 127.
    // With a step of 2 the 512 samples give 256 rows, stored one after another, so row i starts at
    // i * C.
    const int L = 512, dt = 2, C = c.bins / 2;
    const std::vector<double> out = RunGuarded(c.method.run, Tones(L, {c.f}), c.bins, dt, c.alpha, 1);
    // The columns span 0 to half the sampling rate, so one column is 1/(2C) of fs. A tone at 0.1
    // with 256 bins falls at 25.6 and must peak in column 26; 0.05 with 255 bins falls at 12.7,
    // hence column 13.
    const double dy = 1.0 / (2.0 * C);
    for (int i = 0; i < L / dt; ++i) {
        const int n = i * dt;
        // Near either end fewer lags fit on both sides of the row's sample, so the peak is not
        // held to its column there. With C = 128 the rows checked are those with n from 64 to 446.
        if (n < C / 2 || n > L - 1 - C / 2) continue;
        EXPECT_EQ(ArgMax(&out[i * C], C), std::lround(c.f / dy)) << "row " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    All, SmoothedTone,
    ::testing::Values(ToneCase{kChoiWilliams, 0.1, 256, kDefaultAlpha},
                      ToneCase{kChoiWilliams, 0.3, 256, kDefaultAlpha},
                      ToneCase{kChoiWilliams, 0.4109, 128, kDefaultAlpha},
                      ToneCase{kChoiWilliams, 0.2, 256, 1e-3},
                      ToneCase{kChoiWilliams, 0.05, 255, 0.0},
                      ToneCase{kConeShaped, 0.1, 256, kDefaultAlpha},
                      ToneCase{kConeShaped, 0.3, 256, kDefaultAlpha},
                      ToneCase{kConeShaped, 0.4109, 128, kDefaultAlpha},
                      ToneCase{kConeShaped, 0.2, 256, 1e-5},
                      ToneCase{kConeShaped, 0.05, 255, 0.0}),
    [](const auto& info) { return std::string(info.param.method.name) + "_" + std::to_string(info.index); });

struct ChirpCase {
    Method method;
    double alpha;
};
class SmoothedChirp : public ::testing::TestWithParam<ChirpCase> {};

TEST_P(SmoothedChirp, RidgeFollowsTheInstantaneousFrequency) {
    const ChirpCase c = GetParam();
    const int L = 512, bins = 256, C = 128, dt = 2;
    const double f0 = 0.1, f1 = 0.4;
    const std::vector<double> out = RunGuarded(c.method.run, Chirp(L, f0, f1), bins, dt, c.alpha, 1);
    for (int i = 0; i < L / dt; ++i) {
        const int n = i * dt;
        if (n < 96 || n > L - 96) continue;
        // The chirp's frequency at sample n, in columns and left unrounded: n = 256 gives (0.1 +
        // 0.15) * 256 = 64. The peak is a whole column, so a tolerance of one column allows for
        // rounding and a little more. The rows skipped at the ends are wider than in the tone
        // test, 96 samples on each side.
        const double expected = (f0 + (f1 - f0) * n / L) * 2.0 * C;
        EXPECT_LE(std::abs(ArgMax(&out[i * C], C) - expected), 1.0) << "row " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    All, SmoothedChirp,
    ::testing::Values(ChirpCase{kChoiWilliams, kDefaultAlpha}, ChirpCase{kChoiWilliams, 1e-8},
                      ChirpCase{kConeShaped, kDefaultAlpha}, ChirpCase{kConeShaped, 0.0}),
    [](const auto& info) { return std::string(info.param.method.name) + "_" + std::to_string(info.index); });

class SmoothedCrossTerm : public ::testing::TestWithParam<Method> {};

// Two tones at 0.1 and 0.3 fs, 512 samples, 256 bins, analytic: the Wigner-Ville
// distribution shows their cross-term at full strength, the smoothed ones at
// least 15 dB (20·log10, as the decibel image) below the auto-terms.
TEST_P(SmoothedCrossTerm, SuppressesTheCrossTermOfTwoTonesWhereWignerVilleShowsIt) {
    const int L = 512, bins = 256, C = 128, dt = 2;
    const std::vector<double> x = Tones(L, {0.1, 0.3});
    // The Wigner-Ville run is the control: same signal, grid and measurement as the smoothed run.
    // Without it a low smoothed figure could also mean that the measurement looks in the wrong
    // place.
    const CrossTerm wv = MeasureTwoTones(RunWv(x, bins, dt, 1), L, C, dt, 0.1, 0.3);
    const CrossTerm smoothed =
        MeasureTwoTones(RunGuarded(GetParam().run, x, bins, dt, kDefaultAlpha, 1), L, C, dt, 0.1, 0.3);
    // Ratios to the auto-term make the two distributions comparable whatever their scale. In
    // 20·log10 terms, -1 dB is a ratio of about 0.89 and -15 dB about 0.18.
    EXPECT_GT(Db(wv.cross / wv.autoTerm), -1.0);
    EXPECT_LT(Db(smoothed.cross / smoothed.autoTerm), -15.0);
}

INSTANTIATE_TEST_SUITE_P(All, SmoothedCrossTerm, ::testing::Values(kChoiWilliams, kConeShaped),
                         [](const auto& info) { return std::string(info.param.name); });

// A set of arguments with one thing wrong, so that the expected status does not hang on the order
// in which a kernel makes its checks. A badSample of 1 changes nothing, since the signal is all
// ones.
struct BadCase {
    bool nullX, nullOut;
    int len, bins, dt, analytic;
    double alpha, badSample;
    int status;
};
class SmoothedBad : public ::testing::TestWithParam<std::tuple<Method, BadCase>> {};

TEST_P(SmoothedBad, GivesItsStatusAndWritesNothing) {
    const auto& [method, c] = GetParam();
    std::vector<double> x(16, 1.0), out(256, kGuard);
    x[5] = c.badSample;
    EXPECT_EQ(method.run(c.nullX ? nullptr : x.data(), c.len, c.bins, c.dt, c.alpha, c.analytic,
                         c.nullOut ? nullptr : out.data()),
              c.status);
    for (double v : out) EXPECT_EQ(v, kGuard);
}

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
// Values follow the order of BadCase's fields. Some lengths are refused only in combination: 3
// samples at step 4 leave 3 / 4 = 0 rows, and 1 bin leaves 1 / 2 = 0 columns. An alpha of 0 is
// absent because it is valid, as the tone and chirp cases use it.
const BadCase kBadCases[] = {
    {true, false, 16, 16, 2, 1, 1e-6, 1, SptNullPointer},
    {false, true, 16, 16, 2, 1, 1e-6, 1, SptNullPointer},
    {false, false, 0, 16, 2, 1, 1e-6, 1, SptInvalidLength},
    {false, false, -3, 16, 2, 1, 1e-6, 1, SptInvalidLength},
    {false, false, 16, 1, 2, 1, 1e-6, 1, SptInvalidLength},
    {false, false, 16, 0, 2, 1, 1e-6, 1, SptInvalidLength},
    {false, false, 1, 16, 2, 1, 1e-6, 1, SptInvalidLength},
    {false, false, 3, 16, 4, 1, 1e-6, 1, SptInvalidLength},
    {false, false, 16, 16, 0, 1, 1e-6, 1, SptInvalidParameter},
    {false, false, 16, 16, -2, 1, 1e-6, 1, SptInvalidParameter},
    {false, false, 16, 16, 2, 2, 1e-6, 1, SptInvalidParameter},
    {false, false, 16, 16, 2, -1, 1e-6, 1, SptInvalidParameter},
    {false, false, 16, 16, 2, 1, 1e-6, kNaN, SptNonFiniteInput},
    {false, false, 16, 16, 2, 0, 1e-6, kInf, SptNonFiniteInput},
    {false, false, 16, 16, 2, 1, -1e-6, 1, SptInvalidParameter},
    {false, false, 16, 16, 2, 1, -0.5, 1, SptInvalidParameter},
    {false, false, 16, 16, 2, 1, kNaN, 1, SptInvalidParameter},
    {false, false, 16, 16, 2, 1, kInf, 1, SptInvalidParameter},
    {false, false, 16, 16, 2, 1, -kInf, 1, SptInvalidParameter},
};
// Combine pairs both kernels with the 19 bad cases, 38 tests in all. The index in the name keeps
// apart tests that share a kernel, as test names within a suite must be unique.
INSTANTIATE_TEST_SUITE_P(All, SmoothedBad,
                         ::testing::Combine(::testing::Values(kChoiWilliams, kConeShaped),
                                            ::testing::ValuesIn(kBadCases)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    std::to_string(info.index);
                         });

}  // namespace
