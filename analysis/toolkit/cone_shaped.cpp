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

}  // namespace

int SptRealConeShapedDistribution(const double* x, int len, int numOfFreqBins,
                                  int timeInterval, double parameter, int analyticalSignal,
                                  double* result) {
    const int status = spt_detail::CheckSmoothedDistribution(
        x, len, numOfFreqBins, timeInterval, analyticalSignal, result, parameter);
    if (status != SptSuccess) return status;

    // Lags with no non-zero r anywhere (beyond (L-1)/2) stay 0.
    const auto [rows, C, P, half, stride, maxLag] =
        spt_detail::MakeLagGeometry(len, numOfFreqBins, timeInterval);
    const double halfSpan = std::max(half, 1);

    std::vector<cplx> z;
    std::vector<double> weight, parity;
    const std::size_t halfLen = (static_cast<std::size_t>(len) + 1) / 2;
    try {
        z = spt_detail::AnalyticSignal(x, len, analyticalSignal);
        weight.resize(static_cast<std::size_t>(maxLag) + 1);
        parity.resize(4 * halfLen);
    } catch (const std::bad_alloc&) {
        return SptOutOfMemory;
    }
    if (static_cast<int>(z.size()) != len) return SptOutOfMemory;
    const Parity split{{parity.data(), parity.data() + halfLen},
                       {parity.data() + 2 * halfLen, parity.data() + 3 * halfLen}};
    for (int k = 0; k < len; ++k) {
        parity[(k & 1) * halfLen + (k >> 1)] = z[k].real();
        parity[(2 + (k & 1)) * halfLen + (k >> 1)] = z[k].imag();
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

    const spt_detail::KernelProgress progress;
    progress.Start(rows);
    spt_detail::WorkerReport report;
    {
        // Each block of rows starts its running sums afresh, so a row's value
        // depends on its block, never on which worker computed it. A fresh
        // start costs as much as P/8 rows of updates: blocks are longer than
        // the other kernels' for that.
        const int block = std::clamp(rows / 64, 1, 512);
        spt_detail::ParallelRowBlocks(rows, block, progress, [&](int begin, int end) {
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
            const cplx* zz = z.data();
            for (int i = begin; i < end; ++i) {
                const int n = i * timeInterval;
                const int previous = n - timeInterval;
                // Every window, entering and leaving, inside τ .. L-1-τ: no clamps.
                const bool inside = i > begin && previous >= 2 * maxLag && n + 2 * maxLag <= len - 1;
                if (inside) {
                    moveSums(split, previous, timeInterval, moving, movingBlocks, sumRe.data(), sumIm.data());
                    for (int tau = 0; tau <= maxLag; ++tau) {
                        cplx sum;
                        if (timeInterval > 2 * tau) {
                            sum = RawSum(zz, tau, n - tau, n + tau);
                        } else if (tau < moving + 4 * movingBlocks) {
                            sum = cplx(sumRe[tau], sumIm[tau]);
                        } else {
                            sum = cplx(sumRe[tau], sumIm[tau]) + RawSum(zz, tau, previous + tau + 1, n + tau) -
                                  RawSum(zz, tau, previous - tau, n - tau - 1);
                        }
                        sumRe[tau] = sum.real(), sumIm[tau] = sum.imag();
                        lagRow[tau] = weight[tau] * sum;
                    }
                }
                for (int tau = 0; !inside && tau <= maxLag; ++tau) {
                    cplx sum;
                    if (i == begin || timeInterval > 2 * tau) {
                        sum = WindowSum(zz, len, tau, n - tau, n + tau);
                    } else {
                        // Window previous-τ .. previous+τ becomes n-τ .. n+τ.
                        sum = cplx(sumRe[tau], sumIm[tau]) + WindowSum(zz, len, tau, previous + tau + 1, n + tau) -
                              WindowSum(zz, len, tau, previous - tau, n - tau - 1);
                    }
                    sumRe[tau] = sum.real(), sumIm[tau] = sum.imag();
                    lagRow[tau] = weight[tau] * sum;
                }
                std::fill(lagRow.get() + maxLag + 1, lagRow.get() + stride, cplx(0.0, 0.0));
                if (!spt_detail::HermitianLagTransform(P, lagRow.get(), transformed.get())) {
                    report.outOfMemory = true;
                    return;
                }
                double* row = result + static_cast<std::size_t>(i) * C;
                std::copy(transformed.get(), transformed.get() + C, row);
                if (!spt_detail::AllFinite(row, C)) report.notFinite = true;
            }
        });
    }
    return report.Status(progress);
}
