#pragma once

// Wigner-Ville distribution: (len / timeInterval) rows by (numOfFreqBins / 2)
// columns; analyticalSignal 1 works on the analytic signal, 0 on x as it is.
int SptRealWignerVilleDistribution(const double* x, int len, int numOfFreqBins,
                                   int timeInterval, int analyticalSignal, double* result);
