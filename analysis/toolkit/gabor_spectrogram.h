#pragma once

// Dimensions of the Gabor spectrogram; type 0 is a real signal.
int SptGetEasyGaborSpDimSize(int signalLen, int type, int gaborWindowLen, double var,
                             int timeInterval, int* rows, int* cols);
// The Gabor spectrogram of the given order: rows by cols of the query above.
int SptRealEasyGaborSpectrogram(const double* input, int len, int gaborWindowLen, double var,
                                int timeInterval, int order, double* gaborSpectrogram);
// The longest window and the highest order the spectrogram takes: what the
// panel offers for it.
int SptGaborMaxWindowLength(void);
int SptGaborMaxOrder(void);
