// Placeholder: replaced by the real implementation.
#include "analysis/toolkit/cone_shaped.h"
int SptRealConeShapedDistribution(const double*, int, int, int, double, int, double*) { return -3; }
