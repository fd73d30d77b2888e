#pragma once
#include "analysis/toolkit/spt_types.h"

// Splits x into trend + detrend (len values each); init and final are used only
// with SptUserDefined. shift 1: shift-invariant transform, 0: decimated.
int SptDetrend(const double* x, int len, double level, int extension, const double* init,
               const double* final, const SptFilter* analysisFilter,
               const SptFilter* synthesisFilter, int shift, double* detrend, double* trend);
