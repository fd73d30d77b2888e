#pragma once

// Cone-shaped distribution; sizes as the Wigner-Ville distribution.
int SptRealConeShapedDistribution(const double* x, int len, int numOfFreqBins,
                                  int timeInterval, double parameter, int analyticalSignal,
                                  double* result);
