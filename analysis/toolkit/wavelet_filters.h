#pragma once
#include "analysis/toolkit/spt_types.h"

// A new, empty filter record (null pointers, zero lengths), or null.
SptFilter* SptAllocCoeffWFBD(void);
// Fills both records from a coefficient file (format: data/wavelets/README.md).
int SptReadCoeffWFBD(const char* coeffPath, SptFilter* analysisFilter, SptFilter* synthesisFilter);
// Releases a record of SptAllocCoeffWFBD and its coefficients; null is allowed.
int SptFreeCoeffWFBD(SptFilter* fptr);
