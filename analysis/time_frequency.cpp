// Placeholder: replaced by the real implementation.
#include "analysis/time_frequency.h"
int start(int, int, int, void*, int, int) { return 0; }
