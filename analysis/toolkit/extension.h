// Boundary extension: the samples of a signal beyond its ends, as the
// SptExtension modes make them. Shared by the STFT and the detrending.
#pragma once

#include "analysis/toolkit/spt_types.h"

// Writes samples first .. first + count - 1 of x (len values) extended by the
// mode into out[0 .. count - 1]; indices inside 0 .. len - 1 give x itself.
// SptUserDefined takes the samples before the signal from init (initLen values,
// init[initLen - 1] standing just before x[0]) and those after it from final
// (final[0] just after x[len - 1]); samples that these do not provide, or a null
// init or final, are 0. Returns 0, or a negative SptStatus for null x or out,
// len < 1, count < 0, or an unknown mode.
int SptExtendSignal(const double* x, int len, int extension, const double* init, int initLen,
                    const double* final, int finalLen, long long first, int count, double* out);
