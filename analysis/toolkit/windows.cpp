// Placeholder: replaced by the real implementation.
#include "analysis/toolkit/windows.h"
int HanWin(double*, int) { return -3; }
int HamWin(double*, int) { return -3; }
int BlkHarrisWin(double*, int) { return -3; }
int BkmanWin(double*, int) { return -3; }
