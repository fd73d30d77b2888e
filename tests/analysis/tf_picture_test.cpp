// The display's two steps (key, then the key shown) give what showing every
// value would: the colour of a pixel over many cells, and the extremes of a
// whole result, under each scale and rule.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "analysis/tf_compute.h"
#include "analysis/tf_picture.h"
#include "ui/intensity_image.h"

namespace {

struct ScaleCase {
    const char* name;
    int decibel, negative;
};

const ScaleCase kScales[] = {{"LinearFloor", 0, kTfNegativeFloor},
                             {"DecibelFloor", 1, kTfNegativeFloor},
                             {"LinearMagnitude", 0, kTfNegativeMagnitude},
                             {"DecibelMagnitude", 1, kTfNegativeMagnitude}};

// Values where showing first and taking the largest first part ways unless
// the key is taken first: below zero, zero, a positive value far under the
// floor, and not a number.
const std::vector<double> kAwkward = {-1.0, 1e-30, 0.5, -3.0, 0.0, 2.0, 1e-25, -1e-40,
                                      std::numeric_limits<double>::quiet_NaN(), 0.25};

class DisplayStepsTest : public ::testing::TestWithParam<ScaleCase> {};

TEST_P(DisplayStepsTest, ExtremesFromTheStatisticsAreThoseOfEveryShownValue) {
    const ScaleCase c = GetParam();
    const TfValueStatistics statistics =
        TfMeasureValues(kAwkward.data(), static_cast<long long>(kAwkward.size()));
    const TfDisplayScale s = TfDisplayScaleOf(statistics.maximum, c.decibel, c.negative);
    double high = -std::numeric_limits<double>::infinity(), low = -high;
    for (double v : kAwkward) {
        const double shown = TfShownValue(s, v);
        high = shown > high ? shown : high;
        low = shown < low ? shown : low;
    }
    double fromStatistics = 0, lowFromStatistics = 0;
    TfShownExtremes(statistics, static_cast<long long>(kAwkward.size()), s, &fromStatistics,
                    &lowFromStatistics);
    EXPECT_EQ(fromStatistics, high);
    EXPECT_EQ(lowFromStatistics, low);
}

// One pixel over every value: its colour is that of the largest value shown.
TEST_P(DisplayStepsTest, APixelOverManyCellsTakesTheLargestShownValue) {
    const ScaleCase c = GetParam();
    const TfValueStatistics statistics =
        TfMeasureValues(kAwkward.data(), static_cast<long long>(kAwkward.size()));
    const TfDisplayScale s = TfDisplayScaleOf(statistics.maximum, c.decibel, c.negative);
    double top = 0, bottom = 0;
    TfShownExtremes(statistics, static_cast<long long>(kAwkward.size()), s, &top, &bottom);
    // A ramp over the shown values, fine enough that neighbours differ.
    std::vector<ColorMapEntry> map(256);
    for (int i = 0; i < 256; i++) {
        map[i].color = i * 0x010101;
        map[i].dataValue.valDouble = bottom + (top - bottom) * i / 255.0;
    }
    double largest = -std::numeric_limits<double>::infinity();
    for (double v : kAwkward) largest = std::max(largest, TfShownValue(s, v));

    IntensityGrid grid;
    grid.values = kAwkward.data();
    grid.nx = static_cast<int>(kAwkward.size());
    grid.ny = 1;
    grid.xStride = 1;
    grid.yStride = 1;
    grid.scale = TfImageValueScale(s);
    IntensityView view;
    view.xLeft = -0.5;
    view.xRight = kAwkward.size() - 0.5;
    view.yBottom = -0.5;
    view.yTop = 0.5;
    view.width = 1;
    view.height = 1;
    std::uint32_t pixel = 0;
    BuildIntensityImage(grid, view, IntensityColors{map.data(), 256, 0xFF00FA, 1}, 1, &pixel);
    EXPECT_EQ(static_cast<int>(pixel & 0xFFFFFF), IntensityColor(largest, map.data(), 256, 0xFF00FA, 1));
}

INSTANTIATE_TEST_SUITE_P(Scales, DisplayStepsTest, ::testing::ValuesIn(kScales),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
