// Analysis library: power spectrum and extrema.
#pragma once

// Replaces the n values of x by their one-sided power spectrum; value k
// (k = 0..n/2-1) belongs to the frequency k·fs/n. 0, or a negative SptStatus.
int Spectrum(double* x, int n);

// Largest and smallest of the n values of x, with their first indices.
int MaxMin1D(const double* x, int n, double* max, int* maxIndex, double* min, int* minIndex);
