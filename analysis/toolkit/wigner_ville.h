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

// The signal the lag-domain distributions (Wigner-Ville, Choi-Williams,
// cone-shaped) work on, made once for many row ranges: z receives len complex
// values as 2·len doubles (re, im, re, im, ...), the analytic signal of x
// (analyticalSignal 1) or x with imaginary parts 0 (0). The analytic signal
// is one transform of the whole record, so no part of it can be made from a
// part of x with the same bits: the ...RowsPrepared entries read it instead,
// and a range then costs what its rows cost.
// Statuses, in the order they are checked: x or z null SptNullPointer; len < 1
// SptInvalidLength; analyticalSignal not 0 or 1 SptInvalidParameter; a sample
// not finite SptNonFiniteInput; then SptOutOfMemory (z unspecified).
int SptPrepareAnalyticSignal(const double* x, int len, int analyticalSignal, double* z);

// Rows firstRow .. firstRow + rowCount - 1 of SptRealWignerVilleDistribution
// with the same arguments, bit for bit (each row is its own lag transform).
//   firstRow, rowCount  0 ≤ firstRow, 1 ≤ rowCount, firstRow + rowCount ≤ ⌊len/Δ⌋
//   result              rowCount × C doubles, row-major, row k at sample
//                       (firstRow + k)·Δ
// Statuses: those of SptRealWignerVilleDistribution up to the one for more
// than INT_MAX values, then firstRow < 0 SptInvalidParameter, rowCount < 1
// SptInvalidLength, firstRow + rowCount > ⌊len/Δ⌋ SptInvalidParameter, then
// the sample check and the rest as there. The analytic signal (1) is still a
// transform of the whole record: SptRealWignerVilleRowsPrepared spares it.
int SptRealWignerVilleRows(const double* x, int len, int numOfFreqBins, int timeInterval,
                           int analyticalSignal, int firstRow, int rowCount, double* result);

// The same rows from z (2·len doubles) made by SptPrepareAnalyticSignal: the
// cost follows the rows alone. Only the samples the rows read, those within
// P/2 - 1 of a row's, are checked to be finite. Statuses as
// SptRealWignerVilleRows, z in place of x and no analyticalSignal to check.
int SptRealWignerVilleRowsPrepared(const double* z, int len, int numOfFreqBins, int timeInterval,
                                   int firstRow, int rowCount, double* result);
