// Computing the time-frequency representation of the analysed signal.
#pragma once

// start gathers the parameters and runs the computation off the event loop;
// the result is shown when it ends. While it runs, a second start does nothing.
int start(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
// The handler of PANEL_CANCEL: stops the running computation, which then
// leaves everything as it was before Compute.
int cancel(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);

// Test hook: installed as the progress hook of every later computation, so
// that it is called on the worker thread while the kernel runs; null removes it.
void ObserveComputationProgress(void (*hook)(void* data), void* data);
