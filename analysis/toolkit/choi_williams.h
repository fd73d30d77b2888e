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

// Rows firstRow .. firstRow + rowCount - 1 of SptRealChoiWilliamsDistribution
// with the same arguments.
//   firstRow, rowCount  0 ≤ firstRow, 1 ≤ rowCount, firstRow + rowCount ≤ ⌊len/Δ⌋
//   result              rowCount × ⌊numOfFreqBins/2⌋ doubles, row-major, row k
//                       at sample (firstRow + k)·Δ
// Lags of σ_τ ≥ 4 are smoothed by recursions that run along the whole record,
// forwards from sample 0 and backwards from the last. A range starts them
// M = ⌈30·σ_max / Δ⌉·Δ samples before its first row and after its last
// (σ_max = √(2·α·10⁶)·τ_max the widest recursive lag; at the record's ends
// when nearer, where the whole record starts them), from a zero state. Each
// of Deriche's poles has |p| = e^{-b/σ} with b ≥ 1.723, so what the missed
// samples would have added to a row is below |A|/(1 - |p|)·|p|^M/G ≈
// 0.9·e^{-1.723·30} ≈ 4·10⁻²³ of the largest |r[m, τ]| before the margin,
// rounding aside: a row matches the whole record's within 10⁻¹² of its own
// largest value unless the signal's power just outside the margin exceeds the
// row's by more than about 10¹⁰ (in practice the recursions' states meet the
// whole record's to the bit well inside the margin, and so do the rows). The
// edge gains of the recursions are taken over the record's own chunks of rows,
// so rows near the record's ends match too. The margin grows with α (as √α):
// for α small enough that no lag reaches σ = 4 (α < 8·10⁻⁶/τ_max²) there is
// no recursion and no margin, and rows are the whole record's bit for bit
// (the warm-up never needs to be longer for a small α); for very large α
// the margin reaches the record's ends and the range costs the record's
// recursions (a few operations per sample and lag, no transforms); lags of σ
// above 1000 record lengths are means over the whole record.
// Statuses: as SptRealWignerVilleRows, then α not finite or negative
// SptInvalidParameter. The analytic signal (1) is a transform of the whole
// record: SptRealChoiWilliamsRowsPrepared spares it.
int SptRealChoiWilliamsRows(const double* x, int len, int numOfFreqBins, int timeInterval, double parameter,
                            int analyticalSignal, int firstRow, int rowCount, double* result);

// The same rows from z (2·len doubles) made by SptPrepareAnalyticSignal
// (wigner_ville.h): the cost follows the rows and the margin above. Statuses
// as SptRealWignerVilleRowsPrepared, then α as above; the samples the rows
// and the recursions read are checked last.
int SptRealChoiWilliamsRowsPrepared(const double* z, int len, int numOfFreqBins, int timeInterval,
                                    double parameter, int firstRow, int rowCount, double* result);
