// Panel situations that several handlers share, so that each is written once.
#pragma once

// Busy indicator: PANEL_BUSY_LED on and "Working..." in PANEL_STATUS, painted
// at once; BusyOff switches the LED off and empties the status.
void BusyOn(void);
void BusyOff(void);

// While a computation runs off the event loop: ComputingOn dims what would
// start other work or change what the computation reads (Compute, Read,
// Acquire, Detrend, the method ring, the scale switch and the ≤ 0 rule) and shows the
// progress bar at 0 and the Cancel button; ComputingOff puts each of those
// controls back as it was, hides the two again and gives Compute, which
// started the computation, the keyboard focus back.
void ComputingOn(void);
void ComputingOff(void);

// Cursor off: PANEL_CURSOR_SWITCH set to 0, no cursor on PANEL_TF_GRAPH, the
// three read-outs dimmed. The switch's dimmed state and the image stay.
void TakeCursorDown(void);

// Cursor off as a new signal, a method change or a scale change leave it:
// TakeCursorDown, the switch dimmed and every plot of PANEL_TF_GRAPH deleted.
void ClearImageAndCursor(void);

// The signal-loaded state: the three analysis buttons enabled, the cursor off
// with its switch dimmed and its read-outs dimmed, no image (ClearImageAndCursor)
// and the image's axes and colour bar as at start (autoscaled, empty);
// PANEL_SAVE enabled only for an acquired signal (saveEnabled 1).
void ShowSignalLoadedState(int saveEnabled);

// Plots n values of data on PANEL_SIGNAL_GRAPH as a thin solid waveform from
// time 0 with step 1 / signalSampleRate, in the given colour. Deletes nothing.
void PlotSignalWaveform(const double* data, int n, int color);

// The analysed signal (detrendsignalData) alone on PANEL_SIGNAL_GRAPH in the
// given colour, drawn as drawMode says (VAL_IMMEDIATE_DRAW or
// VAL_DELAYED_DRAW). When the graph already shows just that (the same
// samples, count, rate and colour) nothing is plotted again: a Compute on
// the signal on show leaves its graph as it is.
void ShowAnalysedSignal(int color, int drawMode);

// Test hook: how many waveforms have been plotted on PANEL_SIGNAL_GRAPH.
long long SignalPlots(void);
