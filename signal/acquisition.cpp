// Placeholder: replaced by the real implementation.
#include "signal/acquisition.h"
int acq_signal(int, int, int, void*, int, int) { return 0; }
