// MPowerSpectrum and power_spectr: the points drawn, their frequencies, the
// axis ranges, both scales, and staying within the loaded signal's buffers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "analysis/failure_reasons.h"
#include "analysis/power_spectrum.h"
#include "analysis/toolkit/spectrum.h"
#include "app/state.h"
#include "tests/signal/loaded_signal.h"
#include "tests/support/panel_fixture.h"
#include "ui/panel.h"
#include "ui/test_seam.h"
#include "ui/userint.h"

namespace {

// Writes a signal to a file, loads it through the panel and compares what the spectrum graph then
// holds with values worked out here. Loading already draws the spectrum, so several tests read the
// plot straight after LoadValues, while others first change the buffers or controls and press
// Power to draw again. The graph lies on its side: power runs along x and frequency along y. Tests
// that alter detrendsignalData, first_spectrog, columns or dy do so after loading, because they
// check what the next draw makes of that shared state.
class PowerSpectrumTest : public PanelTest {
protected:
    // The switch is set before the load, since the load draws with the scale it finds. An ASSERT
    // that fails in here leaves only this helper, not the test that called it.
    void LoadValues(const std::vector<double>& values, double fs, int scale) {
        loaded_signal::WriteNumbers(WorkDir() / "signal.txt", values);
        SetCtrlVal(panelHandle, PANEL_DB_SWITCH, scale);
        loaded_signal::Load(WorkDir() / "signal.txt", static_cast<int>(values.size()), fs);
        ASSERT_TRUE(seam::Messages().empty());
    }
    // A function that returns a value cannot use ASSERT, so a wrong plot count is recorded as a
    // failure and an empty Plot is handed back when there is none.
    seam::Plot OnlyPlot() {
        const auto plots = seam::Plots(panelHandle, PANEL_SPECTRUM_GRAPH);
        EXPECT_EQ(plots.size(), 1u);
        return plots.empty() ? seam::Plot{} : plots[0];
    }
};

// A whole number of cycles puts the cosine exactly on the bin of that number. The 0.25 offset adds
// a constant part to the signal.
std::vector<double> Tone(int n, double cycles) {
    std::vector<double> v(n);
    for (int k = 0; k < n; ++k) v[k] = std::cos(2 * M_PI * cycles * k / n) + 0.25;
    return v;
}

TEST_F(PowerSpectrumTest, HalfTheSamplesAreDrawnAtTheirFrequencies) {
    struct Case {
        int n;
        double fs;
    };
    // The odd length checks the rounding down of n / 2: 256 samples give 128 points, 255 give 127.
    for (const Case c : {Case{256, 1000.0}, Case{255, 1000.0}, Case{64, 48000.0}}) {
        SCOPED_TRACE(c.n);
        const std::vector<double> signal = Tone(c.n, 10);
        LoadValues(signal, c.fs, 0);
        const seam::Plot plot = OnlyPlot();
        ASSERT_EQ(plot.kind, seam::PlotKind::XY);
        ASSERT_EQ(plot.y.size(), static_cast<std::size_t>(c.n / 2));
        for (int k = 0; k < c.n / 2; ++k) EXPECT_NEAR(plot.y[k], k * c.fs / c.n, 1e-9 * c.fs);
        EXPECT_EQ(plot.color, VAL_BLACK);

        // Spectrum works in place, so it gets a copy. The same call on the same numbers must agree
        // exactly, hence no tolerance below.
        std::vector<double> expected = signal;
        Spectrum(expected.data(), c.n);
        expected.resize(c.n / 2);
        EXPECT_EQ(plot.x, expected);

        const seam::AxisScaling freq = seam::Axis(panelHandle, PANEL_SPECTRUM_GRAPH, VAL_LEFT_YAXIS);
        EXPECT_EQ(freq.mode, VAL_MANUAL);
        EXPECT_DOUBLE_EQ(freq.min, 0.0);
        // The axis runs to half the sampling rate, a little past the last point: 500 Hz against
        // 496.09375 Hz for 256 samples at 1000 Hz.
        EXPECT_DOUBLE_EQ(freq.max, c.fs / 2);
    }
    // N = 256 at 1000 Hz: the last point drawn is 496.09375 Hz.
    LoadValues(Tone(256, 3), 1000.0, 0);
    EXPECT_DOUBLE_EQ(OnlyPlot().y.back(), 496.09375);
}

TEST_F(PowerSpectrumTest, DecibelScaleHasItsMaximumAtZeroAndFloorAtMinus180) {
    LoadValues(Tone(256, 32), 1000.0, 1);
    const seam::Plot plot = OnlyPlot();
    ASSERT_EQ(plot.x.size(), 128u);
    EXPECT_EQ(*std::max_element(plot.x.begin(), plot.x.end()), 0.0);
    EXPECT_GE(*std::min_element(plot.x.begin(), plot.x.end()), -180.0);
    // The strongest line is the tone at bin 32, 125 Hz.
    const auto strongest = std::max_element(plot.x.begin(), plot.x.end()) - plot.x.begin();
    EXPECT_DOUBLE_EQ(plot.y[strongest], 125.0);
    // Powers in decibels: 10·log10 of the power ratio (plus the floor).
    std::vector<double> power = Tone(256, 32);
    Spectrum(power.data(), 256);
    const double top = *std::max_element(power.begin(), power.end());
    for (int k = 0; k < 128; ++k) {
        // The added 1e-18 sets the floor: a power of zero gives 10·log10(1e-18) = -180. At the
        // maximum it is lost in rounding, 1 + 1e-18 being 1 in a double, so the top is exactly 0.
        EXPECT_NEAR(plot.x[k], 10 * std::log10(power[k] / top + 1e-18), 1e-9) << k;
    }
}

TEST_F(PowerSpectrumTest, SilentSignalInDecibelsLiesAtTheFloor) {
    LoadValues(std::vector<double>(256, 0.0), 1000.0, 1);
    const seam::Plot plot = OnlyPlot();
    ASSERT_EQ(plot.x.size(), 128u);
    // With a maximum of zero, dividing by it would give 0/0, so finiteness is checked before the
    // value.
    for (double v : plot.x) {
        ASSERT_TRUE(std::isfinite(v));
        EXPECT_DOUBLE_EQ(v, -180.0);
    }
    // Goes through the 256 entries of the buffer, not just the 128 that are drawn.
    for (int k = 0; k < 256; ++k) ASSERT_TRUE(std::isfinite(pspectr[k])) << k;
}

TEST_F(PowerSpectrumTest, FrequencyAxisFollowsTheImageOnceOneExists) {
    LoadValues(Tone(256, 10), 1000.0, 0);
    // Sets by hand the state the axis depends on once an image exists. The last column is then at
    // 127 · 3.90625 = 496.09375 Hz, and the axis must end there instead of at 500 Hz.
    first_spectrog = 1;
    columns = 128;
    dy = 1000.0 / 256;
    seam::SendEvent(panelHandle, PANEL_POWER, EVENT_COMMIT);
    const seam::AxisScaling freq = seam::Axis(panelHandle, PANEL_SPECTRUM_GRAPH, VAL_LEFT_YAXIS);
    EXPECT_DOUBLE_EQ(freq.max, 127 * 1000.0 / 256);
    EXPECT_EQ(OnlyPlot().y.size(), 128u);
}

TEST_F(PowerSpectrumTest, PowerButtonPutsThePowerSpectrumBackAfterTheInstantaneousOne) {
    LoadValues(Tone(256, 10), 1000.0, 0);
    const seam::Plot power = OnlyPlot();
    const double x[3] = {1, 2, 3};
    // Puts another plot and axis name on the graph, so that the button has to replace both.
    DeleteGraphPlot(panelHandle, PANEL_SPECTRUM_GRAPH, VAL_ALL_PLOTS, VAL_IMMEDIATE_DRAW);
    PlotXY(panelHandle, PANEL_SPECTRUM_GRAPH, x, x, 3, VAL_DOUBLE, VAL_DOUBLE, VAL_THIN_LINE,
           VAL_BLACK);
    SetCtrlAttribute(panelHandle, PANEL_SPECTRUM_GRAPH, ATTR_XNAME, "Instantaneous");

    seam::SendEvent(panelHandle, PANEL_POWER, EVENT_COMMIT);
    EXPECT_EQ(seam::AxisName(panelHandle, PANEL_SPECTRUM_GRAPH, VAL_XAXIS), "Power");
    const seam::Plot again = OnlyPlot();
    EXPECT_EQ(again.x, power.x);
    EXPECT_EQ(again.y, power.y);
}

// Beyond the longest whole spectrum (lowered here, so that short signals
// reach it) the graph shows Welch's average: a segment's bins, the tone at
// its frequency and level, and the axis says what was averaged, also after
// the Power button and a change of scale.
TEST_F(PowerSpectrumTest, BeyondTheLongestWholeSpectrumWelchsAverageIsDrawnAndNamed) {
    // The destructor sets the limits back to 0 even when an ASSERT returns from the test early, so
    // the lowered ones do not reach later tests.
    struct Limits {
        Limits() { SetSpectrumLimitsForTests(1024, 256); }
        ~Limits() { SetSpectrumLimitsForTests(0, 0); }
    } lowered;
    struct Case {
        int n;
        int length;  // of the transform: n, or the segment
        const char* name;
    };
    // The limit itself still counts as whole: 1024 samples take one transform, 1025 take segments.
    // The counts fit segments that overlap by half, a step of 128: (1025 - 256) / 128 + 1 = 7 in
    // whole division, and (4096 - 256) / 128 + 1 = 31.
    const Case cases[] = {{1024, 1024, "Power"},
                          {1025, 256, "Power (Welch, 7 × 256)"},
                          {4096, 256, "Power (Welch, 31 × 256)"}};
    const double fs = 1000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        std::vector<double> signal(c.n);
        for (int k = 0; k < c.n; ++k) signal[k] = std::sin(2 * M_PI * 125 * k / fs);
        LoadValues(signal, fs, 0);
        // The first pass checks what the load drew, the second what the Power button drew at the
        // end of the first.
        for (int press = 0; press < 2; ++press) {
            EXPECT_EQ(seam::AxisName(panelHandle, PANEL_SPECTRUM_GRAPH, VAL_XAXIS), c.name);
            EXPECT_STREQ(PowerAxisName(), c.name);
            const seam::Plot plot = OnlyPlot();
            ASSERT_EQ(plot.y.size(), static_cast<std::size_t>(c.length / 2));
            for (int k = 0; k < c.length / 2; ++k) {
                EXPECT_NEAR(plot.y[k], k * fs / c.length, 1e-9 * fs);
            }
            const auto peak = std::max_element(plot.x.begin(), plot.x.end()) - plot.x.begin();
            EXPECT_DOUBLE_EQ(plot.y[peak], 125.0);
            EXPECT_NEAR(plot.x[peak], 0.5, 0.01);  // A²/2, as the whole spectrum has it
            seam::SendEvent(panelHandle, PANEL_POWER, EVENT_COMMIT);
        }
    }
    // The last case, 4096 samples, is still loaded here, so the name keeps its 31 segments.
    SetCtrlVal(panelHandle, PANEL_DB_SWITCH, 1);
    seam::SendEvent(panelHandle, PANEL_DB_SWITCH, EVENT_COMMIT);
    EXPECT_EQ(seam::AxisName(panelHandle, PANEL_SPECTRUM_GRAPH, VAL_XAXIS),
              "Power (Welch, 31 × 256)");
    const seam::Plot decibels = OnlyPlot();
    EXPECT_EQ(*std::max_element(decibels.x.begin(), decibels.x.end()), 0.0);
}

TEST_F(PowerSpectrumTest, UsesTheAnalysedSignal) {
    LoadValues(Tone(128, 5), 100.0, 0);
    // Clears the buffer behind the panel's back. A draw that took its samples from the file or
    // from another copy would still show the tone.
    std::fill(detrendsignalData, detrendsignalData + 128, 0.0);
    seam::SendEvent(panelHandle, PANEL_POWER, EVENT_COMMIT);
    for (double v : OnlyPlot().x) EXPECT_EQ(v, 0.0);
}

TEST_F(PowerSpectrumTest, CountTypedAfterLoadingDoesNotReachPastTheBuffers) {
    LoadValues(Tone(64, 5), 100.0, 1);
    // The count typed is far beyond the 64 samples loaded. The draw has to go by the loaded count,
    // which gives 32 points.
    SetCtrlVal(panelHandle, PANEL_NUM_SAMPLES, 100000);
    seam::SendEvent(panelHandle, PANEL_POWER, EVENT_COMMIT);
    EXPECT_EQ(NrSignalSamples, 64);
    EXPECT_EQ(OnlyPlot().x.size(), 32u);
}

// What Spectrum refuses is not drawn as a power spectrum: the graph is left
// empty and the message says why, in both scales.
TEST_F(PowerSpectrumTest, RefusedSignalDrawsNothingAndSaysWhy) {
    for (int scale : {0, 1}) {
        for (double bad : {std::nan(""), HUGE_VAL, -HUGE_VAL}) {
            SCOPED_TRACE(std::to_string(scale) + " " + std::to_string(bad));
            // The round before ended with a message on record, and LoadValues requires that there
            // be none.
            seam::ClearMessages();
            LoadValues(Tone(128, 5), 100.0, scale);
            // The bad value goes in after the load, so that it is the power spectrum that meets
            // it.
            detrendsignalData[17] = bad;
            std::vector<double> copy(detrendsignalData, detrendsignalData + 128);
            // Gets the status from Spectrum itself, on a copy, so that the expected text follows
            // whatever status it gives for this value.
            const int status = Spectrum(copy.data(), 128);
            ASSERT_NE(status, 0);
            seam::ClearMessages();

            seam::SendEvent(panelHandle, PANEL_POWER, EVENT_COMMIT);
            const auto messages = seam::Messages();
            ASSERT_EQ(messages.size(), 1u);
            EXPECT_EQ(messages[0].title, "Error!");
            EXPECT_EQ(messages[0].text,
                      "While call to function 'Spectrum'!\n" + SptStatusReason(status));
            EXPECT_TRUE(seam::Plots(panelHandle, PANEL_SPECTRUM_GRAPH).empty());
            EXPECT_EQ(seam::AxisName(panelHandle, PANEL_SPECTRUM_GRAPH, VAL_XAXIS), "Power");
        }
    }
}

TEST_F(PowerSpectrumTest, OnlyTheCommitEventActs) {
    LoadValues(Tone(64, 5), 100.0, 0);
    // With the graph emptied first, a plot drawn for one of these events would show up.
    DeleteGraphPlot(panelHandle, PANEL_SPECTRUM_GRAPH, VAL_ALL_PLOTS, VAL_IMMEDIATE_DRAW);
    for (int event : {EVENT_VAL_CHANGED, EVENT_LEFT_CLICK, EVENT_LOST_FOCUS}) {
        EXPECT_EQ(power_spectr(panelHandle, PANEL_POWER, event, nullptr, 0, 0), 0);
    }
    EXPECT_TRUE(seam::Plots(panelHandle, PANEL_SPECTRUM_GRAPH).empty());
}

}  // namespace
