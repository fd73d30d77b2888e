// Placeholder: replaced by the real implementation.
#include "analysis/power_spectrum.h"
int MPowerSpectrum(void) { return 0; }
int power_spectr(int, int, int, void*, int, int) { return 0; }
