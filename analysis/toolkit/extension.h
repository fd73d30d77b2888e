// Boundary extension: the samples of a signal beyond its ends, as the
// SptExtension modes make them (definitions at the top of extension.cpp).
// Shared by the STFT and the detrending.
#pragma once

#include "analysis/toolkit/spt_types.h"

// Writes samples first .. first + count - 1 of x (len values) extended by the
// mode into out (count doubles); indices inside 0 .. len - 1 give x itself, and
// first may lie anywhere, far outside the signal too.
// SptUserDefined takes the samples before the signal from init (initLen values,
// init[initLen - 1] standing just before x[0]) and those after it from final
// (final[0] just after x[len - 1]); samples that these do not provide, or a null
// init or final, are 0; other modes do not read them.
// Statuses, in the order they are checked: SptNullPointer (x or out null),
// SptInvalidLength (len < 1, count < 0), SptInvalidParameter (extension not an
// SptExtension, or first + count - 1 beyond the range of long long).
int SptExtendSignal(const double* x, int len, int extension, const double* init, int initLen,
                    const double* final, int finalLen, long long first, int count, double* out);
