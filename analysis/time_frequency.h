// Computing the time-frequency representation of the analysed signal.
#pragma once

#include "analysis/tf_compute.h"
#include "analysis/tf_result.h"
#include "analysis/toolkit/progress.h"

// start gathers the parameters and runs the computation off the event loop;
// the result is shown when it ends. While it runs, a second start does nothing.
int start(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
// The handler of PANEL_CANCEL: stops the running computation, which then
// leaves everything as it was before Compute.
int cancel(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);

// 1 from a completed computation (start) until the next one begins or fails,
// and only while rows, columns and Spectrogram are still that computation's;
// 0 otherwise.
int TimeFrequencyResultReady(void);

// 1 while the image of that result is on show: ready, for the current signal
// and the method not changed since (a new signal or method takes the image
// away); 0 otherwise. The scale and the rule for values of 0 or below change
// only how it is drawn.
int TimeFrequencyImageShown(void);

// 1 when the value of the ready result at (row, column) is below zero (the
// magnitude rule shows it signed on the linear scale, |v| in decibels), 0
// otherwise or off the result.
int TimeFrequencyValueBelowZero(int row, int column);

// The result the window keeps (Spectrogram points at its values, as the
// kernel left them); null while none is ready.
const TfResult* ShownTimeFrequencyResult(void);

// The result the window keeps, ready or not (as it is being drawn, or after
// a computation that failed): values null when there is none.
const TfResult& KeptTimeFrequencyResult(void);

// The parameters of that result (the window length the one used);
// meaningful while TimeFrequencyResultReady() holds.
TfRequest TimeFrequencyResultRequest(void);

// The display's scale for that result with the panel's scale (dB) and rule
// (negativeRule) as they are now.
TfDisplayScale ShownDisplayScale(void);
// Its value at (row, column), inside the result, as the display shows it.
double ShownValue(int row, int column);
// The extremes of its values as the display shows them.
void ShownExtremes(double* high, double* low);

// Takes statistics (of rows computed for a range the image shows) into the
// kept result's, so that the display's scale covers them too: true when that
// widened it.
bool WidenShownStatistics(const TfValueStatistics& statistics);

// Lets the result go (Spectrogram null); the handlers' buffers are released
// in their order by ReleaseProgramBuffers, which calls this.
void ReleaseTimeFrequencyResult(void);

// Makes result the one the window keeps, as a computation that ended would
// (its geometry in rows, columns, dx and dy): for a front end that computed
// it elsewhere.
void KeepTimeFrequencyResult(TfResult result);

// Test hook: the nth buffer the Compute path obtains from now (1 the next:
// the result, then the spectrum buffers when they must grow) is refused as a
// system out of memory would refuse it; 0 refuses none.
void RefuseComputationBuffer(int nth);

// Test hook: installed as the progress hook of every later computation, so
// that it is called on the worker thread while the kernel runs; null removes it.
void ObserveComputationProgress(void (*hook)(void* data), void* data);
// The progress bar set to the share of the work progress has done.
void ShowComputationProgress(const SptProgress& progress);
