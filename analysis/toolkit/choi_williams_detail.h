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
// out for one lag; scratch holds L + 1 values of the worker's own. The caller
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

    std::atomic<bool> outOfMemory{false};
    ParallelRows(maxLag + 1, [&](int begin, int end) {
        std::vector<cplx> scratch;
        try {
            scratch.resize(static_cast<std::size_t>(len) + 1);
        } catch (const std::bad_alloc&) {
            outOfMemory = true;
            return;
        }
        for (int tau = begin; tau < end; ++tau) {
            const LagColumn lag{z.data(), len, tau, tau, len - 1 - tau, rows, timeInterval,
                                table + 2 * static_cast<std::size_t>(tau), tableStride};
            smooth(lag, scratch.data());
        }
    });
    if (outOfMemory) return SptOutOfMemory;

    ParallelRows(rows, [&](int begin, int end) {
        ComplexBuffer lagRow = MakeComplexBuffer(stride);
        RealBuffer transformed = MakeRealBuffer(static_cast<std::size_t>(P));
        if (!lagRow || !transformed) {
            outOfMemory = true;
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
        }
    });
    return outOfMemory ? SptOutOfMemory : SptSuccess;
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

// A Gaussian of σ beyond this many record lengths spreads each lag's energy so
// thinly that every smoothed value is below 10⁻⁶ of the lag's peak: r̃ = 0.
inline constexpr double kFlatGaussianRecords = 1e6;

// Direct Gaussian smoothing at the result rows, weights normalised to sum 1
// over the ⌈4σ⌉ taps kept.
inline void SmoothGaussianDirect(const LagColumn& c, double sigma) {
    double w[kDirectGaussianTaps + 1];
    const int taps = std::min(kDirectGaussianTaps, static_cast<int>(std::ceil(4.0 * sigma)));
    double sum = 1.0;
    w[0] = 1.0;
    for (int mu = 1; mu <= taps; ++mu) {
        w[mu] = std::exp(-0.5 * (mu / sigma) * (mu / sigma));
        sum += 2.0 * w[mu];
    }
    for (int mu = 0; mu <= taps; ++mu) w[mu] /= sum;
    for (int i = 0; i < c.rows; ++i) {
        const int n = i * c.step;
        const int from = std::max(n - taps, c.lo);
        const int to = std::min(n + taps, c.hi);
        cplx acc(0.0, 0.0);
        for (int m = from; m <= to; ++m) acc += w[std::abs(n - m)] * c.At(m);
        c.Put(i, acc);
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

    // Re Σ_k A_k·s_k of the states of one real channel.
    double Out(const cplx* s) const {
        return A[0].real() * s[0].real() - A[0].imag() * s[0].imag() + A[1].real() * s[1].real() -
               A[1].imag() * s[1].imag();
    }
};

// forward holds at least rows values of the worker's scratch.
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
    const double scale = 1.0 / g.gain;
    for (; row >= 0 && row * c.step > c.hi; --row) {
        c.Put(row, forward[row] * scale);
    }
    for (int m = c.hi; row >= 0; --m) {
        const cplx u = m >= c.lo ? c.At(m) : cplx(0.0, 0.0);
        for (int k = 0; k < 2; ++k) {
            re[k] = g.p[k] * re[k] + u.real();
            im[k] = g.p[k] * im[k] + u.imag();
        }
        if (m == row * c.step) {
            const cplx backward(g.Out(re), g.Out(im));
            c.Put(row, (forward[row] + backward - g.h0 * u) * scale);
            --row;
        }
    }
}

// r̃[n_i, τ] of the Choi-Williams kernel for one lag.
inline void SmoothChoiWilliams(const LagColumn& c, double alpha, cplx* scratch) {
    const double sigma = ChoiWilliamsSpread(alpha) * c.tau;
    if (c.tau == 0 || sigma == 0.0 || sigma < 1e-3) {
        // ψ_0 = δ; a Gaussian this narrow weighs its neighbours below e^{-5·10⁵}.
        for (int i = 0; i < c.rows; ++i) {
            const int n = i * c.step;
            c.Put(i, (n >= c.lo && n <= c.hi) ? c.At(n) : cplx(0.0, 0.0));
        }
    } else if (!(sigma <= kFlatGaussianRecords * c.L)) {
        for (int i = 0; i < c.rows; ++i) c.Put(i, cplx(0.0, 0.0));
    } else if (sigma < kDirectGaussianLimit) {
        SmoothGaussianDirect(c, sigma);
    } else {
        SmoothGaussianRecursive(c, sigma, scratch);
    }
}

}  // namespace spt_detail
