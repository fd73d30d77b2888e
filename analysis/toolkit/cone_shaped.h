#pragma once

// Cone-shaped distribution (definition at the top of cone_shaped.cpp).
// x, len, numOfFreqBins, timeInterval, analyticalSignal and result as for
// SptRealWignerVilleDistribution: ⌊len/timeInterval⌋ × ⌊numOfFreqBins/2⌋
// doubles, row-major, row i at sample i·timeInterval.
//   parameter  α ≥ 0 of the lag taper exp(-α·(1000·τ/H)²), τ in samples of
//              lag and H = max(⌊numOfFreqBins/4⌋, 1) the half-lag span: 0 is
//              the plain cone, 10⁻⁶ lowers the longest lags to e^{-1}
// Statuses: those of SptRealWignerVilleDistribution, in the same order, and
// after the sample check α not finite or negative gives SptInvalidParameter.
int SptRealConeShapedDistribution(const double* x, int len, int numOfFreqBins,
                                  int timeInterval, double parameter, int analyticalSignal,
                                  double* result);
