// Analysis library: window functions, applied in place.
#pragma once

// Each multiplies the n ≥ 1 values of x by its symmetric window (w[k] =
// w[n-1-k]; n = 1 is the weight 1; definitions at the top of windows.cpp).
// Statuses: SptNullPointer (x null), SptInvalidLength (n < 1),
// SptNonFiniteInput (a value of x not finite; x is then left as it was).
int HanWin(double* x, int n);
int HamWin(double* x, int n);
int BlkHarrisWin(double* x, int n);
int BkmanWin(double* x, int n);
