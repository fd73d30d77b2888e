// The linear/dB switch in each situation: no signal, a signal only, a result
// of the method still chosen, and a method changed since.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "analysis/tf_compute.h"
#include "app/state.h"
#include "interaction/scale.h"
#include "tests/analysis/tf_fixture.h"

namespace {

const double kRate = 1000.0;

class ScaleTest : public TfTest {
protected:
    void SwitchScale(int decibel) {
        SetCtrlVal(panelHandle, PANEL_DB_SWITCH, decibel);
        seam::SendEvent(panelHandle, PANEL_DB_SWITCH, EVENT_COMMIT);
        seam::WaitForJobs();
    }
    void CursorOn() {
        SetCtrlVal(panelHandle, PANEL_CURSOR_SWITCH, 1);
        seam::SendEvent(panelHandle, PANEL_CURSOR_SWITCH, EVENT_COMMIT);
    }
    double ImageMaximum() {
        const auto image = Plots(PANEL_TF_GRAPH);
        EXPECT_EQ(image.size(), 1u);
        return image.empty() ? NAN : *std::max_element(image[0].z.begin(), image[0].z.end());
    }
    double SpectrumMaximum() {
        const auto spectrum = Plots(PANEL_SPECTRUM_GRAPH);
        EXPECT_EQ(spectrum.size(), 1u);
        return spectrum.empty() ? NAN : *std::max_element(spectrum[0].x.begin(), spectrum[0].x.end());
    }
};

TEST_F(ScaleTest, WithoutASignalOnlyTheScaleChanges) {
    SwitchScale(1);
    EXPECT_EQ(dB, 1);
    EXPECT_TRUE(Plots(PANEL_SPECTRUM_GRAPH).empty());
    EXPECT_TRUE(Plots(PANEL_TF_GRAPH).empty());
    EXPECT_TRUE(seam::Messages().empty());
}

TEST_F(ScaleTest, WithASignalOnlyThePowerSpectrumIsRedrawn) {
    LoadSignal(Chirp(256, kRate), kRate);
    SwitchScale(1);
    EXPECT_DOUBLE_EQ(SpectrumMaximum(), 0.0);  // decibels relative to the strongest
    EXPECT_TRUE(Plots(PANEL_TF_GRAPH).empty());
    EXPECT_TRUE(Dimmed(PANEL_CURSOR_SWITCH));
    EXPECT_EQ(first_spectrog, 0);
}

// The result on show is drawn again in the new scale from the values kept:
// nothing is computed (an edit since waits for Compute), and the cursor
// stays, its read-out in the new scale.
TEST_F(ScaleTest, ResultOnShowIsDrawnAgainInTheNewScaleWithoutComputing) {
    LoadSignal(Chirp(256, kRate), kRate);
    Compute(3);
    ASSERT_DOUBLE_EQ(ImageMaximum(), 1.0);
    CursorOn();
    const double linear = c1z;
    SetCtrlVal(panelHandle, PANEL_FREQ_BINS, 64);
    const long long calls = TfKernelCalls();

    SwitchScale(1);
    EXPECT_EQ(TfKernelCalls(), calls);
    EXPECT_DOUBLE_EQ(ImageMaximum(), 0.0);
    EXPECT_EQ(columns, 128);
    EXPECT_EQ(Plots(PANEL_TF_GRAPH)[0].ny, 128);
    EXPECT_EQ(seam::CursorCount(panelHandle, PANEL_TF_GRAPH), 1);
    EXPECT_EQ(seam::IntValue(panelHandle, PANEL_CURSOR_SWITCH), 1);
    EXPECT_FALSE(Dimmed(PANEL_CURSOR_VALUE));
    EXPECT_EQ(seam::AxisName(panelHandle, PANEL_SPECTRUM_GRAPH, VAL_XAXIS), "Instantaneous");
    EXPECT_DOUBLE_EQ(c1z, 10 * std::log10(linear));
    EXPECT_DOUBLE_EQ(seam::Axis(panelHandle, PANEL_COLOR_BAR, VAL_RIGHT_YAXIS).max, 0.0);

    SwitchScale(0);
    EXPECT_DOUBLE_EQ(ImageMaximum(), 1.0);
    EXPECT_DOUBLE_EQ(c1z, linear);
    EXPECT_EQ(TfKernelCalls(), calls);
    EXPECT_TRUE(seam::Messages().empty());
}

TEST_F(ScaleTest, AfterAMethodChangeTheImageStaysAway) {
    LoadSignal(Chirp(256, kRate), kRate);
    Compute(3);
    SelectMethod(2);
    SwitchScale(1);
    EXPECT_TRUE(Plots(PANEL_TF_GRAPH).empty());
    EXPECT_TRUE(Dimmed(PANEL_CURSOR_SWITCH));
    EXPECT_EQ(rows, 128);  // still the Wigner-Ville result: nothing computed
    EXPECT_DOUBLE_EQ(SpectrumMaximum(), 0.0);
}

// After a failed computation there is no image to redraw: the switch
// computes nothing and the cursor switch stays dimmed.
TEST_F(ScaleTest, AfterAFailedComputationNothingIsComputedAgain) {
    LoadSignal(Chirp(256, kRate), kRate);
    Compute(3);
    detrendsignalData[3] = std::nan("");
    Start();
    ASSERT_EQ(seam::Messages().size(), 1u);
    const long long calls = TfKernelCalls();
    SwitchScale(1);
    // The power spectrum in the new scale refuses the NaN, and says so.
    ASSERT_EQ(seam::Messages().size(), 2u);
    EXPECT_EQ(seam::Messages()[1].text.rfind("While call to function 'Spectrum'!\n", 0), 0u);
    EXPECT_EQ(TfKernelCalls(), calls);
    EXPECT_TRUE(Dimmed(PANEL_CURSOR_SWITCH));
    EXPECT_TRUE(Plots(PANEL_TF_GRAPH).empty());
}

TEST_F(ScaleTest, ScaleActsOnlyOnCommit) {
    SetCtrlVal(panelHandle, PANEL_DB_SWITCH, 1);
    scale(panelHandle, PANEL_DB_SWITCH, EVENT_VAL_CHANGED, nullptr, 0, 0);
    EXPECT_EQ(dB, 0);
}

}  // namespace
