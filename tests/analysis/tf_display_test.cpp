// The display steps: normalisation, the colour table, the colour bar, the image
// and the signal on the image's time range.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <tuple>
#include <vector>

#include "analysis/color_table.h"
#include "analysis/tf_compute.h"
#include "analysis/tf_display.h"
#include "analysis/tf_result.h"
#include "analysis/time_frequency.h"
#include "tests/analysis/tf_fixture.h"

namespace {

// Feeds small hand-made grids or a real computation to the display code and compares what the
// panel then holds with numbers worked out beforehand. For a grid, SetResult stores the values
// with their statistics, ShowTimeFrequencyResult draws them, and the test reads back globals such
// as Spectrogram, colorMapArray and zArray along with the plots and axes seen through the seam.
// Settings such as dB, negativeRule and is_detrend are globals too, so they are set before the
// result is shown. The colour table tests replace rainbow.txt in the work folder, then call
// getColorTable directly or press Start.
const double kRate = 1000.0;

class DisplayTest : public TfTest {
protected:
    void SetUp() override {
        TfTest::SetUp();
        // The signal test below relies on these 64 samples at 1000 Hz: it expects 64 points, 1 ms
        // apart.
        LoadSignal(Chirp(64, kRate), kRate);
    }
    // A raw result of r rows by c columns, as a computation would leave it.
    void SetResult(int r, int c, const std::vector<double>& values) {
        // The image reads the values in place: it goes before them.
        DeleteGraphPlot(panelHandle, PANEL_TF_GRAPH, VAL_ALL_PLOTS, VAL_DELAYED_DRAW);
        TfResult result;
        result.geometry.rows = r;
        result.geometry.columns = c;
        // One row every two samples, so 2 ms at this rate. The columns split the range from 0 to
        // half the rate: with c = 3, dy is 1000 / 6, about 166.7 Hz.
        result.geometry.dx = 2 / kRate;
        result.geometry.dy = kRate / (2 * c);
        result.values = TfObtainValues(r * c);
        // The copy takes its length from the vector, so the caller must pass exactly r * c values,
        // row after row.
        std::copy(values.begin(), values.end(), result.values.get());
        // Measured after the copy, because the statistics come from the buffer and not from the
        // vector.
        result.statistics = TfMeasureValues(result.values.get(), r * c);
        // The move hands over the buffer with the result; neither may be used here afterwards.
        KeepTimeFrequencyResult(std::move(result));
    }
    // The values as the display shows them.
    std::vector<double> Result() const {
        // Works on a copy: Spectrogram stays as stored, and the scale is applied to each value as
        // it is read. On the linear scale with a maximum of 4, a stored 2 comes out as 0.5.
        std::vector<double> shown(Spectrogram, Spectrogram + rows * columns);
        for (double& v : shown) v = TfShownValue(ShownDisplayScale(), v);
        return shown;
    }
    // Lets a test write several tables in a row: the folder is detached at the first write, and
    // later writes just replace the file in it.
    bool detached_ = false;
    void WriteColorTable(const std::string& text) {
        if (!detached_) DetachFolder("KolorPal");
        detached_ = true;
        WriteFile("KolorPal/rainbow.txt", text);
    }
};

// Both vectors hold six values in row order, since the test lays them out as 2 rows by 3 columns.
// dB is 0 for the linear scale and 1 for decibels.
struct NormaliseCase {
    const char* name;
    int dB;
    std::vector<double> raw, shown;
};

class NormaliseTest : public DisplayTest, public ::testing::WithParamInterface<NormaliseCase> {};

TEST_P(NormaliseTest, ValuesAreScaledToTheMaximum) {
    const NormaliseCase& c = GetParam();
    dB = c.dB;
    SetResult(2, 3, c.raw);
    ASSERT_EQ(ShowTimeFrequencyResult(), 0);
    const auto shown = Result();
    // The relative part allows for rounding; the tiny absolute part keeps the tolerance above zero
    // where 0 is expected. It is small enough that a floor value of 2.5e-19 still can't pass as 0.
    for (int k = 0; k < 6; k++) EXPECT_NEAR(shown[k], c.shown[k], 1e-12 * std::fabs(c.shown[k]) + 1e-30) << k;
    double high = 0, low = 0;
    // The extremes are those of the shown values, floor included: the first case gives 1 and
    // 2.5e-19, not the raw 4 and -1.
    ShownExtremes(&high, &low);
    EXPECT_DOUBLE_EQ(high, *std::max_element(c.shown.begin(), c.shown.end()));
    EXPECT_DOUBLE_EQ(low, *std::min_element(c.shown.begin(), c.shown.end()));
}

// Raw values at or below zero count as 1e-18 before the division by the maximum. With a maximum of
// 4 they show as 1e-18 / 4 = 2.5e-19; with a maximum of 8 in decibels, as 10·log10(1e-18 / 8),
// about -189. Without a positive maximum nothing is divided, which leaves 1e-18 or -180 dB.
INSTANTIATE_TEST_SUITE_P(
    Scales, NormaliseTest,
    ::testing::Values(
        NormaliseCase{"LinearMaximum4", 0, {4, 2, 0, -1, 1, 3}, {1, 0.5, 2.5e-19, 2.5e-19, 0.25, 0.75}},
        NormaliseCase{"DecibelMaximum1", 1, {1, 0.1, 0, -2, 0.01, 0.5},
                      {0, -10, -180, -180, -20, 10 * std::log10(0.5)}},
        NormaliseCase{"DecibelMaximum8", 1, {8, 0.8, 8, 0, 0.08, 2},
                      {0, -10, 0, 10 * std::log10(1e-18 / 8), -20, 10 * std::log10(0.25)}},
        // No positive maximum: every value at the floor of its scale.
        NormaliseCase{"LinearAllZero", 0, {0, 0, 0, 0, -0.0, 0}, {1e-18, 1e-18, 1e-18, 1e-18, 1e-18, 1e-18}},
        NormaliseCase{"DecibelAllZero", 1, {0, 0, 0, 0, 0, 0}, {-180, -180, -180, -180, -180, -180}},
        NormaliseCase{"DecibelAllNegative", 1, {-1, -2, -3, -4, -5, -6}, {-180, -180, -180, -180, -180, -180}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DisplayTest, ColourMapAndBarSpreadOverTheDisplayedRange) {
    // Decibels: the panel's range (80 dB) below the maximum, whatever lies
    // lower. Linear: the values' own range.
    struct Case {
        int dB;
        std::vector<double> raw;
        double low, high;
    };
    // In the decibel case the raw 0 would show as -180, yet the range stops at -80. In the linear
    // case 1 / 4 and 4 / 4 give the range 0.25 to 1.
    for (const Case& c : {Case{1, {1, 0, 0.5, 0.25}, -80, 0}, Case{0, {4, 1, 2, 3}, 0.25, 1}}) {
        dB = c.dB;
        SetResult(2, 2, c.raw);
        ASSERT_EQ(ShowTimeFrequencyResult(), 0);
        const double span = c.high - c.low;
        for (int i = 0; i < 256; i++) {
            // The colours are spaced by 256ths and the bar's rows by 255ths. In decibels the last
            // colour therefore sits at -80 + 80 · 255 / 256 = -0.3125, while the last row of the
            // bar reaches 0 exactly.
            EXPECT_NEAR(colorMapArray[i].dataValue.valDouble, c.low + span * i / 256, 1e-9) << i;
            EXPECT_NEAR(zArray[i][0], c.low + span * i / 255, 1e-9) << i;
            EXPECT_EQ(zArray[i][0], zArray[i][1]);
        }
        const auto axis = seam::Axis(panelHandle, PANEL_COLOR_BAR, VAL_RIGHT_YAXIS);
        EXPECT_EQ(axis.mode, VAL_MANUAL);
        EXPECT_DOUBLE_EQ(axis.min, c.low);
        EXPECT_DOUBLE_EQ(axis.max, c.high);
    }

    const auto bar = Plots(PANEL_COLOR_BAR);
    // Still one plot after two results were shown: a new bar takes the place of the old one.
    ASSERT_EQ(bar.size(), 1u);
    EXPECT_EQ(bar[0].kind, seam::PlotKind::Intensity);
    EXPECT_EQ(bar[0].nx, 2);
    EXPECT_EQ(bar[0].ny, 256);
    // The first 255 entries go in as the colour list; values above them take hiColor.
    EXPECT_EQ(bar[0].colors.size(), 255u);
    EXPECT_EQ(bar[0].hiColor, 0xFF00FA);
    EXPECT_EQ(bar[0].interpolateColors, 1);
    EXPECT_EQ(bar[0].interpolatePixels, 0);
    // Top of the bar: the maximum, above the last colour drawn.
    EXPECT_EQ(IntensityColor(bar[0].z.back(), bar[0].colors.data(), 255, bar[0].hiColor, 1), 0xFF00FA);
}

// Linear values kept below zero by the magnitude rule: the colours and the
// bar run from -m to m, so that zero takes the middle colour.
TEST_F(DisplayTest, LinearValuesBelowZeroCentreTheColoursOnZero) {
    struct Case {
        std::vector<double> raw;
        double reach;
    };
    // Must be set before the result is shown, or the negative values would be raised to the floor
    // as in the cases above.
    negativeRule = kTfNegativeMagnitude;
    // Values are divided by the largest positive one, not by the largest magnitude. So 4 and -2
    // become 1 and -0.5, with a reach of 1, while 1 and -4 stay as they are and the reach is 4.
    for (const Case& c : {Case{{4, -2, 1, 0}, 1}, Case{{1, -4, 0.5, 0}, 4}}) {
        dB = 0;
        SetResult(2, 2, c.raw);
        ASSERT_EQ(ShowTimeFrequencyResult(), 0);
        EXPECT_DOUBLE_EQ(Result()[1], c.raw[1] / c.raw[0]);
        for (int i = 0; i < 256; i++) {
            EXPECT_NEAR(colorMapArray[i].dataValue.valDouble, -c.reach + 2 * c.reach * i / 256,
                        1e-12) << i;
        }
        // Exact, not just near: -m + 2m · 128 / 256 is 0 for either reach.
        EXPECT_DOUBLE_EQ(colorMapArray[128].dataValue.valDouble, 0.0);
        const auto axis = seam::Axis(panelHandle, PANEL_COLOR_BAR, VAL_RIGHT_YAXIS);
        EXPECT_DOUBLE_EQ(axis.min, -c.reach);
        EXPECT_DOUBLE_EQ(axis.max, c.reach);
    }
}

// The diverging table: blue below zero, a near-white middle at zero (entry
// 128, where a span centred on zero puts it), red above.
TEST(DivergingTable, RunsFromBlueThroughWhiteToRed) {
    int colors[256] = {};
    int count = 0;
    ASSERT_EQ(ReadColorTable(KESTREL_DATA_DIR "/KolorPal/diverging.txt", colors, &count),
              kColorTableRead);
    ASSERT_EQ(count, 256);
    // Colours are packed as 0xRRGGBB, so shift 16 gives red, 8 green and 0 blue.
    auto channel = [](int color, int shift) { return (color >> shift) & 0xFF; };
    EXPECT_GT(channel(colors[0], 0), channel(colors[0], 16));      // blue over red
    EXPECT_GT(channel(colors[255], 16), channel(colors[255], 0));  // red over blue
    for (int shift : {16, 8, 0}) EXPECT_GE(channel(colors[128], shift), 0xF0) << shift;
}

TEST_F(DisplayTest, ImageIsTheTransposeWithTimeAlongX) {
    SetResult(2, 3, {1, 2, 3, 4, 5, 6});  // row i = time, column j = frequency
    ASSERT_EQ(ShowTimeFrequencyResult(), 0);
    const auto image = Plots(PANEL_TF_GRAPH);
    ASSERT_EQ(image.size(), 1u);
    EXPECT_EQ(image[0].kind, seam::PlotKind::ScaledIntensity);
    EXPECT_EQ(image[0].nx, 2);
    EXPECT_EQ(image[0].ny, 3);
    // Time runs fastest in the image: z[j * 2 + i] holds row i, column j. The first pair is thus 1
    // and 4, the lowest frequency at both times, each divided by the maximum, 6.
    const std::vector<double> expected = {1 / 6.0, 4 / 6.0, 2 / 6.0, 5 / 6.0, 3 / 6.0, 1.0};
    ASSERT_EQ(image[0].z.size(), expected.size());
    for (std::size_t k = 0; k < expected.size(); k++) EXPECT_DOUBLE_EQ(image[0].z[k], expected[k]);
    EXPECT_DOUBLE_EQ(image[0].xGain, dx);
    EXPECT_DOUBLE_EQ(image[0].yGain, dy);
    EXPECT_EQ(image[0].xOffset, 0);
    EXPECT_EQ(image[0].yOffset, 0);
    EXPECT_EQ(image[0].colors.size(), 255u);
    EXPECT_EQ(image[0].hiColor, 0xFF00FA);
    EXPECT_EQ(image[0].interpolateColors, 1);
    EXPECT_EQ(image[0].interpolatePixels, 1);
}

TEST_F(DisplayTest, AllZeroResultDrawsNoNonFiniteValue) {
    // Zeros are the hard input for both scales: a zero maximum can't be a divisor, zero has no
    // logarithm, and equal values leave the linear range without width.
    for (int scale : {0, 1}) {
        dB = scale;
        SetResult(2, 3, {0, 0, 0, 0, 0, 0});
        ASSERT_EQ(ShowTimeFrequencyResult(), 0);
        for (double v : Result()) EXPECT_TRUE(std::isfinite(v));
        for (int i = 0; i < 256; i++) {
            EXPECT_TRUE(std::isfinite(zArray[i][0]));
            EXPECT_TRUE(std::isfinite(colorMapArray[i].dataValue.valDouble));
        }
        const auto image = Plots(PANEL_TF_GRAPH);
        ASSERT_EQ(image.size(), 1u);
        for (double v : image[0].z) EXPECT_TRUE(std::isfinite(v));
    }
}

TEST_F(DisplayTest, SignalIsRedrawnOnTheImageTimeRange) {
    for (int detrended : {0, 1}) {
        is_detrend = detrended;
        SetResult(2, 3, {1, 2, 3, 4, 5, 6});
        ASSERT_EQ(ShowTimeFrequencyResult(), 0);
        const auto axis = seam::Axis(panelHandle, PANEL_SIGNAL_GRAPH, VAL_XAXIS);
        EXPECT_EQ(axis.mode, VAL_MANUAL);
        EXPECT_DOUBLE_EQ(axis.min, 0);
        // The axis ends at the last row's time, (rows - 1) · dx = 2 ms here, although the signal
        // itself runs to 63 ms.
        EXPECT_DOUBLE_EQ(axis.max, 2 * dx - dx);
        const auto signal = Plots(PANEL_SIGNAL_GRAPH);
        ASSERT_EQ(signal.size(), 1u);
        // The whole signal is plotted; the axis alone limits what is seen.
        EXPECT_EQ(signal[0].y.size(), 64u);
        EXPECT_DOUBLE_EQ(signal[0].x[1], 1 / kRate);
        // Blue marks the detrended signal, black the one as loaded.
        EXPECT_EQ(signal[0].color, detrended ? 0x0000FF : 0x000000);
    }
}

// ---- The colour table ----

TEST_F(DisplayTest, ColourTableReadsTheFirst256Integers) {
    std::string text;
    // Mixes separators, with a line break after every seventh number and a tab and a space
    // elsewhere, so the reader can't depend on a layout.
    for (int k = 0; k < 300; k++) text += std::to_string(1000 + k) + (k % 7 == 6 ? "\n" : "\t ");
    WriteColorTable(text);
    // The arguments after the map are the high and then the low end of the range. The 44 numbers
    // past the 256th are no error.
    ASSERT_EQ(getColorTable(colorMapArray, 2.0, 1.0), 0);
    for (int i = 0; i < 256; i++) {
        EXPECT_EQ(colorMapArray[i].color, 1000 + i);
        EXPECT_DOUBLE_EQ(colorMapArray[i].dataValue.valDouble, 1.0 + i / 256.0);
    }
}

TEST_F(DisplayTest, ShortOrMalformedTableKeepsTheColoursNotRead) {
    struct Case {
        std::string text;
        int read;
    };
    // Reading stops at the first text that is no integer, and what follows is ignored: the 4 after
    // x is not reached, and 3.5 yields a 3 before the point ends it. A count of 0 marks the case
    // whose 100 numbers are built in the loop.
    const Case cases[] = {{"", 0}, {"+5 -3 7", 3}, {"1 2 x 4", 2}, {"10 20 3.5 40", 3}};
    for (const Case& c : cases) {
        std::string text = c.text;
        if (c.read == 0) {
            for (int k = 0; k < 100; k++) text += std::to_string(k * 3) + " ";
        }
        WriteColorTable(text);
        // A marker that none of the tables contains, so an entry that still holds it was not
        // written.
        for (auto& entry : colorMapArray) entry.color = 0x123456;
        ASSERT_EQ(getColorTable(colorMapArray, 1.0, 0.0), 0);
        const int read = c.read == 0 ? 100 : c.read;
        for (int i = read; i < 256; i++) EXPECT_EQ(colorMapArray[i].color, 0x123456) << i;
        EXPECT_NE(colorMapArray[read - 1].color, 0x123456);
        // The values are spread over all 256 entries even when fewer colours were read.
        EXPECT_DOUBLE_EQ(colorMapArray[255].dataValue.valDouble, 255 / 256.0);
    }
}

TEST_F(DisplayTest, MissingColourTableGivesBothMessagesAndKeepsTheImage) {
    // A good image has to be on the panel first, since the test is about keeping it through the
    // failed run.
    Compute(2);
    ASSERT_TRUE(seam::Messages().empty());
    const auto image = Plots(PANEL_TF_GRAPH);
    const auto bar = Plots(PANEL_COLOR_BAR);
    DetachFolder("KolorPal");
    std::filesystem::remove(WorkDir() / "KolorPal" / "rainbow.txt");
    Start();
    const auto messages = seam::Messages();
    // One failure gives two messages: the reader names the cause, then its caller names the call
    // that failed.
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].title, "Error!");
    EXPECT_EQ(messages[0].text, "Cannot find color table file!");
    EXPECT_EQ(messages[1].title, "Error!");
    EXPECT_EQ(messages[1].text, "While call to function 'getColorTable'!");
    EXPECT_EQ(error, 7);
    EXPECT_EQ(Plots(PANEL_TF_GRAPH)[0].z, image[0].z);
    EXPECT_EQ(Plots(PANEL_COLOR_BAR)[0].z, bar[0].z);
    EXPECT_TRUE(Dimmed(PANEL_CURSOR_SWITCH));
}

// A folder, a FIFO or a device in the table's place is refused by its kind,
// at once (a FIFO would block a read, /dev/zero never end), and the image is
// kept as it was.
TEST_F(DisplayTest, ColourTableThatIsNotARegularFileIsRefused) {
    Compute(2);
    const auto image = Plots(PANEL_TF_GRAPH);
    DetachFolder("KolorPal");
    const std::filesystem::path table = WorkDir() / "KolorPal" / "rainbow.txt";
    using Make = void (*)(const std::filesystem::path&);
    // The lambdas capture nothing, so they convert to the plain function pointer type Make.
    const std::pair<const char*, Make> kinds[] = {
        {"folder", [](const std::filesystem::path& p) { std::filesystem::create_directory(p); }},
        {"fifo", [](const std::filesystem::path& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); }},
        {"device", [](const std::filesystem::path& p) { std::filesystem::create_symlink("/dev/zero", p); }},
    };
    for (const auto& [kind, make] : kinds) {
        SCOPED_TRACE(kind);
        // The path must be free first, as mkfifo and create_symlink fail on an existing name. For
        // the device this removes the link, not its target.
        std::filesystem::remove_all(table);
        make(table);
        // Without this the messages of the previous kind would add to the count of two.
        seam::ClearMessages();
        Start();
        const auto messages = seam::Messages();
        ASSERT_EQ(messages.size(), 2u);
        EXPECT_EQ(messages[0].title, "Error!");
        EXPECT_EQ(messages[0].text, "The color table './KolorPal/rainbow.txt' is not a regular file!");
        EXPECT_EQ(messages[1].text, "While call to function 'getColorTable'!");
        EXPECT_EQ(Plots(PANEL_TF_GRAPH)[0].z, image[0].z);
    }
}

// The shipped table: blue at the bottom, red at the top, through cyan, green
// and yellow, and every entry a 24-bit colour.
TEST(RainbowTable, RunsFromBlueThroughGreenToRed) {
    std::ifstream file(std::string(KESTREL_DATA_DIR) + "/KolorPal/rainbow.txt");
    std::vector<long long> colors;
    for (long long c; file >> c;) colors.push_back(c);
    // Reading also stops at text that is no number; only the end of the file sets eof, so stray
    // text or a file that did not open fails here.
    ASSERT_TRUE(file.eof());
    ASSERT_EQ(colors.size(), 256u);
    EXPECT_EQ(colors.front(), 0x0000FF);
    EXPECT_EQ(colors.back(), 0xFF0000);
    auto near = [](long long c, int r, int g, int b) {
        return std::abs(((c >> 16) & 255) - r) < 8 && std::abs(((c >> 8) & 255) - g) < 8 &&
               std::abs((c & 255) - b) < 8;
    };
    // Not reset between the colours, so each search goes on from the last match and the three must
    // come in this order.
    std::size_t at = 0;
    for (auto [r, g, b] : {std::tuple{0, 255, 255}, {0, 255, 0}, {255, 255, 0}}) {
        while (at < colors.size() && !near(colors[at], r, g, b)) at++;
        EXPECT_LT(at, colors.size()) << "no colour near " << r << "," << g << "," << b << " in order";
    }
    for (long long c : colors) EXPECT_TRUE(c >= 0 && c <= 0xFFFFFF) << c;
}

}  // namespace
