/*
 * Checks the one-sided power spectrum that overwrites its signal, the averaged Welch spectrum that
 * writes to a buffer of its own, the rule that chooses between them by length, and the search for
 * extremes. Expected values come from a direct DFT, from closed forms for tones and constants, and
 * from Parseval's sum. Failing calls are held to their status and to leaving the caller's data as
 * it was. Forced memory failures and the worker count are state outside any one call, so the tests
 * that set them also put them back.
 */
#include "analysis/toolkit/fft_plans.h"
#include "analysis/toolkit/parallel_rows.h"
#include "analysis/toolkit/spectrum.h"
#include "analysis/toolkit/spt_types.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <complex>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

namespace {

constexpr double kPi = std::numbers::pi;

// One-sided power from a direct DFT: |X0|²/n², 2|Xk|²/n² below n/2, |X_{n/2}|²/n².
std::vector<double> DirectPower(const std::vector<double>& x) {
    const int n = static_cast<int>(x.size());
    // The result keeps the signal's length, with zeros above n/2, because Spectrum writes its
    // output over its n input samples.
    std::vector<double> p(n, 0.0);
    for (int k = 0; k <= n / 2; ++k) {
        std::complex<double> sum = 0.0;
        for (int m = 0; m < n; ++m) sum += x[m] * std::polar(1.0, -2 * kPi * k * m / n);
        // The factor 2 folds in the mirrored negative frequency. Bin 0 has no mirror, and neither
        // has n/2 when n is even: for n = 10 bins 1 to 4 are doubled and bin 5 is not, while for n
        // = 7 bins 1 to 3 all are.
        p[k] = std::norm(sum) / (double(n) * n) * ((k > 0 && 2 * k < n) ? 2.0 : 1.0);
    }
    return p;
}

class SpectrumSizes : public ::testing::TestWithParam<int> {};

TEST_P(SpectrumSizes, EqualsTheDirectDftAndLeavesTheRestZero) {
    const int n = GetParam();
    std::vector<double> x(n);
    for (int m = 0; m < n; ++m) x[m] = std::sin(0.9 * m) + 0.3 * std::cos(2.1 * m) + 0.05 * m;
    const std::vector<double> expected = DirectPower(x);
    // The signal sits between two guard values, so a write just before or just after its n samples
    // shows up.
    std::vector<double> guarded(n + 2, -1.0);
    std::copy(x.begin(), x.end(), guarded.begin() + 1);
    ASSERT_EQ(Spectrum(guarded.data() + 1, n), SptSuccess);
    EXPECT_EQ(guarded.front(), -1.0);
    EXPECT_EQ(guarded.back(), -1.0);
    double total = 0, energy = 0;
    for (int k = 0; k < n; ++k) {
        EXPECT_NEAR(guarded[k + 1], expected[k], 1e-12) << k;
        total += guarded[k + 1];
        energy += x[k] * x[k];
    }
    // The one-sided powers add up to the mean square of the signal, which would fail if the
    // doubling were wrong at DC or at n/2.
    EXPECT_NEAR(total, energy / n, 1e-10);  // Parseval
}

INSTANTIATE_TEST_SUITE_P(AnyLength, SpectrumSizes, ::testing::Values(1, 2, 3, 7, 10, 64, 255, 1000));

struct ToneCase {
    int n, bin;
    double amplitude, phase;
};
class SpectrumTones : public ::testing::TestWithParam<ToneCase> {};

TEST_P(SpectrumTones, ToneOnABinShowsHalfItsSquaredAmplitude) {
    const ToneCase c = GetParam();
    std::vector<double> x(c.n);
    // The tone makes a whole number of cycles in n samples, so nothing leaks into other bins.
    // Amplitude 3 on bin 13 of 100 samples must give 4.5 there and 0 elsewhere, whatever the
    // phase.
    for (int m = 0; m < c.n; ++m) x[m] = c.amplitude * std::sin(2 * kPi * c.bin * m / c.n + c.phase);
    ASSERT_EQ(Spectrum(x.data(), c.n), SptSuccess);
    for (int k = 0; k < c.n / 2; ++k)
        EXPECT_NEAR(x[k], k == c.bin ? c.amplitude * c.amplitude / 2 : 0.0, 1e-12) << k;
}

INSTANTIATE_TEST_SUITE_P(Tones, SpectrumTones,
                         ::testing::Values(ToneCase{64, 5, 1.0, 0.0}, ToneCase{100, 13, 3.0, 0.4},
                                           ToneCase{255, 100, 0.5, 1.0}, ToneCase{7, 3, 2.0, 0.2}));

TEST(Spectrum, ConstantShowsItsSquareAtDc) {
    std::vector<double> x(9, -3.0);
    ASSERT_EQ(Spectrum(x.data(), 9), SptSuccess);
    // DC is not doubled and loses its sign: a constant -3 gives 9, where a tone of that amplitude
    // would give 4.5.
    EXPECT_NEAR(x[0], 9.0, 1e-12);
    for (int k = 1; k < 9; ++k) EXPECT_NEAR(x[k], 0.0, 1e-12);
}

TEST(Spectrum, BadArgumentsGiveTheirStatusAndLeaveTheInput) {
    std::vector<double> x{1.0, std::numeric_limits<double>::quiet_NaN(), 2.0};
    EXPECT_EQ(Spectrum(nullptr, 4), SptNullPointer);
    EXPECT_EQ(Spectrum(x.data(), 0), SptInvalidLength);
    EXPECT_EQ(Spectrum(x.data(), -5), SptInvalidLength);
    EXPECT_EQ(Spectrum(x.data(), 3), SptNonFiniteInput);
    x[1] = std::numeric_limits<double>::infinity();
    EXPECT_EQ(Spectrum(x.data(), 3), SptNonFiniteInput);
    // Only the neighbours of the bad sample are compared, since NaN is equal to nothing, itself
    // included.
    EXPECT_EQ(x[0], 1.0);
    EXPECT_EQ(x[2], 2.0);
    // Finite samples whose power overflows: refused, and x kept.
    std::vector<double> huge{1e154, -3e155, 2e160, 1.0};
    // The samples are finite but their squares are not: (2e160)² = 4e320 lies beyond the largest
    // double, about 1.8e308. The overflow must be noticed before the result replaces the signal.
    const std::vector<double> before = huge;
    EXPECT_EQ(Spectrum(huge.data(), 4), SptResultNotFinite);
    EXPECT_EQ(huge, before);
}

// No memory for a buffer or for the transform's plan: the status says so and
// the signal is left as it was, not replaced by a spectrum of zeros.
TEST(Spectrum, AStepWithoutMemoryGivesItsStatusAndLeavesTheInput) {
    // The step number says how many steps succeed before one fails, so the failure moves through
    // the call from its first step on.
    for (const long long step : {0, 1, 2}) {
        std::vector<double> x = {1.0, -2.0, 0.5, 3.0, 0.25, -1.0, 2.0};
        const std::vector<double> before = x;
        spt_detail::FailStepAfter(step);
        EXPECT_EQ(Spectrum(x.data(), static_cast<int>(x.size())), SptOutOfMemory) << step;
        // No failure still pending means that the call really reached the step that was to fail.
        // The -1 that follows disarms the hook, and the last call must then succeed, so a failed
        // attempt leaves nothing behind that spoils the next.
        EXPECT_FALSE(spt_detail::StepFailurePending()) << step;
        spt_detail::FailStepAfter(-1);
        EXPECT_EQ(x, before) << step;
        EXPECT_EQ(Spectrum(x.data(), static_cast<int>(x.size())), SptSuccess) << step;
    }
}

// Whole up to 2^24 samples, then Welch's segments of 65 536, half
// overlapping, the samples after the last whole segment left out.
TEST(PowerSpectrumShape, WholeUpToTheLongestThenWelchSegments) {
    struct Case {
        long long n, length, segments;
    };
    // Segments advance by half their length, so the count is (n - 65536) / 32768 + 1, rounded
    // down. For 2^24 + 1 that is 511; 2^26 + 32767 is one sample short of a further segment and
    // stays at 2047.
    const Case cases[] = {
        {1, 1, 1},
        {1000, 1000, 1},
        {kWholeSpectrumLongest, kWholeSpectrumLongest, 1},
        {kWholeSpectrumLongest + 1, 65536, 511},
        {1LL << 26, 65536, 2047},
        {(1LL << 26) + 32767, 65536, 2047},
        {(1LL << 26) + 32768, 65536, 2048},
        {INT_MAX, 65536, 65534},
    };
    EXPECT_EQ(kWholeSpectrumLongest, 1LL << 24);
    EXPECT_EQ(kWelchSegmentLength, 65536);
    for (const Case& c : cases) {
        const SpectrumShape shape = PowerSpectrumShape(c.n);
        EXPECT_EQ(shape.length, c.length) << c.n;
        EXPECT_EQ(shape.segments, c.segments) << c.n;
    }
    // The same count at a small size: 256 samples hold one segment, and the second needs 128 more,
    // so 383 still gives 1 and 384 gives 2.
    EXPECT_EQ(WelchSegmentCount(255, 256), 0);
    EXPECT_EQ(WelchSegmentCount(256, 256), 1);
    EXPECT_EQ(WelchSegmentCount(383, 256), 1);
    EXPECT_EQ(WelchSegmentCount(384, 256), 2);
}

std::vector<double> Tone(long long n, double cyclesPerSample, double amplitude, double phase) {
    std::vector<double> x(static_cast<std::size_t>(n));
    for (long long m = 0; m < n; ++m) {
        x[m] = amplitude * std::sin(2 * kPi * cyclesPerSample * m + phase);
    }
    return x;
}

// A tone on a bin of the segment shows A²/2 there, as the spectrum of the
// whole signal shows it, and its peak stands at that bin; far from it the
// Hann window leaves next to nothing.
TEST(WelchSpectrum, ATonesPeakIsAtItsBinAtTheWholeSpectrumsLevel) {
    struct Case {
        int segment, bin, segments;
        double amplitude, phase;
    };
    const Case cases[] = {
        {256, 32, 40, 2.0, 0.3}, {1024, 300, 9, 0.5, 1.1}, {64, 5, 100, 1.0, 0.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.segment);
        const long long n = static_cast<long long>(c.segment) * c.segments;
        std::vector<double> x =
            Tone(n, static_cast<double>(c.bin) / c.segment, c.amplitude, c.phase);
        std::vector<double> power(c.segment / 2 + 1, -1.0);
        ASSERT_EQ(WelchSpectrum(x.data(), n, c.segment, power.data()), SptSuccess);
        EXPECT_EQ(std::max_element(power.begin(), power.end()) - power.begin(), c.bin);
        // Spectrum overwrites x, so the Welch estimate has to be taken first.
        ASSERT_EQ(Spectrum(x.data(), static_cast<int>(n)), SptSuccess);
        // The whole signal is c.segments times as long as a segment, so its bins are that much
        // finer: bin 32 of 256 becomes bin 32 * 40 = 1280 of 10240.
        const double whole = x[static_cast<std::size_t>(c.bin) * c.segments];
        EXPECT_NEAR(whole, c.amplitude * c.amplitude / 2, 1e-9);
        EXPECT_NEAR(power[c.bin], whole, 2e-3 * whole);
        EXPECT_LT(power[c.bin + 8], 1e-6 * whole);
    }
}

// White noise: the values add up to the mean square times the Hann window's
// noise bandwidth, 1.5 bins (Parseval as Welch has it), and lie evenly.
TEST(WelchSpectrum, WhiteNoiseAddsUpToItsMeanSquareTimesTheNoiseBandwidth) {
    const int segment = 256;
    // The 77 extra samples are fewer than the hop of 128, so they add no segment: 799 are
    // averaged. They do count in the mean square below, where their share is far inside the 3 %
    // tolerance.
    const long long n = 256LL * 400 + 77;
    std::mt19937 random(7);
    std::normal_distribution<double> normal(0.0, 0.5);
    std::vector<double> x(static_cast<std::size_t>(n));
    for (double& v : x) v = normal(random);
    std::vector<double> power(segment / 2 + 1);
    ASSERT_EQ(WelchSpectrum(x.data(), n, segment, power.data()), SptSuccess);
    double total = 0, meanSquare = 0;
    for (double p : power) total += p;
    for (double v : x) meanSquare += v * v / static_cast<double>(n);
    EXPECT_NEAR(total / 1.5, meanSquare, 0.03 * meanSquare);
    // Each bin inside holds about its share: 2·1.5·σ²/segment.
    for (int k = 2; k < segment / 2 - 1; ++k) {
        // With σ = 0.5 the share is about 3 * 0.25 / 256 = 0.0029. The loop leaves out the bins at
        // and next to DC and half the sampling rate, where the doubling or the window's spread
        // across the edge differs.
        EXPECT_NEAR(power[k], 3.0 * meanSquare / segment, 0.3 * 3.0 * meanSquare / segment) << k;
    }
}

// Floating-point sums depend on the order of addition, so equality to the bit requires the 73
// segments to be combined in an order that does not depend on how workers share them.
TEST(WelchSpectrum, TheAverageIsTheSameToTheBitWithAnyNumberOfWorkers) {
    const long long n = 512LL * 37 + 5;
    std::vector<double> x(static_cast<std::size_t>(n));
    for (long long m = 0; m < n; ++m) x[m] = std::sin(0.37 * m) + 0.01 * (m % 13);
    std::vector<double> one(257), two(257);
    spt_detail::SetWorkerCount(1);
    ASSERT_EQ(WelchSpectrum(x.data(), n, 512, one.data()), SptSuccess);
    spt_detail::SetWorkerCount(2);
    ASSERT_EQ(WelchSpectrum(x.data(), n, 512, two.data()), SptSuccess);
    // The count set here would carry over to later calls, so it goes back to 0 before the results
    // are compared.
    spt_detail::SetWorkerCount(0);
    EXPECT_EQ(one, two);
}

TEST(WelchSpectrum, BadArgumentsGiveTheirStatusAndWriteNothing) {
    std::vector<double> x(1024, 0.5);
    std::vector<double> power(513, -1.0);
    const std::vector<double> untouched = power;
    EXPECT_EQ(WelchSpectrum(nullptr, 1024, 256, power.data()), SptNullPointer);
    EXPECT_EQ(WelchSpectrum(x.data(), 1024, 256, nullptr), SptNullPointer);
    // Lengths that are not powers of two are refused, and so is 2, although it is one.
    for (const int segment : {0, 2, 100, 384, -256}) {
        EXPECT_EQ(WelchSpectrum(x.data(), 1024, segment, power.data()), SptInvalidLength)
            << segment;
    }
    EXPECT_EQ(WelchSpectrum(x.data(), 255, 256, power.data()), SptInvalidLength);
    EXPECT_EQ(WelchSpectrum(x.data(), -1, 256, power.data()), SptInvalidLength);
    x[700] = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(WelchSpectrum(x.data(), 1024, 256, power.data()), SptNonFiniteInput);
    // This replaces the NaN, so all samples are finite again and only the power overflows. The one
    // comparison at the end covers the calls above it as well, since they share the output buffer.
    x[700] = 1e160;
    EXPECT_EQ(WelchSpectrum(x.data(), 1024, 256, power.data()), SptResultNotFinite);
    EXPECT_EQ(power, untouched);
}

TEST(WelchSpectrum, AStepWithoutMemoryGivesItsStatusAndWritesNothing) {
    const std::vector<double> x = Tone(4096, 0.1, 1.0, 0.0);
    // Five steps are made to fail here. The buffer of 129 values, 256 / 2 + 1, must keep its -1
    // throughout, so no partial average may reach it.
    for (const long long step : {0, 1, 2, 3, 4}) {
        std::vector<double> power(129, -1.0);
        spt_detail::FailStepAfter(step);
        EXPECT_EQ(WelchSpectrum(x.data(), 4096, 256, power.data()), SptOutOfMemory) << step;
        EXPECT_FALSE(spt_detail::StepFailurePending()) << step;
        spt_detail::FailStepAfter(-1);
        EXPECT_EQ(power, std::vector<double>(129, -1.0)) << step;
    }
}

TEST(MaxMin1D, FindsTheExtremaAndTheirFirstIndices) {
    // Both extremes occur twice, 5 at indices 2 and 3 and -1 at 1 and 4, so a search that let
    // equal values replace the current one would return the later index.
    const std::vector<double> x{2.0, -1.0, 5.0, 5.0, -1.0, 0.0};
    double hi = 0, lo = 0;
    int hiIndex = -1, loIndex = -1;
    ASSERT_EQ(MaxMin1D(x.data(), 6, &hi, &hiIndex, &lo, &loIndex), SptSuccess);
    EXPECT_EQ(hi, 5.0);
    EXPECT_EQ(hiIndex, 2);
    EXPECT_EQ(lo, -1.0);
    EXPECT_EQ(loIndex, 1);
}

TEST(MaxMin1D, PassesOverNaN) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // NaN comes first on purpose: comparisons with NaN are false, so a search that started from
    // x[0] unchecked would never move off it.
    const std::vector<double> x{nan, 3.0, nan, -2.0};
    double hi = 0, lo = 0;
    int hiIndex = -1, loIndex = -1;
    ASSERT_EQ(MaxMin1D(x.data(), 4, &hi, &hiIndex, &lo, &loIndex), SptSuccess);
    EXPECT_EQ(hi, 3.0);
    EXPECT_EQ(hiIndex, 1);
    EXPECT_EQ(lo, -2.0);
    EXPECT_EQ(loIndex, 3);
}

TEST(MaxMin1D, BadArgumentsGiveTheirStatus) {
    const double x[2] = {1.0, 2.0};
    double v = 0;
    int i = 0;
    EXPECT_EQ(MaxMin1D(nullptr, 2, &v, &i, &v, &i), SptNullPointer);
    EXPECT_EQ(MaxMin1D(x, 2, nullptr, &i, &v, &i), SptNullPointer);
    EXPECT_EQ(MaxMin1D(x, 2, &v, nullptr, &v, &i), SptNullPointer);
    EXPECT_EQ(MaxMin1D(x, 2, &v, &i, nullptr, &i), SptNullPointer);
    EXPECT_EQ(MaxMin1D(x, 2, &v, &i, &v, nullptr), SptNullPointer);
    EXPECT_EQ(MaxMin1D(x, 0, &v, &i, &v, &i), SptInvalidLength);
}

}  // namespace
