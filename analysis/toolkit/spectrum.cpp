// One-sided power spectrum and extrema.
#include "analysis/toolkit/spectrum.h"

#include "analysis/toolkit/fft_plans.h"
#include "analysis/toolkit/finite_values.h"
#include "analysis/toolkit/spt_types.h"

#include <cmath>
#include <cstddef>

// With X[k] = Σ_m x[m] e^{-i2πkm/n}:
//   P[0] = |X[0]|² / n²
//   P[k] = 2·|X[k]|² / n²      for 0 < k < n/2 (the negative frequency folded in)
//   P[n/2] = |X[n/2]|² / n²    for even n (the Nyquist bin has no mirror)
// and P[k] = 0 for the remaining positions up to n-1, which no frequency owns.
// So a sine A·sin(2πkm/n + φ) on bin k shows A²/2 at k, a constant A shows A²
// at 0, and Σ_k P[k] = (1/n) Σ_m x[m]² (Parseval). Value k is at k·fs/n.
// Any n ≥ 1 works (FFTW's real transform of size n). A non-finite sample is
// refused with SptNonFiniteInput, and a spectrum that overflows (samples near
// 1e154 and above) with SptResultNotFinite; either way x is left as it was.
int Spectrum(double* x, int n) {
    if (x == nullptr) return SptNullPointer;
    if (n < 1) return SptInvalidLength;
    if (!spt_detail::AllFinite(x, static_cast<std::size_t>(n))) return SptNonFiniteInput;
    const std::size_t size = static_cast<std::size_t>(n);
    spt_detail::RealBuffer in = spt_detail::MakeRealBuffer(size);
    spt_detail::ComplexBuffer out = spt_detail::MakeComplexBuffer(size / 2 + 1);
    if (!in || !out) return SptOutOfMemory;
    for (std::size_t k = 0; k < size; ++k) in[k] = x[k];
    if (!spt_detail::ForwardReal(n, in.get(), out.get())) return SptOutOfMemory;

    const double scale = 1.0 / (static_cast<double>(n) * static_cast<double>(n));
    const std::size_t last = size / 2;  // highest bin the real transform gives
    // Into the input buffer first, so that an overflow leaves x untouched.
    for (std::size_t k = 0; k <= last; ++k) {
        const bool mirrored = k > 0 && 2 * k < size;
        in[k] = std::norm(out[k]) * scale * (mirrored ? 2.0 : 1.0);
    }
    if (!spt_detail::AllFinite(in.get(), last + 1)) return SptResultNotFinite;
    for (std::size_t k = 0; k <= last; ++k) x[k] = in[k];
    for (std::size_t k = last + 1; k < size; ++k) x[k] = 0.0;
    return SptSuccess;
}

// NaN values are passed over (they are neither larger nor smaller than
// anything); if every value is NaN, both extrema are NaN at index 0. Ties give
// the first index.
int MaxMin1D(const double* x, int n, double* max, int* maxIndex, double* min, int* minIndex) {
    if (x == nullptr || max == nullptr || maxIndex == nullptr || min == nullptr ||
        minIndex == nullptr) {
        return SptNullPointer;
    }
    if (n < 1) return SptInvalidLength;
    int first = 0;
    while (first < n && std::isnan(x[first])) ++first;
    if (first == n) {
        *max = *min = x[0];
        *maxIndex = *minIndex = 0;
        return SptSuccess;
    }
    int hi = first;
    int lo = first;
    for (int k = first + 1; k < n; ++k) {
        if (x[k] > x[hi]) hi = k;
        if (x[k] < x[lo]) lo = k;
    }
    *max = x[hi];
    *maxIndex = hi;
    *min = x[lo];
    *minIndex = lo;
    return SptSuccess;
}
