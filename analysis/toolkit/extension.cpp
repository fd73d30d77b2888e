// Placeholder: replaced by the real implementation.
#include "analysis/toolkit/extension.h"
int SptExtendSignal(const double*, int, int, const double*, int, const double*, int, long long, int, double*) { return SptInvalidParameter; }
