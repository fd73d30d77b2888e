// The power spectrum of the analysed signal, drawn on its side.
#pragma once

// Draws the power spectrum of detrendsignalData: of the whole signal up to
// kWholeSpectrumLongest samples, beyond that Welch's average
// (toolkit/spectrum.h), its power axis named by PowerAxisName. 0; or, when
// the toolkit refuses the signal, its status, after an "Error!" message and
// with the spectrum graph left empty.
int MPowerSpectrum(void);

// The name MPowerSpectrum gave the power axis last: "Power", or for Welch's
// average "Power (Welch, 2 047 × 65 536)" (segments × samples). A handler that
// names the axis again after drawing the power spectrum gives it this.
const char* PowerAxisName(void);

// Test hook: the longest signal whose spectrum is taken whole and Welch's
// segment beyond it (0: the toolkit's), so that a test reaches Welch's
// average with a short signal.
void SetSpectrumLimitsForTests(long long longestWhole, int segment);

// Test hook: how many times the power spectrum of a signal has been
// transformed (a redraw of the same signal's spectrum is not one).
long long PowerSpectrumComputations(void);
int power_spectr(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
