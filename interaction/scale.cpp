// Placeholder: replaced by the real implementation.
#include "interaction/scale.h"
int scale(int, int, int, void*, int, int) { return 0; }
