// Internals of the Choi-Williams distribution, a lag-smoothed distribution of
// Cohen's class.
//
// It smooths the instantaneous autocorrelation r[n, τ] of
// lag_transform.h along time, with a smoothing ψ_τ that depends on the lag,
// before the lag transform:
//
//   r̃[n, τ] = Σ_μ ψ_τ[μ] · r[n - μ, τ]
//   K[i, j]  = Σ_{|τ| ≤ P/2-1} r̃[n_i, τ] · e^{-i2πjτ/P},   n_i = i·Δ
//
// ψ_τ is real and even in μ and ψ_{-τ} = ψ_τ, so r̃ stays Hermitian in τ and K
// real. The lag transform lag_transform.h offers works on one time row; the
// smoothing runs along time at a fixed lag, so that time column is read here:
// r[m, τ] = z[m+τ]·conj(z[m-τ]) for τ ≤ m ≤ L-1-τ and τ ≤ P/2-1, 0 elsewhere,
// exactly the rows InstantaneousAutocorrelation writes.
//
// The work is one smoothing pass per lag (lags over the cores), then one lag
// transform per row (rows over the cores): O(L·P + rows·P·log P). Between the
// two, r̃[n_i, 0 .. P/2-1] is kept as (re, im) pairs in the result's own row i,
// which holds P ≥ 2·(P/2) values: row i is read back just before its transform
// overwrites it, so no table as large as the result is needed (its page faults
// would cost as much as the smoothing).
#pragma once

#include "analysis/toolkit/analytic_signal.h"
#include "analysis/toolkit/fft_plans.h"
#include "analysis/toolkit/finite_values.h"
#include "analysis/toolkit/lag_transform.h"
#include "analysis/toolkit/parallel_rows.h"
#include "analysis/toolkit/spt_types.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <complex>
#include <cstddef>
#include <new>
#include <vector>

namespace spt_detail {

// Where the smoothing of one lag reads and writes.
struct LagColumn {
    const cplx* z;  // the (analytic) signal, L values
    int L;
    int tau;        // 0 ≤ τ ≤ (L-1)/2: r[m, τ] is non-zero for lo ≤ m ≤ hi
    int lo, hi;     // lo = τ, hi = L-1-τ
    int rows;       // result rows at n_i = i·step
    int step;
    double* out;    // r̃[n_i, τ] goes to out[i·stride] (re) and out[i·stride + 1] (im)
    std::size_t stride;

    void Put(int i, cplx v) const {
        out[static_cast<std::size_t>(i) * stride] = v.real();
        out[static_cast<std::size_t>(i) * stride + 1] = v.imag();
    }

    cplx At(int m) const { return z[m + tau] * std::conj(z[m - tau]); }
};

// Runs the smoothed distribution. smooth(const LagColumn&, cplx* scratch) fills
// out for one lag; scratch holds rows + 1 values of the worker's own; smooth
// may throw std::bad_alloc. The caller
// has checked the arguments (CheckLagDistribution and its kernel parameter).
template <typename Smooth>
int LagSmoothedDistribution(const double* x, int len, int numOfFreqBins, int timeInterval,
                            int analyticalSignal, double* result, Smooth smooth) {
    // Lags with no non-zero r anywhere (beyond (L-1)/2) stay 0.
    const auto [rows, C, P, half, stride, maxLag] =
        MakeLagGeometry(len, numOfFreqBins, timeInterval);

    std::vector<cplx> z;
    std::vector<double> ownTable;
    try {
        z = AnalyticSignal(x, len, analyticalSignal);
        // P = 1 leaves no room for the lag-0 pair in a result row of one value.
        if (P < 2) ownTable.resize(static_cast<std::size_t>(rows) * 2);
    } catch (const std::bad_alloc&) {
        return SptOutOfMemory;
    }
    if (static_cast<int>(z.size()) != len) return SptOutOfMemory;
    double* table = P < 2 ? ownTable.data() : result;
    const std::size_t tableStride = P < 2 ? 2 : static_cast<std::size_t>(C);

    // Progress counts the lags smoothed, then the rows transformed.
    const KernelProgress progress;
    progress.Start(static_cast<long long>(maxLag) + 1 + rows);
    WorkerReport report;
    ParallelRows(maxLag + 1, progress, [&](int begin, int end) {
        try {
            std::vector<cplx> scratch(static_cast<std::size_t>(rows) + 1);
            for (int tau = begin; tau < end; ++tau) {
                const LagColumn lag{z.data(), len, tau, tau, len - 1 - tau, rows, timeInterval,
                                    table + 2 * static_cast<std::size_t>(tau), tableStride};
                smooth(lag, scratch.data());
            }
        } catch (const std::bad_alloc&) {
            report.outOfMemory = true;
        }
    });
    if (const int status = report.Status(progress); status != SptSuccess) return status;

    ParallelRows(rows, progress, [&](int begin, int end) {
        ComplexBuffer lagRow = MakeComplexBuffer(stride);
        RealBuffer transformed = MakeRealBuffer(static_cast<std::size_t>(P));
        if (!lagRow || !transformed) {
            report.outOfMemory = true;
            return;
        }
        for (int i = begin; i < end; ++i) {
            const double* pairs = table + static_cast<std::size_t>(i) * tableStride;
            for (int tau = 0; tau <= maxLag; ++tau) lagRow[tau] = cplx(pairs[2 * tau], pairs[2 * tau + 1]);
            // The transform overwrites its input: the unused lags are zeroed per row.
            std::fill(lagRow.get() + maxLag + 1, lagRow.get() + stride, cplx(0.0, 0.0));
            HermitianLagTransform(P, lagRow.get(), transformed.get());
            double* row = result + static_cast<std::size_t>(i) * C;
            std::copy(transformed.get(), transformed.get() + C, row);
            if (!AllFinite(row, C)) report.notFinite = true;
        }
    });
    return report.Status(progress);
}

// ---- Choi-Williams ----------------------------------------------------------
//
// Kernel Φ(θ, τ) = exp(-α·(θτ)²) with θ in milliradians per sample and τ the
// lag of r[n, τ] in samples (r spans 2τ samples). In the time-lag plane this is
// the Gaussian in μ of standard deviation
//   σ_τ = √(2·α·10⁶) · |τ|  samples,
// normalised to sum 1, with ψ_0 = δ. α = 10⁻⁶ is then the classical σ = 1
// kernel of Choi and Williams (1989).

// σ_τ / |τ| for a given α.
inline double ChoiWilliamsSpread(double alpha) { return std::sqrt(2.0 * alpha * 1e6); }

// Below this σ the Gaussian is applied directly, from ⌈4σ⌉ taps on each side;
// above it, recursively. Deriche's recursion loses accuracy for narrow kernels.
inline constexpr double kDirectGaussianLimit = 4.0;
inline constexpr int kDirectGaussianTaps = 16;  // ⌈4·kDirectGaussianLimit⌉

// A Gaussian of σ beyond this many record lengths varies by less than 10⁻⁶
// across the record: it is a plain mean over the window (and Deriche's poles
// would sit too close to 1 for its sums).
inline constexpr double kFlatGaussianRecords = 1e3;

// The edge rule of every smoothing. r[m, τ] exists for lo ≤ m ≤ hi only. At a
// row n whose nearer end lies d(n) = min(n - lo, hi - n) < 4σ away, the
// Gaussian would reach past that end on one side only: the samples before the
// end would count and none after it, so a chirp's phase there would be that of
// an earlier time and the ridge would bend towards the frequency it had then
// (by a column at 76 samples from the end of a 1024-sample chirp, default α).
// There the Gaussian narrows to σ(n) = d(n)/4, so that its ±4σ(n) fit between
// the ends, centred on n: the ridge stays on the instantaneous frequency, and
// the long lags are smoothed less near the ends, where less signal is there to
// smooth. Weights are normalised to sum 1 over the window; rows outside lo .. hi
// get 0, as the Wigner-Ville distribution has no such lag there either. Rows
// deeper than kEdgeReach into the record keep σ and are weighted over the
// samples there are (the narrowed window is summed directly, so its reach is
// bounded for kernels far wider than that).
inline constexpr int kEdgeReach = 2048;
inline int EdgeReach(int n, const LagColumn& c) { return std::min(n - c.lo, c.hi - n); }

// Σ over |μ| ≤ d of e^{-μ²/(2s²)}·r[n - μ], normalised; s = 0 gives r[n].
inline cplx SmoothCentred(const LagColumn& c, int n, int d, double s) {
    cplx acc = c.At(n);
    double weight = 1.0;
    if (s <= 0.0) return acc;
    const double k = -0.5 / (s * s);
    for (int mu = 1; mu <= d; ++mu) {
        const double w = std::exp(k * mu * mu);
        acc += w * (c.At(n - mu) + c.At(n + mu));
        weight += 2.0 * w;
    }
    return acc / weight;
}

// r̃ at row n when the edge rule narrows the Gaussian there; false when n lies
// deep enough for σ itself.
inline bool SmoothNearEdge(const LagColumn& c, int i, double sigma) {
    const int n = i * c.step;
    const int d = EdgeReach(n, c);
    if (d < 0) {
        c.Put(i, cplx(0.0, 0.0));
        return true;
    }
    if (d >= 4.0 * sigma || d > kEdgeReach) return false;
    c.Put(i, SmoothCentred(c, n, d, d / 4.0));
    return true;
}

// Direct Gaussian smoothing at the result rows, from ⌈4σ⌉ taps on each side.
inline void SmoothGaussianDirect(const LagColumn& c, double sigma) {
    const int taps = std::min(kDirectGaussianTaps, static_cast<int>(std::ceil(4.0 * sigma)));
    for (int i = 0; i < c.rows; ++i) {
        if (SmoothNearEdge(c, i, sigma)) continue;
        c.Put(i, SmoothCentred(c, i * c.step, taps, sigma));
    }
}

// Deriche's fourth-order recursive Gaussian (Deriche 1993): for x ≥ 0
//   h(x) = (a0·cos(w0·x/σ) + a1·sin(w0·x/σ))·e^{-b0·x/σ}
//        + (c0·cos(w1·x/σ) + c1·sin(w1·x/σ))·e^{-b1·x/σ}
// approximates e^{-x²/(2σ²)} within 6·10⁻⁴ of its peak. Written as
// h(m) = Re Σ_k A_k·p_k^m, A_0 = a0 - i·a1, p_0 = e^{(-b0 + i·w0)/σ} (and the
// same with c, b1, w1), the two-sided filter is
//   y[n] = Σ_{m≥0} h(m)·u[n-m] + Σ_{m≥0} h(m)·u[n+m] - h(0)·u[n],
// two causal recursions run forwards and backwards, divided by its sum
// G = 2·Re Σ_k A_k/(1-p_k) - h(0) so that it sums to 1 exactly. u is 0 outside
// lo .. hi, so both recursions start there from a zero state and are exact: no
// padding, whatever σ.
struct DericheGaussian {
    cplx A[2];
    cplx p[2];
    double h0;
    double gain;

    explicit DericheGaussian(double sigma) {
        constexpr double a0 = 1.680, a1 = 3.735, b0 = 1.783, w0 = 0.6318;
        constexpr double c0 = -0.6803, c1 = -0.2598, b1 = 1.723, w1 = 1.997;
        A[0] = cplx(a0, -a1);
        A[1] = cplx(c0, -c1);
        p[0] = std::exp(cplx(-b0, w0) / sigma);
        p[1] = std::exp(cplx(-b1, w1) / sigma);
        h0 = a0 + c0;
        gain = 2.0 * (A[0] / (1.0 - p[0]) + A[1] / (1.0 - p[1])).real() - h0;
    }

    // The share of the filter's weight that falls on lo .. hi, seen from
    // lo ≤ n ≤ hi: Σ_{m=lo}^{hi} h(|n-m|) / G. The two one-sided sums are
    // geometric, Σ_{k=0}^{K} p^k = (1 - p^{K+1})/(1 - p), so
    //   1 - Re Σ_k A_k·(p_k^{n-lo+1} + p_k^{hi-n+1})/(1 - p_k) / G,
    // and p^K is below 10⁻¹⁷ beyond K = 23σ: 1 there.
    double EdgeWeight(int n, int lo, int hi, double sigma) const {
        const double reach = 23.0 * sigma;
        double missing = 0.0;
        for (const int k : {n - lo + 1, hi - n + 1}) {
            if (k > reach) continue;
            for (int j = 0; j < 2; ++j) missing += (A[j] * std::pow(p[j], k) / (1.0 - p[j])).real();
        }
        return 1.0 - missing / gain;
    }

    // Re Σ_k A_k·s_k of the states of one real channel.
    double Out(const cplx* s) const {
        return A[0].real() * s[0].real() - A[0].imag() * s[0].imag() + A[1].real() * s[1].real() -
               A[1].imag() * s[1].imag();
    }
};

// forward holds at least rows values of the worker's scratch. The sums run
// from lo and from hi with zero states, so they are exact; rows that the edge
// rule does not narrow are divided by the weight that falls on lo .. hi.
inline void SmoothGaussianRecursive(const LagColumn& c, double sigma, cplx* forward) {
    const DericheGaussian g(sigma);
    const int lastRow = c.rows - 1;
    // Causal part at the rows: states s_k = p_k·s_k + u, for the real and the
    // imaginary part of u separately (the kernel is real).
    cplx re[2] = {0.0, 0.0}, im[2] = {0.0, 0.0};
    int row = 0;
    for (; row <= lastRow && row * c.step < c.lo; ++row) forward[row] = 0.0;
    for (int m = c.lo; row <= lastRow; ++m) {
        const cplx u = m <= c.hi ? c.At(m) : cplx(0.0, 0.0);
        for (int k = 0; k < 2; ++k) {
            re[k] = g.p[k] * re[k] + u.real();
            im[k] = g.p[k] * im[k] + u.imag();
        }
        if (m == row * c.step) {
            forward[row] = cplx(g.Out(re), g.Out(im));
            ++row;
        }
    }
    // Anticausal part, from the last non-zero sample down to time 0.
    re[0] = re[1] = im[0] = im[1] = 0.0;
    row = lastRow;
    for (; row >= 0 && row * c.step > c.hi; --row) c.Put(row, cplx(0.0, 0.0));
    for (int m = c.hi; row >= 0; --m) {
        const cplx u = m >= c.lo ? c.At(m) : cplx(0.0, 0.0);
        for (int k = 0; k < 2; ++k) {
            re[k] = g.p[k] * re[k] + u.real();
            im[k] = g.p[k] * im[k] + u.imag();
        }
        if (m == row * c.step) {
            if (!SmoothNearEdge(c, row, sigma)) {
                const cplx backward(g.Out(re), g.Out(im));
                c.Put(row, (forward[row] + backward - g.h0 * u) / (g.gain * g.EdgeWeight(m, c.lo, c.hi, sigma)));
            }
            --row;
        }
    }
}

// r̃[n_i, τ] of the Choi-Williams kernel for one lag. scratch holds at least
// rows values; may throw std::bad_alloc.
inline void SmoothChoiWilliams(const LagColumn& c, double alpha, cplx* scratch) {
    const double sigma = ChoiWilliamsSpread(alpha) * c.tau;
    if (c.tau == 0 || sigma == 0.0 || sigma < 1e-3) {
        // ψ_0 = δ; a Gaussian this narrow weighs its neighbours below e^{-5·10⁵}.
        for (int i = 0; i < c.rows; ++i) {
            const int n = i * c.step;
            c.Put(i, (n >= c.lo && n <= c.hi) ? c.At(n) : cplx(0.0, 0.0));
        }
    } else if (sigma < kDirectGaussianLimit) {
        SmoothGaussianDirect(c, sigma);
    } else if (!(sigma <= kFlatGaussianRecords * c.L)) {
        // Flat over the record: the mean of what exists, but near the ends.
        cplx total = 0.0;
        for (int m = c.lo; m <= c.hi; ++m) total += c.At(m);
        const cplx mean = total / static_cast<double>(std::max(c.hi - c.lo + 1, 1));
        for (int i = 0; i < c.rows; ++i) {
            if (!SmoothNearEdge(c, i, sigma)) c.Put(i, mean);
        }
    } else {
        SmoothGaussianRecursive(c, sigma, scratch);
    }
}

}  // namespace spt_detail
