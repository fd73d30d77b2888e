/*
 * Compares the library's STFT spectrogram with a direct evaluation of its definition, then checks
 * output size, peak positions, row ranges and refusals. Input runs through RunStft, which
 * surrounds the output buffer with guard values and returns the values between them; DirectStft
 * builds the same matrix in row-major order from Extended, which supplies samples beyond the
 * record. The direct sum costs rows × columns × taps, so it serves short records only, and longer
 * ones are judged by where known tones and chirps peak. The error cases bypass RunStft, because
 * they expect a status other than success and an untouched buffer.
 */
#include "analysis/toolkit/stft.h"
#include "analysis/toolkit/spt_types.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <numbers>
#include <vector>

namespace {

constexpr double kPi = std::numbers::pi;
// A squared magnitude cannot be negative, so a cell that still holds this value was not written.
constexpr double kGuard = -12345.0;

// x̃[k] by the textbook definitions of the modes tested here.
double Extended(const std::vector<double>& x, long long k, int mode, const std::vector<double>& init,
                const std::vector<double>& final) {
    // 64-bit, so that 2·L and the index arithmetic below cannot overflow for an int length.
    const long long L = static_cast<long long>(x.size());
    if (k >= 0 && k < L) return x[k];
    switch (mode) {
    case SptSymmetric: {
        // The half-sample mirror repeats the end samples and has period 2L. Since % keeps the sign
        // of k, 2L is added before the second %. With L = 5, k = −1 gives m = 9 and x[0], and k =
        // 5 gives m = 5 and x[4].
        long long m = ((k % (2 * L)) + 2 * L) % (2 * L);
        return m < L ? x[m] : x[2 * L - 1 - m];
    }
    case SptPeriodic: return x[((k % L) + L) % L];
    case SptUserDefined: {
        if (k < 0) {
            // init is aligned to its end: its last value is sample −1. With 5 values, k = −1 reads
            // init[4] and k = −6 gives index −1, hence 0.
            const long long idx = static_cast<long long>(init.size()) + k;
            return idx >= 0 ? init[idx] : 0.0;
        }
        // final is aligned to its start, so final[0] is sample L; past its last value the signal
        // is 0.
        const long long idx = k - L;
        return idx < static_cast<long long>(final.size()) ? final[idx] : 0.0;
    }
    default: return 0.0;
    }
}

// S[i, j] = |Σ_k w[k] x̃[i·dM + k − ⌊W/2⌋] e^{−i2πjk/N}|², summed directly over all W taps.
std::vector<double> DirectStft(const std::vector<double>& x, const std::vector<double>& w, int dM, int N,
                               int mode, const std::vector<double>& init = {},
                               const std::vector<double>& final = {}) {
    const int L = static_cast<int>(x.size()), W = static_cast<int>(w.size());
    // The last row is centred at or just before sample L: 40 samples with step 2 give 21 rows, the
    // last at sample 40. Columns stop short of the Nyquist bin, so N = 16 keeps bins 0 to 7.
    const int rows = L / dM + 1, cols = N / 2;
    std::vector<double> s(rows * cols);
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < cols; ++j) {
            // Row i starts at sample i·dM − ⌊W/2⌋, so row 0 with 8 taps covers −4 to 3. The phase
            // counts from the first tap, not from sample 0, which changes only the phase of the
            // sum and not its squared magnitude. When W exceeds N the exponential simply repeats
            // with period N.
            std::complex<double> sum = 0.0;
            for (int k = 0; k < W; ++k)
                sum += w[k] * Extended(x, static_cast<long long>(i) * dM + k - W / 2, mode, init, final) *
                       std::polar(1.0, -2 * kPi * j * k / N);
            s[i * cols + j] = std::norm(sum);
        }
    return s;
}

// Symmetric Hann window whose first and last taps are 0. A single tap stays 1, because W − 1 would
// be a zero divisor; the W > 1 test in the loop condition sees to that.
std::vector<double> Hann(int W) {
    std::vector<double> w(W, 1.0);
    for (int k = 0; k < W && W > 1; ++k) w[k] = 0.5 - 0.5 * std::cos(2 * kPi * k / (W - 1));
    return w;
}

// The ramp makes the two ends of the record differ, so zero, mirrored and periodic extension lead
// to different sums near the ends.
std::vector<double> TestSignal(int L) {
    std::vector<double> x(L);
    for (int m = 0; m < L; ++m) x[m] = std::sin(0.37 * m) + 0.5 * std::cos(1.9 * m + 0.2) + 0.01 * m;
    return x;
}

// Runs the STFT into a buffer with guards on both sides; checks the guards.
std::vector<double> RunStft(const std::vector<double>& x, std::vector<double> w, int dM, int N, int mode,
                        const std::vector<double>& init = {}, const std::vector<double>& final = {}) {
    const int L = static_cast<int>(x.size());
    const int size = (L / dM + 1) * (N / 2);
    // One extra cell on each side; passing out.data() + 1 puts a guard directly before the first
    // value and another directly after the last.
    std::vector<double> out(size + 2, kGuard);
    SptWindowInfo info{w.data(), static_cast<int>(w.size()), dM, N};
    // Empty init and final become null pointers, so modes that have no use for them are run
    // without them.
    const int status = SptRealSTFTSpectrogram(x.data(), L, info, mode, init.empty() ? nullptr : init.data(),
                                              final.empty() ? nullptr : final.data(), out.data() + 1);
    EXPECT_EQ(status, SptSuccess);
    EXPECT_EQ(out.front(), kGuard);
    EXPECT_EQ(out.back(), kGuard);
    std::vector<double> s(out.begin() + 1, out.end() - 1);
    for (double v : s) EXPECT_TRUE(std::isfinite(v));
    return s;
}

// The field order matters, as the cases below are brace lists: signal length, window length, step,
// transform size, extension mode.
struct StftCase {
    int len, wLen, dM, N, mode;
};
class StftDirect : public ::testing::TestWithParam<StftCase> {};

TEST_P(StftDirect, EqualsTheDirectSum) {
    const StftCase c = GetParam();
    const std::vector<double> x = TestSignal(c.len);
    const std::vector<double> w = Hann(c.wLen);
    // In the user-defined case the window has 10 taps, giving 5 values per side. Row 0 reads
    // samples −5 to 4, thus all of init; row 7, at sample 28, reads 23 to 32, thus final[0] to
    // final[2].
    std::vector<double> init(c.wLen / 2), final(c.wLen / 2);
    // The two ramps differ in start and slope, so swapping or reversing the sides would change the
    // sums.
    for (size_t k = 0; k < init.size(); ++k) init[k] = 0.3 * k - 1.0, final[k] = 2.0 - 0.1 * k;
    const bool user = c.mode == SptUserDefined;
    const std::vector<double> s = RunStft(x, w, c.dM, c.N, c.mode, user ? init : std::vector<double>{},
                                      user ? final : std::vector<double>{});
    // init and final are passed in every mode, but Extended reads them in the user-defined one
    // only.
    const std::vector<double> expected = DirectStft(x, w, c.dM, c.N, c.mode, init, final);
    ASSERT_EQ(s.size(), expected.size());
    // The tolerance is relative to the largest value of the matrix: cells near zero come from
    // cancellation and have no useful relative accuracy of their own.
    const double scale = *std::max_element(expected.begin(), expected.end());
    for (size_t k = 0; k < s.size(); ++k) EXPECT_NEAR(s[k], expected[k], 1e-11 * scale) << k;
}

// In the one-tap case row 20 lies just past the record and must be zero.
INSTANTIATE_TEST_SUITE_P(
    Interior, StftDirect,
    ::testing::Values(StftCase{40, 8, 2, 16, SptZeroPadding}, StftCase{33, 7, 3, 10, SptZeroPadding},
                      StftCase{20, 1, 1, 4, SptZeroPadding},
                      StftCase{50, 24, 5, 8, SptZeroPadding},   // window folded modulo N
                      StftCase{5, 16, 1, 2, SptZeroPadding},    // window longer than the signal
                      StftCase{64, 16, 2, 32, SptZeroPadding}));

// These repeat shapes from the list above with modes that take values from beyond the ends, so the
// first and last rows change.
INSTANTIATE_TEST_SUITE_P(
    Boundaries, StftDirect,
    ::testing::Values(StftCase{40, 8, 2, 16, SptSymmetric}, StftCase{33, 7, 3, 10, SptPeriodic},
                      StftCase{30, 10, 4, 16, SptUserDefined}, StftCase{50, 24, 5, 8, SptSymmetric}));

// A record whose whole result would pass INT_MAX values still gives a range
// of rows, the same as a shorter record gives them where their frames agree.
TEST(Stft, ARangeOfARecordTooLongToHoldWholeIsGiven) {
    const int len = 131072, n = 65536;  // 131 073 rows of 32 768 values whole
    std::vector<double> x(len);
    for (int k = 0; k < len; ++k) x[k] = std::sin(0.01 * k) + 0.001 * (k % 7);
    std::vector<double> win(64, 1.0);
    const SptWindowInfo info{win.data(), 64, 1, n};
    // Room for one value is enough because the call has to refuse before it writes: 131073 · 32768
    // is 4295000064, above INT_MAX.
    std::vector<double> whole(1);
    EXPECT_EQ(SptRealSTFTSpectrogram(x.data(), len, info, SptSymmetric, nullptr, nullptr, whole.data()),
              SptInvalidLength);
    std::vector<double> rows(2 * n / 2), shorter(2 * n / 2);
    // Rows 10 and 11 with 64 taps read samples −22 to 42. Both records share these samples and
    // their mirror at the start, so the results can be compared for exact equality.
    ASSERT_EQ(SptRealSTFTSpectrogramRows(x.data(), len, info, SptSymmetric, nullptr, nullptr, 10, 2, rows.data()),
              SptSuccess);
    ASSERT_EQ(SptRealSTFTSpectrogramRows(x.data(), 1000, info, SptSymmetric, nullptr, nullptr, 10, 2,
                                         shorter.data()),
              SptSuccess);
    EXPECT_EQ(rows, shorter);
}

TEST(Stft, SizeIsLenOverStepPlusOneByHalfTheTransform) {
    // 1000 samples, step 2, N 256: 501 rows by 128 columns (guards checked by Run).
    const std::vector<double> x = TestSignal(1000);
    EXPECT_EQ(RunStft(x, Hann(64), 2, 256, SptSymmetric).size(), 501u * 128u);
    // Both divisions round down: 1000/3 + 1 = 334 rows and 255/2 = 127 columns.
    EXPECT_EQ(RunStft(x, Hann(64), 3, 255, SptZeroPadding).size(), 334u * 127u);
}

TEST(Stft, ToneAndChirpPeakAtTheirFrequencyOnInteriorRows) {
    const double fs = 1000.0;
    const int L = 2048, W = 64, dM = 2, N = 256;
    const double dy = fs / N;
    // Tone at 123.4 Hz; chirp from 50 Hz rising 0.1 Hz per sample.
    std::vector<double> tone(L), chirp(L);
    for (int m = 0; m < L; ++m) {
        tone[m] = std::cos(2 * kPi * 123.4 * m / fs);
        chirp[m] = std::cos(2 * kPi * (50.0 * m + 0.05 * m * m) / fs);
    }
    const std::vector<double> st = RunStft(tone, Hann(W), dM, N, SptZeroPadding);
    const std::vector<double> sc = RunStft(chirp, Hann(W), dM, N, SptZeroPadding);
    const int cols = N / 2;
    // From row 32, sample 64, up to but not including row 992 the whole window lies inside the
    // record, so padding cannot shift a peak.
    for (int i = W / dM; i < L / dM - W / dM; i += 37) {
        const auto rowT = st.begin() + i * cols;
        // A column is 3.90625 Hz wide, so 123.4 Hz lies at 31.59 and the peak must be in column
        // 32.
        EXPECT_EQ(std::max_element(rowT, rowT + cols) - rowT, std::lround(123.4 / dy)) << i;
        // The 64 taps cover i·dM − 32 to i·dM + 31, whose mean is half a sample before i·dM.
        const double n = i * dM - 0.5;  // frame centre
        const double f = 50.0 + 0.1 * n;
        if (f > 0.45 * fs) continue;
        const auto rowC = sc.begin() + i * cols;
        // The chirp sweeps about 6.3 Hz within one window, more than a column, so one column of
        // deviation is allowed.
        EXPECT_LE(std::abs((std::max_element(rowC, rowC + cols) - rowC) - f / dy), 1.0) << i;
    }
}

// One refused call: which pointers are null, the sizes, the values planted in signal and window,
// and the status expected.
struct BadCase {
    const char* what;
    bool nullX, nullWin, nullOut, nullInit;
    int len, wLen, dM, N, mode;
    double badSample, badWeight;
    int status;
};
class StftBad : public ::testing::TestWithParam<BadCase> {};

TEST_P(StftBad, GivesItsStatusAndWritesNothing) {
    const BadCase c = GetParam();
    // The buffers fit the regular arguments of 16 samples and 8 taps, with 4 values beyond each
    // end.
    std::vector<double> x(16, 1.0), w(8, 1.0), init(4, 0.0);
    x[3] = c.badSample;
    w[2] = c.badWeight;
    std::vector<double> out(64, kGuard);
    SptWindowInfo info{c.nullWin ? nullptr : w.data(), c.wLen, c.dM, c.N};
    // The last boundary pointer is valid throughout, so the null init case fails for init alone.
    EXPECT_EQ(SptRealSTFTSpectrogram(c.nullX ? nullptr : x.data(), c.len, info, c.mode,
                                     c.nullInit ? nullptr : init.data(), init.data(),
                                     c.nullOut ? nullptr : out.data()),
              c.status)
        << c.what;
    for (double v : out) EXPECT_EQ(v, kGuard) << c.what;
}

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
// Each case spoils one argument and leaves the others usable, so the status can be traced to it. N
// = 1 would give no column, and the case with too many values asks for 17 · 1073741823 of them.
// Tests are named by index because the descriptions contain spaces, which GoogleTest names may
// not.
INSTANTIATE_TEST_SUITE_P(
    All, StftBad,
    ::testing::Values(BadCase{"null x", true, false, false, false, 16, 8, 2, 8, 1, 1, 1, SptNullPointer},
                      BadCase{"null win", false, true, false, false, 16, 8, 2, 8, 1, 1, 1, SptNullPointer},
                      BadCase{"null out", false, false, true, false, 16, 8, 2, 8, 1, 1, 1, SptNullPointer},
                      BadCase{"null init", false, false, false, true, 16, 8, 2, 8, SptUserDefined, 1, 1, SptNullPointer},
                      BadCase{"len 0", false, false, false, false, 0, 8, 2, 8, 1, 1, 1, SptInvalidLength},
                      BadCase{"w_len 0", false, false, false, false, 16, 0, 2, 8, 1, 1, 1, SptInvalidLength},
                      BadCase{"N 1", false, false, false, false, 16, 8, 2, 1, 1, 1, 1, SptInvalidLength},
                      BadCase{"N 0", false, false, false, false, 16, 8, 2, 0, 1, 1, 1, SptInvalidLength},
                      BadCase{"too many values", false, false, false, false, 16, 8, 1, 2147483647, 1, 1, 1, SptInvalidLength},
                      BadCase{"dM 0", false, false, false, false, 16, 8, 0, 8, 1, 1, 1, SptInvalidParameter},
                      BadCase{"dM -2", false, false, false, false, 16, 8, -2, 8, 1, 1, 1, SptInvalidParameter},
                      BadCase{"mode 7", false, false, false, false, 16, 8, 2, 8, 7, 1, 1, SptInvalidParameter},
                      BadCase{"mode -1", false, false, false, false, 16, 8, 2, 8, -1, 1, 1, SptInvalidParameter},
                      BadCase{"NaN sample", false, false, false, false, 16, 8, 2, 8, 1, kNaN, 1, SptNonFiniteInput},
                      BadCase{"infinite weight", false, false, false, false, 16, 8, 2, 8, 1, 1, kInf, SptNonFiniteInput}),
    [](const ::testing::TestParamInfo<BadCase>& info) { return "case" + std::to_string(info.index); });

}  // namespace
