// What reading a file and acquiring from the board share once a new signal is
// in hand. Internal to signal/.
#pragma once

// Makes `samples` (n values, obtained with ObtainBuffer) the loaded signal:
// releases signalData, detrendsignalData and trendData, takes samples over as
// signalData, obtains the other two anew with detrendsignalData a copy of it,
// replaces pspectr and xx with room for n + 1 values, and sets
// NrSignalSamples to n and the flags of a new signal (first_spectrog 0,
// first_pspect 1, is_detrend 0).
bool AdoptSignal(double* samples, int n);

// Shows the loaded signal at signalSampleRate: the STFT's resolution suited
// to the rate (SuitStftToRate), the image and the spectrum cleared, the
// signal graph's time axis 0 .. N / fs, the analysed signal in black, its
// power spectrum (MPowerSpectrum names its axis), and the signal-loaded
// state (PANEL_SAVE enabled when saveEnabled is 1).
void ShowNewSignal(int saveEnabled);

// Index of the first of the n values that is NaN or infinite, or -1.
int FirstNonFiniteSample(const double* samples, int n);
