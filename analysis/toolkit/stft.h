#pragma once
#include "analysis/toolkit/spt_types.h"

// STFT spectrogram: (len / info.dM + 1) rows by (info.N / 2) columns.
// init and final (info.w_len / 2 values each) are used only with SptUserDefined.
int SptRealSTFTSpectrogram(const double* x, int len, SptWindowInfo info, int extension,
                           const double* init, const double* final, double* spectrogram);
