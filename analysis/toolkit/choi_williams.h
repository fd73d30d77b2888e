#pragma once

// Choi-Williams distribution; sizes as the Wigner-Ville distribution.
int SptRealChoiWilliamsDistribution(const double* x, int len, int numOfFreqBins,
                                    int timeInterval, double parameter, int analyticalSignal,
                                    double* result);
