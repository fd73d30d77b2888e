// Placeholder: replaced by the real implementation.
#include "analysis/toolkit/choi_williams.h"
int SptRealChoiWilliamsDistribution(const double*, int, int, int, double, int, double*) { return -3; }
