// The Choi-Williams kernel in the time-lag plane, and the recursive Gaussian
// that applies it along time.
//
// Kernel Φ(θ, τ) = exp(-α·(θτ)²) with θ in milliradians per sample and τ the
// lag of r[n, τ] in samples (r spans 2τ samples). In the time-lag plane this is
// the Gaussian in μ of standard deviation
//   σ_τ = √(2·α·10⁶) · |τ|  samples,
// normalised to sum 1, with ψ_0 = δ. α = 10⁻⁶ is then the classical σ = 1
// kernel of Choi and Williams (1989).
#pragma once

#include "analysis/toolkit/fft_plans.h"

#include <algorithm>
#include <cmath>
#include <complex>

namespace spt_detail {

// σ_τ / |τ| for a given α.
inline double ChoiWilliamsSpread(double alpha) { return std::sqrt(2.0 * alpha * 1e6); }

// Below this σ the Gaussian is applied directly, from ⌈4σ⌉ taps on each side;
// above it, recursively. Deriche's recursion loses accuracy for narrow kernels.
inline constexpr double kDirectGaussianLimit = 4.0;
inline constexpr int kDirectGaussianTaps = 16;  // ⌈4·kDirectGaussianLimit⌉

// Below this σ the Gaussian weighs its neighbours below e^{-5·10⁵}: the lag is
// not smoothed at all (ψ = δ).
inline constexpr double kNoSmoothingLimit = 1e-3;

// A Gaussian of σ beyond this many record lengths varies by less than 10⁻⁶
// across the record: it is a plain mean over the window (and Deriche's poles
// would sit too close to 1 for its sums).
inline constexpr double kFlatGaussianRecords = 1e3;

// The edge rule of every smoothing. r[m, τ] exists for lo ≤ m ≤ hi only
// (lo = τ, hi = L-1-τ). At a row n whose nearer end lies d(n) = min(n - lo,
// hi - n) < 4σ away, the Gaussian would reach past that end on one side only:
// the samples before the end would count and none after it, so a chirp's phase
// there would be that of an earlier time and the ridge would bend towards the
// frequency it had then (by a column at 76 samples from the end of a
// 1024-sample chirp, default α). There the Gaussian narrows to σ(n) = d(n)/4,
// so that its ±4σ(n) fit between the ends, centred on n: the ridge stays on the
// instantaneous frequency, and the long lags are smoothed less near the ends,
// where less signal is there to smooth. Weights are normalised to sum 1 over
// the window; rows outside lo .. hi get 0, as the Wigner-Ville distribution has
// no such lag there either. Rows deeper than kEdgeReach into the record keep σ
// and are weighted over the samples there are (the narrowed window is summed
// directly, so its reach is bounded for kernels far wider than that).
inline constexpr int kEdgeReach = 2048;

// Whether the edge rule narrows the Gaussian at distance d ≥ 0 from the nearer end.
inline bool NarrowsAt(int d, double sigma) { return d < 4.0 * sigma && d <= kEdgeReach; }

// Deriche's fourth-order recursive Gaussian (Deriche 1993): for x ≥ 0
//   h(x) = (a0·cos(w0·x/σ) + a1·sin(w0·x/σ))·e^{-b0·x/σ}
//        + (c0·cos(w1·x/σ) + c1·sin(w1·x/σ))·e^{-b1·x/σ}
// approximates e^{-x²/(2σ²)} within 6·10⁻⁴ of its peak. Written as
// h(m) = Re Σ_k A_k·p_k^m, A_0 = a0 - i·a1, p_k = e^{(-b_k + i·w_k)/σ}, the
// two-sided filter is
//   y[n] = Σ_{m≥0} h(m)·u[n-m] + Σ_{m≥0} h(m)·u[n+m] - h(0)·u[n],
// two causal recursions s_k ← p_k·s_k + u, run forwards and backwards, each
// read out as Re Σ_k A_k·s_k. Its sum over all m is
//   G = 2·Re Σ_k A_k/(1-p_k) - h(0).
// Over a window lo .. hi the weight that falls inside, seen from n, is G less
//   Re Σ_k A_k·(p_k^{n-lo+1} + p_k^{hi-n+1})/(1-p_k)
// (geometric sums), which normalises a row near the ends.
struct DericheGaussian {
    static constexpr double a0 = 1.680, a1 = 3.735, b0 = 1.783, w0 = 0.6318;
    static constexpr double c0 = -0.6803, c1 = -0.2598, b1 = 1.723, w1 = 1.997;
    static constexpr double h0 = a0 + c0;

    cplx logPole[2];  // log p_k = (-b_k + i·w_k)/σ
    cplx pole[2];
    cplx missing[2];  // A_k/(1-p_k): p_k^K times this is the weight beyond K samples
    double gain;      // G

    explicit DericheGaussian(double sigma) {
        const cplx A[2] = {cplx(a0, -a1), cplx(c0, -c1)};
        logPole[0] = cplx(-b0, w0) / sigma;
        logPole[1] = cplx(-b1, w1) / sigma;
        for (int k = 0; k < 2; ++k) {
            pole[k] = std::exp(logPole[k]);
            missing[k] = A[k] / (1.0 - pole[k]);
        }
        gain = 2.0 * (missing[0] + missing[1]).real() - h0;
    }
};

}  // namespace spt_detail
