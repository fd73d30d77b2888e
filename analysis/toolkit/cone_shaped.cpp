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
#include "analysis/toolkit/spt_types.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <new>
#include <vector>

namespace {

using spt_detail::cplx;

// Σ r[m, τ] over the cone window m = n - τ .. n + τ; r[m, τ] = z[m+τ]·conj(z[m-τ])
// is non-zero only for τ ≤ m ≤ L-1-τ.
cplx WindowSum(const cplx* z, int L, int tau, int from, int to) {
    from = std::max(from, tau);
    to = std::min(to, L - 1 - tau);
    cplx sum(0.0, 0.0);
    for (int m = from; m <= to; ++m) sum += z[m + tau] * std::conj(z[m - tau]);
    return sum;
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
    std::vector<double> weight;
    try {
        z = spt_detail::AnalyticSignal(x, len, analyticalSignal);
        weight.resize(static_cast<std::size_t>(maxLag) + 1);
    } catch (const std::bad_alloc&) {
        return SptOutOfMemory;
    }
    if (static_cast<int>(z.size()) != len) return SptOutOfMemory;
    for (int tau = 0; tau <= maxLag; ++tau) {
        const double scaled = 1000.0 * tau / halfSpan;
        weight[tau] = std::exp(-parameter * scaled * scaled) / (2.0 * tau + 1.0);
    }

    const spt_detail::KernelProgress progress;
    progress.Start(rows);
    spt_detail::WorkerReport report;
    {
        // Each block of rows starts its running sums afresh, so a row's value
        // depends on its block, never on which worker computed it.
        spt_detail::ParallelRows(rows, progress, [&](int begin, int end) {
            spt_detail::ComplexBuffer lagRow = spt_detail::MakeComplexBuffer(stride);
            spt_detail::RealBuffer transformed = spt_detail::MakeRealBuffer(static_cast<std::size_t>(P));
            std::vector<cplx> sums;
            try {
                sums.resize(static_cast<std::size_t>(maxLag) + 1);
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
                for (int tau = 0; tau <= maxLag; ++tau) {
                    const int previous = n - timeInterval;
                    if (i == begin || timeInterval > 2 * tau) {
                        sums[tau] = WindowSum(zz, len, tau, n - tau, n + tau);
                    } else {
                        // Window previous-τ .. previous+τ becomes n-τ .. n+τ.
                        sums[tau] += WindowSum(zz, len, tau, previous + tau + 1, n + tau) -
                                     WindowSum(zz, len, tau, previous - tau, n - tau - 1);
                    }
                    lagRow[tau] = weight[tau] * sums[tau];
                }
                std::fill(lagRow.get() + maxLag + 1, lagRow.get() + stride, cplx(0.0, 0.0));
                spt_detail::HermitianLagTransform(P, lagRow.get(), transformed.get());
                double* row = result + static_cast<std::size_t>(i) * C;
                std::copy(transformed.get(), transformed.get() + C, row);
                if (!spt_detail::AllFinite(row, C)) report.notFinite = true;
            }
        });
    }
    return report.Status(progress);
}
