// Placeholder: replaced by the real implementation.
#include "analysis/toolkit/spectrum.h"
int Spectrum(double*, int) { return -3; }
int MaxMin1D(const double*, int, double*, int*, double*, int*) { return -3; }
