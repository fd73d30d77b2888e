// Cone-shaped distribution (Zhao, Atlas and Marks 1990).
//
// With z, C, P, Δ, n_i and r[n, τ] as for the Wigner-Ville distribution
// (lag_transform.h):
//
//   CS[i, j] = Σ_{|τ| ≤ P/2-1} e^{-i2πjτ/P} · g(τ)/(2|τ|+1) · Σ_{|μ| ≤ |τ|} r[n_i - μ, τ]
//   g(τ)     = exp(-α·(1000·τ/H)²),  H = max(P/2, 1)
//
// The cone |μ| ≤ |τ| is the region |t| ≤ |lag|/2 of the time-lag plane (r at
// lag τ spans 2τ samples). The height 1/(2|τ|+1) makes each cone window a mean,
// the discrete form of the cone kernel's 1/|τ|: a stationary tone then keeps
// the lag weighting g(τ) and its full amplitude, while a component that varies
// along time (a cross-term oscillating at the difference of two frequencies)
// is averaged away over windows that widen with the lag.
//
// The taper's unit: τ counts thousandths of the half-lag span H, so α·(1000τ/H)²
// is the same taper shape for every bin count, length and rate. The panel's
// α = 10⁻⁶ lowers the longest lags to e^{-1}, a mild Gaussian lag window that
// lowers the sidelobes of the plain cone; α = 0 is the plain cone.
//
// Each cone window is kept as a running sum along time, one per lag: moving from
// row n to row n + Δ adds the Δ samples entering the window and removes the Δ
// leaving it, so the cost is O(L·P + rows·P·log P) and no table of smoothed
// values is needed. ψ_0 = δ, so the time marginal Σ_j CS[i, j] = P·|z[n_i]|²
// holds; the frequency marginal does not.
//
// A row's running sums start afresh at the first row of its block (blocks of a
// fixed size counted from row 0 of the record), so its value depends on that
// block start and nothing else: a range of rows starts each of its blocks
// there too, going over the rows of its first block before firstRow without
// their transforms (at most a block: 511 rows of sums), and is the whole
// record's to the bit. The cone windows read z within 2·(P/2 - 1) samples of
// those rows, so once z is there (SptPrepareAnalyticSignal) a range costs its
// rows and one block at most.
#include "analysis/toolkit/cone_shaped.h"

#include "analysis/toolkit/analytic_signal.h"
#include "analysis/toolkit/fft_plans.h"
#include "analysis/toolkit/finite_values.h"
#include "analysis/toolkit/lag_transform.h"
#include "analysis/toolkit/parallel_rows.h"
#include "analysis/toolkit/processor_dispatch.h"
#include "analysis/toolkit/spt_types.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <new>
#include <vector>

namespace {

using spt_detail::cplx;

// Σ r[m, τ] over m = from .. to, all within τ .. L-1-τ.
cplx RawSum(const cplx* z, int tau, int from, int to) {
    cplx sum(0.0, 0.0);
    for (int m = from; m <= to; ++m) sum += spt_detail::LagProduct(z, m, tau);
    return sum;
}

// Σ r[m, τ] over the cone window m = from .. to; r[m, τ] = z[m+τ]·conj(z[m-τ])
// is non-zero only for τ ≤ m ≤ L-1-τ.
cplx WindowSum(const cplx* z, int L, int tau, int from, int to) {
    return RawSum(z, tau, std::max(from, tau), std::min(to, L - 1 - tau));
}

// The signal split by the parity of the sample, as real and imaginary parts:
// z[c + 2τ] and z[c - 2τ] then run contiguously in τ, which is how the
// running sums of all lags move from one row to the next.
struct Parity {
    const double* re[2];
    const double* im[2];
};

// One row's move of the running sums of lags from .. from + 4·blocks - 1, every
// window inside τ .. L-1-τ: for k = 1 .. Δ the window gains r at
// m = previous + τ + k and loses r at m = previous - τ + k - 1, that is
//   + z[c + 2τ]·conj(z[c])     (c = previous + k)
//   - z[c]·conj(z[c - 2τ])     (c = previous + k - 1)
// four lags to a vector.
template <typename V>
[[gnu::always_inline]] inline void MoveSumsAt(const Parity& z, int previous, int step, int from, int blocks,
                                             double* sumRe, double* sumIm) {
    const auto load = [](const double* p) KESTREL_LANES_INLINE {
        V v;
        std::memcpy(&v, p, sizeof v);
        return v;
    };
    using Index = long long __attribute__((vector_size(4 * sizeof(long long))));
    for (int b = 0; b < blocks; ++b) {
        const int tau = from + 4 * b;
        V sr = load(sumRe + tau), si = load(sumIm + tau);
        for (int k = 1; k <= step; ++k) {
            int c = previous + k, p = c & 1;
            double a = z.re[p][c >> 1], bi = z.im[p][c >> 1];
            const V er = load(z.re[p] + (c >> 1) + tau), ei = load(z.im[p] + (c >> 1) + tau);
            sr += er * a + ei * bi;
            si += ei * a - er * bi;
            c = previous + k - 1, p = c & 1;
            a = z.re[p][c >> 1], bi = z.im[p][c >> 1];
            const V lr = __builtin_shuffle(load(z.re[p] + (c >> 1) - tau - 3), Index{3, 2, 1, 0});
            const V li = __builtin_shuffle(load(z.im[p] + (c >> 1) - tau - 3), Index{3, 2, 1, 0});
            sr -= a * lr + bi * li;
            si -= bi * lr - a * li;
        }
        std::memcpy(sumRe + tau, &sr, sizeof sr);
        std::memcpy(sumIm + tau, &si, sizeof si);
    }
}

void MoveSumsBaseline(const Parity& z, int previous, int step, int from, int blocks, double* sumRe,
                      double* sumIm) {
    MoveSumsAt<spt_detail::Lanes>(z, previous, step, from, blocks, sumRe, sumIm);
}
KESTREL_AVX2 void MoveSumsAvx2(const Parity& z, int previous, int step, int from, int blocks, double* sumRe,
                               double* sumIm) {
    MoveSumsAt<spt_detail::Lanes>(z, previous, step, from, blocks, sumRe, sumIm);
}


// Rows per block of the running sums, for a record of `rows` rows: a fresh
// start costs as much as P/8 rows of updates, so blocks are longer than the
// other kernels'.
int SumBlock(int rows) { return std::clamp(rows / 64, 1, 512); }

// Rows firstRow .. firstRow + rowCount - 1 of the cone-shaped distribution of
// z (len values), the whole record's loop; progress has been started.
int ConeShapedRows(const cplx* z, int len, int numOfFreqBins, int timeInterval, double parameter, int firstRow,
                   int rowCount, double* result, const spt_detail::KernelProgress& progress) {
    // Lags with no non-zero r anywhere (beyond (L-1)/2) stay 0.
    const auto [rows, C, P, half, stride, maxLag] =
        spt_detail::MakeLagGeometry(len, numOfFreqBins, timeInterval);
    const double halfSpan = std::max(half, 1);
    const int block = SumBlock(rows);

    // The vector update reads samples c ± 2τ of the rows from the first
    // block's start on (and one step before it): the split signal holds only
    // those, from an even sample so that a sample's parity is its own.
    const int lastRow = firstRow + rowCount - 1;
    const long long blockStart = static_cast<long long>(firstRow - firstRow % block) * timeInterval;
    const int spanLo =
        static_cast<int>(std::max<long long>(0, blockStart - timeInterval - 2LL * maxLag - 8) & ~1LL);
    const int spanHi =
        static_cast<int>(std::min<long long>(len - 1, static_cast<long long>(lastRow) * timeInterval + 2LL * maxLag + 8));
    std::vector<double> weight;
    const std::size_t halfLen = (static_cast<std::size_t>(spanHi - spanLo + 1) + 1) / 2;
    try {
        weight.resize(static_cast<std::size_t>(maxLag) + 1);
    } catch (const std::bad_alloc&) {
        return SptOutOfMemory;
    }
    // Pooled: as long as the signal, it would be faulted in afresh per call.
    const spt_detail::Scratch<double> parity(4 * halfLen);
    if (parity.empty()) return SptOutOfMemory;
    // An odd span leaves the last odd slot of each part unwritten below.
    parity[2 * halfLen - 1] = parity[4 * halfLen - 1] = 0.0;
    const Parity split{{parity.data(), parity.data() + halfLen},
                       {parity.data() + 2 * halfLen, parity.data() + 3 * halfLen}};
    for (int k = 0; k <= spanHi - spanLo; ++k) {
        parity[(k & 1) * halfLen + (k >> 1)] = z[spanLo + k].real();
        parity[(2 + (k & 1)) * halfLen + (k >> 1)] = z[spanLo + k].imag();
    }
    static const auto moveSums = spt_detail::ForProcessor(&MoveSumsBaseline, &MoveSumsAvx2);
    // Lags whose window is not shorter than the step move by the vector
    // update, in whole vectors; the rest one at a time.
    const int moving = std::min((timeInterval + 1) / 2, maxLag + 1);
    const int movingBlocks = (maxLag + 1 - moving) / 4;
    for (int tau = 0; tau <= maxLag; ++tau) {
        const double scaled = 1000.0 * tau / halfSpan;
        weight[tau] = std::exp(-parameter * scaled * scaled) / (2.0 * tau + 1.0);
    }

    spt_detail::WorkerReport report;
    // Each block of rows starts its running sums afresh, so a row's value
    // depends on its block, never on which worker computed it nor on the
    // range asked.
    spt_detail::ParallelRowRange(firstRow, rowCount, block, progress, [&](int begin, int end) {
        spt_detail::ComplexBuffer lagRow = spt_detail::MakeComplexBuffer(stride);
        spt_detail::RealBuffer transformed = spt_detail::MakeRealBuffer(static_cast<std::size_t>(P));
        std::vector<double> sumRe, sumIm;
        try {
            sumRe.resize(static_cast<std::size_t>(maxLag) + 1);
            sumIm.resize(static_cast<std::size_t>(maxLag) + 1);
        } catch (const std::bad_alloc&) {
            report.outOfMemory = true;
            return;
        }
        if (!lagRow || !transformed) {
            report.outOfMemory = true;
            return;
        }
        const int start = begin - begin % block;
        for (int i = start; i < end; ++i) {
            const int n = i * timeInterval;
            const int previous = n - timeInterval;
            // Every window, entering and leaving, inside τ .. L-1-τ: no clamps.
            const bool inside = i > start && previous >= 2 * maxLag && n + 2 * maxLag <= len - 1;
            if (inside) {
                moveSums(split, previous - spanLo, timeInterval, moving, movingBlocks, sumRe.data(), sumIm.data());
                for (int tau = 0; tau <= maxLag; ++tau) {
                    cplx sum;
                    if (timeInterval > 2 * tau) {
                        sum = RawSum(z, tau, n - tau, n + tau);
                    } else if (tau < moving + 4 * movingBlocks) {
                        sum = cplx(sumRe[tau], sumIm[tau]);
                    } else {
                        sum = cplx(sumRe[tau], sumIm[tau]) + RawSum(z, tau, previous + tau + 1, n + tau) -
                              RawSum(z, tau, previous - tau, n - tau - 1);
                    }
                    sumRe[tau] = sum.real(), sumIm[tau] = sum.imag();
                    lagRow[tau] = weight[tau] * sum;
                }
            }
            for (int tau = 0; !inside && tau <= maxLag; ++tau) {
                cplx sum;
                if (i == start || timeInterval > 2 * tau) {
                    sum = WindowSum(z, len, tau, n - tau, n + tau);
                } else {
                    // Window previous-τ .. previous+τ becomes n-τ .. n+τ.
                    sum = cplx(sumRe[tau], sumIm[tau]) + WindowSum(z, len, tau, previous + tau + 1, n + tau) -
                          WindowSum(z, len, tau, previous - tau, n - tau - 1);
                }
                sumRe[tau] = sum.real(), sumIm[tau] = sum.imag();
                lagRow[tau] = weight[tau] * sum;
            }
            // The rows of the block before the range only carry its sums.
            if (i < begin) continue;
            std::fill(lagRow.get() + maxLag + 1, lagRow.get() + stride, cplx(0.0, 0.0));
            if (!spt_detail::HermitianLagTransform(P, lagRow.get(), transformed.get())) {
                report.outOfMemory = true;
                return;
            }
            double* row = result + static_cast<std::size_t>(i - firstRow) * C;
            std::copy(transformed.get(), transformed.get() + C, row);
            if (!spt_detail::AllFinite(row, C)) report.notFinite = true;
        }
    });
    return report.Status(progress);
}

}  // namespace

int SptRealConeShapedDistribution(const double* x, int len, int numOfFreqBins,
                                  int timeInterval, double parameter, int analyticalSignal,
                                  double* result) {
    const int status =
        spt_detail::CheckLagShape(x, len, numOfFreqBins, timeInterval, analyticalSignal, result);
    if (status != SptSuccess) return status;
    return SptRealConeShapedRows(x, len, numOfFreqBins, timeInterval, parameter, analyticalSignal, 0,
                                 len / timeInterval, result);
}

int SptRealConeShapedRows(const double* x, int len, int numOfFreqBins, int timeInterval, double parameter,
                          int analyticalSignal, int firstRow, int rowCount, double* result) {
    return spt_detail::SmoothedRowsOfSignal(
        x, len, numOfFreqBins, timeInterval, parameter, analyticalSignal, firstRow, rowCount, result,
        [&](const cplx* z) {
            const spt_detail::KernelProgress progress;
            progress.Start(rowCount);
            return ConeShapedRows(z, len, numOfFreqBins, timeInterval, parameter, firstRow, rowCount,
                                  result, progress);
        });
}

int SptRealConeShapedRowsPrepared(const double* z, int len, int numOfFreqBins, int timeInterval,
                                  double parameter, int firstRow, int rowCount, double* result) {
    const int status = spt_detail::CheckSmoothedRows(z, len, numOfFreqBins, timeInterval, 0, result, parameter,
                                                     firstRow, rowCount, false);
    if (status != SptSuccess) return status;
    // The rows read z within 2·maxLag (and a step) of the first block's start
    // and of the last row.
    const int rows = len / timeInterval;
    const int maxLag = spt_detail::MakeLagGeometry(len, numOfFreqBins, timeInterval).maxLag;
    const int start = firstRow - firstRow % SumBlock(rows);
    const long long lo = (static_cast<long long>(start) - 1) * timeInterval - 2LL * maxLag - 8;
    const long long hi = static_cast<long long>(firstRow + rowCount - 1) * timeInterval + 2LL * maxLag + 8;
    if (!spt_detail::PreparedFinite(z, len, lo, hi)) return SptNonFiniteInput;
    const spt_detail::KernelProgress progress;
    progress.Start(rowCount);
    return ConeShapedRows(reinterpret_cast<const cplx*>(z), len, numOfFreqBins, timeInterval, parameter, firstRow,
                          rowCount, result, progress);
}
