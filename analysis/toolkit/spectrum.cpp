// One-sided power spectrum and extrema.
#include "analysis/toolkit/spectrum.h"

#include "analysis/toolkit/fft_plans.h"
#include "analysis/toolkit/finite_values.h"
#include "analysis/toolkit/parallel_rows.h"
#include "analysis/toolkit/spt_types.h"
#include "analysis/toolkit/windows.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstddef>

namespace {

// Value k of a one-sided spectrum of length L counts the negative frequency
// -k too, but for DC and the Nyquist bin, which have no mirror.
double OneSided(std::size_t k, std::size_t length) { return k > 0 && 2 * k < length ? 2.0 : 1.0; }

}  // namespace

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
    for (std::size_t k = 0; k <= last; ++k) in[k] = std::norm(out[k]) * scale * OneSided(k, size);
    if (!spt_detail::AllFinite(in.get(), last + 1)) return SptResultNotFinite;
    for (std::size_t k = 0; k <= last; ++k) x[k] = in[k];
    for (std::size_t k = last + 1; k < size; ++k) x[k] = 0.0;
    return SptSuccess;
}

SpectrumShape PowerSpectrumShape(long long n, long long longestWhole, int segment) {
    if (n <= longestWhole || WelchSegmentCount(n, segment) < 1) return {n, 1};
    return {segment, WelchSegmentCount(n, segment)};
}

long long WelchSegmentCount(long long n, int segment) {
    if (segment < 2 || n < segment) return 0;
    return (n - segment) / (segment / 2) + 1;
}

// P[k] = OneSided(k) · (1/S) Σ_s |Σ_m w[m] x[s·L/2 + m] e^{-i2πkm/L}|² / (Σw)²
// over the S whole segments. The segments are summed in blocks, each block
// into a partial sum of its own, and the partial sums are added in block
// order: blocks depend on S alone, so the average does not depend on which
// worker took which block.
int WelchSpectrum(const double* x, long long n, int segment, double* power) {
    using namespace spt_detail;
    if (x == nullptr || power == nullptr) return SptNullPointer;
    const long long segments = WelchSegmentCount(n, segment);
    if (segment < 4 || (segment & (segment - 1)) != 0 || segments < 1 || segments > INT_MAX) {
        return SptInvalidLength;
    }
    if (!AllFinite(x, static_cast<std::size_t>(n))) return SptNonFiniteInput;
    const std::size_t length = static_cast<std::size_t>(segment);
    const std::size_t bins = length / 2 + 1;
    const std::size_t hop = length / 2;

    RealBuffer window = MakeRealBuffer(length);
    if (!window) return SptOutOfMemory;
    std::fill(window.get(), window.get() + length, 1.0);
    HanWin(window.get(), segment);
    double windowSum = 0;
    for (std::size_t m = 0; m < length; ++m) windowSum += window[m];

    // Few partial sums, so that their memory stays a small multiple of one
    // spectrum's however long the signal.
    const int count = static_cast<int>(segments);
    const int block = std::max(1, (count + 15) / 16);
    const int blocks = (count + block - 1) / block;
    RealBuffer partial = MakeRealBuffer(static_cast<std::size_t>(blocks) * bins);
    if (!partial) return SptOutOfMemory;
    WorkerReport report;
    const KernelProgress progress;
    ParallelRowBlocks(count, block, progress, [&](int begin, int end) {
        double* sum = partial.get() + static_cast<std::size_t>(begin / block) * bins;
        std::fill(sum, sum + bins, 0.0);
        RealBuffer in = MakeRealBuffer(length);
        ComplexBuffer out = MakeComplexBuffer(bins);
        if (!in || !out) {
            report.outOfMemory = true;
            return;
        }
        for (int s = begin; s < end; ++s) {
            const double* at = x + static_cast<std::size_t>(s) * hop;
            for (std::size_t m = 0; m < length; ++m) in[m] = at[m] * window[m];
            if (!ForwardReal(segment, in.get(), out.get())) {
                report.outOfMemory = true;
                return;
            }
            for (std::size_t k = 0; k < bins; ++k) sum[k] += std::norm(out[k]);
        }
    });
    const int status = report.Status(progress);
    if (status != SptSuccess) return status;

    // Into the first partial sum, so that an overflow leaves power untouched.
    double* total = partial.get();
    for (int b = 1; b < blocks; ++b) {
        const double* more = partial.get() + static_cast<std::size_t>(b) * bins;
        for (std::size_t k = 0; k < bins; ++k) total[k] += more[k];
    }
    const double scale = 1.0 / (windowSum * windowSum * static_cast<double>(segments));
    for (std::size_t k = 0; k < bins; ++k) total[k] *= scale * OneSided(k, length);
    if (!AllFinite(total, bins)) return SptResultNotFinite;
    std::copy(total, total + bins, power);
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
