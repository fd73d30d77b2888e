// Internals of the Gabor spectrogram: the Gaussian window, the lattice, the
// dual window and the Gabor expansion (analysis and synthesis).
//
// Window (σ² = var, samples², truncated to W = gaborWindowLen samples):
//   h[u] = (πσ²)^{-1/4} · e^{-u²/(2σ²)},   u = -W/2 .. W/2 - 1
// Lattice: N = W frequency channels, ω_k = 2πk/N, and a time step ΔM, atoms at
// t_m = m·ΔM. ΔM is twice the step that balances the two lattice steps against
// the Gaussian's spreads (ΔM/σ = σ·2π/N), rounded down to a power of two
// within 1 .. W/4:
//   ΔM = 2^⌊log2 clamp(4πσ²/N, 1, max(W/4, 1))⌋
// The order of the spectrogram counts lattice steps, so the lattice's
// redundancy N/ΔM sets how fast the orders approach the Wigner-Ville
// distribution: the balanced step gives 16 at the panel's defaults (window 128,
// variance 166.5), with 90% of the energy only at order 4 and the last orders
// still adding pairs; twice that step gives 8, with 91% at order 3, within 1%
// from order 5, and each order adding visibly up to 8. The step is raised to
// min(N/16, 2σ) where that is larger (a narrow Gaussian in a long window), and
// the lattice stays at least 4 times oversampled (N/ΔM ≥ 4). Every sample lies
// within d ≤ ΔM/2 of some atom's centre with d²/σ² ≤ max(1, min(4π²σ²/N²,
// N²/(64σ²))) ≤ 1: the frame sum below is at least e^{-1}·h[0]², never 0.
// Atoms h_{m,k}[l] = h[l - t_m] · e^{iω_k l}, for every m whose window touches
// 0 .. L-1, and channels k = -⌊N/4⌋ .. N - 1 - ⌊N/4⌋ (frequencies -π/2 .. 3π/2,
// so that the analytic signal's band 0 .. π lies inside, away from the ends).
// Dual window (the frame operator is diagonal because the window is no longer
// than N):
//   γ[u] = h[u] / (N · Σ_q h[u - q·ΔM]²)
// Coefficients and expansion:
//   C_{m,k} = Σ_l s[l] · γ[l - t_m] · e^{-iω_k l}
//   s[l]    = Σ_{m,k} C_{m,k} · h_{m,k}[l]        (exact)
#pragma once

#include "analysis/toolkit/fft_plans.h"
#include "analysis/toolkit/parallel_rows.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <complex>
#include <cstddef>
#include <numbers>
#include <vector>

namespace spt_detail {

// The largest order the spectrogram computes.
inline constexpr int kGaborMaxOrder = 8;

// The longest window. A row costs about (D² + D + 1) offsets × W/2 lags × up to
// 16 atoms; at order 8 and 65 536 samples (time step 2) a window of 256 takes
// under 3 s for every variance on two cores, loaded, for the real signal, and
// about three times that for the analytic signal, worked at twice the rate (see bench/,
// BM_GaborLimits), and longer windows only refine a frequency grid that the
// Gaussian's own spread (a few columns) already blurs.
inline constexpr int kGaborMaxWindow = 256;

// SptRealEasyGaborSpectrogram without the limit on the order (tests keep every
// pair of atoms with it).
int GaborSpectrogram(const double* input, int len, int gaborWindowLen, double var, int timeInterval,
                     int order, int analytic, double* gaborSpectrogram);
// Its rows firstRow .. firstRow + rowCount - 1, as SptRealEasyGaborSpectrogramRows.
int GaborSpectrogramRows(const double* input, int len, int gaborWindowLen, double var, int timeInterval,
                         int order, int analytic, int firstRow, int rowCount, double* gaborSpectrogram);

// One offset (Δm, Δk) between the atoms a = (m, k) and b = (m - Δm, k - Δk)
// of a pair.
struct GaborOffset {
    int dm, dk;
};

// The offsets of lattice distance |Δm| + |Δk| ≤ order, one of each pair δ, -δ:
// (0, 0), (0, Δk > 0), and (Δm > 0, any Δk).
inline std::vector<GaborOffset> GaborHalfOffsets(int order) {
    std::vector<GaborOffset> offsets{{0, 0}};
    for (int dk = 1; dk <= order; ++dk) offsets.push_back({0, dk});
    for (int dm = 1; dm <= order; ++dm)
        for (int dk = -(order - dm); dk <= order - dm; ++dk) offsets.push_back({dm, dk});
    return offsets;
}

struct GaborLattice {
    int W = 0;       // window length, a power of two ≥ 2
    int N = 0;       // channels (= W)
    int dM = 0;      // time step ΔM
    double sigma = 0.0;
    int mFirst = 0;  // first atom index; atoms mFirst .. mFirst + M - 1
    int M = 0;
    int kFirst = 0;  // first channel; channels kFirst .. kFirst + N - 1

    int T(int m) const { return m * dM; }
    double Omega(int k) const { return 2.0 * std::numbers::pi * k / N; }
};

inline GaborLattice MakeGaborLattice(int L, int W, double var) {
    GaborLattice g;
    g.W = W;
    g.N = W;
    g.sigma = std::sqrt(var);
    const double balanced = 4.0 * std::numbers::pi * var / g.N;
    const double limit = std::max(W / 4, 1);
    // A narrow Gaussian in a long window would get a step of a sample or two
    // and a lattice hundreds of times redundant, each row then summing
    // hundreds of atoms: the step is at least N/16 while that keeps atoms
    // within 2σ of each other (the frame sum then stays above 0.7·h[0]²).
    const double floor = std::min(g.N / 16.0, 2.0 * g.sigma);
    const double step = std::clamp(std::max(balanced, floor), 1.0, limit);
    g.dM = 1;
    while (2.0 * g.dM <= step) g.dM *= 2;
    // Windows [t_m - W/2, t_m + W/2 - 1] touching 0 .. L-1.
    const int half = W / 2;
    const auto floorDiv = [](long long a, long long b) {
        return static_cast<int>(a >= 0 ? a / b : -((-a + b - 1) / b));
    };
    g.mFirst = -floorDiv(half - 1, g.dM);  // ⌈(1 - W/2)/ΔM⌉
    const int mLast = floorDiv(static_cast<long long>(L) - 1 + half, g.dM);
    g.M = mLast - g.mFirst + 1;
    g.kFirst = -(g.N / 4);
    return g;
}

// h[u + W/2], u = -W/2 .. W/2 - 1.
inline std::vector<double> GaborWindow(const GaborLattice& g) {
    std::vector<double> h(g.W);
    const double norm = std::pow(std::numbers::pi * g.sigma * g.sigma, -0.25);
    for (int v = 0; v < g.W; ++v) {
        const double u = v - g.W / 2;
        h[v] = norm * std::exp(-0.5 * (u / g.sigma) * (u / g.sigma));
    }
    return h;
}

inline std::vector<double> GaborDualWindow(const GaborLattice& g, const std::vector<double>& h) {
    std::vector<double> gamma(g.W);
    const int half = g.W / 2;
    for (int v = 0; v < g.W; ++v) {
        const int u = v - half;
        double frame = 0.0;
        // All shifts u - q·ΔM inside the window; u mod ΔM fixes them.
        for (int w = ((u + half) % g.dM); w < g.W; w += g.dM) frame += h[w] * h[w];
        gamma[v] = h[v] / (g.N * frame);
    }
    return gamma;
}

// e^{i2πq/N}, q = 0 .. N-1: every phase the lattice needs is one of these,
// since ω_k·t = 2π·(k·t mod N)/N for integer k and t.
inline std::vector<cplx> GaborTwiddles(const GaborLattice& g) {
    std::vector<cplx> twiddles(g.N);
    for (int q = 0; q < g.N; ++q) twiddles[q] = std::polar(1.0, g.Omega(q));
    return twiddles;
}

// The coefficients C_{m,k}, k = kFirst .. kFirst + N - 1, of the atom time
// index = m - mFirst into row (N values). segment and spectrum are scratch of
// N values from AllocComplex. False, row not written, when there was no
// transform plan (out of memory).
[[nodiscard]] inline bool GaborAnalyseAtom(const GaborLattice& g, const std::vector<double>& gamma,
                             const std::vector<cplx>& twiddles, const cplx* s, int L, int index,
                             cplx* segment, cplx* spectrum, cplx* row) {
    const int half = g.W / 2;
    const int t = g.T(g.mFirst + index);
    // Window sample u = v - W/2 goes to slot u mod N (W = N): the second half
    // of the window first, then the first.
    const auto sample = [&](int v) {
        const long long l = static_cast<long long>(t) + v - half;
        return (l >= 0 && l < L) ? s[l] * gamma[v] : cplx(0.0, 0.0);
    };
    for (int v = half; v < g.W; ++v) segment[v - half] = sample(v);
    for (int v = 0; v < half; ++v) segment[v + g.N - half] = sample(v);
    if (!ForwardComplex(g.N, segment, spectrum)) return false;
    // N is a power of two: the masks are the modulo, for negative values too.
    const long long mask = g.N - 1;
    for (int c = 0; c < g.N; ++c) {
        const long long n = (g.kFirst + c) & mask;
        // e^{-iω_k t}, with t·n taken modulo N.
        const cplx w = std::conj(twiddles[static_cast<std::size_t>((t * n) & mask)]);
        const cplx x = spectrum[n];
        row[c] = cplx(x.real() * w.real() - x.imag() * w.imag(), x.real() * w.imag() + x.imag() * w.real());
    }
    return true;
}

// C[(m - mFirst)·N + (k - kFirst)] for all atoms. Returns false when out of memory.
// Each atom's time advances progress by one unit.
inline bool GaborAnalysis(const GaborLattice& g, const std::vector<double>& gamma, const cplx* s,
                          int L, std::vector<cplx>& C, const KernelProgress& progress = KernelProgress()) {
    C.assign(static_cast<std::size_t>(g.M) * g.N, cplx(0.0, 0.0));
    const std::vector<cplx> twiddles = GaborTwiddles(g);
    std::atomic<bool> outOfMemory{false};
    ParallelRows(g.M, progress, [&](int begin, int end) {
        ComplexBuffer segment = MakeComplexBuffer(g.N);
        ComplexBuffer spectrum = MakeComplexBuffer(g.N);
        if (!segment || !spectrum) {
            outOfMemory = true;
            return;
        }
        for (int index = begin; index < end; ++index) {
            if (!GaborAnalyseAtom(g, gamma, twiddles, s, L, index, segment.get(), spectrum.get(),
                                  C.data() + static_cast<std::size_t>(index) * g.N)) {
                outOfMemory = true;
                return;
            }
        }
    });
    return !outOfMemory;
}

// s[l] = Σ_{m,k} C_{m,k} h_{m,k}[l] for l = 0 .. L-1 (single-threaded; used to
// check the expansion). Empty when out of memory.
inline std::vector<cplx> GaborSynthesis(const GaborLattice& g, const std::vector<double>& h,
                                        const std::vector<cplx>& C, int L) {
    std::vector<cplx> s(L, cplx(0.0, 0.0));
    ComplexBuffer spectrum = MakeComplexBuffer(g.N);
    ComplexBuffer segment = MakeComplexBuffer(g.N);
    if (!spectrum || !segment) return {};
    const int half = g.W / 2;
    for (int index = 0; index < g.M; ++index) {
        const int t = g.T(g.mFirst + index);
        for (int n = 0; n < g.N; ++n) spectrum[n] = 0.0;
        for (int c = 0; c < g.N; ++c) {
            const int k = g.kFirst + c;
            const int n = (k % g.N + g.N) % g.N;
            const long long turns = (static_cast<long long>(t) * n) % g.N;
            spectrum[n] = C[static_cast<std::size_t>(index) * g.N + c] *
                          std::polar(1.0, g.Omega(static_cast<int>(turns)));
        }
        if (!InverseComplex(g.N, spectrum.get(), segment.get())) return {};
        for (int v = 0; v < g.W; ++v) {
            const int u = v - half;
            const int l = t + u;
            if (l >= 0 && l < L) s[l] += h[v] * segment[(u % g.N + g.N) % g.N];
        }
    }
    return s;
}

}  // namespace spt_detail
