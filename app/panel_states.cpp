#include "app/panel_states.h"

#include <initializer_list>

#include "analysis/tf_result.h"
#include "app/state.h"
#include "ui/panel.h"
#include "ui/userint.h"

void BusyOn(void) {
    SetCtrlVal(panelHandle, PANEL_BUSY_LED, 1);
    SetCtrlVal(panelHandle, PANEL_STATUS, "Working...");
}

void BusyOff(void) {
    SetCtrlVal(panelHandle, PANEL_BUSY_LED, 0);
    SetCtrlVal(panelHandle, PANEL_STATUS, "");
}

namespace {
const int kDimmedWhileComputing[] = {PANEL_START,   PANEL_READ,   PANEL_ACQUIRE,
                                     PANEL_DETREND, PANEL_METHOD, PANEL_DB_SWITCH,
                                     PANEL_NEGATIVE};
const int kComputingControls = sizeof kDimmedWhileComputing / sizeof kDimmedWhileComputing[0];
int dimmedBefore[kComputingControls];
}  // namespace

void ComputingOn(void) {
    for (int k = 0; k < kComputingControls; k++) {
        GetCtrlAttribute(panelHandle, kDimmedWhileComputing[k], ATTR_DIMMED, &dimmedBefore[k]);
        SetCtrlAttribute(panelHandle, kDimmedWhileComputing[k], ATTR_DIMMED, 1);
    }
    SetCtrlVal(panelHandle, PANEL_PROGRESS, 0);
    SetCtrlAttribute(panelHandle, PANEL_PROGRESS, ATTR_VISIBLE, 1);
    SetCtrlAttribute(panelHandle, PANEL_CANCEL, ATTR_VISIBLE, 1);
}

void ComputingOff(void) {
    SetCtrlAttribute(panelHandle, PANEL_PROGRESS, ATTR_VISIBLE, 0);
    SetCtrlAttribute(panelHandle, PANEL_CANCEL, ATTR_VISIBLE, 0);
    for (int k = 0; k < kComputingControls; k++) {
        SetCtrlAttribute(panelHandle, kDimmedWhileComputing[k], ATTR_DIMMED, dimmedBefore[k]);
    }
    // Dimming Compute and hiding Cancel pushed the keyboard focus on to
    // whatever came next (Power spectrum, Quit): it goes back to Compute, so
    // that Return computes again and never presses what happened to follow.
    SetActiveCtrl(panelHandle, PANEL_START);
}

void TakeCursorDown(void) {
    SetCtrlAttribute(panelHandle, PANEL_TF_GRAPH, ATTR_NUM_CURSORS, 0);
    // Emptied as well as dimmed: a value of a cursor no longer there would
    // read as a value of the image.
    for (int readOut : {PANEL_CURSOR_TIME, PANEL_CURSOR_FREQ, PANEL_CURSOR_VALUE}) {
        SetCtrlAttribute(panelHandle, readOut, ATTR_DIMMED, 1);
        SetCtrlVal(panelHandle, readOut, "");
    }
    SetCtrlVal(panelHandle, PANEL_CURSOR_SWITCH, 0);
}

void ClearImageAndCursor(void) {
    TakeCursorDown();
    SetCtrlAttribute(panelHandle, PANEL_CURSOR_SWITCH, ATTR_DIMMED, 1);
    DeleteGraphPlot(panelHandle, PANEL_TF_GRAPH, VAL_ALL_PLOTS, VAL_IMMEDIATE_DRAW);
    SetCtrlAttribute(panelHandle, PANEL_TF_GRAPH, ATTR_GRAPH_TITLE, "");
    SetCtrlVal(panelHandle, PANEL_POINTER_READOUT, "");
}

namespace {

// Nothing of an image computed from another signal stays: its axes and its
// colour bar go back to what the panel showed at start.
void ForgetImageAxes(void) {
    SetAxisScalingMode(panelHandle, PANEL_TF_GRAPH, VAL_XAXIS, VAL_AUTOSCALE, 0.0, 0.0);
    SetAxisScalingMode(panelHandle, PANEL_TF_GRAPH, VAL_LEFT_YAXIS, VAL_AUTOSCALE, 0.0, 0.0);
    DeleteGraphPlot(panelHandle, PANEL_COLOR_BAR, VAL_ALL_PLOTS, VAL_DELAYED_DRAW);
    SetCtrlAttribute(panelHandle, PANEL_COLOR_BAR, ATTR_Y2NAME, "");
    SetAxisScalingMode(panelHandle, PANEL_COLOR_BAR, VAL_RIGHT_YAXIS, VAL_AUTOSCALE, 0.0, 0.0);
}

}  // namespace

void ShowSignalLoadedState(int saveEnabled) {
    SetCtrlAttribute(panelHandle, PANEL_START, ATTR_DIMMED, 0);
    SetCtrlAttribute(panelHandle, PANEL_POWER, ATTR_DIMMED, 0);
    SetCtrlAttribute(panelHandle, PANEL_DETREND, ATTR_DIMMED, 0);
    ClearImageAndCursor();
    ForgetImageAxes();
    SetCtrlAttribute(panelHandle, PANEL_SAVE, ATTR_DIMMED, saveEnabled ? 0 : 1);
}

namespace {

// What PANEL_SIGNAL_GRAPH shows when ShowAnalysedSignal drew it last; any
// other waveform on the graph makes it void.
struct AnalysedSignalOnGraph {
    bool valid = false;
    const double* data = nullptr;
    int n = 0;
    unsigned long long print = 0;
    double rate = 0;
    int color = 0;
    bool operator==(const AnalysedSignalOnGraph&) const = default;
};
AnalysedSignalOnGraph alone;
long long signalPlots = 0;

}  // namespace

long long SignalPlots(void) { return signalPlots; }

void ShowAnalysedSignal(int color, int drawMode) {
    const AnalysedSignalOnGraph now = {true, detrendsignalData, NrSignalSamples,
                                       TfSignalFingerprint(detrendsignalData, NrSignalSamples),
                                       signalSampleRate, color};
    if (now == alone) return;
    DeleteGraphPlot(panelHandle, PANEL_SIGNAL_GRAPH, VAL_ALL_PLOTS, drawMode);
    PlotSignalWaveform(detrendsignalData, NrSignalSamples, color);
    alone = now;
}

void PlotSignalWaveform(const double* data, int n, int color) {
    signalPlots++;
    alone.valid = false;
    PlotWaveform(panelHandle, PANEL_SIGNAL_GRAPH, data, n, VAL_DOUBLE, 1.0, 0.0, 0.0,
                 1.0 / signalSampleRate, VAL_THIN_LINE, color);
}
