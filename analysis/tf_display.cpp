// Placeholder: replaced by the real implementation.
#include "analysis/tf_display.h"
int getColorTable(ColorMapEntry*, double, double) { return -1; }
int ShowTimeFrequencyResult(void) { return -1; }
