// Gabor spectrogram (Qian and Chen, IEEE Trans. Signal Processing 42(10), 1994).
//
// Dimensions: rows = ⌊L/Δ⌋ time rows at n_i = i·Δ samples, cols = W/2
// frequency columns at ω_j = 2πj/W radians per sample (j·fs/W hertz), so the
// caller's dy = fs/(2·cols) = fs/W and the columns span 0 .. fs/2 - fs/W:
// the grid of the Wigner-Ville distribution with 2·cols bins.
//
// With z the analytic signal of the input (it keeps the atoms of negative
// frequency, and their cross-terms with the positive ones, away from 0 Hz) and
// its Gabor expansion z = Σ_a C_a·h_a of gabor_detail.h (atoms a = (m, k),
// h_a[l] = h[l - t_m]·e^{iω_k l}, the Gaussian h truncated to W samples), the
// spectrogram of order D keeps the pairs of atoms at lattice distance
// |m_a - m_b| + |k_a - k_b| ≤ D of the Wigner-Ville distribution of z, which
// is bilinear:
//
//   GS_D[i, j] = Σ_{|τ| ≤ T(n)} e^{-i2πjτ/P} · Σ_{(a,b) : dist ≤ D} C_a·conj(C_b) · h_a[n+τ]·conj(h_b[n-τ])
//   n = n_i,  P = cols,  T(n) = min(n, L-1-n, P/2-1)
//
// Each pair's term is the discrete cross Wigner-Ville distribution of the two
// sampled atoms, with exactly the lag range, frequency grid and analytic
// signal of wigner_ville.cpp; nothing continuous is sampled, so nothing aliases.
// With every pair kept, the inner sum is z[n+τ]·conj(z[n-τ]) (the expansion is
// exact on 0 .. L-1), and GS equals SptRealWignerVilleDistribution(x, L, 2·cols,
// Δ, 1): no constant. The pairs (a, b) and (b, a) give conjugate lag values at
// -τ and τ, so the lag row is Hermitian and GS real; for one atom,
// h_a[n+τ]·h_a[n-τ] = e^{-(n-t_m)²/σ²}·e^{-τ²/σ²}·(πσ²)^{-1/2}·e^{i2ω_kτ} (the
// truncated window aside), whose lag transform is a periodised Gaussian in
// frequency: order 0 is a smooth spectrogram, non-negative wherever the lag
// window holds the Gaussian (e^{-(P/2)²/σ²} of its peak is what it cuts).
//
// Computation, per offset δ = (Δm, Δk) = a - b (one of each conjugate pair):
// with d = Δm·ΔM and P_{m,k} = C_{m,k}·conj(C_{m-Δm,k-Δk}),
//   r_δ[n, τ] = e^{iω_Δk(n-τ)} · Σ_m h[n+τ-t_m]·h[n-τ-t_m+d] · Q_m(2τ),
//   Q_m(s)    = Σ_k P_{m,k}·e^{iω_k s}   (one transform of N/2 values per atom time),
// summed over the atoms whose truncated windows hold both samples. The lag row
// of a row is Σ_δ r_δ[n, τ] + conj(r_δ[n, -τ]) (the second for δ ≠ 0), and one
// Hermitian lag transform gives the row. Rows are worked in blocks that share
// their atoms' Q_m. Window samples beyond U = min(W/2, √74·σ) of the centre
// weigh below e^{-37} of h[0]² and are left out, and with them every lag with
// |2τ - d| > 2U. Cost per row: (D² + D + 1) offsets × at most P lags × at most
// 16 atoms (the lattice of gabor_detail.h), plus one transform of P.
#include "analysis/toolkit/gabor_spectrogram.h"

#include "analysis/toolkit/analytic_signal.h"
#include "analysis/toolkit/finite_values.h"
#include "analysis/toolkit/gabor_detail.h"
#include "analysis/toolkit/lag_transform.h"
#include "analysis/toolkit/parallel_rows.h"
#include "analysis/toolkit/spt_types.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstddef>
#include <new>
#include <vector>

namespace {

using spt_detail::cplx;


bool IsPowerOfTwo(int n) { return n > 0 && (n & (n - 1)) == 0; }

// The checks shared by the dimension query and the computation, in this order:
//   signalLen < 2, gaborWindowLen < 2, > kGaborMaxWindow or not a
//   power of two                                                     SptInvalidLength
//   var not finite, ≤ 0, or above gaborWindowLen² (a window shorter
//   than one standard deviation each way is no longer a Gaussian)    SptInvalidParameter
//   timeInterval < 1                                                 SptInvalidParameter
//   no result row (signalLen < timeInterval), more than INT_MAX values SptInvalidLength
int CheckGabor(int signalLen, int gaborWindowLen, double var, int timeInterval) {
    if (signalLen < 2 || gaborWindowLen < 2 || gaborWindowLen > spt_detail::kGaborMaxWindow ||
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

long long FloorDiv(long long a, long long b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }
long long CeilDiv(long long a, long long b) { return -FloorDiv(-a, b); }

// The Gabor spectrogram of z for the rows of one block at a time.
class GaborPairs {
public:
    GaborPairs(const spt_detail::GaborLattice& g, const std::vector<cplx>& C, int L, int timeInterval,
               int cols, int order)
        : g_(g), C_(C), L_(L), dt_(timeInterval), P_(cols), order_(order),
          h_(spt_detail::GaborWindow(g)), offsets_(spt_detail::GaborHalfOffsets(order)) {
        tMax_ = std::min(std::max(P_ / 2 - 1, 0), (L - 1) / 2);
        twiddle_.resize(g.N);
        for (int q = 0; q < g.N; ++q) twiddle_[q] = std::polar(1.0, g.Omega(q));
    }

    std::size_t OffsetCount() const { return offsets_.size(); }

    // Rows [begin, end) into result (cols values each). Returns false when out of memory.
    bool Rows(int begin, int end, double* result) const;

private:
    cplx Twiddle(long long turns) const {
        const long long q = turns % g_.N;
        return twiddle_[static_cast<std::size_t>(q < 0 ? q + g_.N : q)];
    }

    const spt_detail::GaborLattice& g_;
    const std::vector<cplx>& C_;
    int L_, dt_, P_, order_, tMax_;
    std::vector<double> h_;
    std::vector<spt_detail::GaborOffset> offsets_;
    std::vector<cplx> twiddle_;  // e^{i2πq/N}
};

bool GaborPairs::Rows(int begin, int end, double* result) const {
    const int W = g_.W, half = W / 2, N = g_.N, dM = g_.dM;
    // Window samples beyond U of the centre weigh below e^{-37} of h[0]², so a
    // product with one of them is below rounding: they are left out.
    const long long U = std::min<long long>(half, static_cast<long long>(std::ceil(std::sqrt(74.0) * g_.sigma)));
    const int lags = 2 * tMax_ + 1;  // τ = -tMax .. tMax
    const long long nFirst = static_cast<long long>(begin) * dt_;
    const long long nLast = static_cast<long long>(end - 1) * dt_;
    // Atoms whose window holds a sample n ± τ of the block: t_m within
    // [n - τ - W/2 + 1, n + τ + W/2] for some row n and lag τ.
    const int mLo = static_cast<int>(std::max<long long>(g_.mFirst, CeilDiv(nFirst - tMax_ - half + 1, dM)));
    const int mHi = static_cast<int>(
        std::min<long long>(g_.mFirst + g_.M - 1, FloorDiv(nLast + tMax_ + half, dM)));
    const int atoms = std::max(mHi - mLo + 1, 0);
    const int halfN = std::max(N / 2, 1);

    std::vector<cplx> Q, lagRows;
    spt_detail::ComplexBuffer folded = spt_detail::MakeComplexBuffer(halfN);
    spt_detail::ComplexBuffer transformed = spt_detail::MakeComplexBuffer(halfN);
    spt_detail::ComplexBuffer lagRow = spt_detail::MakeComplexBuffer(static_cast<std::size_t>(P_) / 2 + 1);
    spt_detail::RealBuffer row = spt_detail::MakeRealBuffer(static_cast<std::size_t>(P_));
    if (!folded || !transformed || !lagRow || !row) return false;
    try {
        Q.resize(static_cast<std::size_t>(atoms) * lags);           // Q[(τ + tMax)·atoms + m - mLo]
        lagRows.assign(static_cast<std::size_t>(end - begin) * (tMax_ + 1), cplx(0.0, 0.0));
    } catch (const std::bad_alloc&) {
        return false;
    }

    int log2HalfN = 0;
    while ((1 << log2HalfN) < halfN) ++log2HalfN;
    for (const spt_detail::GaborOffset o : offsets_) {
        const long long d = static_cast<long long>(o.dm) * dM;
        // The two window samples n + τ - t_m and n - τ - t_m + d differ by
        // 2τ - d and both lie within U: only lags with |2τ - d| ≤ 2U carry
        // anything, none at all for pairs farther apart than the Gaussians reach.
        const int tauFrom = static_cast<int>(std::max<long long>(-tMax_, CeilDiv(d - 2 * U, 2)));
        const int tauTo = static_cast<int>(std::min<long long>(tMax_, FloorDiv(d + 2 * U, 2)));
        if (tauFrom > tauTo) continue;
        // A few lags are cheaper summed directly than by a transform.
        const bool direct = static_cast<long long>(tauTo - tauFrom + 1) * N <= 2LL * halfN * log2HalfN;
        // Q_m(2τ) = e^{i2π·kFirst·2τ/N} · Σ_c P_{m,c}·e^{i2π·c·2τ/N}; only even
        // arguments are needed, so the N products fold to N/2 (c and c + N/2).
        for (int m = mLo; m <= mHi; ++m) {
            const int index = m - g_.mFirst, partner = index - o.dm;
            if (partner < 0 || partner >= g_.M) {
                for (int tau = tauFrom; tau <= tauTo; ++tau)
                    Q[static_cast<std::size_t>(tau + tMax_) * atoms + (m - mLo)] = 0.0;
                continue;
            }
            const cplx* a = C_.data() + static_cast<std::size_t>(index) * N;
            const cplx* b = C_.data() + static_cast<std::size_t>(partner) * N;
            for (int c = 0; c < halfN; ++c) folded[c] = 0.0;
            const int cFrom = std::max(0, o.dk), cTo = std::min(N, N + o.dk);
            for (int c = cFrom; c < cTo; ++c) folded[c % halfN] += a[c] * std::conj(b[c - o.dk]);
            if (direct) {
                for (int tau = tauFrom; tau <= tauTo; ++tau) {
                    cplx sum = 0.0;
                    for (int c = 0; c < halfN; ++c) sum += folded[c] * Twiddle(2LL * c * tau);
                    Q[static_cast<std::size_t>(tau + tMax_) * atoms + (m - mLo)] =
                        sum * Twiddle(2LL * g_.kFirst * tau);
                }
                continue;
            }
            spt_detail::InverseComplex(halfN, folded.get(), transformed.get());
            for (int tau = tauFrom; tau <= tauTo; ++tau) {
                const long long q = ((tau % halfN) + halfN) % halfN;
                Q[static_cast<std::size_t>(tau + tMax_) * atoms + (m - mLo)] =
                    transformed[q] * Twiddle(2LL * g_.kFirst * tau);
            }
        }
        // r_δ[n, ±τ] for each row, added to the Hermitian half row.
        for (int i = begin; i < end; ++i) {
            const long long n = static_cast<long long>(i) * dt_;
            const int T = spt_detail::LagLimit(static_cast<int>(n), L_, P_);
            cplx* R = lagRows.data() + static_cast<std::size_t>(i - begin) * (tMax_ + 1);
            for (int tau = std::max(-T, tauFrom); tau <= std::min(T, tauTo); ++tau) {
                // Both samples inside both truncated windows:
                //   n + τ - t_m ∈ [-W/2, W/2 - 1],  n - τ - t_m + d ∈ [-W/2, W/2 - 1].
                const long long tLo = std::max({n + tau - half + 1, n - tau + d - half + 1, n + tau - U, n - tau + d - U});
                const long long tHi = std::min({n + tau + half, n - tau + d + half, n + tau + U, n - tau + d + U});
                const int from = static_cast<int>(std::max<long long>(CeilDiv(tLo, dM), mLo));
                const int to = static_cast<int>(std::min<long long>(FloorDiv(tHi, dM), mHi));
                if (from > to) continue;
                const cplx* q = Q.data() + static_cast<std::size_t>(tau + tMax_) * atoms;
                double re = 0.0, im = 0.0;
                for (int m = from; m <= to; ++m) {
                    const long long t = static_cast<long long>(m) * dM;
                    const double w = h_[static_cast<std::size_t>(n + tau - t + half)] *
                                     h_[static_cast<std::size_t>(n - tau - t + d + half)];
                    re += w * q[m - mLo].real();
                    im += w * q[m - mLo].imag();
                }
                const cplx v = cplx(re, im) * Twiddle(static_cast<long long>(o.dk) * (n - tau));
                if (tau >= 0) R[tau] += v;
                if (o.dm != 0 || o.dk != 0) {
                    if (tau <= 0) R[-tau] += std::conj(v);
                }
            }
        }
    }

    for (int i = begin; i < end; ++i) {
        const cplx* R = lagRows.data() + static_cast<std::size_t>(i - begin) * (tMax_ + 1);
        for (int tau = 0; tau <= tMax_; ++tau) lagRow[tau] = R[tau];
        for (int tau = tMax_ + 1; tau <= P_ / 2; ++tau) lagRow[tau] = 0.0;
        spt_detail::HermitianLagTransform(P_, lagRow.get(), row.get());
        std::copy(row.get(), row.get() + P_, result + static_cast<std::size_t>(i) * P_);
    }
    return true;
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

int SptGaborMaxWindowLength(void) { return spt_detail::kGaborMaxWindow; }

int SptGaborMaxOrder(void) { return spt_detail::kGaborMaxOrder; }

int SptRealEasyGaborSpectrogram(const double* input, int len, int gaborWindowLen, double var,
                                int timeInterval, int order, double* gaborSpectrogram) {
    if (input == nullptr || gaborSpectrogram == nullptr) return SptNullPointer;
    const int status = CheckGabor(len, gaborWindowLen, var, timeInterval);
    if (status != SptSuccess) return status;
    if (order > spt_detail::kGaborMaxOrder) return SptInvalidParameter;
    return spt_detail::GaborSpectrogram(input, len, gaborWindowLen, var, timeInterval, order,
                                        gaborSpectrogram);
}

int spt_detail::GaborSpectrogram(const double* input, int len, int gaborWindowLen, double var,
                                 int timeInterval, int order, double* gaborSpectrogram) {
    if (input == nullptr || gaborSpectrogram == nullptr) return SptNullPointer;
    const int status = CheckGabor(len, gaborWindowLen, var, timeInterval);
    if (status != SptSuccess) return status;
    if (order < 0) return SptInvalidParameter;
    if (!spt_detail::AllFinite(input, static_cast<std::size_t>(len))) return SptNonFiniteInput;

    const int rows = len / timeInterval;
    const int cols = gaborWindowLen / 2;
    try {
        const spt_detail::KernelProgress progress;
        const spt_detail::GaborLattice g = spt_detail::MakeGaborLattice(len, gaborWindowLen, var);
        // Progress: each atom time analysed, then each row.
        progress.Start(static_cast<long long>(g.M) + rows);
        const std::vector<cplx> z = spt_detail::AnalyticSignal(input, len, 1);
        if (static_cast<int>(z.size()) != len) return SptOutOfMemory;
        const std::vector<double> gamma = spt_detail::GaborDualWindow(g, spt_detail::GaborWindow(g));
        std::vector<cplx> C;
        if (!spt_detail::GaborAnalysis(g, gamma, z.data(), len, C, progress)) return SptOutOfMemory;
        if (progress.Stopped()) return SptCancelled;

        const GaborPairs pairs(g, C, len, timeInterval, cols, order);
        // Blocks span at least two windows, so that each atom's transforms
        // serve many rows; the size depends on the arguments alone.
        const int block = std::max(spt_detail::RowBlock(rows),
                                   std::min(256, (2 * gaborWindowLen + timeInterval - 1) / timeInterval));
        spt_detail::WorkerReport report;
        spt_detail::ParallelRowBlocks(rows, block, progress, [&](int begin, int end) {
            if (!pairs.Rows(begin, end, gaborSpectrogram)) {
                report.outOfMemory = true;
                return;
            }
            const std::size_t first = static_cast<std::size_t>(begin) * cols;
            if (!spt_detail::AllFinite(gaborSpectrogram + first, static_cast<std::size_t>(end - begin) * cols))
                report.notFinite = true;
        });
        return report.Status(progress);
    } catch (const std::bad_alloc&) {
        return SptOutOfMemory;
    }
}
