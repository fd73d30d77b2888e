// The power spectrum of the analysed signal, drawn on its side.
#pragma once

// Draws the power spectrum of detrendsignalData. 0; or, when the toolkit's
// Spectrum refuses the signal, its status, after an "Error!" message and with
// the spectrum graph left empty.
int MPowerSpectrum(void);

// Test hook: how many times the power spectrum of a signal has been
// transformed (a redraw of the same signal's spectrum is not one).
long long PowerSpectrumComputations(void);
int power_spectr(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
