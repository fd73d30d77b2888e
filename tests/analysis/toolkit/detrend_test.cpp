// Wavelet detrending: the split is exact, polynomial trends are found, deeper
// levels are smoother, the shift-invariant trend moves with the signal, and
// every bad argument gives its status.
#include "analysis/toolkit/detrend.h"
#include "analysis/toolkit/wavelet_filters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

namespace {

// Releases a record with the toolkit's own free function, which must match the SptAllocCoeffWFBD
// that made it; plain delete would not.
struct RecordDeleter {
    void operator()(SptFilter* f) const { SptFreeCoeffWFBD(f); }
};
using Record = std::unique_ptr<SptFilter, RecordDeleter>;

// Owns the two filter records of one wavelet. Either pointer may be null after construction if its
// allocation fails, so LoadBank tests both before using them.
struct Bank {
    Record analysis{SptAllocCoeffWFBD()};
    Record synthesis{SptAllocCoeffWFBD()};
};

// Reads the bank named by label from the data directory. A failed allocation or any read status
// but success gives null, so each test asserts on the pointer before it dereferences the bank.
std::unique_ptr<Bank> LoadBank(const std::string& label)
{
    auto bank = std::make_unique<Bank>();
    const std::string path = std::string(KESTREL_DATA_DIR) + "/wavelets/" + label + ".txt";
    // The null checks come first and short-circuit, so the reader is not called with a missing
    // record.
    if (!bank->analysis || !bank->synthesis ||
        SptReadCoeffWFBD(path.c_str(), bank->analysis.get(), bank->synthesis.get()) != SptSuccess)
        return nullptr;
    return bank;
}

// A slow wave plus a fast one and a little deterministic noise.
std::vector<double> Wiggly(int len)
{
    std::vector<double> x(len);
    unsigned state = 12345u;
    for (int k = 0; k < len; ++k) {
        // Unsigned arithmetic wraps by definition, so the fixed seed gives the same sequence on
        // each run.
        state = state * 1103515245u + 12345u;
        // Fifteen bits give 0 to 32767, which become values from -0.5 up to just below 0.5; after
        // the factor 0.2 below, the noise stays within ±0.1.
        const double noise = ((state >> 16) & 0x7fff) / 32768.0 - 0.5;
        x[k] = 2.0 * std::sin(2.0 * M_PI * k / 700.0) + 0.4 * std::sin(1.3 * k) + 0.2 * noise + 0.003 * k;
    }
    return x;
}

// Both outputs and the status of one call. The member order matters, because Detrended fills it by
// position.
struct Split {
    std::vector<double> detrend, trend;
    int status;
};

// Runs one split into fresh zeroed vectors as long as x. The status is handed back unchecked, so
// callers must test it before they trust the values. init and final carry no length of their own;
// the tests pass either null or arrays as long as the signal.
Split Detrended(const std::vector<double>& x, const Bank& bank, double level, int extension, int shift,
          const double* init = nullptr, const double* final = nullptr)
{
    const int len = static_cast<int>(x.size());
    Split s{std::vector<double>(len), std::vector<double>(len), 0};
    s.status = SptDetrend(x.data(), len, level, extension, init, final, bank.analysis.get(), bank.synthesis.get(),
                          shift, s.detrend.data(), s.trend.data());
    return s;
}

// Sum of squared second differences: 0 for any straight line, and 4 for {0, 1, 0}, since (0 - 2 +
// 0)² = 4. Fewer than three samples give 0, and writing the bound as k + 1 < size keeps the
// unsigned arithmetic from wrapping on an empty vector.
double Roughness(const std::vector<double>& t)
{
    double sum = 0.0;
    for (size_t k = 1; k + 1 < t.size(); ++k) sum += std::pow(t[k + 1] - 2.0 * t[k] + t[k - 1], 2);
    return sum;
}

const int kModes[] = {SptZeroPadding, SptSymmetric, SptPeriodic, SptSpline, SptUserDefined,
                      SptFirstDerivative, SptSecondDerivative};

// The parameter is the pair (extension mode, shift flag); the suite crosses the seven modes with
// both flags.
class DetrendEveryMode : public ::testing::TestWithParam<std::tuple<int, int>> {};

// Splits the same signal at three levels and adds the parts back sample by sample. The sum alone
// would also hold for a useless trend, such as all zeros, so the interior check on the detrended
// part is needed as well.
TEST_P(DetrendEveryMode, TrendPlusDetrendedIsTheSignal)
{
    const auto [mode, shift] = GetParam();
    auto bank = LoadBank("db4");
    ASSERT_NE(bank, nullptr);
    const std::vector<double> x = Wiggly(1000);
    // Different constants at the two ends, neither continuing the signal, so the user-defined mode
    // meets a jump at both boundaries.
    const std::vector<double> init(1000, 1.5), final(1000, -2.0);
    for (double level : {0.0, 0.5, 1.0}) {
        const Split s = Detrended(x, *bank, level, mode, shift, init.data(), final.data());
        ASSERT_EQ(s.status, SptSuccess);
        for (size_t k = 0; k < x.size(); ++k) {
            ASSERT_TRUE(std::isfinite(s.trend[k]));
            ASSERT_NEAR(s.trend[k] + s.detrend[k], x[k], 1e-9);
        }
        // Below the deepest level the trend follows the slow wave in the
        // interior whatever the boundary; at the deepest one the trend is as wide
        // as the signal, so an extrapolating mode may dominate it.
        if (level == 1.0) continue;
        double err = 0.0;
        // Leaves out 300 samples at each end, where the extension can reach into the trend.
        for (size_t k = 300; k < 700; ++k) err = std::max(err, std::fabs(s.detrend[k]));
        // The fast wave and the noise together reach at most 0.4 + 0.1 = 0.5, so the bound leaves
        // 1.5 for slow content that leaks into the detrended part.
        EXPECT_LT(err, 2.0) << "level " << level;
    }
}

// Compares for exact equality, so any dependence on state kept between calls or on uninitialised
// memory would show. A NaN would fail too, since it is not equal to itself. The user-defined mode
// runs here with null init and final, and must still succeed.
TEST_P(DetrendEveryMode, SameResultTwice)
{
    const auto [mode, shift] = GetParam();
    auto bank = LoadBank("sym5");
    ASSERT_NE(bank, nullptr);
    const std::vector<double> x = Wiggly(777);
    const Split a = Detrended(x, *bank, 0.7, mode, shift);
    const Split b = Detrended(x, *bank, 0.7, mode, shift);
    ASSERT_EQ(a.status, SptSuccess);
    EXPECT_EQ(a.trend, b.trend);
    EXPECT_EQ(a.detrend, b.detrend);
}

INSTANTIATE_TEST_SUITE_P(ModesAndShifts, DetrendEveryMode,
                         ::testing::Combine(::testing::ValuesIn(kModes), ::testing::Values(0, 1)));

// ---- Polynomial trends, over the shipped banks ----

struct PolyCase {
    const char* label;
    bool reproducesLines; // at least two vanishing moments of the analysis high-pass
};

// GoogleTest finds this by argument-dependent lookup; without it, a failing case would be printed
// as raw bytes, pointer value included.
void PrintTo(const PolyCase& c, std::ostream* os) { *os << c.label; }

class DetrendPolynomial : public ::testing::TestWithParam<PolyCase> {};

// Gives each bank a signal that is nothing but trend and expects a detrended part of zero at the
// shallowest and deepest levels, for both shift flags. The extension must continue the signal
// exactly, or the boundary would add detail of its own.
TEST_P(DetrendPolynomial, PureTrendIsReturnedAsTheTrend)
{
    auto bank = LoadBank(GetParam().label);
    ASSERT_NE(bank, nullptr);
    const int len = 600;
    std::vector<double> constant(len, 3.25), line(len);
    for (int k = 0; k < len; ++k) line[k] = -4.0 + 0.02 * k;
    for (int shift : {0, 1}) {
        for (double level : {0.0, 1.0}) {
            // The symmetric extension of a constant and the first-derivative
            // extension of a line continue them exactly, so nothing is detail.
            Split s = Detrended(constant, *bank, level, SptSymmetric, shift);
            ASSERT_EQ(s.status, SptSuccess);
            for (int k = 0; k < len; ++k) ASSERT_NEAR(s.detrend[k], 0.0, 1e-9) << "constant, k " << k;
            // With only one vanishing moment, as for haar and bior1.3, the high-pass cancels
            // constants but not slopes, so a line would leave detail behind.
            if (!GetParam().reproducesLines) continue;
            s = Detrended(line, *bank, level, SptFirstDerivative, shift);
            ASSERT_EQ(s.status, SptSuccess);
            for (int k = 0; k < len; ++k) ASSERT_NEAR(s.detrend[k], 0.0, 1e-8) << "line, k " << k;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    ShippedBanks, DetrendPolynomial,
    ::testing::Values(PolyCase{"haar", false}, PolyCase{"db2", true}, PolyCase{"db3", true},
                      PolyCase{"db4", true}, PolyCase{"db5", true}, PolyCase{"db6", true},
                      PolyCase{"db7", true}, PolyCase{"db8", true}, PolyCase{"db9", true},
                      PolyCase{"db10", true}, PolyCase{"sym2", true}, PolyCase{"sym3", true},
                      PolyCase{"sym4", true}, PolyCase{"sym5", true}, PolyCase{"sym6", true},
                      PolyCase{"sym7", true}, PolyCase{"sym8", true}, PolyCase{"coif1", true},
                      PolyCase{"coif2", true}, PolyCase{"coif3", true}, PolyCase{"coif4", true},
                      PolyCase{"coif5", true}, PolyCase{"bior1.3", false}, PolyCase{"bior2.2", true},
                      PolyCase{"bior2.4", true}, PolyCase{"bior3.3", true}, PolyCase{"bior4.4", true},
                      PolyCase{"bior6.8", true}),
    [](const ::testing::TestParamInfo<PolyCase>& info) {
        // GoogleTest parameter names may hold only letters, digits and underscores, so "bior1.3"
        // becomes "bior1_3".
        std::string name = info.param.label;
        for (char& c : name)
            if (c == '.') c = '_';
        return name;
    });

// ---- Worked by hand with Haar on x = {1, 3, 5, 9}: one level (level 0) ----

TEST(Detrend, HaarOneLevelByHand)
{
    auto bank = LoadBank("haar");
    ASSERT_NE(bank, nullptr);
    const std::vector<double> x = {1.0, 3.0, 5.0, 9.0};
    // Decimated: the mean of each pair (x[0], x[1]), (x[2], x[3]), whatever the mode.
    Split s = Detrended(x, *bank, 0.0, SptZeroPadding, 0);
    ASSERT_EQ(s.status, SptSuccess);
    // Four samples make two whole pairs, so no extended value is needed: (1 + 3)/2 = 2 and (5 +
    // 9)/2 = 7.
    const double decimated[] = {2.0, 2.0, 7.0, 7.0};
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(s.trend[k], decimated[k], 1e-12);
    // Undecimated: (x[k−1] + 2·x[k] + x[k+1]) / 4, periodic: 14/4, 12/4, 22/4, 24/4.
    s = Detrended(x, *bank, 0.0, SptPeriodic, 1);
    ASSERT_EQ(s.status, SptSuccess);
    // The same numbers come from averaging both pairings: {2, 2, 7, 7} and, shifted by one with
    // wrap-around, {5, 4, 4, 5}. At k = 0 that is (2 + 5)/2 = 3.5.
    const double undecimated[] = {3.5, 3.0, 5.5, 6.0};
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(s.trend[k], undecimated[k], 1e-12);
}

TEST(Detrend, DeeperLevelGivesASmootherTrend)
{
    auto bank = LoadBank("db4");
    ASSERT_NE(bank, nullptr);
    const std::vector<double> x = Wiggly(4096);
    for (int shift : {0, 1}) {
        const Split deep = Detrended(x, *bank, 1.0, SptSymmetric, shift);
        const Split shallow = Detrended(x, *bank, 0.2, SptSymmetric, shift);
        ASSERT_EQ(deep.status, SptSuccess);
        ASSERT_EQ(shallow.status, SptSuccess);
        // Asks for at least a tenfold drop, so a level that is ignored, or only weakly applied,
        // fails.
        EXPECT_LT(Roughness(deep.trend), 0.1 * Roughness(shallow.trend)) << "shift " << shift;
    }
}

// Rotating the input must rotate the trend by the same amount. This needs the periodic mode,
// because under the others the rotation would change what lies beyond the ends.
TEST(Detrend, ShiftInvariantTrendMovesWithTheSignal)
{
    auto bank = LoadBank("bior4.4");
    ASSERT_NE(bank, nullptr);
    // The move is odd, so a trend tied to fixed pairs of samples would not follow it.
    const int len = 512, move = 37;
    const std::vector<double> x = Wiggly(len);
    std::vector<double> moved(len);
    for (int k = 0; k < len; ++k) moved[(k + move) % len] = x[k];
    for (double level : {0.3, 1.0}) {
        const Split a = Detrended(x, *bank, level, SptPeriodic, 1);
        const Split b = Detrended(moved, *bank, level, SptPeriodic, 1);
        ASSERT_EQ(a.status, SptSuccess);
        ASSERT_EQ(b.status, SptSuccess);
        // Sample k is looked up at its rotated place: k = 500 is found at 537 mod 512 = 25.
        for (int k = 0; k < len; ++k) ASSERT_NEAR(b.trend[(k + move) % len], a.trend[k], 1e-9) << k;
    }
}

TEST(Detrend, LargeSignalCompletes)
{
    auto bank = LoadBank("db10");
    ASSERT_NE(bank, nullptr);
    const std::vector<double> x = Wiggly(200000);
    const Split s = Detrended(x, *bank, 1.0, SptSecondDerivative, 1);
    ASSERT_EQ(s.status, SptSuccess);
    // A spot check in the middle; the test is mainly about finishing with a success status at this
    // length.
    EXPECT_NEAR(s.trend[100000] + s.detrend[100000], x[100000], 1e-9);
}

// ---- Bad arguments ----

TEST(Detrend, BadArgumentsGiveTheirStatus)
{
    auto bank = LoadBank("db4"); // 8 taps
    ASSERT_NE(bank, nullptr);
    const SptFilter* an = bank->analysis.get();
    const SptFilter* syn = bank->synthesis.get();
    std::vector<double> x(64, 1.0), d(64), t(64);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Leaves init and final null, so each line below varies just the arguments under test.
    auto call = [&](const double* xp, int len, double level, int ext, const SptFilter* a, const SptFilter* s,
                    int shift, double* dp, double* tp) {
        return SptDetrend(xp, len, level, ext, nullptr, nullptr, a, s, shift, dp, tp);
    };
    // The valid call comes first: it shows that the shared arguments are good, so each later
    // status is caused by the one that changed.
    EXPECT_EQ(call(x.data(), 64, 0.5, SptSymmetric, an, syn, 1, d.data(), t.data()), SptSuccess);
    EXPECT_EQ(call(nullptr, 64, 0.5, SptSymmetric, an, syn, 1, d.data(), t.data()), SptNullPointer);
    EXPECT_EQ(call(x.data(), 64, 0.5, SptSymmetric, an, syn, 1, nullptr, t.data()), SptNullPointer);
    EXPECT_EQ(call(x.data(), 64, 0.5, SptSymmetric, an, syn, 1, d.data(), nullptr), SptNullPointer);
    EXPECT_EQ(call(x.data(), 64, 0.5, SptSymmetric, nullptr, syn, 1, d.data(), t.data()), SptNullPointer);
    EXPECT_EQ(call(x.data(), 64, 0.5, SptSymmetric, an, nullptr, 1, d.data(), t.data()), SptNullPointer);
    EXPECT_EQ(call(x.data(), 64, -0.01, SptSymmetric, an, syn, 1, d.data(), t.data()), SptInvalidParameter);
    EXPECT_EQ(call(x.data(), 64, 1.01, SptSymmetric, an, syn, 1, d.data(), t.data()), SptInvalidParameter);
    EXPECT_EQ(call(x.data(), 64, nan, SptSymmetric, an, syn, 1, d.data(), t.data()), SptInvalidParameter);
    EXPECT_EQ(call(x.data(), 64, inf, SptSymmetric, an, syn, 1, d.data(), t.data()), SptInvalidParameter);
    EXPECT_EQ(call(x.data(), 64, 0.5, -1, an, syn, 1, d.data(), t.data()), SptInvalidParameter);
    EXPECT_EQ(call(x.data(), 64, 0.5, 7, an, syn, 1, d.data(), t.data()), SptInvalidParameter);
    EXPECT_EQ(call(x.data(), 64, 0.5, SptSymmetric, an, syn, 2, d.data(), t.data()), SptInvalidParameter);
    EXPECT_EQ(call(x.data(), 64, 0.5, SptSymmetric, an, syn, -1, d.data(), t.data()), SptInvalidParameter);
    EXPECT_EQ(call(x.data(), 0, 0.5, SptSymmetric, an, syn, 1, d.data(), t.data()), SptInvalidLength);
    // The length must be at least the filter's: 7 samples are one short of the 8 taps, and the
    // next call shows that exactly 8 are enough.
    EXPECT_EQ(call(x.data(), 7, 0.5, SptSymmetric, an, syn, 1, d.data(), t.data()), SptInvalidLength);
    EXPECT_EQ(call(x.data(), 8, 0.5, SptSymmetric, an, syn, 1, d.data(), t.data()), SptSuccess);

    // Empty, null and non-finite filters.
    SptFilter empty{nullptr, 0, nullptr, 0};
    // This record has both null arrays and zero lengths; the null pointer is the status reported.
    EXPECT_EQ(call(x.data(), 64, 0.5, SptSymmetric, &empty, syn, 1, d.data(), t.data()), SptNullPointer);
    // Borrows the loaded arrays, so the pointers are valid and only the zero low-pass length can
    // be refused. These stack records own nothing and must not go through RecordDeleter.
    SptFilter noTaps{an->lowPass, 0, an->highPass, an->highLen};
    EXPECT_EQ(call(x.data(), 64, 0.5, SptSymmetric, an, &noTaps, 1, d.data(), t.data()), SptInvalidLength);
    // Works on a copy, so the NaN does not spoil the loaded bank that later calls still use.
    std::vector<double> bad(an->lowPass, an->lowPass + an->lowLen);
    bad[3] = nan;
    SptFilter nonFinite{bad.data(), an->lowLen, an->highPass, an->highLen};
    EXPECT_EQ(call(x.data(), 64, 0.5, SptSymmetric, &nonFinite, syn, 1, d.data(), t.data()), SptNonFiniteInput);

    // Non-finite samples are refused, and a trend that overflows is reported;
    // neither writes the outputs.
    for (const double bad : {nan, -inf}) {
        std::vector<double> y = x;
        y[17] = bad;
        // Earlier successful calls have written d, so it is refilled with a marker that shows
        // whether the refused call touched it.
        std::fill(d.begin(), d.end(), 7.0);
        EXPECT_EQ(call(y.data(), 64, 0.5, SptSymmetric, an, syn, 1, d.data(), t.data()), SptNonFiniteInput);
        EXPECT_EQ(d[0], 7.0);
    }
    // The samples themselves are finite, so the input check passes; 1.7e308 · 1.414 is about
    // 2.4e308, above the limit near 1.8e308, and the failure appears only in the result.
    const std::vector<double> huge(64, 1.7e308);  // the low-pass gain √2 takes it past the largest double
    std::fill(d.begin(), d.end(), 7.0);
    EXPECT_EQ(call(huge.data(), 64, 0.5, SptSymmetric, an, syn, 1, d.data(), t.data()), SptResultNotFinite);
    EXPECT_EQ(d[0], 7.0);
}

} // namespace
