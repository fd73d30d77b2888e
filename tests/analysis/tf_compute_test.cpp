// The computation without a window: dimensions of each method, the refusals
// and the words of the oversized-result message, the STFT window, and the
// display's scale over a result larger than one worker's share.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "analysis/tf_compute.h"
#include "analysis/toolkit/gabor_spectrogram.h"
#include "analysis/toolkit/windows.h"

namespace {

struct GeometryCase {
    const char* name;
    TfRequest request;
    int rows;  // -1: as the Gabor dimension query gives them
    int columns;
    int winLength;
};

TfRequest Request(int method, int samples, int timeStep = 2) {
    TfRequest r;
    r.method = method;
    r.samples = samples;
    r.sampleRate = 1000;
    r.timeStep = timeStep;
    return r;
}

TfRequest With(TfRequest r, int TfRequest::*field, int value) {
    r.*field = value;
    return r;
}

class GeometryTest : public ::testing::TestWithParam<GeometryCase> {};

TEST_P(GeometryTest, RowsColumnsAndStepsFollowTheMethod) {
    const GeometryCase& c = GetParam();
    TfGeometry g;
    ASSERT_EQ(TfGeometryOf(c.request, &g, nullptr, 0), kTfGeometryOk);
    int expectRows = c.rows, expectColumns = c.columns;
    if (expectRows < 0) {
        SptGetEasyGaborSpDimSize(c.request.samples, 0, c.winLength, c.request.variance,
                                 c.request.timeStep, &expectRows, &expectColumns);
    }
    EXPECT_EQ(g.rows, expectRows);
    EXPECT_EQ(g.columns, expectColumns);
    EXPECT_DOUBLE_EQ(g.dx, c.request.timeStep / c.request.sampleRate);
    EXPECT_DOUBLE_EQ(g.dy, c.request.sampleRate / (2 * expectColumns));
    if (c.request.method <= 2) {
        EXPECT_EQ(g.winLength, c.winLength);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Methods, GeometryTest,
    ::testing::Values(
        GeometryCase{"Gabor", With(Request(1, 1000), &TfRequest::winLength, 128), -1, -1, 128},
        GeometryCase{"GaborStep8", With(Request(1, 1000, 8), &TfRequest::winLength, 100), -1, -1, 64},
        GeometryCase{"Stft", With(Request(2, 1000), &TfRequest::winLength, 64), 501, 128, 64},
        GeometryCase{"StftStep128Fft8192", With(Request(2, 1 << 20, 128), &TfRequest::fftSize, 8192),
                     (1 << 20) / 128 + 1, 4096, 256},
        // The closing frame comes on top of the limit.
        GeometryCase{"StftMillionSamples", Request(2, 1 << 20), (1 << 19) + 1, 128, 256},
        GeometryCase{"WignerVille255Bins", With(Request(3, 1001), &TfRequest::bins, 255), 500, 127, 0},
        GeometryCase{"ChoiWilliamsStep3", Request(4, 1000, 3), 333, 128, 0},
        GeometryCase{"ConeShapedLargest", Request(5, 1 << 22, 8), 1 << 19, 128, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TfGeometry, RefusesWhatNoMethodCanFill) {
    const TfRequest cases[] = {
        Request(0, 1000), Request(6, 1000),                    // no such method
        Request(3, 1000, 0), Request(2, 1000, -4),             // no time step
        With(Request(4, 1000), &TfRequest::bins, 1),           // no column
        Request(5, 1, 2),                                      // no row
        With(Request(2, 1000), &TfRequest::winLength, 0),      // no window
    };
    for (const TfRequest& r : cases) {
        TfGeometry g;
        const int outcome = TfGeometryOf(r, &g, nullptr, 0);
        EXPECT_EQ(outcome, r.method >= 1 && r.method <= 5 ? kTfRefused : kTfUnknownMethod)
            << "method " << r.method << ", step " << r.timeStep;
        EXPECT_EQ(g.rows * g.columns, 0);
    }
}

// The limit is a count of values, so the message says how many and what to
// change; exactly at the limit the result is computed.
TEST(TfGeometry, OversizedResultIsRefusedInWordsTheUserCanActOn) {
    char message[200];
    TfGeometry g;
    EXPECT_EQ(TfGeometryOf(Request(3, 1 << 22), &g, message, sizeof message), kTfTooLarge);
    EXPECT_STREQ(message,
                 "The result would hold 268 435 456 values, more than 67 108 864: raise the "
                 "time step to 8 or more, or lower the sample count.");
    EXPECT_EQ(g.rows, 0);

    EXPECT_EQ(TfGeometryOf(Request(3, 1 << 20), &g, message, sizeof message), kTfGeometryOk);
    EXPECT_EQ(static_cast<long long>(g.rows) * g.columns, kTfLargestResult);
    EXPECT_STREQ(message, "");

    EXPECT_EQ(TfGeometryOf(Request(2, 1 << 21), &g, message, sizeof message), kTfTooLarge);
    EXPECT_STREQ(message,
                 "The result would hold 134 217 856 values, more than 67 108 864: raise the "
                 "time step to 4 or more, or lower the sample count.");

    // More columns than the limit: no time step helps.
    EXPECT_EQ(TfGeometryOf(With(Request(3, 4), &TfRequest::bins, (1 << 27) + 2), &g, message,
                           sizeof message),
              kTfTooLarge);
    EXPECT_STREQ(message,
                 "The result would hold 134 217 730 values, more than 67 108 864: lower the "
                 "frequency bins.");

    // A short buffer still gets a terminated message.
    char shortMessage[12];
    EXPECT_EQ(TfGeometryOf(Request(2, 1 << 22), &g, shortMessage, sizeof shortMessage), kTfTooLarge);
    EXPECT_EQ(std::string(shortMessage), "The result ");
}

// The step the message names is the smallest that fits: the result is
// computed at that step and refused at the step below.
struct FittingStepCase {
    const char* name;
    TfRequest request;
    long long step;
};

class FittingStepTest : public ::testing::TestWithParam<FittingStepCase> {};

TEST_P(FittingStepTest, NamedStepIsTheSmallestThatFits) {
    const FittingStepCase& c = GetParam();
    TfGeometry g;
    char message[200];
    ASSERT_EQ(TfGeometryOf(c.request, &g, message, sizeof message), kTfTooLarge);
    const std::string named = " to " + std::to_string(c.step) + " or more,";
    EXPECT_NE(std::string(message).find(named), std::string::npos) << message;

    TfRequest fits = c.request;
    fits.timeStep = static_cast<int>(c.step);
    EXPECT_EQ(TfGeometryOf(fits, &g, nullptr, 0), kTfGeometryOk);
    TfRequest below = c.request;
    below.timeStep = static_cast<int>(c.step - 1);
    EXPECT_EQ(TfGeometryOf(below, &g, nullptr, 0), kTfTooLarge);
}

INSTANTIATE_TEST_SUITE_P(
    Methods, FittingStepTest,
    ::testing::Values(
        FittingStepCase{"WignerVilleFourMillion", Request(3, 1 << 22, 1), 8},
        FittingStepCase{"ChoiWilliams512Bins", With(Request(4, 1 << 22, 3), &TfRequest::bins, 512),
                        16},
        // At 128 columns 2^19 rows fit: n / 3 is 2^19 + 1 for the first, 2^19
        // for the second.
        FittingStepCase{"ConeShapedJustAbove", Request(5, 3 * (1 << 19) + 3, 1), 4},
        FittingStepCase{"ConeShapedExact", Request(5, 3 * (1 << 19) + 2, 1), 3},
        FittingStepCase{"StftFft8192", With(Request(2, 1 << 22, 2), &TfRequest::fftSize, 8192),
                        256},
        FittingStepCase{"Gabor", With(Request(1, 1 << 22, 1), &TfRequest::winLength, 256), 8}),
    [](const auto& info) { return std::string(info.param.name); });

// Every method at the panel's largest sample count, with a time step that fits.
TEST(TfGeometry, EveryMethodFitsAtFourMillionSamplesWithALargerStep) {
    for (int method = 1; method <= 5; method++) {
        TfRequest r = Request(method, 1 << 22, 8);
        r.winLength = method == 1 ? 128 : 64;
        TfGeometry g;
        EXPECT_EQ(TfGeometryOf(r, &g, nullptr, 0), kTfGeometryOk) << method;
    }
}

TEST(TfBuildWindow, FollowsItsType) {
    int (*const shapes[])(double*, int) = {nullptr, HanWin, HamWin, BlkHarrisWin, BkmanWin};
    for (int type = -1; type <= 5; type++) {
        std::vector<double> window(64, -7.0), expected(64, 1.0);
        TfBuildWindow(type, window.data(), 64);
        if (type >= 1 && type <= 4) shapes[type](expected.data(), 64);
        EXPECT_EQ(window, expected) << "type " << type;
    }
}

// Large enough that every worker gets a share; the peak and the trough lie in
// different shares.
TEST(TfMeasureValues, ScaleEveryValueAndFindTheExtremes) {
    const long long count = 1 << 20;
    std::vector<double> values(count);
    for (long long k = 0; k < count; k++) values[k] = 1.0 + static_cast<double>(k % 1000);
    values[count - 3] = 4000.0;
    values[17] = -2.0;
    const TfValueStatistics statistics = TfMeasureValues(values.data(), count);
    EXPECT_EQ(statistics.maximum, 4000.0);
    for (int decibel : {0, 1}) {
        const TfDisplayScale scale = TfDisplayScaleOf(statistics.maximum, decibel, kTfNegativeFloor);
        auto scaled = [&](double v) {
            if (!(v > 0)) v = 1e-18;
            return decibel ? 10 * std::log10(v / 4000.0) : v / 4000.0;
        };
        double high = 0, low = 0;
        TfShownExtremes(statistics, count, scale, &high, &low);
        EXPECT_DOUBLE_EQ(high, decibel ? 0.0 : 1.0);
        EXPECT_DOUBLE_EQ(low, scaled(-2.0));
        EXPECT_DOUBLE_EQ(TfShownValue(scale, values[123457]), scaled(1.0 + 123457 % 1000));
        EXPECT_DOUBLE_EQ(TfShownValue(scale, values[count - 3]), decibel ? 0.0 : 1.0);
    }
}

// Each kind of key measured in one pass is the one TfDisplayKey gives, on
// values where the rules part ways, spread over every worker's share.
TEST(TfMeasureValues, KeysAreThoseOfEachRule) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const double awkward[] = {-1.0, 0.0, -0.0, 1e-30, 2.0, nan, -3.0, 1e-320, 0.5, -1e-40};
    std::vector<double> values(100003);
    for (std::size_t k = 0; k < values.size(); k++) values[k] = awkward[(k * 7) % 10] * (1 + k % 5);
    const TfValueStatistics measured = TfMeasureValues(values.data(), static_cast<long long>(values.size()));
    const TfDisplayScale rules[3] = {TfDisplayScaleOf(1, 0, kTfNegativeFloor),
                                     TfDisplayScaleOf(1, 0, kTfNegativeMagnitude),
                                     TfDisplayScaleOf(1, 1, kTfNegativeMagnitude)};
    double maximum = -inf;
    for (double v : values) maximum = v > maximum ? v : maximum;
    EXPECT_EQ(measured.maximum, maximum);
    for (int kind = 0; kind < 3; kind++) {
        ASSERT_EQ(TfKeyKindOf(rules[kind]), kind);
        double low = inf, high = -inf;
        for (double v : values) {
            const double key = TfDisplayKey(rules[kind], v);
            low = key < low ? key : low;
            high = key > high ? key : high;
        }
        EXPECT_EQ(measured.lowestKey[kind], low) << kind;
        EXPECT_EQ(measured.highestKey[kind], high) << kind;
    }
}

// Measured with the peaks of each block of rows: the same statistics, and
// each peak the largest key of its block's column under the kind asked for,
// on a row count that leaves rows past the last whole block.
TEST(TfMeasureValuesAndPeaks, SameStatisticsAndEachBlocksLargestKey) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double awkward[] = {-1.0, 0.0, 1e-30, 2.0, nan, -3.0, 0.5, -1e-40, 7.0, 1e-25, -0.0};
    const int rows = 1000, columns = 6, blockRows = 32, blocks = rows / blockRows;
    std::vector<double> values(rows * columns);
    for (std::size_t k = 0; k < values.size(); k++) values[k] = awkward[(k * 5) % 11] * (1 + k % 7);
    for (int j = 0; j < blockRows * columns; j += columns) values[j + 2] = nan;  // a column of NaN
    const TfValueStatistics plain = TfMeasureValues(values.data(), rows * columns);
    for (int kind = 0; kind < 3; kind++) {
        const TfDisplayScale rule = TfDisplayScaleOf(1, kind == 2, kind == 0 ? kTfNegativeFloor : kTfNegativeMagnitude);
        ASSERT_EQ(TfKeyKindOf(rule), kind);
        std::vector<double> peaks(blocks * columns, 12345.0);
        const TfValueStatistics s =
            TfMeasureValuesAndPeaks(values.data(), rows, columns, kind, blockRows, peaks.data());
        EXPECT_EQ(s.maximum, plain.maximum);
        for (int k = 0; k < 3; k++) {
            EXPECT_EQ(s.lowestKey[k], plain.lowestKey[k]) << kind << " " << k;
            EXPECT_EQ(s.highestKey[k], plain.highestKey[k]) << kind << " " << k;
        }
        for (int b = 0; b < blocks; b++) {
            for (int j = 0; j < columns; j++) {
                double largest = -std::numeric_limits<double>::infinity();
                for (int r = b * blockRows; r < (b + 1) * blockRows; r++) {
                    const double key = TfDisplayKey(rule, values[r * columns + j]);
                    largest = key > largest ? key : largest;
                }
                ASSERT_EQ(peaks[b * columns + j], largest) << kind << " block " << b << " column " << j;
            }
        }
    }
}

// The STFT's transform follows a longer window (as used: rounded down to a
// power of two) so that it is never folded; no other method has one.
TEST(TfFittedFftSize, RaisedToHoldTheWindowUsed) {
    struct Case {
        int method, winLength, fftSize, fitted;
    };
    const Case cases[] = {
        {2, 1024, 256, 1024}, {2, 1000, 256, 512}, {2, 64, 256, 256},  {2, 256, 256, 256},
        {2, 100, 64, 64},     {2, 65536, 64, 65536}, {2, 512, 300, 512}, {3, 1024, 256, 256},
        {1, 1024, 256, 256},
    };
    for (const Case& c : cases) {
        TfRequest r = With(With(Request(c.method, 4096), &TfRequest::winLength, c.winLength),
                           &TfRequest::fftSize, c.fftSize);
        EXPECT_EQ(TfFittedFftSize(r), c.fitted)
            << "method " << c.method << ", window " << c.winLength << ", FFT " << c.fftSize;
    }
    EXPECT_EQ(TfFftSizeRaisedNote(256, 1024),
              "FFT size raised from 256 to 1024, the window length, so that the window is not "
              "folded");
}

// Values of 0 or below, by each rule, on five hand-worked values of maximum
// 4: the floor rule is the one the display always had; the magnitude rule
// keeps the sign on the linear scale and takes |v| in decibels.
struct NegativeCase {
    const char* name;
    int decibel;
    int negative;
    std::vector<double> shown;
};

class NegativeRuleTest : public ::testing::TestWithParam<NegativeCase> {};

TEST_P(NegativeRuleTest, ValuesAtOrBelowZeroFollowTheRule) {
    const NegativeCase& c = GetParam();
    const std::vector<double> values = {4, 2, -1, 0, -4};
    const TfValueStatistics statistics = TfMeasureValues(values.data(), 5);
    const TfDisplayScale scale = TfDisplayScaleOf(statistics.maximum, c.decibel, c.negative);
    for (int k = 0; k < 5; k++) EXPECT_DOUBLE_EQ(TfShownValue(scale, values[k]), c.shown[k]) << k;
    double high = 0, low = 0;
    TfShownExtremes(statistics, 5, scale, &high, &low);
    EXPECT_DOUBLE_EQ(high, *std::max_element(c.shown.begin(), c.shown.end()));
    EXPECT_DOUBLE_EQ(low, *std::min_element(c.shown.begin(), c.shown.end()));
}

const double kFloorOf4 = 10 * std::log10(1e-18 / 4);

INSTANTIATE_TEST_SUITE_P(
    Rules, NegativeRuleTest,
    ::testing::Values(
        NegativeCase{"LinearFloor", 0, kTfNegativeFloor, {1, 0.5, 2.5e-19, 2.5e-19, 2.5e-19}},
        NegativeCase{"DecibelFloor", 1, kTfNegativeFloor,
                     {0, 10 * std::log10(0.5), kFloorOf4, kFloorOf4, kFloorOf4}},
        NegativeCase{"LinearMagnitude", 0, kTfNegativeMagnitude, {1, 0.5, -0.25, 0, -1}},
        NegativeCase{"DecibelMagnitude", 1, kTfNegativeMagnitude,
                     {0, 10 * std::log10(0.5), 10 * std::log10(0.25), kFloorOf4, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
