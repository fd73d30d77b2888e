// Panel situations shared by the handlers: where the keyboard focus goes when
// a computation ends, and what a new signal leaves of the previous image.
#include <gtest/gtest.h>

#include "tests/analysis/tf_fixture.h"

namespace {

const double kRate = 1000.0;

class PanelStatesTest : public TfTest {
protected:
    void SetUp() override {
        TfTest::SetUp();
        LoadSignal(Chirp(256, kRate), kRate);
    }
    seam::AxisScaling Axis(int graph, int axis) { return seam::Axis(panelHandle, graph, axis); }
};

// Dimming Compute and hiding Cancel push the focus on to whatever follows;
// the end of the computation, finished or cancelled, gives it back to
// Compute, so that Return computes again.
TEST_F(PanelStatesTest, FocusGoesBackToComputeWhenAComputationEnds) {
    struct Case {
        const char* name;
        int focusedWhileComputing;  // where Qt or a click left the focus
        bool cancel;
    };
    for (const Case& c : {Case{"finished", PANEL_POWER, false},
                          Case{"cancelled", PANEL_CANCEL, true}}) {
        seam::SendEvent(panelHandle, PANEL_START, EVENT_COMMIT);
        SetActiveCtrl(panelHandle, c.focusedWhileComputing);
        if (c.cancel) seam::SendEvent(panelHandle, PANEL_CANCEL, EVENT_COMMIT);
        seam::WaitForJobs();
        EXPECT_EQ(GetActiveCtrl(panelHandle), PANEL_START) << c.name;
        EXPECT_FALSE(Dimmed(PANEL_START)) << c.name;
    }
}

TEST_F(PanelStatesTest, ReadingASignalClearsTheImageTitleAndAxes) {
    Compute(2);
    ASSERT_FALSE(seam::GraphTitle(panelHandle, PANEL_TF_GRAPH).empty());
    ASSERT_EQ(Axis(PANEL_TF_GRAPH, VAL_XAXIS).mode, VAL_MANUAL);
    ASSERT_FALSE(Plots(PANEL_COLOR_BAR).empty());

    LoadSignal(Chirp(512, kRate), kRate);
    EXPECT_TRUE(Plots(PANEL_TF_GRAPH).empty());
    EXPECT_EQ(seam::GraphTitle(panelHandle, PANEL_TF_GRAPH), "");
    for (int axis : {VAL_XAXIS, VAL_LEFT_YAXIS}) {
        EXPECT_EQ(Axis(PANEL_TF_GRAPH, axis).mode, VAL_AUTOSCALE) << axis;
    }
    EXPECT_TRUE(Plots(PANEL_COLOR_BAR).empty());
    EXPECT_EQ(seam::AxisName(panelHandle, PANEL_COLOR_BAR, VAL_RIGHT_YAXIS), "");
    EXPECT_EQ(Axis(PANEL_COLOR_BAR, VAL_RIGHT_YAXIS).mode, VAL_AUTOSCALE);
    EXPECT_EQ(seam::TextValue(panelHandle, PANEL_POINTER_READOUT), "");
}

}  // namespace
