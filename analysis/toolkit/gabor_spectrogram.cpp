// Gabor spectrogram (Qian and Chen, IEEE Trans. Signal Processing 42(10), 1994).
//
// Dimensions: rows = ⌊L/Δ⌋ time rows at t_i = i·Δ samples, cols = W/2
// frequency columns at ω_j = 2πj/W radians per sample (j·fs/W hertz), so the
// caller's dy = fs/(2·cols) = fs/W and the columns span 0 .. fs/2 - fs/W.
//
// With z the analytic signal of the input (it keeps the atoms of negative
// frequency, and their cross-terms with the positive ones, away from 0 Hz) and
// the Gabor expansion z = Σ_a C_a·h_a of gabor_detail.h (atoms a = (m, k) at
// time t_a = m·ΔM and frequency ω_a = 2πk/N, Gaussian of spread σ = √var):
//
//   GS_D(t, ω) = Σ_{a, b : |m_a - m_b| + |k_a - k_b| ≤ D} C_a · conj(C_b) · WV_{a,b}(t, ω)
//   WV_{a,b}(t, ω) = 2·exp(-(t - t̄)²/σ² - σ²(ω - ω̄)²) · exp(i[(ω_a - ω_b)·t - (t_a - t_b)·(ω - ω̄)])
//   t̄ = (t_a + t_b)/2,  ω̄ = (ω_a + ω_b)/2
//
// WV_{a,b} is the cross Wigner-Ville distribution of the two (untruncated)
// Gaussian atoms. The pairs (a, b) and (b, a) are conjugate, so GS_D is the
// sum of the |C_a|² terms plus 2·Re of each unordered pair: real, and GS_0 ≥ 0.
// As D grows GS_D tends to the Wigner-Ville distribution of z, in the
// continuous normalisation (about twice the discrete one of wigner_ville.cpp).
//
// Each pair's term is separable in t and ω and is accumulated only where
// |t - t̄| ≤ 4σ and σ·|ω - ω̄| ≤ 4 (there it is above e^{-16} of its peak). For
// one offset (Δm, Δk) of the pair, the products C_a·conj(C_b) are weighted
// along time first and then filtered along frequency with one fixed kernel,
// which costs O(rows·N·(8σ/ΔM) + rows·cols·(8N/(2πσ))) per offset, and there are
// D² + D + 1 offsets up to conjugation.
#include "analysis/toolkit/gabor_spectrogram.h"

#include "analysis/toolkit/analytic_signal.h"
#include "analysis/toolkit/gabor_detail.h"
#include "analysis/toolkit/parallel_rows.h"
#include "analysis/toolkit/spt_types.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstddef>
#include <new>
#include <vector>

namespace {

using spt_detail::cplx;

constexpr int kMaxWindowLength = 1 << 16;
constexpr int kMaxOrder = 8;  // 145 pairs of atoms per atom; more adds nothing visible

bool IsPowerOfTwo(int n) { return n > 0 && (n & (n - 1)) == 0; }

// The checks shared by the dimension query and the computation, in this order:
//   signalLen < 2, gaborWindowLen < 2, > 2^16 or not a power of two   SptInvalidLength
//   var not finite, ≤ 0, or above gaborWindowLen² (a window shorter
//   than one standard deviation each way is no longer a Gaussian)    SptInvalidParameter
//   timeInterval < 1                                                 SptInvalidParameter
//   no result row (signalLen < timeInterval), more than INT_MAX values SptInvalidLength
int CheckGabor(int signalLen, int gaborWindowLen, double var, int timeInterval) {
    if (signalLen < 2 || gaborWindowLen < 2 || gaborWindowLen > kMaxWindowLength ||
        !IsPowerOfTwo(gaborWindowLen))
        return SptInvalidLength;
    const double window = gaborWindowLen;
    if (!std::isfinite(var) || var <= 0.0 || var > window * window) return SptInvalidParameter;
    if (timeInterval < 1) return SptInvalidParameter;
    const long long rows = signalLen / timeInterval;
    const long long cols = gaborWindowLen / 2;
    if (rows < 1 || rows * cols > INT_MAX) return SptInvalidLength;
    return SptSuccess;
}

// One offset (Δm, Δk) of the pairs a = (m, k), b = (m - Δm, k - Δk).
struct Offset {
    int dm, dk;
};

std::vector<Offset> HalfOffsets(int order) {
    std::vector<Offset> offsets{{0, 0}};
    for (int dk = 1; dk <= order; ++dk) offsets.push_back({0, dk});
    for (int dm = 1; dm <= order; ++dm)
        for (int dk = -(order - dm); dk <= order - dm; ++dk) offsets.push_back({dm, dk});
    return offsets;
}

}  // namespace

int SptGetEasyGaborSpDimSize(int signalLen, int type, int gaborWindowLen, double var,
                             int timeInterval, int* rows, int* cols) {
    if (rows == nullptr || cols == nullptr) return SptNullPointer;
    *rows = 0;
    *cols = 0;
    if (type != 0) return SptInvalidParameter;
    const int status = CheckGabor(signalLen, gaborWindowLen, var, timeInterval);
    if (status != SptSuccess) return status;
    *rows = signalLen / timeInterval;
    *cols = gaborWindowLen / 2;
    return SptSuccess;
}

int SptRealEasyGaborSpectrogram(const double* input, int len, int gaborWindowLen, double var,
                                int timeInterval, int order, double* gaborSpectrogram) {
    if (input == nullptr || gaborSpectrogram == nullptr) return SptNullPointer;
    const int status = CheckGabor(len, gaborWindowLen, var, timeInterval);
    if (status != SptSuccess) return status;
    if (order < 0 || order > kMaxOrder) return SptInvalidParameter;
    for (int k = 0; k < len; ++k) {
        if (!std::isfinite(input[k])) return SptInvalidParameter;
    }

    const int rows = len / timeInterval;
    const int cols = gaborWindowLen / 2;
    try {
        const std::vector<cplx> z = spt_detail::AnalyticSignal(input, len, 1);
        if (static_cast<int>(z.size()) != len) return SptOutOfMemory;
        const spt_detail::GaborLattice g = spt_detail::MakeGaborLattice(len, gaborWindowLen, var);
        const std::vector<double> h = spt_detail::GaborWindow(g);
        const std::vector<double> gamma = spt_detail::GaborDualWindow(g, h);
        std::vector<cplx> C;
        if (!spt_detail::GaborAnalysis(g, gamma, z.data(), len, C)) return SptOutOfMemory;

        const double sigma = g.sigma;
        const double twoPi = 2.0 * std::numbers::pi;
        const double timeReach = 4.0 * sigma;
        // |j - k + Δk/2| ≤ this many channels: σ·|ω - ω̄| ≤ 4.
        const double channelReach = std::min(4.0 * g.N / (twoPi * sigma), static_cast<double>(g.N));
        const int N = g.N;

        std::fill(gaborSpectrogram, gaborSpectrogram + static_cast<std::size_t>(rows) * cols, 0.0);
        std::vector<cplx> products(C.size());
        std::atomic<bool> outOfMemory{false};

        for (const Offset o : HalfOffsets(order)) {
            const double multiplicity = (o.dm == 0 && o.dk == 0) ? 1.0 : 2.0;
            // Channel indices c of a (k = kFirst + c) whose partner b exists.
            const int cFrom = std::max(0, o.dk), cTo = std::min(N, N + o.dk);  // [cFrom, cTo)
            spt_detail::ParallelRows(g.M, [&](int begin, int end) {
                for (int index = begin; index < end; ++index) {
                    cplx* p = products.data() + static_cast<std::size_t>(index) * N;
                    const int partner = index - o.dm;
                    if (partner < 0 || partner >= g.M) {
                        std::fill(p, p + N, cplx(0.0, 0.0));
                        continue;
                    }
                    const cplx* a = C.data() + static_cast<std::size_t>(index) * N;
                    const cplx* b = C.data() + static_cast<std::size_t>(partner) * N;
                    for (int c = 0; c < N; ++c)
                        p[c] = (c >= cFrom && c < cTo) ? a[c] * std::conj(b[c - o.dk]) : cplx(0.0, 0.0);
                }
            });

            // Frequency kernel over e = j - k: x = 2π(e + Δk/2)/N,
            // F_e = e^{-σ²x²} · e^{-iΔm·ΔM·x}, for |e + Δk/2| ≤ channelReach.
            const double shift = 0.5 * o.dk;
            const int eFrom = static_cast<int>(std::ceil(-channelReach - shift));
            const int eTo = static_cast<int>(std::floor(channelReach - shift));
            std::vector<cplx> kernel(eTo - eFrom + 1);
            for (int e = eFrom; e <= eTo; ++e) {
                const double x = twoPi * (e + shift) / N;
                kernel[e - eFrom] = std::exp(-sigma * sigma * x * x) *
                                    std::polar(1.0, -static_cast<double>(o.dm) * g.dM * x);
            }
            // Channels any column reaches: k = j - e.
            const int cLow = std::max(0, 0 - eTo - g.kFirst);
            const int cHigh = std::min(N - 1, cols - 1 - eFrom - g.kFirst);

            spt_detail::ParallelRows(rows, [&](int begin, int end) {
                std::vector<cplx> A;
                try {
                    A.resize(N);
                } catch (const std::bad_alloc&) {
                    outOfMemory = true;
                    return;
                }
                for (int i = begin; i < end; ++i) {
                    const double t = static_cast<double>(i) * timeInterval;
                    // Atoms a with |t - (m - Δm/2)·ΔM| ≤ 4σ whose partner exists.
                    const double centre = t / g.dM + 0.5 * o.dm;
                    const int mFrom = std::max(static_cast<int>(std::ceil(centre - timeReach / g.dM)),
                                               g.mFirst + std::max(o.dm, 0));
                    const int mTo = std::min(static_cast<int>(std::floor(centre + timeReach / g.dM)),
                                             g.mFirst + g.M - 1);
                    if (mFrom > mTo || cLow > cHigh) continue;
                    std::fill(A.begin() + cLow, A.begin() + cHigh + 1, cplx(0.0, 0.0));
                    for (int m = mFrom; m <= mTo; ++m) {
                        const double d = (t - (m - 0.5 * o.dm) * g.dM) / sigma;
                        const double w = std::exp(-d * d);
                        const cplx* p = products.data() + static_cast<std::size_t>(m - g.mFirst) * N;
                        for (int c = cLow; c <= cHigh; ++c) A[c] += w * p[c];
                    }
                    // e^{i(ω_a - ω_b)t}, then 2·(multiplicity)·Re Σ_k A_k F_{j-k}.
                    const long long turns = (static_cast<long long>(o.dk) * i * timeInterval) % N;
                    const cplx phase = std::polar(1.0, twoPi * static_cast<double>(turns) / N);
                    for (int c = cLow; c <= cHigh; ++c) A[c] *= phase;
                    double* row = gaborSpectrogram + static_cast<std::size_t>(i) * cols;
                    for (int j = 0; j < cols; ++j) {
                        // k = j - e, c = k - kFirst.
                        const int eLow = std::max(eFrom, j - g.kFirst - cHigh);
                        const int eHigh = std::min(eTo, j - g.kFirst - cLow);
                        double acc = 0.0;
                        for (int e = eLow; e <= eHigh; ++e) {
                            const cplx a = A[j - e - g.kFirst];
                            const cplx f = kernel[e - eFrom];
                            acc += a.real() * f.real() - a.imag() * f.imag();
                        }
                        row[j] += 2.0 * multiplicity * acc;
                    }
                }
            });
            if (outOfMemory) return SptOutOfMemory;
        }
    } catch (...) {
        // Out of memory, or a worker thread that cannot be started.
        return SptOutOfMemory;
    }
    return SptSuccess;
}
