// Analysis library: power spectrum and extrema.
#pragma once

// Replaces the n ≥ 1 values of x by their one-sided power spectrum (x's units
// squared; definition at Spectrum in spectrum.cpp): value k, k = 0 .. ⌊n/2⌋,
// belongs to the frequency k·fs/n, and values ⌊n/2⌋+1 .. n-1 become 0.
// Statuses: SptNullPointer (x null), SptInvalidLength (n < 1),
// SptNonFiniteInput (a sample not finite), SptOutOfMemory, SptResultNotFinite
// (the spectrum overflowed); on any of them x is left as it was.
int Spectrum(double* x, int n);

// The largest and smallest of the n ≥ 1 values of x and their first indices;
// NaN values are passed over (all NaN: both NaN, at index 0). Statuses:
// SptNullPointer (any pointer null), SptInvalidLength (n < 1); nothing is
// written then.
int MaxMin1D(const double* x, int n, double* max, int* maxIndex, double* min, int* minIndex);
