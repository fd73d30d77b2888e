// Placeholder: replaced by the real implementation.
#include "analysis/detrending.h"
int detrend(int, int, int, void*, int, int) { return 0; }
