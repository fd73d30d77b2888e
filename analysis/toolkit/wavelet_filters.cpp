// Placeholder: replaced by the real implementation.
#include "analysis/toolkit/wavelet_filters.h"
SptFilter* SptAllocCoeffWFBD(void) { return nullptr; }
int SptReadCoeffWFBD(const char*, SptFilter*, SptFilter*) { return -3; }
int SptFreeCoeffWFBD(SptFilter*) { return 0; }
