// Placeholder: replaced by the real implementation.
#include "analysis/toolkit/stft.h"
int SptRealSTFTSpectrogram(const double*, int, SptWindowInfo, int, const double*, const double*, double*) { return SptInvalidParameter; }
