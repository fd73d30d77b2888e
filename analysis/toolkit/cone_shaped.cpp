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
// Each cone window is a difference of two running sums along time (one prefix
// sum per lag), so the cost is O(L·P + rows·P·log P). ψ_0 = δ, so the time
// marginal Σ_j CS[i, j] = P·|z[n_i]|² holds; the frequency marginal does not.
#include "analysis/toolkit/cone_shaped.h"

#include "analysis/toolkit/choi_williams_detail.h"
#include "analysis/toolkit/lag_transform.h"
#include "analysis/toolkit/spt_types.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace {

using spt_detail::cplx;

// r̃[n_i, τ] of the cone for one lag; prefix holds L + 1 values.
void SmoothCone(const spt_detail::LagColumn& c, double alpha, int halfSpan, cplx* prefix) {
    const double scaled = 1000.0 * c.tau / halfSpan;
    const double weight = std::exp(-alpha * scaled * scaled) / (2.0 * c.tau + 1.0);
    // prefix[k] = Σ_{m < k} r[m, τ]; r is 0 outside lo .. hi.
    std::fill(prefix, prefix + c.lo + 1, cplx(0.0, 0.0));
    for (int m = c.lo; m <= c.hi; ++m) prefix[m + 1] = prefix[m] + c.At(m);
    std::fill(prefix + c.hi + 2, prefix + c.L + 1, prefix[c.hi + 1]);
    for (int i = 0; i < c.rows; ++i) {
        const int n = i * c.step;
        const int from = std::max(n - c.tau, 0);
        const int to = std::min(n + c.tau, c.L - 1);
        c.out[static_cast<std::size_t>(i) * c.stride] = weight * (prefix[to + 1] - prefix[from]);
    }
}

}  // namespace

int SptRealConeShapedDistribution(const double* x, int len, int numOfFreqBins,
                                  int timeInterval, double parameter, int analyticalSignal,
                                  double* result) {
    const int status = spt_detail::CheckLagDistribution(x, len, numOfFreqBins, timeInterval,
                                                        analyticalSignal, result);
    if (status != SptSuccess) return status;
    if (!std::isfinite(parameter) || parameter < 0.0) return SptInvalidParameter;

    const int halfSpan = std::max(numOfFreqBins / 2 / 2, 1);
    return spt_detail::LagSmoothedDistribution(
        x, len, numOfFreqBins, timeInterval, analyticalSignal, result,
        [parameter, halfSpan](const spt_detail::LagColumn& column, cplx* scratch) {
            SmoothCone(column, parameter, halfSpan, scratch);
        });
}
