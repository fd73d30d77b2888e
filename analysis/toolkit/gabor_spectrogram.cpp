// Placeholder: replaced by the real implementation.
#include "analysis/toolkit/gabor_spectrogram.h"
int SptGetEasyGaborSpDimSize(int, int, int, double, int, int*, int*) { return -3; }
int SptRealEasyGaborSpectrogram(const double*, int, int, double, int, int, double*) { return -3; }
