// Placeholder: replaced by the real implementation.
#include "analysis/toolkit/detrend.h"
int SptDetrend(const double*, int, double, int, const double*, const double*, const SptFilter*, const SptFilter*, int, double*, double*) { return -3; }
