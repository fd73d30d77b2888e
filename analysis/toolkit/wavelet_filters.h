#pragma once
#include "analysis/toolkit/spt_types.h"

// A new, empty filter record (null pointers, zero lengths), or null when out
// of memory. Release it with SptFreeCoeffWFBD.
SptFilter* SptAllocCoeffWFBD(void);

// Fills analysisFilter with h0, h1 and synthesisFilter with g0, g1 of a
// coefficient file (format: data/wavelets/README.md), 1 .. 1024 taps each.
// Both records must come from SptAllocCoeffWFBD; the coefficients they held
// are released on success, and on a failure both are left as they were.
// Statuses, in the order they are checked:
//   a null argument                                            SptNullPointer
//   the same record twice                                      SptInvalidParameter
//   not a regular file, cannot be opened or read               SptFileError
//   then, as the file is read:
//   over 4 MiB, malformed, truncated or a number not finite    SptFormatError
//   a count outside 1 .. 1024                                  SptInvalidLength
//   and SptOutOfMemory.
int SptReadCoeffWFBD(const char* coeffPath, SptFilter* analysisFilter, SptFilter* synthesisFilter);

// Releases a record of SptAllocCoeffWFBD and its coefficients; null is allowed.
// Always SptSuccess.
int SptFreeCoeffWFBD(SptFilter* fptr);
