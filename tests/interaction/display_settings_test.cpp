// How the picture is shown, apart from what is computed: the decibel range,
// the colour tables of the Colours ring, the image's title and the colour
// bar's unit, the read-outs under the pointer and at the cursor.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "analysis/tf_compute.h"
#include "analysis/tf_display.h"
#include "analysis/time_frequency.h"
#include "tests/analysis/tf_fixture.h"

namespace {

// Checks that display settings change the drawing and never the numbers behind it. Each test sets
// controls and commits them as the panel does, computes an image where it needs one, and compares
// three views of it: the result buffer put through the display scale, the plot with its colour
// map, and the colour bar or text read-outs. Several tests change a setting after the computation
// and require the same values to be drawn again. The order of scale, computation and setting
// therefore matters in each test.
const double kRate = 1000.0;

// Reads whole numbers until extraction fails, so a missing file gives an empty list and a damaged
// one a short list. Callers that depend on the length check it or index up to 256 entries.
std::vector<long long> TableFile(const std::string& name) {
    std::ifstream file(std::string(KESTREL_DATA_DIR) + "/KolorPal/" + name + ".txt");
    std::vector<long long> colors;
    for (long long c; file >> c;) colors.push_back(c);
    return colors;
}

// Only loads the signal and computes nothing, so that a test can set the scale or the rule for
// negative values first, or try the settings with no image at all.
class DisplaySettingsTest : public TfTest {
protected:
    void SetUp() override {
        TfTest::SetUp();
        LoadSignal(Chirp(512, kRate), kRate);
    }
    void DecibelScale() {
        SetCtrlVal(panelHandle, PANEL_DB_SWITCH, 1);
        seam::SendEvent(panelHandle, PANEL_DB_SWITCH, EVENT_COMMIT);
    }
    void SetRange(double decibels) {
        SetCtrlVal(panelHandle, PANEL_DB_RANGE, decibels);
        seam::SendEvent(panelHandle, PANEL_DB_RANGE, EVENT_COMMIT);
    }
    // A return of 0 from SetCtrlVal shows that the ring accepted the name. A failed ASSERT leaves
    // only this helper: the test itself goes on, with the failure recorded.
    void ChooseColours(const std::string& name) {
        ASSERT_EQ(SetCtrlVal(panelHandle, PANEL_COLORS, name.c_str()), 0) << name;
        seam::SendEvent(panelHandle, PANEL_COLORS, EVENT_COMMIT);
    }
    void SwitchCursor(int on) {
        SetCtrlVal(panelHandle, PANEL_CURSOR_SWITCH, on);
        seam::SendEvent(panelHandle, PANEL_CURSOR_SWITCH, EVENT_COMMIT);
    }
    // The result's values as the display shows them.
    std::vector<double> Result() const {
        // Copies the buffer before converting it, so Spectrogram is untouched. The conversion uses
        // the scale in force at the time of the call, so two results compare equal only if the
        // scale has not changed in between.
        std::vector<double> shown(Spectrogram, Spectrogram + rows * columns);
        for (double& v : shown) v = TfShownValue(ShownDisplayScale(), v);
        return shown;
    }
    // The colour map's span, as the image plot carries it.
    std::pair<double, double> MapSpan() {
        const auto image = Plots(PANEL_TF_GRAPH);
        EXPECT_EQ(image.size(), 1u);
        if (image.empty()) return {0, 0};
        // The plot carries the lower ends of evenly spaced colour steps, not the top of the map,
        // so the top is worked out from the first step. For -80 to 0 dB the step is 80 / 256 =
        // 0.3125, and -80 + 256 * 0.3125 gives 0.
        const auto& colors = image[0].colors;
        const double step = colors[1].dataValue.valDouble - colors[0].dataValue.valDouble;
        return {colors[0].dataValue.valDouble, colors[0].dataValue.valDouble + 256 * step};
    }
    seam::AxisScaling Bar() { return seam::Axis(panelHandle, PANEL_COLOR_BAR, VAL_RIGHT_YAXIS); }
};

// ---- The decibel range ----

TEST_F(DisplaySettingsTest, DecibelMapSpansTheRangeBelowTheMaximum) {
    // The scale is chosen before the computation, so the first image drawn is already in decibels.
    DecibelScale();
    Compute(2);
    const auto shown = Plots(PANEL_TF_GRAPH)[0].z;
    ASSERT_DOUBLE_EQ(*std::max_element(shown.begin(), shown.end()), 0.0);
    // The chirp's image reaches far below the range.
    ASSERT_LT(*std::min_element(shown.begin(), shown.end()), -100.0);
    EXPECT_DOUBLE_EQ(seam::DoubleValue(panelHandle, PANEL_DB_RANGE), 80.0);
    auto [low, high] = MapSpan();
    EXPECT_NEAR(low, -80.0, 1e-9);
    EXPECT_NEAR(high, 0.0, 1e-9);
    EXPECT_DOUBLE_EQ(Bar().min, -80.0);
    EXPECT_DOUBLE_EQ(Bar().max, 0.0);
    // The bar's data runs from the bottom of the range in row 0 to the top in row 255. Column 1 is
    // checked further down, after the range has changed.
    EXPECT_DOUBLE_EQ(zArray[0][0], -80.0);
    EXPECT_DOUBLE_EQ(zArray[255][0], 0.0);
    EXPECT_EQ(seam::AxisName(panelHandle, PANEL_COLOR_BAR, VAL_RIGHT_YAXIS), "dB re maximum");
    // Below the range: the lowest colour.
    const auto image = Plots(PANEL_TF_GRAPH)[0];
    const auto lowest = std::min_element(image.z.begin(), image.z.end());
    // The minimum lies below -100 dB and the map starts at -80, so the lookup has to fall back on
    // the first colour. The mask keeps the 24 colour bits for the comparison.
    EXPECT_EQ(IntensityColor(*lowest, image.colors.data(), 255, image.hiColor, 1),
              image.colors[0].color & 0xFFFFFF);

    // A narrower range: drawn again at once, from the same numbers.
    const std::vector<double> before = Result();
    // The address is kept as well as the values: the same buffer with the same contents shows that
    // the new range only redrew the image.
    const double* buffer = Spectrogram;
    const auto zBefore = image.z;
    const auto timeAxis = seam::Axis(panelHandle, PANEL_TF_GRAPH, VAL_XAXIS);
    SetRange(30);
    std::tie(low, high) = MapSpan();
    EXPECT_NEAR(low, -30.0, 1e-9);
    EXPECT_NEAR(high, 0.0, 1e-9);
    EXPECT_DOUBLE_EQ(Bar().min, -30.0);
    EXPECT_DOUBLE_EQ(zArray[0][1], -30.0);
    EXPECT_EQ(Spectrogram, buffer);
    EXPECT_EQ(Result(), before);
    // The plotted values are not cut off at the range either; only the colour map moves from -80
    // to -30.
    EXPECT_EQ(Plots(PANEL_TF_GRAPH)[0].z, zBefore);
    EXPECT_DOUBLE_EQ(seam::Axis(panelHandle, PANEL_TF_GRAPH, VAL_XAXIS).max, timeAxis.max);
    EXPECT_TRUE(seam::Messages().empty());

    // The next computation keeps the range the panel holds.
    Start();
    // Start draws a new image, which must take its range from the control and not fall back to 80.
    EXPECT_NEAR(MapSpan().first, -30.0, 1e-9);
}

TEST_F(DisplaySettingsTest, LinearMapSpansTheValuesWhateverTheRange) {
    Compute(2);
    // The range is in decibels, so on the linear scale it must have no effect: the map still runs
    // from the image minimum to 1, its normalised maximum.
    SetRange(20);
    const auto [low, high] = MapSpan();
    EXPECT_NEAR(low, minValue, 1e-12);  // the linear scale leaves the image's extremes
    EXPECT_NEAR(high, 1.0, 1e-12);
    EXPECT_DOUBLE_EQ(Bar().max, 1.0);
    EXPECT_EQ(seam::AxisName(panelHandle, PANEL_COLOR_BAR, VAL_RIGHT_YAXIS), "linear, re maximum");
}

TEST_F(DisplaySettingsTest, RangeOrColoursWithoutAnImageDrawNothing) {
    // Nothing has been computed yet, so both settings must be accepted without a plot and without
    // a message.
    SetRange(50);
    ChooseColours("viridis");
    EXPECT_TRUE(Plots(PANEL_TF_GRAPH).empty());
    EXPECT_TRUE(Plots(PANEL_COLOR_BAR).empty());
    EXPECT_TRUE(seam::Messages().empty());
    // A method change takes the image away; the settings then draw nothing.
    Compute(2);
    // Here a result has been computed before, which makes this a different case from the one
    // above: a redraw from the old numbers would show an image under the wrong method.
    SelectMethod(3);
    SetRange(60);
    EXPECT_TRUE(Plots(PANEL_TF_GRAPH).empty());
}

// ---- The colour tables ----

TEST_F(DisplaySettingsTest, RingListsEveryTableWithRainbowChosen) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(std::string(KESTREL_DATA_DIR) + "/KolorPal")) {
        if (entry.path().extension() == ".txt") names.push_back(entry.path().stem().string());
    }
    // directory_iterator gives no fixed order, so the names are sorted; the ring must list them in
    // that same order.
    std::sort(names.begin(), names.end());
    std::vector<std::string> listed;
    for (const auto& [value, label] : seam::RingItems(panelHandle, PANEL_COLORS)) listed.push_back(label);
    EXPECT_EQ(listed, names);
    // Comparing the ring with the folder alone would pass if both lacked a table, so the expected
    // names are also looked up one by one.
    for (const char* shipped : {"rainbow", "viridis", "magma", "inferno", "cividis", "grey"}) {
        EXPECT_NE(std::find(listed.begin(), listed.end(), shipped), listed.end()) << shipped;
    }
    EXPECT_EQ(seam::TextValue(panelHandle, PANEL_COLORS), "rainbow");
}

TEST_F(DisplaySettingsTest, GetColorTableReadsEveryShippedTable) {
    for (const auto& [value, label] : seam::RingItems(panelHandle, PANEL_COLORS)) {
        SCOPED_TRACE(label);
        const std::vector<long long> file = TableFile(label);
        ASSERT_EQ(file.size(), 256u);
        // getColorTable takes the name from this global, not from an argument, so it is set before
        // each call.
        std::snprintf(colorTableName, sizeof colorTableName, "%s", label.c_str());
        // No colour in the files is negative, so an entry that the reader skipped stays at -1 and
        // fails the comparison.
        for (auto& entry : colorMapArray) entry.color = -1;
        ASSERT_EQ(getColorTable(colorMapArray, 0.0, -80.0), 0);
        for (int i = 0; i < 256; i++) {
            EXPECT_EQ(colorMapArray[i].color, file[i]) << i;
            EXPECT_TRUE(file[i] >= 0 && file[i] <= 0xFFFFFF) << i;
        }
        // Every table runs from dark or blue to a different top colour.
        EXPECT_NE(file.front(), file.back());
    }
    EXPECT_TRUE(seam::Messages().empty());
}

TEST_F(DisplaySettingsTest, ChangingTheColoursRedrawsFromTheSameNumbers) {
    DecibelScale();
    Compute(3);
    const auto zBefore = Plots(PANEL_TF_GRAPH)[0].z;
    const std::vector<double> before = Result();
    // Rainbow is the table chosen at the start, so it comes last, when going back to it is a real
    // change.
    for (const char* name : {"viridis", "grey", "rainbow"}) {
        ChooseColours(name);
        const auto image = Plots(PANEL_TF_GRAPH);
        ASSERT_EQ(image.size(), 1u);
        const std::vector<long long> file = TableFile(name);
        // Stops at 255 although the file has 256 colours: the plot's colour array holds 255
        // entries and the top colour is kept apart, as hiColor.
        for (int i = 0; i < 255; i++) EXPECT_EQ(image[0].colors[i].color, file[i]) << name << i;
        EXPECT_EQ(Plots(PANEL_COLOR_BAR)[0].colors[0].color, file[0]) << name;
        EXPECT_EQ(image[0].z, zBefore);
        EXPECT_EQ(Result(), before);
    }
    EXPECT_TRUE(seam::Messages().empty());
}

TEST_F(DisplaySettingsTest, MissingTableOnAChangeKeepsThePicture) {
    Compute(2);
    const auto image = Plots(PANEL_TF_GRAPH);
    DetachFolder("KolorPal");
    // The ring was filled while the file still existed, so the name can be chosen and the failure
    // comes only when the table is read.
    std::filesystem::remove(WorkDir() / "KolorPal" / "viridis.txt");
    ChooseColours("viridis");
    const auto messages = seam::Messages();
    // One failure gives two messages: the reason first, then the name of the function that failed.
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].text, "Cannot find color table file!");
    EXPECT_EQ(messages[1].text, "While call to function 'getColorTable'!");
    // The first colour is still that of the earlier table, so the failed read did not reach the
    // picture.
    EXPECT_EQ(Plots(PANEL_TF_GRAPH)[0].colors[0].color, image[0].colors[0].color);
}

TEST_F(DisplaySettingsTest, TableNameThatIsAPathIsRefused) {
    for (const char* name : {"../kestrel", "sub/rainbow", "..", ""}) {
        // Cleared in each round, so that the count of one below belongs to this name alone.
        seam::ClearMessages();
        std::snprintf(colorTableName, sizeof colorTableName, "%s", name);
        EXPECT_EQ(getColorTable(colorMapArray, 1.0, 0.0), -1) << name;
        ASSERT_EQ(seam::Messages().size(), 1u);
        EXPECT_EQ(seam::Messages()[0].text, "Cannot find color table file!");
    }
}

// ---- Title and read-outs ----

struct TitleCase {
    int method;
    const char* title;
};

// Takes its set-up from DisplaySettingsTest, so each method runs on the same 512-sample chirp with
// the panel's initial values.
class TitleTest : public DisplaySettingsTest, public ::testing::WithParamInterface<TitleCase> {};

TEST_P(TitleTest, ImageNamesItsMethodAndParameters) {
    Compute(GetParam().method);
    EXPECT_EQ(seam::GraphTitle(panelHandle, PANEL_TF_GRAPH), GetParam().title);
    // Has to pick a method other than the one computed, since only a change takes the title away
    // with the image: method 1 goes to 2, and the others go to 1.
    SelectMethod(GetParam().method == 1 ? 2 : 1);
    EXPECT_EQ(seam::GraphTitle(panelHandle, PANEL_TF_GRAPH), "");
}

// Each title lists just the parameters its method uses: FFT size appears for the STFT alone, α for
// the last two methods, and the STFT has no analytic entry.
INSTANTIATE_TEST_SUITE_P(
    Methods, TitleTest,
    ::testing::Values(
        TitleCase{1, "Gabor spectrogram · window 128 · order 2 · variance 166.5 · step 2 · analytic"},
        TitleCase{2, "STFT spectrogram · window 64 · Hanning · FFT 256 · step 2"},
        TitleCase{3, "Wigner-Ville · 256 bins · step 2 · analytic"},
        TitleCase{4, "Choi-Williams · 256 bins · α = 1e-06 · step 2 · analytic"},
        TitleCase{5, "Cone-shaped · 256 bins · α = 1e-06 · step 2 · analytic"}));

TEST_F(DisplaySettingsTest, TitleNamesTheParametersUsed) {
    // Computes again before reading, because the title describes a finished computation and not
    // the current state of the controls.
    auto computedTitle = [&] {
        Start();
        return seam::GraphTitle(panelHandle, PANEL_TF_GRAPH);
    };
    SelectMethod(2);
    // The title must give the length used, 64, and not the 100 that the panel holds.
    SetCtrlVal(panelHandle, PANEL_WIN_LENGTH, 100);  // computed as 64
    SetCtrlVal(panelHandle, PANEL_WIN_TYPE, 3);
    SetCtrlVal(panelHandle, PANEL_FFT_SIZE, 512);
    // Set once and not touched again, so every title below ends its parameters with step 3.
    SetCtrlVal(panelHandle, PANEL_TIME_STEP, 3);
    EXPECT_EQ(computedTitle(), "STFT spectrogram · window 64 · Blackman-Harris · FFT 512 · step 3");
    SelectMethod(4);
    SetCtrlVal(panelHandle, PANEL_ANALYTIC, 0);
    SetCtrlVal(panelHandle, PANEL_ALPHA, 0.5);
    EXPECT_EQ(computedTitle(), "Choi-Williams · 256 bins · α = 0.5 · step 3 · real signal");
    // A detrended signal says so.
    seam::SendEvent(panelHandle, PANEL_DETREND, EVENT_COMMIT);
    ASSERT_EQ(is_detrend, 1);
    SelectMethod(1);
    SetCtrlVal(panelHandle, PANEL_WIN_LENGTH, 64);
    SetCtrlVal(panelHandle, PANEL_ORDER, 1);
    SetCtrlVal(panelHandle, PANEL_ANALYTIC, 0);
    const std::string detrended = " · detrended: db4, level 0.5, symmetric";
    EXPECT_EQ(computedTitle(),
              "Gabor spectrogram · window 64 · order 1 · variance 166.5 · step 3 · real signal" + detrended);
    // A later Detrend that fails (its wavelet file is gone) leaves
    // the signal, and so the title, as the last one that succeeded made it.
    SetCtrlVal(panelHandle, PANEL_TREND_LEVEL, 0.25);
    DetachFolder("wavelets");
    ASSERT_TRUE(std::filesystem::remove(WorkDir() / "wavelets" / "db4.txt"));
    // Removes earlier messages, so that the next check can only be met by the Detrend that fails.
    seam::ClearMessages();
    seam::SendEvent(panelHandle, PANEL_DETREND, EVENT_COMMIT);
    ASSERT_FALSE(seam::Messages().empty());
    EXPECT_EQ(computedTitle(),
              "Gabor spectrogram · window 64 · order 1 · variance 166.5 · step 3 · real signal" + detrended);
}

TEST_F(DisplaySettingsTest, PointerOverTheImageReadsTimeFrequencyAndValue) {
    DecibelScale();
    Compute(2);
    const std::string before = seam::TextValue(panelHandle, PANEL_POINTER_READOUT);
    EXPECT_EQ(before, "");
    // Row 100, column 40: the cursor's truncation rule.
    seam::MovePointer(panelHandle, PANEL_TF_GRAPH, 100.4 * dx, 40.7 * dy);
    char expected[160];
    std::snprintf(expected, sizeof expected, "Time %.5g s   Frequency %.5g Hz   Value %.5g dB",
                  100.4 * dx, 40.7 * dy, ShownValue(100, 40));
    EXPECT_EQ(seam::TextValue(panelHandle, PANEL_POINTER_READOUT), expected);
    EXPECT_EQ(seam::CursorCount(panelHandle, PANEL_TF_GRAPH), 0);  // no click needed
    // Off the image, or off the graph: nothing.
    seam::MovePointer(panelHandle, PANEL_TF_GRAPH, (rows + 3) * dx, 40 * dy);
    EXPECT_EQ(seam::TextValue(panelHandle, PANEL_POINTER_READOUT), "");
    // Moves back onto the image first, so that there is a text to clear when the pointer then
    // leaves the graph.
    seam::MovePointer(panelHandle, PANEL_TF_GRAPH, 10 * dx, 10 * dy);
    seam::MovePointer(panelHandle, PANEL_TF_GRAPH, 0, 0, false);
    EXPECT_EQ(seam::TextValue(panelHandle, PANEL_POINTER_READOUT), "");
}

TEST_F(DisplaySettingsTest, ReadOutsShowFiveDigitsWithUnitsAndEmptyWhenOff) {
    DecibelScale();
    Compute(2);
    SwitchCursor(1);
    // Five significant digits, not five decimals: 0.123456789 becomes 0.12346 and 123.456789
    // becomes 123.46.
    SetGraphCursor(panelHandle, PANEL_TF_GRAPH, 1, 0.123456789, 123.456789);
    seam::SendEvent(panelHandle, PANEL_TF_GRAPH, EVENT_COMMIT);
    EXPECT_EQ(seam::TextValue(panelHandle, PANEL_CURSOR_TIME), "0.12346 s");
    EXPECT_EQ(seam::TextValue(panelHandle, PANEL_CURSOR_FREQ), "123.46 Hz");
    char value[40];
    std::snprintf(value, sizeof value, "%.5g dB", c1z);
    EXPECT_EQ(seam::TextValue(panelHandle, PANEL_CURSOR_VALUE), value);
    // The full value stays behind the text.
    EXPECT_DOUBLE_EQ(seam::DoubleValue(panelHandle, PANEL_CURSOR_TIME), 0.123456789);
    SwitchCursor(0);
    for (int control : {PANEL_CURSOR_TIME, PANEL_CURSOR_FREQ, PANEL_CURSOR_VALUE}) {
        // Only the text is emptied here; what the numeric value behind it becomes is not checked.
        EXPECT_EQ(seam::TextValue(panelHandle, control), "") << control;
    }
}

// Values of 0 or below (the Wigner-Ville interference of the chirp): at the
// floor by default, as always; by magnitude the same positive numbers, the
// others at |v|, and every read-out tells they were below zero.
TEST_F(DisplaySettingsTest, ValuesBelowZeroByMagnitudeKeepTheirSignInTheReadOuts) {
    EXPECT_EQ(seam::IntValue(panelHandle, PANEL_NEGATIVE), kTfNegativeFloor);
    DecibelScale();
    Compute(3);
    const std::vector<double> atFloor = Result();
    // In decibels every value of 0 or below is shown as one constant, so the minimum marks those
    // cells. The assertion makes sure that such cells exist, since a minimum well above -170 would
    // just be the weakest positive value.
    const double floor = *std::min_element(atFloor.begin(), atFloor.end());
    ASSERT_LT(floor, -170);

    SetCtrlVal(panelHandle, PANEL_NEGATIVE, kTfNegativeMagnitude);
    seam::SendEvent(panelHandle, PANEL_NEGATIVE, EVENT_COMMIT);
    // The change of rule runs as a job, so the plot and the result may be read only after it has
    // finished.
    seam::WaitForJobs();
    ASSERT_EQ(negativeRule, kTfNegativeMagnitude);
    ASSERT_EQ(Plots(PANEL_TF_GRAPH).size(), 1u);  // drawn again
    const std::vector<double> byMagnitude = Result();
    ASSERT_EQ(byMagnitude.size(), atFloor.size());
    // -1 means none found yet. The loop keeps the first cell of each kind that is stronger than
    // -60 dB, and the read-outs are then checked at both.
    long long negative = -1, positive = -1;
    for (std::size_t k = 0; k < atFloor.size(); k++) {
        // The buffer is stored row by row: with 128 columns, k = 300 is row 2, column 44.
        const int i = static_cast<int>(k / columns), j = static_cast<int>(k % columns);
        // Exact comparison works because cells at the floor hold the same constant, not a computed
        // value near it.
        if (atFloor[k] == floor) {
            EXPECT_GT(byMagnitude[k], floor) << k;
            EXPECT_EQ(TimeFrequencyValueBelowZero(i, j), 1) << k;
            if (negative < 0 && byMagnitude[k] > -60) negative = static_cast<long long>(k);
        } else {
            // Positive values must come out bit for bit the same under both rules, so no tolerance
            // is given.
            EXPECT_EQ(byMagnitude[k], atFloor[k]) << k;
            EXPECT_EQ(TimeFrequencyValueBelowZero(i, j), 0) << k;
            if (positive < 0 && atFloor[k] > -60) positive = static_cast<long long>(k);
        }
    }
    ASSERT_GE(negative, 0);
    ASSERT_GE(positive, 0);

    SwitchCursor(1);
    for (long long k : {negative, positive}) {
        const int i = static_cast<int>(k / columns), j = static_cast<int>(k % columns);
        // A quarter of a cell past its lower edge, so that rounding in the product with dx or dy
        // cannot tip the truncation into the cell before.
        const double x = (i + 0.25) * dx, y = (j + 0.25) * dy;
        SetGraphCursor(panelHandle, PANEL_TF_GRAPH, 1, x, y);
        seam::SendEvent(panelHandle, PANEL_TF_GRAPH, EVENT_COMMIT);
        // By magnitude a negative cell shows a decibel number like any other, so the unit text is
        // the only sign that it was below zero.
        const char* units = k == negative ? "dB, below 0" : "dB";
        char value[60];
        std::snprintf(value, sizeof value, "%.5g %s", byMagnitude[k], units);
        EXPECT_EQ(seam::TextValue(panelHandle, PANEL_CURSOR_VALUE), value);
        seam::MovePointer(panelHandle, PANEL_TF_GRAPH, x, y);
        char expected[160];
        std::snprintf(expected, sizeof expected, "Time %.5g s   Frequency %.5g Hz   Value %.5g %s",
                      x, y, byMagnitude[k], units);
        EXPECT_EQ(seam::TextValue(panelHandle, PANEL_POINTER_READOUT), expected);
    }
}

// On the linear scale the magnitude rule keeps the sign, and the colours are
// centred on zero.
TEST_F(DisplaySettingsTest, LinearValuesBelowZeroAreSignedAndColouredAboutZero) {
    // Set before Compute, so the first image is already drawn under this rule. The scale stays
    // linear here.
    SetCtrlVal(panelHandle, PANEL_NEGATIVE, kTfNegativeMagnitude);
    seam::SendEvent(panelHandle, PANEL_NEGATIVE, EVENT_COMMIT);
    Compute(3);
    const std::vector<double> values = Result();
    const double low = *std::min_element(values.begin(), values.end());
    EXPECT_LT(low, -1e-3);
    EXPECT_DOUBLE_EQ(*std::max_element(values.begin(), values.end()), 1.0);
    // The span is symmetric and reaches the larger of the two extremes. With a lowest value of
    // -0.4 it would run from -1 to 1, and with -1.3 from -1.3 to 1.3, so zero is in the middle
    // either way.
    const double reach = std::max(1.0, -low);
    const auto span = MapSpan();
    EXPECT_NEAR(span.first, -reach, 1e-12);
    EXPECT_NEAR(span.second, reach, 1e-12);
    EXPECT_DOUBLE_EQ(Bar().min, -reach);
    EXPECT_DOUBLE_EQ(Bar().max, reach);
    // The cursor reads the signed value.
    const long long k = std::min_element(values.begin(), values.end()) - values.begin();
    SwitchCursor(1);
    SetGraphCursor(panelHandle, PANEL_TF_GRAPH, 1, (k / columns + 0.25) * dx,
                   (k % columns + 0.25) * dy);
    seam::SendEvent(panelHandle, PANEL_TF_GRAPH, EVENT_COMMIT);
    EXPECT_DOUBLE_EQ(c1z, low);
}

TEST_F(DisplaySettingsTest, CursorIsWhite) {
    Compute(2);
    SwitchCursor(1);
    EXPECT_EQ(seam::CursorColor(panelHandle, PANEL_TF_GRAPH), 0xFFFFFF);
}

}  // namespace
