// The graph cursor on the image: placement, read-out and the instantaneous
// spectrum, and the return to the power spectrum.
#include <gtest/gtest.h>

#include <vector>

#include "analysis/time_frequency.h"
#include "interaction/cursor.h"
#include "tests/analysis/tf_fixture.h"

namespace {

// Drives the cursor as a user would: set a control or the graph cursor, send the commit event,
// then compare the globals c1xi, c1yi and c1z, the read-out controls and the spectrum graph with
// the computed image. Most tests start from one STFT image whose row and column counts differ, so
// that swapped indices show. Positions are given in units of dx and dy, which makes the whole part
// of a position the expected row or column.
const double kRate = 1000.0;

// The image is computed before each test, with the cursor still off. The size is asserted because
// the expected positions below, such as 32.25 rows, are worked out from 129 and 128.
class CursorTest : public TfTest {
protected:
    // STFT of 256 samples: 129 rows by 128 columns.
    void SetUp() override {
        TfTest::SetUp();
        LoadSignal(Chirp(256, kRate), kRate);
        Compute(2);
        ASSERT_EQ(rows, 129);
        ASSERT_EQ(columns, 128);
    }
    // Setting the value and sending the commit are separate steps; the tests of direct handler
    // calls below use the first without the second.
    void Switch(int on) {
        SetCtrlVal(panelHandle, PANEL_CURSOR_SWITCH, on);
        seam::SendEvent(panelHandle, PANEL_CURSOR_SWITCH, EVENT_COMMIT);
    }
    void MoveTo(double x, double y) {
        SetGraphCursor(panelHandle, PANEL_TF_GRAPH, 1, x, y);
        seam::SendEvent(panelHandle, PANEL_TF_GRAPH, EVENT_COMMIT);
    }
    // One image row in display values, the form in which the spectrum graph is expected to draw
    // it.
    std::vector<double> Row(int i) const {
        std::vector<double> row(columns);
        for (int j = 0; j < columns; j++) row[j] = ShownValue(i, j);
        return row;
    }
    // The powers of the spectrum graph's one curve (drawn along x).
    std::vector<double> SpectrumShown() {
        const auto plots = Plots(PANEL_SPECTRUM_GRAPH);
        // EXPECT does not end the function, so an empty list still has to be caught before
        // plots[0] is read.
        EXPECT_EQ(plots.size(), 1u);
        return plots.empty() ? std::vector<double>{} : plots[0].x;
    }
};

TEST_F(CursorTest, SwitchingOnPlacesTheCursorAtAQuarterAndReadsThere) {
    Switch(1);
    EXPECT_EQ(seam::CursorCount(panelHandle, PANEL_TF_GRAPH), 1);
    EXPECT_EQ(seam::CursorColor(panelHandle, PANEL_TF_GRAPH), 0xFFFFFF);
    double x = 0, y = 0;
    GetGraphCursor(panelHandle, PANEL_TF_GRAPH, 1, &x, &y);
    // A quarter of 129 rows is 32.25 and a quarter of 128 columns is 32. The cursor keeps the
    // fraction, while the indices c1xi and c1yi are truncated, both to 32.
    EXPECT_DOUBLE_EQ(x, 32.25 * dx);
    EXPECT_DOUBLE_EQ(y, 32 * dy);
    EXPECT_EQ(c1xi, 32);
    EXPECT_EQ(c1yi, 32);
    EXPECT_DOUBLE_EQ(seam::DoubleValue(panelHandle, PANEL_CURSOR_TIME), x);
    EXPECT_DOUBLE_EQ(seam::DoubleValue(panelHandle, PANEL_CURSOR_FREQ), y);
    EXPECT_DOUBLE_EQ(c1z, ShownValue(32, 32));
    for (int control : {PANEL_CURSOR_TIME, PANEL_CURSOR_FREQ, PANEL_CURSOR_VALUE}) {
        EXPECT_FALSE(Dimmed(control));
    }

    // The instantaneous spectrum: row 32 against 0, dy, 2dy, ... hertz.
    const auto plots = Plots(PANEL_SPECTRUM_GRAPH);
    ASSERT_EQ(plots.size(), 1u);
    EXPECT_EQ(plots[0].x, Row(32));
    // One point for each of the 128 columns, so the last stands at 127 * dy, not at 128 * dy.
    ASSERT_EQ(plots[0].y.size(), 128u);
    EXPECT_EQ(plots[0].y[0], 0);
    EXPECT_NEAR(plots[0].y[127], 127 * dy, 1e-9);
    EXPECT_EQ(plots[0].color, 0x000000);
    EXPECT_EQ(seam::AxisName(panelHandle, PANEL_SPECTRUM_GRAPH, VAL_XAXIS), "Instantaneous");
}

struct ReadOutCase {
    const char* name;
    double rowPosition;  // cursor time in units of dx
    int rowShown;        // -1: the row read before (row 5) stays
};

class ReadOutTest : public CursorTest, public ::testing::WithParamInterface<ReadOutCase> {};

TEST_P(ReadOutTest, TimeSelectsTheRowByTruncation) {
    const ReadOutCase& c = GetParam();
    Switch(1);
    // Reads row 5 first, so that a position which selects no row can be told from one that selects
    // row 0: the earlier spectrum must still be there.
    MoveTo(5.5 * dx, 40 * dy);
    ASSERT_EQ(SpectrumShown(), Row(5));
    MoveTo(c.rowPosition * dx, 40 * dy);
    double x = 0, y = 0;
    GetGraphCursor(panelHandle, PANEL_TF_GRAPH, 1, &x, &y);
    // If the graph had pulled the position back onto the image, the cases beyond its ends would no
    // longer test the handler.
    ASSERT_DOUBLE_EQ(x, c.rowPosition * dx) << "the graph moved the cursor";
    const int row = c.rowShown < 0 ? 5 : c.rowShown;
    EXPECT_EQ(SpectrumShown(), Row(row));
    EXPECT_DOUBLE_EQ(c1z, ShownValue(row, 40));
    EXPECT_DOUBLE_EQ(seam::DoubleValue(panelHandle, PANEL_CURSOR_VALUE), c1z);
}

// With 129 rows the last index is 128: 128.99 truncates to it, while 129.5 gives 129, which is no
// row, so row 5 stays. Truncation goes towards zero, so -0.5 still reads row 0.
INSTANTIATE_TEST_SUITE_P(
    Positions, ReadOutTest,
    ::testing::Values(ReadOutCase{"Inside", 10.7, 10},
                      ReadOutCase{"JustBeforeTheEnd", 129 - 0.01, 128},
                      ReadOutCase{"PastTheEnd", 129 + 0.5, -1},
                      ReadOutCase{"JustBeforeZero", -0.5, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CursorTest, FrequencyOffTheImageReadsTheNearestColumn) {
    Switch(1);
    // Unlike time, frequency is clamped: -3 gives column 0 and 130 gives 127, the last. 1e12 is
    // far beyond the range of an int, so the limit has to be applied before the conversion.
    for (const auto& [frequency, column] : {std::pair{-3.0, 0}, {130.0, 127}, {1e12, 127}}) {
        MoveTo(20 * dx, frequency * dy);
        EXPECT_EQ(c1yi, column) << frequency;
        EXPECT_DOUBLE_EQ(c1z, ShownValue(20, column)) << frequency;
    }
}

TEST_F(CursorTest, SwitchingOffRestoresThePowerSpectrumAndLeavesTheImage) {
    // Kept from before the cursor is used, to show at the end that switching it on and off left
    // the image values alone.
    const auto image = Plots(PANEL_TF_GRAPH);
    Switch(1);
    Switch(0);
    EXPECT_EQ(seam::CursorCount(panelHandle, PANEL_TF_GRAPH), 0);
    for (int control : {PANEL_CURSOR_TIME, PANEL_CURSOR_FREQ, PANEL_CURSOR_VALUE}) {
        EXPECT_TRUE(Dimmed(control));
    }
    EXPECT_FALSE(Dimmed(PANEL_CURSOR_SWITCH));
    EXPECT_EQ(seam::AxisName(panelHandle, PANEL_SPECTRUM_GRAPH, VAL_XAXIS), "Power");
    EXPECT_EQ(SpectrumShown().size(), 128u);  // N / 2 powers of the whole signal
    // Guards against an instantaneous spectrum left on the graph, which would have the same 128
    // points.
    EXPECT_NE(SpectrumShown(), Row(32));
    EXPECT_EQ(Plots(PANEL_TF_GRAPH)[0].z, image[0].z);
}

// A result with more columns than the signal has samples.
TEST_F(CursorTest, WideResultIsReadWithinTheSpectrumBuffers) {
    SelectMethod(3);
    SetCtrlVal(panelHandle, PANEL_FREQ_BINS, 2048);
    Start();
    // 2048 bins give 1024 columns, four times the 256 samples of the signal. Column 1000 is read
    // below, so a buffer sized by the signal would be too short.
    ASSERT_EQ(columns, 1024);
    Switch(1);
    MoveTo(3 * dx, 1000 * dy);
    EXPECT_EQ(SpectrumShown(), Row(3));
    EXPECT_DOUBLE_EQ(c1z, ShownValue(3, 1000));
}

TEST_F(CursorTest, NoCursorOnAFailedComputation) {
    // One NaN sample makes the computation fail with a single message, which leaves the cursor
    // switch dimmed.
    detrendsignalData[7] = std::nan("");
    Start();
    ASSERT_EQ(seam::Messages().size(), 1u);
    ASSERT_TRUE(Dimmed(PANEL_CURSOR_SWITCH));
    // Even a handler run directly, with the switch on, reads nothing.
    SetCtrlVal(panelHandle, PANEL_CURSOR_SWITCH, 1);
    // Called directly, since the dimmed switch is not the protection under test. The handler must
    // also put the switch back to 0.
    cursor(panelHandle, PANEL_CURSOR_SWITCH, EVENT_COMMIT, nullptr, 0, 0);
    spectrog(panelHandle, PANEL_TF_GRAPH, EVENT_COMMIT, nullptr, 0, 0);
    EXPECT_EQ(seam::CursorCount(panelHandle, PANEL_TF_GRAPH), 0);
    EXPECT_EQ(seam::IntValue(panelHandle, PANEL_CURSOR_SWITCH), 0);
    EXPECT_NE(seam::AxisName(panelHandle, PANEL_SPECTRUM_GRAPH, VAL_XAXIS), "Instantaneous");
}

// The switch is already on, so only the event type can keep the two handlers from acting.
TEST_F(CursorTest, HandlersActOnlyOnCommit) {
    SetCtrlVal(panelHandle, PANEL_CURSOR_SWITCH, 1);
    cursor(panelHandle, PANEL_CURSOR_SWITCH, EVENT_VAL_CHANGED, nullptr, 0, 0);
    spectrog(panelHandle, PANEL_TF_GRAPH, EVENT_LEFT_CLICK, nullptr, 0, 0);
    EXPECT_EQ(seam::CursorCount(panelHandle, PANEL_TF_GRAPH), 0);
    EXPECT_EQ(seam::AxisName(panelHandle, PANEL_SPECTRUM_GRAPH, VAL_XAXIS), "Power");
}

// An image of one row (Wigner-Ville of two samples) or one column (two
// frequency bins) has no quarter to go into: the cursor stands on the image,
// never off its extent where it could not be seen.
TEST_F(TfTest, CursorOfAOneRowOrOneColumnImageStandsOnIt) {
    // Uses TfTest itself, because the set-up of CursorTest would first load and compute its own
    // 256-sample signal.
    LoadSignal({0.5, -0.25}, kRate);
    SelectMethod(3);
    SetCtrlVal(panelHandle, PANEL_FREQ_BINS, 2);
    Start();
    ASSERT_EQ(rows, 1);
    ASSERT_EQ(columns, 1);
    SetCtrlVal(panelHandle, PANEL_CURSOR_SWITCH, 1);
    seam::SendEvent(panelHandle, PANEL_CURSOR_SWITCH, EVENT_COMMIT);
    ASSERT_EQ(seam::CursorCount(panelHandle, PANEL_TF_GRAPH), 1);
    // Starts at -1, so that a GetGraphCursor which wrote nothing would not pass as position 0.
    double x = -1, y = -1;
    GetGraphCursor(panelHandle, PANEL_TF_GRAPH, 1, &x, &y);
    EXPECT_EQ(x, 0.0);
    EXPECT_EQ(y, 0.0);
    EXPECT_EQ(c1xi, 0);
    EXPECT_EQ(c1yi, 0);
    EXPECT_DOUBLE_EQ(c1z, ShownValue(0, 0));
}

}  // namespace
