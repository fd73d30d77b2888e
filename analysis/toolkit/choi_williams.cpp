// Choi-Williams distribution.
//
// With z the analytic signal of x (analyticalSignal 1) or x itself (0),
// C = ⌊numOfFreqBins/2⌋ columns, the lag-transform size P = C, the step
// Δ = timeInterval and r[n, τ] = z[n+τ]·conj(z[n-τ]) as in lag_transform.h:
//
//   CW[i, j] = Σ_{|τ| ≤ P/2-1} e^{-i2πjτ/P} Σ_μ ψ_τ[μ] · r[n_i - μ, τ]
//   ψ_τ[μ]   = e^{-μ²/(2σ_τ²)} / Σ_ν e^{-ν²/(2σ_τ²)},  σ_τ = √(2·α·10⁶)·|τ|,  ψ_0 = δ
//   n_i = i·Δ, i = 0 .. L/Δ - 1;  j = 0 .. C-1 (column j at j·fs/(2C))
//
// ψ_τ is the time-lag form of the ambiguity-domain kernel
//   Φ(θ, τ) = exp(-α·(θτ)²),  θ in milliradians per sample, τ in samples,
// (Σ_μ ψ_τ[μ] e^{-iθ_rad·μ} = e^{-σ_τ²θ_rad²/2} = e^{-α·(1000·θ_rad·τ)²}).
// The milliradian makes the panel's α = 10⁻⁶ the classical σ = 1 kernel
// (e^{-θ²τ²}, θ in radians per sample): cross-terms between components
// 0.2·fs apart fall by e^{-1.58} already at lag 1 and by 10⁻³ at lag 2, while a
// stationary tone, constant along time at every lag, passes untouched. α = 0
// is the Wigner-Ville distribution; a larger α smooths more.
//
// The Gaussian is applied directly up to σ = 4 and by Deriche's recursive
// Gaussian above (choi_williams_detail.h), so each lag costs O(L) whatever α.
// Time marginal: Σ_j CW[i, j] = P·|z[n_i]|² since ψ_0 = δ.
#include "analysis/toolkit/choi_williams.h"

#include "analysis/toolkit/choi_williams_detail.h"
#include "analysis/toolkit/lag_transform.h"
#include "analysis/toolkit/spt_types.h"

#include <cmath>

int SptRealChoiWilliamsDistribution(const double* x, int len, int numOfFreqBins,
                                    int timeInterval, double parameter, int analyticalSignal,
                                    double* result) {
    const int status = spt_detail::CheckSmoothedDistribution(
        x, len, numOfFreqBins, timeInterval, analyticalSignal, result, parameter);
    if (status != SptSuccess) return status;

    return spt_detail::LagSmoothedDistribution(
        x, len, numOfFreqBins, timeInterval, analyticalSignal, result,
        [parameter](const spt_detail::LagColumn& column, spt_detail::cplx* scratch) {
            spt_detail::SmoothChoiWilliams(column, parameter, scratch);
        });
}
