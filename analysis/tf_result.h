// Whether Spectrogram holds a result that the cursor may read.
#pragma once

// 1 from a completed computation (start) until the next one begins or fails,
// and only while rows, columns and Spectrogram are still that computation's;
// 0 otherwise.
int TimeFrequencyResultReady(void);

// 1 while the image of that result is on show: ready, for the current signal,
// the method not changed since (a new signal or method takes the image away)
// and the scale the one it was computed in; 0 otherwise.
int TimeFrequencyImageShown(void);

// 1 when the value of the ready result at (row, column) was below zero before
// it was normalised (the magnitude rule keeps it: signed on the linear scale,
// |v| in decibels), 0 otherwise or off the result.
int TimeFrequencyValueBelowZero(int row, int column);
