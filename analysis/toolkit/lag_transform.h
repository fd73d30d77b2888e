// The lag structure shared by the Wigner-Ville, Choi-Williams and cone-shaped
// distributions.
//
// For a complex signal z (L values) and a lag-transform size P ≥ 1:
//
//   instantaneous autocorrelation, at time n (0 ≤ n ≤ L-1) and lag τ:
//     r[n, τ] = z[n+τ] · conj(z[n-τ])   for |τ| ≤ T(n),   0 otherwise,
//     T(n)    = min(n, L-1-n, max(P/2 - 1, 0))            (integer P/2).
//   r is Hermitian in τ: r[n, -τ] = conj(r[n, τ]), so the half row
//   τ = 0 .. P/2 carries the whole row.
//
//   lag transform of one Hermitian lag row, j = 0 .. P-1:
//     W[n, j] = Σ_{τ=-(P/2-1)}^{P/2-1} r[n, τ] · e^{-i2πjτ/P}
//   which is real because the row is Hermitian. It equals the inverse real
//   transform x[k] = Σ_j Y[j] e^{+i2πjk/P} of Y[τ] = conj(r[n, τ]), τ = 0..P/2.
//   Since the lag τ spans 2τ samples, column j stands for the frequency
//   j·fs/(2P).
//
// The lag limit keeps τ = 0 even for P < 2, so that the smallest transform
// still returns the instantaneous power |z[n]|².
#pragma once

#include <algorithm>
#include <complex>
#include <cstddef>
#include <vector>

#include "analysis/toolkit/analytic_signal.h"
#include "analysis/toolkit/fft_plans.h"
#include "analysis/toolkit/spt_types.h"

namespace spt_detail {

// z[m+τ]·conj(z[m-τ]), written out: std::complex's operator* checks for NaN
// and infinity through a library call, which costs more than the product.
inline cplx LagProduct(const cplx* z, int m, int tau) {
    const double a = z[m + tau].real(), b = z[m + tau].imag();
    const double c = z[m - tau].real(), d = z[m - tau].imag();
    return {a * c + b * d, b * c - a * d};
}

// T(n) above; -1 when n lies outside 0 .. L-1.
int LagLimit(int n, int L, int P);

// Writes the half row r[n, τ], τ = 0 .. P/2 (P/2 + 1 values), into row; lags
// beyond T(n) are 0. row must hold P/2 + 1 values. Nothing is written for a
// null z or row, L < 1 or P < 1; a time n outside 0 .. L-1 gives a zero row.
void InstantaneousAutocorrelation(const cplx* z, int L, int n, int P, cplx* row);

// W[j], j = 0 .. P-1, of the Hermitian half row r[τ], τ = 0 .. P/2, as defined
// above. row (P/2 + 1 values, from AllocComplex) is overwritten; W (P values,
// from AllocReal) receives the result. Lag P/2 is not part of the sum and is
// ignored. Allocates nothing; safe to call from several workers at once.
// Returns false, W not written, when there was no plan for the transform
// (out of memory) or an argument is unusable.
[[nodiscard]] bool HermitianLagTransform(int P, cplx* row, double* W);

// The argument check shared by the lag-domain distributions, in this order:
//   x or result null                                  SptNullPointer
//   len < 1, numOfFreqBins < 2                         SptInvalidLength
//   timeInterval < 1, analyticalSignal not 0 or 1      SptInvalidParameter
//   len < timeInterval (no result row) or a result
//   of more than INT_MAX values                        SptInvalidLength
//   a non-finite sample                                SptNonFiniteInput
// Returns SptSuccess when all hold. Kernel parameters (such as α) are the
// caller's to check.
int CheckLagDistribution(const double* x, int len, int numOfFreqBins, int timeInterval,
                         int analyticalSignal, const double* result);

// CheckLagDistribution without its last check (the samples): for the entries
// that check their samples over the span their rows read, as those of a
// prepared signal do.
int CheckLagShape(const double* x, int len, int numOfFreqBins, int timeInterval, int analyticalSignal,
                  const double* result);

// Whether the prepared signal's samples lo .. hi (clamped to 0 .. len-1; z
// holds len complex values as re, im pairs) are all finite.
bool PreparedFinite(const double* z, int len, long long lo, long long hi);

// CheckLagDistribution, then the kernel parameter of the smoothed
// distributions: α negative or not finite gives SptInvalidParameter.
int CheckSmoothedDistribution(const double* x, int len, int numOfFreqBins, int timeInterval,
                              int analyticalSignal, const double* result, double alpha);

// The checks of a range of rows of a smoothed distribution, in this order:
// CheckLagShape, CheckRowRange (parallel_rows.h) against ⌊len/Δ⌋ rows, the
// samples when checkSamples (SptNonFiniteInput), then α as above.
int CheckSmoothedRows(const double* x, int len, int numOfFreqBins, int timeInterval, int analyticalSignal,
                      const double* result, double alpha, int firstRow, int rowCount, bool checkSamples);

// A smoothed distribution's rows of x: CheckSmoothedRows (samples included),
// then rows(z) on the analytic signal z of x (MakeAnalyticSignal); the first
// status that is not SptSuccess.
template <typename Rows>
int SmoothedRowsOfSignal(const double* x, int len, int numOfFreqBins, int timeInterval, double alpha,
                         int analyticalSignal, int firstRow, int rowCount, double* result, Rows rows) {
    const int status = CheckSmoothedRows(x, len, numOfFreqBins, timeInterval, analyticalSignal, result,
                                         alpha, firstRow, rowCount, true);
    if (status != SptSuccess) return status;
    Scratch<cplx> z;
    const int made = MakeAnalyticSignal(x, len, analyticalSignal, z);
    return made != SptSuccess ? made : rows(z.data());
}

// The sizes a lag-domain distribution works with, for checked arguments.
struct LagGeometry {
    int rows;            // L / Δ result rows
    int C;               // ⌊bins/2⌋ columns
    int P;               // lag-transform size, P = C
    int half;            // P/2: the half row τ = 0 .. P/2
    std::size_t stride;  // P/2 + 1 values of one half row
    int maxLag;          // the largest lag with any non-zero r: min(P/2 - 1, (L-1)/2), ≥ 0
};
inline LagGeometry MakeLagGeometry(int len, int numOfFreqBins, int timeInterval) {
    const int C = numOfFreqBins / 2;
    const int half = C / 2;
    return {len / timeInterval, C, C, half, static_cast<std::size_t>(half) + 1,
            std::min(std::max(half - 1, 0), (len - 1) / 2)};
}

}  // namespace spt_detail
