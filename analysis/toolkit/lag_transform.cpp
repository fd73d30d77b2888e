/*
 * Turns the samples around one time n into a real row of P values, and screens arguments for the
 * callers. InstantaneousAutocorrelation fills lags 0 .. P/2 as far as LagLimit allows, and
 * HermitianLagTransform overwrites that half row, so it must be filled afresh before each
 * transform. The checks build on one another, shape tests ahead of the scan of the samples, and
 * return the first failure.
 */
#include "analysis/toolkit/lag_transform.h"

#include "analysis/toolkit/finite_values.h"
#include "analysis/toolkit/parallel_rows.h"
#include "analysis/toolkit/spt_types.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace spt_detail {

int LagLimit(int n, int L, int P) {
    if (n < 0 || n > L - 1) return -1;
    const int byTransform = std::max(P / 2 - 1, 0);
    // Keeps n - τ and n + τ inside the signal: L = 10, P = 8 gives 3 at n = 4 and 1 at n = 8.
    return std::min({n, L - 1 - n, byTransform});
}

void InstantaneousAutocorrelation(const cplx* z, int L, int n, int P, cplx* row) {
    if (z == nullptr || row == nullptr || L < 1 || P < 1) return;
    const int half = P / 2;
    const int limit = LagLimit(n, L, P);
    int tau = 0;
    for (; tau <= limit; ++tau) row[tau] = LagProduct(z, n, tau);
    // With n outside the signal the limit is -1, so this loop clears the whole half row.
    for (; tau <= half; ++tau) row[tau] = 0.0;
}

bool HermitianLagTransform(int P, cplx* row, double* W) {
    if (P < 1 || row == nullptr || W == nullptr) return false;
    const int half = P / 2;
    // Only |τ| ≤ P/2 - 1 belongs to the sum; for even P the slot P/2 is the
    // Nyquist lag, which would otherwise count once instead of twice.
    if (half >= 1) row[half] = 0.0;
    // Σ_τ r[τ] e^{-i2πjτ/P} is real, so it equals its conjugate
    // Σ_τ conj(r[τ]) e^{+i2πjτ/P}: the inverse real transform of conj(r).
    // The inverse real transform assumes Y[0] real; r[n, 0] = |z[n]|² is.
    for (int tau = 0; tau <= half; ++tau) row[tau] = std::conj(row[tau]);
    // For P = 1 .. 3 only this term is left, so every W[j] equals it.
    row[0] = row[0].real();
    return InverseToReal(P, row, W);
}

int CheckLagShape(const double* x, int len, int numOfFreqBins, int timeInterval, int analyticalSignal,
                  const double* result) {
    if (x == nullptr || result == nullptr) return SptNullPointer;
    if (len < 1 || numOfFreqBins < 2) return SptInvalidLength;
    if (timeInterval < 1 || (analyticalSignal != 0 && analyticalSignal != 1))
        return SptInvalidParameter;
    const long long rows = len / timeInterval;
    const long long columns = numOfFreqBins / 2;
    // Both factors fit an int, so their long long product cannot overflow: 100000 rows of 50000
    // columns make 5·10⁹, refused.
    if (rows < 1 || rows * columns > INT_MAX) return SptInvalidLength;
    return SptSuccess;
}

int CheckLagDistribution(const double* x, int len, int numOfFreqBins, int timeInterval,
                         int analyticalSignal, const double* result) {
    const int status = CheckLagShape(x, len, numOfFreqBins, timeInterval, analyticalSignal, result);
    if (status != SptSuccess) return status;
    if (!AllFinite(x, static_cast<std::size_t>(len))) return SptNonFiniteInput;
    return SptSuccess;
}

bool PreparedFinite(const double* z, int len, long long lo, long long hi) {
    lo = std::max(lo, 0LL);
    hi = std::min(hi, static_cast<long long>(len) - 1);
    if (lo > hi) return true;
    // Sample k sits at z[2k] and z[2k + 1]: the span -3 .. 4 becomes 0 .. 4, 10 doubles.
    return AllFinite(z + 2 * lo, static_cast<std::size_t>(2 * (hi - lo + 1)));
}

int CheckSmoothedDistribution(const double* x, int len, int numOfFreqBins, int timeInterval,
                              int analyticalSignal, const double* result, double alpha) {
    const int status =
        CheckLagDistribution(x, len, numOfFreqBins, timeInterval, analyticalSignal, result);
    if (status != SptSuccess) return status;
    // NaN < 0 is false, so isfinite has to catch it; α = 0 passes.
    if (!std::isfinite(alpha) || alpha < 0.0) return SptInvalidParameter;
    return SptSuccess;
}

}  // namespace spt_detail

namespace spt_detail {

int CheckSmoothedRows(const double* x, int len, int numOfFreqBins, int timeInterval, int analyticalSignal,
                      const double* result, double alpha, int firstRow, int rowCount, bool checkSamples) {
    int status = CheckLagShape(x, len, numOfFreqBins, timeInterval, analyticalSignal, result);
    // Divides only once CheckLagShape has proved timeInterval at least 1.
    if (status == SptSuccess) status = CheckRowRange(firstRow, rowCount, len / timeInterval);
    if (status != SptSuccess) return status;
    if (checkSamples && !AllFinite(x, static_cast<std::size_t>(len))) return SptNonFiniteInput;
    if (!std::isfinite(alpha) || alpha < 0.0) return SptInvalidParameter;
    return SptSuccess;
}

}  // namespace spt_detail
