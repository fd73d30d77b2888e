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

// Rows firstRow .. firstRow + rowCount - 1 of SptRealConeShapedDistribution
// with the same arguments, bit for bit: the running sums of the cone windows
// start at fixed blocks of rows counted from row 0 (⌊rows/64⌋ rows, clamped to
// 1 .. 512), and a range starts them at the block that holds firstRow, as the
// whole record does (cone_shaped.cpp).
//   firstRow, rowCount  0 ≤ firstRow, 1 ≤ rowCount, firstRow + rowCount ≤ ⌊len/Δ⌋
//   result              rowCount × ⌊numOfFreqBins/2⌋ doubles, row-major, row k
//                       at sample (firstRow + k)·Δ
// Statuses: as SptRealWignerVilleRows, then α not finite or negative
// SptInvalidParameter. The analytic signal (1) is a transform of the whole
// record: SptRealConeShapedRowsPrepared spares it.
int SptRealConeShapedRows(const double* x, int len, int numOfFreqBins, int timeInterval, double parameter,
                          int analyticalSignal, int firstRow, int rowCount, double* result);

// The same rows from z (2·len doubles) made by SptPrepareAnalyticSignal
// (wigner_ville.h): the cost follows the rows (and at most the 511 rows of
// their first block before firstRow, without transforms). Statuses as
// SptRealWignerVilleRowsPrepared, then α as above; the samples the rows read
// (within 2·(P/2 - 1) + 8 of them and of their block's start) are checked
// last.
int SptRealConeShapedRowsPrepared(const double* z, int len, int numOfFreqBins, int timeInterval,
                                  double parameter, int firstRow, int rowCount, double* result);
