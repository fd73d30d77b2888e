// Choosing a method: the parameter controls it reads, their defaults, and the
// image of the previous method taken away.
#include <gtest/gtest.h>

#include <array>

#include "analysis/toolkit/gabor_spectrogram.h"
#include "interaction/method.h"
#include "tests/analysis/tf_fixture.h"

namespace {

const int kControls[7] = {PANEL_WIN_LENGTH, PANEL_WIN_TYPE, PANEL_ORDER, PANEL_VARIANCE,
                          PANEL_FREQ_BINS, PANEL_ANALYTIC, PANEL_ALPHA};

struct MethodCase {
    int method;
    std::array<bool, 7> shown;  // in the order of kControls
    int winLength, order, bins;  // defaults written; 0: not written
    double variance, alpha;
};

const MethodCase kCases[] = {
    {1, {1, 0, 1, 1, 0, 1, 0}, 128, 2, 0, 166.5, 0},
    {2, {1, 1, 0, 0, 0, 0, 0}, 64, 0, 0, 0, 0},
    {3, {0, 0, 0, 0, 1, 1, 0}, 0, 0, 256, 0, 0},
    {4, {0, 0, 0, 0, 1, 1, 1}, 0, 0, 256, 0, 0.000001},
    {5, {0, 0, 0, 0, 1, 1, 1}, 0, 0, 256, 0, 0.000001},
};

class MethodTest : public TfTest, public ::testing::WithParamInterface<MethodCase> {
protected:
    // Values none of the defaults has, so that a default written shows.
    void EditEveryParameter() {
        SetCtrlVal(panelHandle, PANEL_WIN_LENGTH, 100);
        SetCtrlVal(panelHandle, PANEL_WIN_TYPE, 3);
        SetCtrlVal(panelHandle, PANEL_ORDER, 3);
        SetCtrlVal(panelHandle, PANEL_VARIANCE, 10.0);
        SetCtrlVal(panelHandle, PANEL_FREQ_BINS, 64);
        SetCtrlVal(panelHandle, PANEL_ANALYTIC, 1);
        SetCtrlVal(panelHandle, PANEL_ALPHA, 0.5);
    }
};

TEST_P(MethodTest, ShowsItsControlsAndWritesItsDefaults) {
    const MethodCase& c = GetParam();
    EditEveryParameter();
    SelectMethod(c.method);
    for (int k = 0; k < 7; k++) {
        EXPECT_EQ(seam::Visible(panelHandle, kControls[k]), c.shown[k]) << "control " << kControls[k];
    }
    EXPECT_EQ(seam::IntValue(panelHandle, PANEL_WIN_LENGTH), c.winLength ? c.winLength : 100);
    EXPECT_EQ(seam::IntValue(panelHandle, PANEL_ORDER), c.order ? c.order : 3);
    EXPECT_EQ(seam::IntValue(panelHandle, PANEL_FREQ_BINS), c.bins ? c.bins : 64);
    EXPECT_DOUBLE_EQ(seam::DoubleValue(panelHandle, PANEL_VARIANCE), c.variance ? c.variance : 10.0);
    EXPECT_DOUBLE_EQ(seam::DoubleValue(panelHandle, PANEL_ALPHA), c.alpha ? c.alpha : 0.5);
    // Never given a default: it keeps what the user chose.
    EXPECT_EQ(seam::IntValue(panelHandle, PANEL_WIN_TYPE), 3);
    // On for the Gabor spectrogram; what the user chose for the others.
    EXPECT_EQ(seam::IntValue(panelHandle, PANEL_ANALYTIC), 1);
    EXPECT_EQ(Method, c.method);
    EXPECT_EQ(first_method, 0);
}

// Before any signal: no power spectrum is computed.
TEST_P(MethodTest, BeforeASignalOnlyThePanelChanges) {
    SelectMethod(GetParam().method);
    EXPECT_TRUE(Plots(PANEL_SPECTRUM_GRAPH).empty());
    EXPECT_TRUE(Dimmed(PANEL_CURSOR_SWITCH));
    EXPECT_EQ(first_pspect, 0);
}

TEST_P(MethodTest, TakesTheImageAndCursorAwayAndShowsThePowerSpectrum) {
    LoadSignal(Chirp(256, 1000.0), 1000.0);
    Compute(2);
    SetCtrlVal(panelHandle, PANEL_CURSOR_SWITCH, 1);
    seam::SendEvent(panelHandle, PANEL_CURSOR_SWITCH, EVENT_COMMIT);
    ASSERT_EQ(seam::AxisName(panelHandle, PANEL_SPECTRUM_GRAPH, VAL_XAXIS), "Instantaneous");

    SelectMethod(GetParam().method);
    EXPECT_TRUE(Plots(PANEL_TF_GRAPH).empty());
    EXPECT_EQ(seam::CursorCount(panelHandle, PANEL_TF_GRAPH), 0);
    EXPECT_EQ(seam::IntValue(panelHandle, PANEL_CURSOR_SWITCH), 0);
    EXPECT_TRUE(Dimmed(PANEL_CURSOR_SWITCH));
    for (int control : {PANEL_CURSOR_TIME, PANEL_CURSOR_FREQ, PANEL_CURSOR_VALUE}) {
        EXPECT_TRUE(Dimmed(control));
    }
    EXPECT_EQ(seam::AxisName(panelHandle, PANEL_SPECTRUM_GRAPH, VAL_XAXIS), "Power");
    ASSERT_EQ(Plots(PANEL_SPECTRUM_GRAPH).size(), 1u);
    EXPECT_EQ(Plots(PANEL_SPECTRUM_GRAPH)[0].x.size(), 128u);
}

INSTANTIATE_TEST_SUITE_P(Methods, MethodTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return "Method" + std::to_string(info.param.method); });

// The analytic-signal switch: on whenever the Gabor spectrogram is chosen
// until the user turns it off there; the Wigner-Ville family keeps its own
// value, from the panel's (on) to what the user last left it at.
TEST_F(TfTest, AnalyticSwitchKeepsOneValueForGaborAndOneForTheDistributions) {
    struct Step {
        int method;
        int expected;  // the switch once the method is chosen
        int set;       // what the user then turns it to; -1: left alone
    };
    const Step steps[] = {
        {3, 1, 0},   // the panel's on; the user turns Wigner-Ville's off
        {1, 1, -1},  // Gabor: on, though the switch was off
        {4, 0, -1},  // Choi-Williams: the family's off again
        {1, 1, 0},   // the user turns Gabor's off
        {2, -1, -1}, // STFT: the switch is hidden
        {1, 0, -1},  // Gabor stays off as the user left it
        {5, 0, 1},   // cone-shaped: the family's off; the user turns it on
        {1, 0, 1},   // Gabor's still off; on again
        {3, 1, -1},  // Wigner-Ville: the family's on
        {1, 1, -1},
    };
    int k = 0;
    for (const Step& s : steps) {
        SelectMethod(s.method);
        EXPECT_EQ(seam::Visible(panelHandle, PANEL_ANALYTIC), s.method != 2) << "step " << k;
        if (s.expected >= 0) {
            EXPECT_EQ(seam::IntValue(panelHandle, PANEL_ANALYTIC), s.expected) << "step " << k;
        }
        if (s.set >= 0) SetCtrlVal(panelHandle, PANEL_ANALYTIC, s.set);
        k++;
    }
}

TEST_F(TfTest, EditedParameterReturnsToItsDefault) {
    SelectMethod(1);
    SetCtrlVal(panelHandle, PANEL_ORDER, 3);
    SelectMethod(2);
    SelectMethod(1);
    EXPECT_EQ(seam::IntValue(panelHandle, PANEL_ORDER), 2);
}

// A code outside 1..5 cannot reach the handler: the ring refuses it and keeps
// the method chosen, so a commit then re-applies that method.
TEST_F(TfTest, RingOffersOnlyTheFiveMethods) {
    SelectMethod(3);
    for (int code : {0, 6, -1}) {
        EXPECT_NE(SetCtrlVal(panelHandle, PANEL_METHOD, code), 0) << code;
        EXPECT_EQ(seam::IntValue(panelHandle, PANEL_METHOD), 3);
    }
}

// The window length control offers what the method takes: the Gabor kernel's
// longest window, the panel's own for the STFT; a longer window shown is
// lowered (to the Gabor default, here) without an event of its own.
TEST_F(TfTest, WindowLengthOffersWhatTheMethodTakes) {
    const double panelMaximum = seam::Range(panelHandle, PANEL_WIN_LENGTH).second;
    ASSERT_GT(panelMaximum, SptGaborMaxWindowLength());
    SelectMethod(2);
    SetCtrlVal(panelHandle, PANEL_WIN_LENGTH, 4096);
    SelectMethod(1);
    EXPECT_EQ(seam::Range(panelHandle, PANEL_WIN_LENGTH).second, SptGaborMaxWindowLength());
    EXPECT_EQ(seam::Range(panelHandle, PANEL_ORDER).second, SptGaborMaxOrder());
    EXPECT_EQ(seam::IntValue(panelHandle, PANEL_WIN_LENGTH), 128);
    SetCtrlVal(panelHandle, PANEL_WIN_LENGTH, SptGaborMaxWindowLength() * 2);
    EXPECT_EQ(seam::IntValue(panelHandle, PANEL_WIN_LENGTH), SptGaborMaxWindowLength())
        << "the control holds a window the Gabor kernel refuses";
    for (int other : {2, 3, 4, 5}) {
        SelectMethod(other);
        EXPECT_EQ(seam::Range(panelHandle, PANEL_WIN_LENGTH).second, panelMaximum) << other;
    }
    SetCtrlVal(panelHandle, PANEL_WIN_LENGTH, 4096);
    EXPECT_EQ(seam::IntValue(panelHandle, PANEL_WIN_LENGTH), 4096);
}

TEST_F(TfTest, MethodActsOnlyOnCommit) {
    first_method = 1;
    method(panelHandle, PANEL_METHOD, EVENT_VAL_CHANGED, nullptr, 0, 0);
    EXPECT_EQ(first_method, 1);
}

}  // namespace
