// Placeholder: replaced by the real implementation.
#include "analysis/toolkit/wigner_ville.h"
int SptRealWignerVilleDistribution(const double*, int, int, int, int, double*) { return -3; }
