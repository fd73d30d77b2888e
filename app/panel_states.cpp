#include "app/panel_states.h"

#include <initializer_list>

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

void ShowSignalLoadedState(int saveEnabled) {
    SetCtrlAttribute(panelHandle, PANEL_START, ATTR_DIMMED, 0);
    SetCtrlAttribute(panelHandle, PANEL_POWER, ATTR_DIMMED, 0);
    SetCtrlAttribute(panelHandle, PANEL_DETREND, ATTR_DIMMED, 0);
    TakeCursorDown();
    SetCtrlAttribute(panelHandle, PANEL_CURSOR_SWITCH, ATTR_DIMMED, 1);
    SetCtrlAttribute(panelHandle, PANEL_SAVE, ATTR_DIMMED, saveEnabled ? 0 : 1);
}

void PlotSignalWaveform(const double* data, int n, int color) {
    PlotWaveform(panelHandle, PANEL_SIGNAL_GRAPH, data, n, VAL_DOUBLE, 1.0, 0.0, 0.0,
                 1.0 / signalSampleRate, VAL_THIN_LINE, color);
}
