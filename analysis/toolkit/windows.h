// Analysis library: window functions, applied in place.
#pragma once

// Each multiplies the n values of x by its window and returns 0, or a negative
// SptStatus for a null x, n < 1 or a non-finite value in x (which is then left
// as it was). Definitions at the functions.
int HanWin(double* x, int n);
int HamWin(double* x, int n);
int BlkHarrisWin(double* x, int n);
int BkmanWin(double* x, int n);
