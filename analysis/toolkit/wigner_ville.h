#pragma once

// Wigner-Ville distribution (definition at the top of wigner_ville.cpp).
//   x, len            the signal, len ≥ 1 samples
//   numOfFreqBins     2C: the result has C = ⌊numOfFreqBins/2⌋ columns, column
//                     j at j·fs/(2C) Hz (0 .. fs/2 - fs/(2C)); at least 2
//   timeInterval      Δ, samples between result rows, 1 .. len
//   analyticalSignal  1: the analytic signal of x; 0: x as it is (a tone at f
//                     shows at f and again at fs/2 - f)
//   result            ⌊len/Δ⌋ × C doubles, row-major, row i at sample i·Δ; not
//                     normalised: row i sums to C·|z[i·Δ]|², z the signal used
// Statuses, in the order they are checked:
//   x or result null                                        SptNullPointer
//   len < 1, numOfFreqBins < 2                              SptInvalidLength
//   timeInterval < 1, analyticalSignal not 0 or 1           SptInvalidParameter
//   len < timeInterval (no row), more than INT_MAX values   SptInvalidLength
//   a sample not finite                                     SptNonFiniteInput
// then SptOutOfMemory, SptCancelled (the installed progress record asked it to
// stop) or SptResultNotFinite (samples so large that a product overflowed);
// after these three, result holds unspecified values.
int SptRealWignerVilleDistribution(const double* x, int len, int numOfFreqBins,
                                   int timeInterval, int analyticalSignal, double* result);
