// Computing the time-frequency representation of the analysed signal.
#pragma once

#include "analysis/tf_compute.h"
#include "analysis/toolkit/progress.h"

// start gathers the parameters and runs the computation off the event loop;
// the result is shown when it ends. While it runs, a second start does nothing.
int start(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
// The handler of PANEL_CANCEL: stops the running computation, which then
// leaves everything as it was before Compute.
int cancel(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);

// The parameters of the result in Spectrogram (the window length the one
// used); meaningful while TimeFrequencyResultReady() holds.
TfRequest TimeFrequencyResultRequest(void);

// Outcomes of ComputeRawResult besides the toolkit's statuses.
enum { kRawNoResult = 1, kRawSignalChanged = 2 };

// The result on show as the kernel left it, before the display's scale,
// computed again from the same parameters and signal into result (rows ×
// columns values). The window keeps only the scaled values: a second matrix
// beside them would double the memory of the largest results. 0; kRawNoResult
// when no result is ready; kRawSignalChanged when the signal is no longer the
// one the result was computed from (read anew or detrended since);
// SptOutOfMemory when there is no memory for the STFT window; or the
// toolkit's negative status.
int ComputeRawResult(double* result);

// ComputeRawResult in two steps, for a computation off the event loop: the
// checks, the request and geometry of the result on show and, for the STFT,
// its window (a buffer of the caller's, to release; null for the others),
// with ComputeRawResult's statuses; then TfCompute from detrendsignalData,
// which ComputingOn keeps as it is meanwhile.
int RawResultRequest(TfRequest* request, TfGeometry* geometry, double** window);

// Test hook: the nth buffer the Compute path obtains from now (1 the next:
// the result, then the sign map or the STFT window, then the spectrum
// buffers when they must grow; also the window of ComputeRawResult) is
// refused as a system out of memory would refuse it; 0 refuses none.
void RefuseComputationBuffer(int nth);

// Test hook: installed as the progress hook of every later computation, so
// that it is called on the worker thread while the kernel runs; null removes it.
void ObserveComputationProgress(void (*hook)(void* data), void* data);
// The progress bar set to the share of the work progress has done.
void ShowComputationProgress(const SptProgress& progress);

// Gives progress the hook installed, for a computation of another handler
// (Export's raw values).
void ObserveProgress(SptProgress* progress);
