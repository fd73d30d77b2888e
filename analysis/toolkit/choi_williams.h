#pragma once

// Choi-Williams distribution (definition at the top of choi_williams.cpp).
// x, len, numOfFreqBins, timeInterval, analyticalSignal and result as for
// SptRealWignerVilleDistribution: ⌊len/timeInterval⌋ × ⌊numOfFreqBins/2⌋
// doubles, row-major, row i at sample i·timeInterval.
//   parameter  α ≥ 0 of the kernel exp(-α·(θτ)²), θ in milliradians per
//              sample and τ in samples: 10⁻⁶ is the classical σ = 1 kernel,
//              0 the Wigner-Ville distribution, larger values smooth more
// Statuses: those of SptRealWignerVilleDistribution, in the same order, and
// after the sample check α not finite or negative gives SptInvalidParameter.
int SptRealChoiWilliamsDistribution(const double* x, int len, int numOfFreqBins,
                                    int timeInterval, double parameter, int analyticalSignal,
                                    double* result);
