#pragma once
#include "analysis/toolkit/spt_types.h"

// Splits x into trend + detrend: the trend is x's wavelet approximation at a
// depth set by level (definition at the top of detrend.cpp).
//   x, len           the signal, len samples, at least the longest filter's taps
//   level            0 .. 1: 0 the shallowest trend (one level), 1 the deepest
//   extension        an SptExtension: how samples beyond either end are made
//   init, final      len samples each before x (init[len-1] just before x[0])
//                    and after it (final[0] just after x[len-1]), read only with
//                    SptUserDefined; either may be null (zeros)
//   analysisFilter   h0, h1 and synthesisFilter g0, g1: each 1 .. 1024 taps
//   shift            1: shift-invariant (undecimated), 0: decimated
//   detrend, trend   len doubles each: x - trend and the trend
// Statuses, in the order they are checked:
//   x, detrend or trend null                                   SptNullPointer
//   then for analysisFilter, then synthesisFilter (its low-pass, then its
//   high-pass array): the record or the array null             SptNullPointer
//   its length outside 1 .. 1024                               SptInvalidLength
//   a coefficient not finite                                   SptNonFiniteInput
//   level not finite or outside 0 .. 1, extension not an
//   SptExtension, shift not 0 or 1                             SptInvalidParameter
//   len < 1 or below the longest filter                        SptInvalidLength
//   a sample of x not finite, or of init or final when
//   SptUserDefined gives both                                  SptNonFiniteInput
// then SptOutOfMemory, or SptResultNotFinite: the trend overflowed (nothing
// written) or x - trend did (both written).
int SptDetrend(const double* x, int len, double level, int extension, const double* init,
               const double* final, const SptFilter* analysisFilter,
               const SptFilter* synthesisFilter, int shift, double* detrend, double* trend);
