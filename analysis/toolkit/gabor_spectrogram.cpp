// Gabor spectrogram (Qian and Chen, IEEE Trans. Signal Processing 42(10), 1994).
//
// Dimensions: rows = ⌊L/Δ⌋ time rows at n_i = i·Δ samples, cols = W/2
// frequency columns at ω_j = 2πj/W radians per sample (j·fs/W hertz), so the
// caller's dy = fs/(2·cols) = fs/W and the columns span 0 .. fs/2 - fs/W:
// the grid of the Wigner-Ville distribution with 2·cols bins.
//
// With z the signal (analytic 0: x itself; 1: see below) and its Gabor
// expansion z = Σ_a C_a·h_a of gabor_detail.h (atoms a = (m, k),
// h_a[l] = h[l - t_m]·e^{iω_k l}, the Gaussian h truncated to W samples), the
// spectrogram of order D keeps the pairs of atoms at lattice distance
// |m_a - m_b| + |k_a - k_b| ≤ D of the Wigner-Ville distribution of z, which
// is bilinear:
//
//   GS_D[i, j] = Σ_{|τ| ≤ T(n)} e^{-i2πjτ/P} · Σ_{(a,b) : dist ≤ D} C_a·conj(C_b) · h_a[n+τ]·conj(h_b[n-τ])
//   n = n_i,  P = cols,  T(n) = min(n, L-1-n, P/2-1)
//
// Each pair's term is the discrete cross Wigner-Ville distribution of the two
// sampled atoms, with exactly the lag range and frequency grid of
// wigner_ville.cpp; nothing continuous is sampled, so nothing aliases.
// With every pair kept, the inner sum is z[n+τ]·conj(z[n-τ]) (the expansion is
// exact on 0 .. L-1), and GS equals SptRealWignerVilleDistribution(x, L, 2·cols,
// Δ, 0): no constant. The pairs (a, b) and (b, a) give conjugate lag values at
// -τ and τ, so the lag row is Hermitian and GS real; for one atom,
// h_a[n+τ]·h_a[n-τ] = e^{-(n-t_m)²/σ²}·e^{-τ²/σ²}·(πσ²)^{-1/2}·e^{i2ω_kτ} (the
// truncated window aside), whose lag transform is a periodised Gaussian in
// frequency: order 0 is a smooth spectrogram, non-negative wherever the lag
// window holds the Gaussian (e^{-(P/2)²/σ²} of its peak is what it cuts).
//
// The analytic signal (analytic 1). The lag transform above has period π in
// ω: an atom's term spreads σ^{-1} either side of ω_k, and what an atom near
// 0 Hz spreads below 0 (every atom of a low tone does, analytic signal or
// not: the Gaussian's spectrum is not one-sided) comes back just below fs/2,
// a mirror band of a few decibels under the tone. So the analytic signal is
// worked at twice the rate: x2 = x interpolated by its spectrum (nothing
// above the old fs/2), z = the analytic signal of x2, and the same atoms in
// samples of x2 (W' = 2W, σ'² = 4σ², ΔM' = 2ΔM, the same channels in hertz,
// rows n' = 2n). Now the lag transform's period is 2π in the old ω: the
// spread below 0 Hz lands between fs/2 and fs, which the result does not
// show. Its lag range, P' = 2W columns and |τ'| < W, holds every lag an atom
// of W samples has, so no pair within the window's reach is cut by it either;
// the result keeps columns 2j, j = 0 .. cols-1 (at j·fs/W, as before). With
// every pair kept, GS equals SptRealWignerVilleDistribution(x2, 2L, 4W, 2Δ, 1)
// at those columns. It costs about three times the real signal's.
//
// Computation, per offset δ = (Δm, Δk) = a - b (one of each conjugate pair):
// with d = Δm·ΔM and P_{m,k} = C_{m,k}·conj(C_{m-Δm,k-Δk}),
//   r_δ[n, τ] = e^{iω_Δk(n-τ)} · Σ_m h[n+τ-t_m]·h[n-τ-t_m+d] · Q_m(2τ),
//   Q_m(s)    = Σ_k P_{m,k}·e^{iω_k s}   (one transform of N/2 values per atom time,
//                                        or a correlation in time for a narrow Gaussian),
// summed over the atoms whose truncated windows hold both samples. The lag row
// of a row is Σ_δ r_δ[n, τ] + conj(r_δ[n, -τ]) (for δ = 0, its own partner,
// r_0[n, τ] alone), and one Hermitian lag transform gives the row. Rows are
// worked in blocks that analyse their own atoms and share their Q_m. Window
// samples beyond
// U = min(W/2, √74·σ) of the centre weigh below e^{-37} of h[0], so a product
// with one of them is below rounding: they are left out, and with them every
// lag with |2τ - d| > 2U.
//
// The Gaussian's product separates (a = x + y, b = x - y, a² + b² = 2x² + 2y²),
// so the window weight is a factor of (row, atom) times a factor of the lag,
// which goes into Q; the truncation only decides which (row, atom, lag) count,
// and a table of the (row, atom) factor, 0 where a sample is cut, keeps that
// out of the inner loop. The sum over atoms then runs over tiles of eight
// lags held in registers. Cost per row: (D² + D + 1) offsets × at most P lags
// × at most 16 atoms (the lattice of gabor_detail.h) multiply-adds, plus
// each atom time's share of its offsets' Q (a fold of N products and a
// transform of N/2, or a correlation of 2U + 1 samples per lag) and one
// transform of P.

#include "analysis/toolkit/gabor_spectrogram.h"

#include "analysis/toolkit/analytic_signal.h"
#include "analysis/toolkit/finite_values.h"
#include "analysis/toolkit/gabor_detail.h"
#include "analysis/toolkit/lag_transform.h"
#include "analysis/toolkit/parallel_rows.h"
#include "analysis/toolkit/processor_dispatch.h"
#include "analysis/toolkit/spt_types.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <new>
#include <omp.h>
#include <vector>

namespace {

using spt_detail::cplx;
using spt_detail::ForProcessor;
using spt_detail::Lanes;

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

// x at twice its rate, by its spectrum: X[k] for |k| < L/2 and half of X[L/2]
// at ±L/2 when L is even, so that x2[2l] = x[l] up to rounding and x2 holds no
// frequency above the original Nyquist frequency. Empty when out of memory.
spt_detail::Scratch<double> TwiceTheRate(const double* x, int len) {
    const std::size_t n = static_cast<std::size_t>(len);
    spt_detail::Scratch<double> in(2 * n);
    spt_detail::Scratch<cplx> spectrum(n + 1);
    if (in.empty() || spectrum.empty()) return {};
    std::copy(x, x + len, in.data());
    if (!spt_detail::ForwardReal(len, in.data(), spectrum.data())) return {};
    for (std::size_t k = n / 2 + 1; k <= n; ++k) spectrum[k] = 0.0;
    if (n % 2 == 0) spectrum[n / 2] *= 0.5;
    if (!spt_detail::InverseToReal(2 * len, spectrum.data(), in.data())) return {};
    const double scale = 1.0 / static_cast<double>(len);
    for (std::size_t m = 0; m < 2 * n; ++m) in[m] *= scale;
    return in;
}

long long FloorDiv(long long a, long long b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }
long long CeilDiv(long long a, long long b) { return -FloorDiv(-a, b); }

// Complex products written out: std::complex's operator* checks for NaN and
// infinity through a library call, which costs more than the product itself.
inline cplx Mul(cplx a, cplx b) {
    return {a.real() * b.real() - a.imag() * b.imag(), a.real() * b.imag() + a.imag() * b.real()};
}
inline cplx MulConj(cplx a, cplx b) {  // a·conj(b)
    return {a.real() * b.real() + a.imag() * b.imag(), a.imag() * b.real() - a.real() * b.imag()};
}

// Lags summed per step of the inner loop: their real and imaginary running
// sums stay in registers while the atoms go by, as two vectors of Lanes.
constexpr int kLagTile = 8;

// The lags and atoms that one offset δ = (Δm, Δk) needs for the rows of a block.
struct OffsetSpan {
    long long d = 0;                    // Δm·ΔM
    int tauFrom = 0, tauTo = -1;        // lags that carry anything
    int lagCount = 0, padded = 0;       // tauTo - tauFrom + 1, rounded up to whole tiles
    long long vMin = 0, vMax = -1;      // v = n - t_m of the atoms a row sees
    int mFrom = 0, mTo = -1;            // atoms a (their partners are m - Δm)
    bool Empty() const { return tauFrom > tauTo || mFrom > mTo; }
};

// What the inner sum of one offset needs at an interior row (one whose lag
// window holds every lag of the offset):
//   S[n, τ] += e^{iω_Δk·n} · Σ_m w(n - t_m, τ)·Q'_m(τ)
// over the atoms m = mFrom .. mTo, with w the (row, atom) weights (0 where a
// window sample lies outside uLo .. uHi, and in the padding) and Q' padded
// with zeros to whole tiles of lags.
struct TileSums {
    const double* weights;  // (v - vMin)·padded + (τ - tauFrom), v = n - t_m
    const double* qRe;      // (m - mFrom)·padded + (τ - tauFrom)
    const double* qIm;
    // Per tile of lags, the atoms whose lag run meets it: v within
    // vLo .. vHi (2v + d within 2uLo + E .. 2uHi - E, E the least |2τ - d|
    // on the tile).
    const long long* tileVLo;
    const long long* tileVHi;
    int tiles, padded, tauFrom;
    long long vMin;
    int mFrom, mTo;
    int log2dM;  // ΔM = 2^log2dM
};

// One row of the sums: its time n, the offset's twiddle there
// e^{iω_Δk·n} = twr + i·twi, and its sums S (real and imaginary parts, at
// τ = tauFrom).
struct TileRow {
    long long n;
    double twr, twi;
    double* sumRe;
    double* sumIm;
};

// The tile's sums stay in registers while its atoms go by, then go into the
// rows' sums S with each row's twiddle. V is a vector of doubles that divides
// the tile. With two rows, the second lies ΔM after the first: it sees each
// atom's successor at the same distance v = n - t_m, so each weight and each
// atom's Q' is loaded once for both rows.
template <typename V, int kRows>
[[gnu::always_inline]] inline void SumTilesAt(const TileSums& t, const TileRow* rows) {
    constexpr int kWidth = sizeof(V) / sizeof(double), kParts = kLagTile / kWidth;
    const auto load = [](V& v, const double* p) KESTREL_LANES_INLINE { std::memcpy(&v, p, sizeof v); };
    const std::ptrdiff_t stepW = static_cast<std::ptrdiff_t>(t.padded) << t.log2dM;
    const long long n = rows[0].n;
    for (int tile = 0; tile < t.tiles; ++tile) {
        // t_m = m·ΔM within n - vHi .. n - vLo; the shifts divide by ΔM
        // rounding down (up, for the negated form), negative values too.
        const int from = static_cast<int>(std::max<long long>(t.mFrom, -((t.tileVHi[tile] - n) >> t.log2dM)));
        int to = static_cast<int>(std::min<long long>(t.mTo, (n - t.tileVLo[tile]) >> t.log2dM));
        // The second row's atoms are the first's, one on: the caller pairs
        // rows only where the first's run ends before mTo.
        if (kRows == 2) to = std::min(to, t.mTo - 1);
        const std::size_t lag0 = static_cast<std::size_t>(tile) * kLagTile;
        // One row: two atoms per step into two sets of sums, so that each sum
        // waits for its previous value every other atom only. Two rows: their
        // own sets.
        V ar[kParts] = {}, ai[kParts] = {}, br[kParts] = {}, bi[kParts] = {};
        if (from <= to) {
            const long long v = n - (static_cast<long long>(from) << t.log2dM);
            const double* w = t.weights + static_cast<std::size_t>(v - t.vMin) * t.padded + lag0;
            const double* qr = t.qRe + static_cast<std::size_t>(from - t.mFrom) * t.padded + lag0;
            const double* qi = t.qIm + static_cast<std::size_t>(from - t.mFrom) * t.padded + lag0;
            if constexpr (kRows == 1) {
                const auto add = [&](V* re, V* im) KESTREL_LANES_INLINE {
                    for (int k = 0; k < kParts; ++k) {
                        V wk, r, i;
                        load(wk, w + k * kWidth);
                        load(r, qr + k * kWidth);
                        load(i, qi + k * kWidth);
                        re[k] += wk * r;
                        im[k] += wk * i;
                    }
                    w -= stepW;
                    qr += t.padded;
                    qi += t.padded;
                };
                int m = from;
                for (; m + 1 <= to; m += 2) {
                    add(ar, ai);
                    add(br, bi);
                }
                if (m <= to) add(ar, ai);
            } else {
                V curR[kParts], curI[kParts];
                for (int k = 0; k < kParts; ++k) {
                    load(curR[k], qr + k * kWidth);
                    load(curI[k], qi + k * kWidth);
                }
                for (int m = from; m <= to; ++m) {
                    qr += t.padded;
                    qi += t.padded;
                    for (int k = 0; k < kParts; ++k) {
                        V wk, nextR, nextI;
                        load(wk, w + k * kWidth);
                        load(nextR, qr + k * kWidth);
                        load(nextI, qi + k * kWidth);
                        ar[k] += wk * curR[k];
                        ai[k] += wk * curI[k];
                        br[k] += wk * nextR;
                        bi[k] += wk * nextI;
                        curR[k] = nextR;
                        curI[k] = nextI;
                    }
                    w -= stepW;
                }
            }
        }
        for (int row = 0; row < kRows; ++row) {
            const TileRow& r = rows[row];
            for (int k = 0; k < kParts; ++k) {
                const V re = kRows == 1 ? ar[k] + br[k] : (row == 0 ? ar[k] : br[k]);
                const V im = kRows == 1 ? ai[k] + bi[k] : (row == 0 ? ai[k] : bi[k]);
                double* sr = r.sumRe + lag0 + k * kWidth;
                double* si = r.sumIm + lag0 + k * kWidth;
                V newRe, newIm;
                load(newRe, sr);
                load(newIm, si);
                newRe += r.twr * re - r.twi * im;
                newIm += r.twr * im + r.twi * re;
                std::memcpy(sr, &newRe, sizeof newRe);
                std::memcpy(si, &newIm, sizeof newIm);
            }
        }
    }
}

// The same loop built twice (processor_dispatch.h): with AVX2 and FMA a tile
// takes half the instructions.
void SumTilesBaseline(const TileSums& t, const TileRow* rows) { SumTilesAt<Lanes, 1>(t, rows); }
KESTREL_AVX2 void SumTilesAvx2(const TileSums& t, const TileRow* rows) { SumTilesAt<Lanes, 1>(t, rows); }
void SumTilePairsBaseline(const TileSums& t, const TileRow* rows) { SumTilesAt<Lanes, 2>(t, rows); }
KESTREL_AVX2 void SumTilePairsAvx2(const TileSums& t, const TileRow* rows) { SumTilesAt<Lanes, 2>(t, rows); }

// What Q_m(2τ)·(lag factor) needs, taken in time, for one atom m and offset
// (Δm, Δk): the atom's windowed samples modulated by e^{-i2πΔk·u/N} (mod), its
// partner's windowed samples (partner), u = uLo .. uHi from index 0 on, the
// products of the |Δk| channels to take off (edges) and the lag factors.
struct TimeCorrelation {
    const double *modRe, *modIm, *partnerRe, *partnerIm;
    const cplx* edges;
    const cplx* lagFactor;  // at τ - tauFrom
    const cplx* twiddles;   // e^{i2πq/N}
    int span, N, dk, tauFrom, tauTo;
    long long d, t, kFirst;  // Δm·ΔM, t_m, the first channel
};

// For each lag: Σ_u mod[u]·conj(partner[u + d - 2τ]) over the samples both
// hold, four lanes at a time, times N·e^{-i2π(Δk(t_m - 2τ) + kFirst·2τ)/N}, less
// the edge channels' Σ_j P_j·e^{i2π·c_j·2τ/N}, times the lag factor.
template <typename V>
[[gnu::always_inline]] inline void CorrelateAt(const TimeCorrelation& j, double* qr, double* qi) {
    constexpr int kWidth = sizeof(V) / sizeof(double);
    const long long mask = j.N - 1;
    const int dkAbs = j.dk < 0 ? -j.dk : j.dk;
    for (int tau = j.tauFrom; tau <= j.tauTo; ++tau) {
        const long long sLag = 2LL * tau;
        // l = t_m + u and l - s = t_{m-Δm} + u + shift.
        const int shift = static_cast<int>(j.d - sLag);
        const int uFrom = std::max(0, -shift), uTo = std::min(j.span, j.span - shift);
        const double *xr = j.modRe, *xi = j.modIm, *yr = j.partnerRe + shift, *yi = j.partnerIm + shift;
        V sRe = {}, sIm = {};
        int u = uFrom;
        for (; u + kWidth <= uTo; u += kWidth) {
            V a, b, c, e;
            std::memcpy(&a, xr + u, sizeof a);
            std::memcpy(&b, xi + u, sizeof b);
            std::memcpy(&c, yr + u, sizeof c);
            std::memcpy(&e, yi + u, sizeof e);
            sRe += a * c + b * e;
            sIm += b * c - a * e;
        }
        double re = 0.0, im = 0.0;
        for (int k = 0; k < kWidth; ++k) {
            re += sRe[k];
            im += sIm[k];
        }
        for (; u < uTo; ++u) {
            re += xr[u] * yr[u] + xi[u] * yi[u];
            im += xi[u] * yr[u] - xr[u] * yi[u];
        }
        const cplx w = std::conj(j.twiddles[(j.dk * (j.t - sLag) + j.kFirst * sLag) & mask]);
        cplx q = Mul(cplx(j.N * re, j.N * im), w);
        for (int k = 0; k < dkAbs; ++k) {
            const long long c = j.dk > 0 ? j.N + k : j.N + j.dk + k;
            q -= Mul(j.edges[k], j.twiddles[(c * sLag) & mask]);
        }
        q = Mul(q, j.lagFactor[tau - j.tauFrom]);
        qr[tau - j.tauFrom] = q.real();
        qi[tau - j.tauFrom] = q.imag();
    }
}

// Built twice, as the sums over tiles below.
void CorrelateBaseline(const TimeCorrelation& j, double* qr, double* qi) { CorrelateAt<Lanes>(j, qr, qi); }
KESTREL_AVX2 void CorrelateAvx2(const TimeCorrelation& j, double* qr, double* qi) { CorrelateAt<Lanes>(j, qr, qi); }

// One worker's buffers, kept from block to block: fresh ones for every block
// would be mapped and faulted in again each time.
struct GaborScratch {
    spt_detail::ComplexBuffer segment, spectrum, folded, transformed, lagRow;
    spt_detail::RealBuffer row;
    std::vector<cplx> C, lagFactor, edges;
    std::vector<double> qRe, qIm, accRe, accIm, gauss, weights, sumRe, sumIm, winRe, winIm, modRe, modIm;
    std::vector<long long> tileVLo, tileVHi;
    std::vector<int> order;

    // The transforms' buffers for N channels and P columns; false when out of memory.
    bool Make(int N, int P) {
        if (segment) return true;
        const std::size_t halfN = static_cast<std::size_t>(std::max(N / 2, 1));
        segment = spt_detail::MakeComplexBuffer(N);
        spectrum = spt_detail::MakeComplexBuffer(N);
        folded = spt_detail::MakeComplexBuffer(halfN);
        transformed = spt_detail::MakeComplexBuffer(halfN);
        lagRow = spt_detail::MakeComplexBuffer(static_cast<std::size_t>(P) / 2 + 1);
        row = spt_detail::MakeRealBuffer(static_cast<std::size_t>(P));
        if (segment && spectrum && folded && transformed && lagRow && row) return true;
        segment.reset();
        return false;
    }
};

// The builds of the loops for this processor (processor_dispatch.h), picked once.
struct GaborLoops {
    decltype(&SumTilesBaseline) sumTiles, sumTilePairs;
    decltype(&CorrelateBaseline) correlate;
};

const GaborLoops& GaborLoopsForProcessor() {
    static const GaborLoops loops{ForProcessor(&SumTilesBaseline, &SumTilesAvx2),
                                  ForProcessor(&SumTilePairsBaseline, &SumTilePairsAvx2),
                                  ForProcessor(&CorrelateBaseline, &CorrelateAvx2)};
    return loops;
}

// The Gabor spectrogram of z for the rows of one block at a time.
class GaborPairs {
public:
    GaborPairs(const spt_detail::GaborLattice& g, const cplx* z, int L, int timeInterval,
               int lagColumns, int order, int columns, bool everyOther)
        : g_(g), z_(z), L_(L), dt_(timeInterval), P_(lagColumns), columns_(columns), everyOther_(everyOther), offsets_(spt_detail::GaborHalfOffsets(order)),
          gamma_(spt_detail::GaborDualWindow(g, spt_detail::GaborWindow(g))), twiddles_(spt_detail::GaborTwiddles(g)) {
        tMax_ = std::min(std::max(P_ / 2 - 1, 0), (L - 1) / 2);
        // Window samples beyond U = √74·σ of the centre weigh below e^{-37} of
        // h[0], so a product with one of them is below rounding: they are left
        // out, and the window's samples u = -W/2 .. W/2 - 1 shrink to uLo .. uHi.
        const long long U = static_cast<long long>(std::ceil(std::sqrt(74.0) * g.sigma));
        uLo_ = static_cast<int>(std::max<long long>(-(g.W / 2), -U));
        uHi_ = static_cast<int>(std::min<long long>(g.W / 2 - 1, U));
        hh0_ = 1.0 / std::sqrt(std::numbers::pi * g.sigma * g.sigma);
    }

    // Rows [from, to) of the block [begin, end) into result (cols values each,
    // row i at result + (i - base)·cols), with one worker's scratch. The
    // block's other rows are not computed, but the block is measured and its
    // rows paired as a whole: a row's sums then take the same steps, and the
    // same bits, whatever part of its block is asked. Returns false when out
    // of memory.
    bool Rows(int begin, int end, int from, int to, int base, double* result, GaborScratch& scratch) const;

private:
    // What the steps of one block share.
    struct Block {
        int begin = 0, end = 0;
        int from = 0, to = 0;             // the rows asked, within begin .. end
        bool Asked(int i) const { return i >= from && i < to; }
        long long nFirst = 0, nLast = 0;  // the times of its first and last rows
        long long aLo = 0;                // the first atom time it analyses
        int atoms = 0;                    // atom times aLo .. aLo + atoms - 1
        int lagsMax = 0, atomsMax = 0;    // the most lags (whole tiles) and atoms of any offset
        int lagsPadded = 0;               // S[n, τ] per row
        int span = 0;                     // window samples uLo .. uHi
        bool inTime = false;              // whether Q may be taken in time
        int log2HalfN = 0, log2dM = 0;
        const GaborLoops* loops = nullptr;
    };

    OffsetSpan Span(spt_detail::GaborOffset o, long long nFirst, long long nLast) const;

    // The steps of Rows, in the order it takes them.
    Block Measure(int begin, int end) const;
    bool MakeScratch(const Block& block, GaborScratch& scratch) const;
    void OrderByPhase(const Block& block, std::vector<int>& order) const;
    bool AnalyseAtoms(const Block& block, GaborScratch& scratch) const;
    bool WindowAtoms(const Block& block, GaborScratch& scratch) const;
    // Per offset:
    void RowAtomWeights(const OffsetSpan& s, GaborScratch& scratch) const;
    void LagFactors(spt_detail::GaborOffset o, const OffsetSpan& s, std::vector<cplx>& lagFactor) const;
    bool AtomProducts(const Block& block, spt_detail::GaborOffset o, const OffsetSpan& s, GaborScratch& scratch) const;
    // Atom m's channels and those of its partner m - Δm, and the lags of
    // Q'_m they fill.
    struct AtomPair {
        const cplx* a;
        const cplx* b;
        double* qr;
        double* qi;
    };
    AtomPair PairOf(const Block& block, spt_detail::GaborOffset o, const OffsetSpan& s, int m,
                    GaborScratch& scratch) const;
    void ProductInTime(const Block& block, spt_detail::GaborOffset o, const OffsetSpan& s, int m,
                       GaborScratch& scratch) const;
    bool ProductByChannels(const Block& block, spt_detail::GaborOffset o, const OffsetSpan& s, int m, bool direct,
                           GaborScratch& scratch) const;
    void TileBounds(const OffsetSpan& s, GaborScratch& scratch) const;
    void AddOffset(const Block& block, spt_detail::GaborOffset o, const OffsetSpan& s, GaborScratch& scratch) const;
    void AddEdgeRow(const Block& block, const OffsetSpan& s, std::size_t j, long long n, int r0, int r1, cplx tw,
                    GaborScratch& scratch) const;
    // Then per row:
    bool TransformRows(const Block& block, int base, double* result, GaborScratch& scratch) const;

    // e^{i2π·turns/N}; N is a power of two, so the mask is the modulo, for
    // negative turns too.
    cplx Twiddle(long long turns) const { return twiddles_[static_cast<std::size_t>(turns & (g_.N - 1))]; }

    const spt_detail::GaborLattice& g_;
    const cplx* z_;
    int L_, dt_, P_, tMax_;
    int columns_;      // the result's columns: the first of the P, or
    bool everyOther_;  // every other one of the first half
    int uLo_ = 0, uHi_ = 0;
    double hh0_ = 0.0;  // h[0]² = (πσ²)^{-1/2}
    std::vector<spt_detail::GaborOffset> offsets_;
    std::vector<double> gamma_;
    std::vector<cplx> twiddles_;  // e^{i2πq/N}
};

OffsetSpan GaborPairs::Span(spt_detail::GaborOffset o, long long nFirst, long long nLast) const {
    OffsetSpan s;
    s.d = static_cast<long long>(o.dm) * g_.dM;
    // The window samples of a pair, a = n + τ - t_m and b = n - τ - t_m + d,
    // both lie in uLo .. uHi: a - b = 2τ - d bounds the lags that carry
    // anything (none for pairs farther apart than the Gaussians reach), and
    // a + b = 2(n - t_m) + d the atoms a row sees.
    s.tauFrom = static_cast<int>(std::max<long long>(-tMax_, CeilDiv(s.d + uLo_ - uHi_, 2)));
    // The offset (0, 0) is its own partner: its lag values at -τ are the
    // conjugates of those at τ, and only τ ≥ 0 is summed.
    if (o.dm == 0 && o.dk == 0) s.tauFrom = std::max(s.tauFrom, 0);
    s.tauTo = static_cast<int>(std::min<long long>(tMax_, FloorDiv(s.d + uHi_ - uLo_, 2)));
    s.lagCount = std::max(s.tauTo - s.tauFrom + 1, 0);
    s.padded = (s.lagCount + kLagTile - 1) / kLagTile * kLagTile;
    s.vMin = CeilDiv(2LL * uLo_ - s.d, 2);
    s.vMax = FloorDiv(2LL * uHi_ - s.d, 2);
    s.mFrom = static_cast<int>(std::max<long long>(g_.mFirst + o.dm, CeilDiv(nFirst - s.vMax, g_.dM)));
    s.mTo = static_cast<int>(std::min<long long>(g_.mFirst + g_.M - 1, FloorDiv(nLast - s.vMin, g_.dM)));
    return s;
}

bool GaborPairs::Rows(int begin, int end, int from, int to, int base, double* result, GaborScratch& scratch) const {
    Block block = Measure(begin, end);
    block.from = from, block.to = to;
    if (!MakeScratch(block, scratch)) return false;
    OrderByPhase(block, scratch.order);
    if (!AnalyseAtoms(block, scratch)) return false;
    if (block.inTime && !WindowAtoms(block, scratch)) return false;
    long long weightsFor = -1, weightsFrom = 0;  // the d and tauFrom whose weights are in weights
    for (const spt_detail::GaborOffset o : offsets_) {
        const OffsetSpan s = Span(o, block.nFirst, block.nLast);
        if (s.Empty()) continue;
        // All offsets of one Δm share the (row, atom) weights.
        if (s.d != weightsFor || s.tauFrom != weightsFrom) {
            weightsFor = s.d;
            weightsFrom = s.tauFrom;
            RowAtomWeights(s, scratch);
        }
        LagFactors(o, s, scratch.lagFactor);
        if (std::abs(o.dk) >= g_.N) continue;  // no channel has a partner Δk away
        if (!AtomProducts(block, o, s, scratch)) return false;
        TileBounds(s, scratch);
        AddOffset(block, o, s, scratch);
    }
    return TransformRows(block, base, result, scratch);
}

// The rows' times, the atoms this block needs (each offset's atoms and their
// partners) and the largest run of lags and atoms of any one offset.
GaborPairs::Block GaborPairs::Measure(int begin, int end) const {
    const int N = g_.N, dM = g_.dM, uLo = uLo_, uHi = uHi_;
    const int halfN = std::max(N / 2, 1);
    Block block;
    block.begin = begin;
    block.end = end;
    block.nFirst = static_cast<long long>(begin) * dt_;
    block.nLast = static_cast<long long>(end - 1) * dt_;
    // S[n, τ], τ = -tMax .. tMax, with room for the last tile of an offset's
    // lags to run past tMax.
    block.lagsPadded = 2 * tMax_ + 1 + kLagTile;

    long long aLo = LLONG_MAX, aHi = LLONG_MIN;
    int lagsMax = 0, atomsMax = 0;
    for (const spt_detail::GaborOffset o : offsets_) {
        const OffsetSpan s = Span(o, block.nFirst, block.nLast);
        if (s.Empty()) continue;
        aLo = std::min<long long>(aLo, s.mFrom - o.dm);
        aHi = std::max<long long>(aHi, s.mTo);
        lagsMax = std::max(lagsMax, s.padded);
        atomsMax = std::max(atomsMax, s.mTo - s.mFrom + 1);
    }
    block.aLo = aLo;
    block.atoms = aLo <= aHi ? static_cast<int>(aHi - aLo + 1) : 0;
    block.lagsMax = lagsMax;
    block.atomsMax = atomsMax;
    // A narrow Gaussian's atoms are a few samples long: where the two windows
    // of a pair cannot meet across the period N of the channels, the sums
    // over channels below are cheaper taken in time, over the windowed
    // samples a_m[t_m + u] = z[t_m + u]·γ[u], u = uLo .. uHi.
    block.span = uHi - uLo + 1;
    block.inTime = 2 * (uHi - uLo) < N;
    while ((1 << block.log2HalfN) < halfN) ++block.log2HalfN;
    while ((1 << block.log2dM) < dM) ++block.log2dM;
    block.loops = &GaborLoopsForProcessor();
    return block;
}

// C: the block's Gabor coefficients, (m - aLo)·N + (k - kFirst). The
// coefficients of the whole signal would take M·N values at once (gigabytes
// for a long signal and a dense lattice); a block's take a few hundred
// kilobytes, and only the atoms at its edges are analysed twice.
// Q'_m(τ) of one offset (q) and the (row, atom) weights (weights) are
// kept with real and imaginary parts apart, so that the sums over atoms
// below run over plain arrays. False when out of memory.
bool GaborPairs::MakeScratch(const Block& block, GaborScratch& scratch) const {
    const int N = g_.N, uLo = uLo_, uHi = uHi_;
    const int atoms = block.atoms, atomsMax = block.atomsMax, lagsMax = block.lagsMax;
    if (!scratch.Make(N, P_)) return false;
    try {
        scratch.C.resize(static_cast<std::size_t>(atoms) * N);
        scratch.qRe.resize(static_cast<std::size_t>(atomsMax) * lagsMax);
        scratch.qIm.resize(scratch.qRe.size());
        scratch.accRe.resize(lagsMax);
        scratch.accIm.resize(lagsMax);
        scratch.gauss.resize(static_cast<std::size_t>(uHi - uLo) + 2);
        scratch.weights.resize(scratch.gauss.size() * lagsMax);
        scratch.lagFactor.resize(lagsMax);
        scratch.tileVLo.resize(lagsMax / kLagTile);
        scratch.tileVHi.resize(lagsMax / kLagTile);
        scratch.sumRe.assign(static_cast<std::size_t>(block.end - block.begin) * block.lagsPadded, 0.0);
        scratch.sumIm.assign(scratch.sumRe.size(), 0.0);
        scratch.order.resize(static_cast<std::size_t>(block.end - block.begin));
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

// Rows in order of their phase n mod ΔM, then of n: rows of one phase see
// their atoms at the same distances v = n - t_m, so the rows of the
// weights they need stay in the first-level cache from row to row. Their
// sums S are laid out in the same order, so that they stream.
void GaborPairs::OrderByPhase(const Block& block, std::vector<int>& order) const {
    const int dM = g_.dM;
    for (int i = block.begin; i < block.end; ++i) order[static_cast<std::size_t>(i - block.begin)] = i;
    std::stable_sort(order.begin(), order.end(), [&](int x, int y) {
        return ((static_cast<long long>(x) * dt_) & (dM - 1)) < ((static_cast<long long>(y) * dt_) & (dM - 1));
    });
}

// The coefficients C of the block's atoms; false when out of memory.
bool GaborPairs::AnalyseAtoms(const Block& block, GaborScratch& scratch) const {
    const int N = g_.N;
    for (int a = 0; a < block.atoms; ++a)
        if (!spt_detail::GaborAnalyseAtom(g_, gamma_, twiddles_, z_, L_, static_cast<int>(block.aLo) + a - g_.mFirst,
                                          scratch.segment.get(), scratch.spectrum.get(),
                                          scratch.C.data() + static_cast<std::size_t>(a) * N))
            return false;
    return true;
}

// The windowed samples a_m[t_m + u] of the block's atoms, for Q taken in
// time; false when out of memory.
bool GaborPairs::WindowAtoms(const Block& block, GaborScratch& scratch) const {
    const int N = g_.N, dM = g_.dM, uLo = uLo_, uHi = uHi_;
    const int atoms = block.atoms, span = block.span;
    const long long aLo = block.aLo;
    std::vector<double>&winRe = scratch.winRe, &winIm = scratch.winIm;
    try {
        winRe.resize(static_cast<std::size_t>(atoms) * span);
        winIm.resize(winRe.size());
        scratch.modRe.resize(span);
        scratch.modIm.resize(span);
        scratch.edges.resize(static_cast<std::size_t>(offsets_.empty() ? 0 : N));
    } catch (const std::bad_alloc&) {
        return false;
    }
    for (int a = 0; a < atoms; ++a) {
        const long long t = (aLo + a) * dM;
        for (int u = uLo; u <= uHi; ++u) {
            const long long l = t + u;
            const cplx x = (l >= 0 && l < L_) ? z_[static_cast<std::size_t>(l)] * gamma_[static_cast<std::size_t>(u + g_.W / 2)]
                                              : cplx(0.0, 0.0);
            winRe[static_cast<std::size_t>(a) * span + (u - uLo)] = x.real();
            winIm[static_cast<std::size_t>(a) * span + (u - uLo)] = x.imag();
        }
    }
    return true;
}

// The Gaussian window's product separates: with x = n - t_m + d/2 and
// y = τ - d/2, a = x + y and b = x - y, so a² + b² = 2x² + 2y² and
//   h[a]·h[b] = h[0]²·e^{-x²/σ²}·e^{-y²/σ²}.
// The factor of (row, atom) depends on v = n - t_m alone; the factor of
// the lag goes into Q' (LagFactors), with the lag's part of the offset's
// twiddle e^{iω_Δk(n-τ)} and the channel origin's e^{i2ω_kFirst·τ}:
//   Q'_m(τ) = Q_m(2τ)·h[0]²·e^{-y²/σ²}·e^{i2π(2·kFirst - Δk)τ/N}.
// The truncation to uLo .. uHi does not separate: weights holds
// e^{-x²/σ²} for the lags where both samples are inside and 0 elsewhere
// (and in the padding past tauTo), so the inner loop needs no bounds.
void GaborPairs::RowAtomWeights(const OffsetSpan& s, GaborScratch& scratch) const {
    const int uLo = uLo_, uHi = uHi_;
    const double sigma2 = g_.sigma * g_.sigma;
    const long long d = s.d;
    const int tauFrom = s.tauFrom, tauTo = s.tauTo, padded = s.padded;
    const long long vMin = s.vMin, vMax = s.vMax;
    std::vector<double>&gauss = scratch.gauss, &weights = scratch.weights;
    for (long long v = vMin; v <= vMax; ++v) {
        const double x = 0.5 * static_cast<double>(2 * v + d);
        const double gv = std::exp(-x * x / sigma2);
        gauss[static_cast<std::size_t>(v - vMin)] = gv;
        double* w = weights.data() + static_cast<std::size_t>(v - vMin) * padded;
        // Lags with a = v + τ and b = v - τ + d both in uLo .. uHi.
        const long long lo = std::max({static_cast<long long>(tauFrom), uLo - v, v + d - uHi});
        const long long hi = std::min({static_cast<long long>(tauTo), uHi - v, v + d - uLo});
        std::fill(w, w + padded, 0.0);
        if (lo <= hi) std::fill(w + (lo - tauFrom), w + (hi - tauFrom) + 1, gv);
    }
}

// The lag's factor of Q'_m(τ) (RowAtomWeights). The offsets δ and -δ give
// conjugate lag values at τ and -τ, so each offset kept here adds S_δ[τ] and
// conj(S_δ[-τ]); the offset (0, 0) is its own partner, summed at τ ≥ 0 only,
// and at τ = 0 (where both halves meet) adds half.
void GaborPairs::LagFactors(spt_detail::GaborOffset o, const OffsetSpan& s, std::vector<cplx>& lagFactor) const {
    const double sigma2 = g_.sigma * g_.sigma;
    const long long d = s.d;
    const int tauFrom = s.tauFrom, tauTo = s.tauTo;
    const bool self = o.dm == 0 && o.dk == 0;
    for (int tau = tauFrom; tau <= tauTo; ++tau) {
        const double y = 0.5 * static_cast<double>(2LL * tau - d);
        lagFactor[tau - tauFrom] = (self && tau == 0 ? 0.5 : 1.0) * hh0_ * std::exp(-y * y / sigma2) * Twiddle((2LL * g_.kFirst - o.dk) * tau);
    }
}

// Q'_m(τ) of every atom m of the offset, into q.
// Q_m(2τ) = Σ_c P_{m,c}·e^{i2π·c·2τ/N} with P_{m,c} = C_{m,c}·conj(C_{m-Δm,c-Δk})
// (c the channel less kFirst, both channels of the pair kept: c from
// max(0, Δk) to N + min(0, Δk) - 1), by the cheapest of three ways:
//   transform: only even arguments are needed, so the N products fold
//     to N/2 (c and c + N/2) and one transform of N/2 serves every lag;
//   direct: the folded sum for each lag, when the lags are few;
//   in time: over a whole period of c the sum is a correlation of the
//     windowed samples (Σ_c e^{i2πc(l' - l + s)/N} = N when l' ≡ l - s):
//       Σ_{c over N} = N·e^{-i2π·kFirst·s/N}·Σ_l a_m[l]·conj(a_{m-Δm}[l - s])·e^{-i2πΔk(l - s)/N},
//     s = 2τ; the pair's windows never wrap onto each other (inTime),
//     so l - s lies in the partner's own window. The |Δk| channels of
//     the period whose partner falls outside the channels are taken
//     off again one by one.
// False when out of memory.
bool GaborPairs::AtomProducts(const Block& block, spt_detail::GaborOffset o, const OffsetSpan& s,
                              GaborScratch& scratch) const {
    const int N = g_.N, halfN = std::max(N / 2, 1);
    const int lagCount = s.lagCount;
    const int dkAbs = std::abs(o.dk);
    const long long costTransform = N + 2LL * halfN * block.log2HalfN + lagCount;
    const long long costDirect = N + static_cast<long long>(lagCount) * halfN;
    const long long costTime = static_cast<long long>(lagCount) * (block.span + dkAbs);
    const bool byTime = block.inTime && costTime < std::min(costTransform, costDirect);
    const bool direct = !byTime && costDirect <= costTransform;
    for (int m = s.mFrom; m <= s.mTo; ++m) {
        if (byTime) {
            ProductInTime(block, o, s, m, scratch);
        } else if (!ProductByChannels(block, o, s, m, direct, scratch)) {
            return false;
        }
    }
    return true;
}

inline GaborPairs::AtomPair GaborPairs::PairOf(const Block& block, spt_detail::GaborOffset o,
                                               const OffsetSpan& s, int m,
                                               GaborScratch& scratch) const {
    const int N = g_.N;
    const long long aLo = block.aLo;
    return {scratch.C.data() + static_cast<std::size_t>(m - aLo) * N,
            scratch.C.data() + static_cast<std::size_t>(m - o.dm - aLo) * N,
            scratch.qRe.data() + static_cast<std::size_t>(m - s.mFrom) * s.padded,
            scratch.qIm.data() + static_cast<std::size_t>(m - s.mFrom) * s.padded};
}

// Q'_m(τ) of one atom as a correlation of the windowed samples.
void GaborPairs::ProductInTime(const Block& block, spt_detail::GaborOffset o, const OffsetSpan& s, int m,
                               GaborScratch& scratch) const {
    const int N = g_.N, dM = g_.dM, uLo = uLo_;
    const int span = block.span, dkAbs = std::abs(o.dk);
    const long long aLo = block.aLo;
    const int tauFrom = s.tauFrom, tauTo = s.tauTo, lagCount = s.lagCount, padded = s.padded;
    const auto [a, b, qr, qi] = PairOf(block, o, s, m, scratch);
    const std::vector<double>&winRe = scratch.winRe, &winIm = scratch.winIm;
    std::vector<double>&modRe = scratch.modRe, &modIm = scratch.modIm;
    std::vector<cplx>& edges = scratch.edges;
    // b[u] = a_m[t_m + u]·e^{-i2πΔk·u/N}; the rest of the phase,
    // e^{-i2πΔk(t_m - s)/N}, is the same for every u.
    const std::size_t am = static_cast<std::size_t>(m - aLo) * span;
    const double* pRe = winRe.data() + static_cast<std::size_t>(m - o.dm - aLo) * span;
    const double* pIm = winIm.data() + static_cast<std::size_t>(m - o.dm - aLo) * span;
    for (int u = 0; u < span; ++u) {
        const cplx b = Mul(cplx(winRe[am + u], winIm[am + u]), std::conj(Twiddle(static_cast<long long>(o.dk) * (u + uLo))));
        modRe[u] = b.real();
        modIm[u] = b.imag();
    }
    // The channels c of the period with c - Δk outside 0 .. N-1
    // (C is N-periodic in c): their products, to take off below.
    for (int j = 0; j < dkAbs; ++j) {
        const int c = o.dk > 0 ? N + j : N + o.dk + j;
        edges[j] = MulConj(a[c & (N - 1)], b[(c - o.dk) & (N - 1)]);
    }
    const TimeCorrelation job{modRe.data(), modIm.data(), pRe, pIm, edges.data(), scratch.lagFactor.data(),
                              twiddles_.data(), span, N, o.dk, tauFrom, tauTo, s.d,
                              static_cast<long long>(m) * dM, g_.kFirst};
    block.loops->correlate(job, qr, qi);
    for (int k = lagCount; k < padded; ++k) qr[k] = qi[k] = 0.0;
}

// Q'_m(τ) of one atom from the products of its channels, folded to N/2, by
// a sum per lag (direct) or one transform; false when out of memory.
bool GaborPairs::ProductByChannels(const Block& block, spt_detail::GaborOffset o, const OffsetSpan& s, int m,
                                   bool direct, GaborScratch& scratch) const {
    const int N = g_.N, halfN = std::max(N / 2, 1);
    const int tauFrom = s.tauFrom, tauTo = s.tauTo, lagCount = s.lagCount, padded = s.padded;
    const auto [a, b, qr, qi] = PairOf(block, o, s, m, scratch);
    spt_detail::cplx* folded = scratch.folded.get();
    spt_detail::cplx* transformed = scratch.transformed.get();
    const std::vector<cplx>& lagFactor = scratch.lagFactor;
    std::fill(folded, folded + halfN, cplx(0.0, 0.0));
    const int cFrom = std::max(0, o.dk), cTo = std::min(N, N + o.dk);
    // As plain doubles (std::complex allows it), so that the products vectorise.
    const double* ad = reinterpret_cast<const double*>(a);
    const double* bd = reinterpret_cast<const double*>(b);
    double* fd = reinterpret_cast<double*>(folded);
    const auto fold = [&](int cBegin, int cEnd, int into) {
        for (int c = cBegin; c < cEnd; ++c) {
            const double ar = ad[2 * c], ai = ad[2 * c + 1];
            const double br = bd[2 * (c - o.dk)], bi = bd[2 * (c - o.dk) + 1];
            fd[2 * (c - into)] += ar * br + ai * bi;
            fd[2 * (c - into) + 1] += ai * br - ar * bi;
        }
    };
    fold(cFrom, std::min(cTo, halfN), 0);
    fold(std::max(cFrom, halfN), cTo, halfN);
    if (direct) {
        for (int tau = tauFrom; tau <= tauTo; ++tau) {
            double re = 0.0, im = 0.0;
            for (int c = 0; c < halfN; ++c) {
                const cplx t = Mul(folded[c], Twiddle(2LL * c * tau));
                re += t.real();
                im += t.imag();
            }
            const cplx q = Mul(cplx(re, im), lagFactor[tau - tauFrom]);
            qr[tau - tauFrom] = q.real();
            qi[tau - tauFrom] = q.imag();
        }
    } else {
        if (!spt_detail::InverseComplex(halfN, folded, transformed)) return false;
        for (int tau = tauFrom; tau <= tauTo; ++tau) {
            const cplx q = Mul(transformed[tau & (halfN - 1)], lagFactor[tau - tauFrom]);
            qr[tau - tauFrom] = q.real();
            qi[tau - tauFrom] = q.imag();
        }
    }
    for (int k = lagCount; k < padded; ++k) qr[k] = qi[k] = 0.0;
    return true;
}

// Per tile of the offset's lags, the distances v = n - t_m of the atoms whose
// lag run meets it (TileSums).
void GaborPairs::TileBounds(const OffsetSpan& s, GaborScratch& scratch) const {
    const int uLo = uLo_, uHi = uHi_;
    const long long d = s.d;
    const int tauFrom = s.tauFrom, tauTo = s.tauTo;
    const int tileCount = s.padded / kLagTile;
    for (int tile = 0; tile < tileCount; ++tile) {
        const long long t0 = tauFrom + static_cast<long long>(tile) * kLagTile;
        const long long t1 = std::min<long long>(t0 + kLagTile - 1, tauTo);
        const long long E = (2 * t0 <= d && d <= 2 * t1) ? (d & 1) : std::min(std::abs(2 * t0 - d), std::abs(2 * t1 - d));
        scratch.tileVLo[tile] = CeilDiv(2LL * uLo - d + E, 2);
        scratch.tileVHi[tile] = FloorDiv(2LL * uHi - d - E, 2);
    }
}

// r_δ[n, τ] = e^{iω_Δk·n} · Σ_m e^{-x²/σ²}·Q'_m(τ), summed over the
// offsets into S[n, τ], τ = -tMax .. tMax.
void GaborPairs::AddOffset(const Block& block, spt_detail::GaborOffset o, const OffsetSpan& s,
                           GaborScratch& scratch) const {
    const int dM = g_.dM, log2dM = block.log2dM, lagsPadded = block.lagsPadded;
    const int tauFrom = s.tauFrom, tauTo = s.tauTo, padded = s.padded;
    const long long vMin = s.vMin;
    const std::vector<int>& order = scratch.order;
    std::vector<double>&sumRe = scratch.sumRe, &sumIm = scratch.sumIm;
    const int tileCount = padded / kLagTile;
    const TileSums tiles{scratch.weights.data(), scratch.qRe.data(), scratch.qIm.data(), scratch.tileVLo.data(),
                         scratch.tileVHi.data(), tileCount, padded, tauFrom, vMin, s.mFrom, s.mTo, log2dM};
    // Whether row j sees every lag of the offset (rows near the signal's
    // ends see fewer), and its tile row.
    const auto whole = [&](std::size_t j) {
        const int T = spt_detail::LagLimit(static_cast<int>(static_cast<long long>(order[j]) * dt_), L_, P_);
        return std::max(-T, tauFrom) == tauFrom && std::min(T, tauTo) == tauTo;
    };
    const auto tileRow = [&](std::size_t j) {
        const long long n = static_cast<long long>(order[j]) * dt_;
        const cplx tw = Twiddle(static_cast<long long>(o.dk) * n);
        return TileRow{n, tw.real(), tw.imag(), sumRe.data() + j * lagsPadded + (tauFrom + tMax_),
                       sumIm.data() + j * lagsPadded + (tauFrom + tMax_)};
    };
    for (std::size_t j = 0; j < order.size(); ++j) {
        const int i = order[j];
        const long long n = static_cast<long long>(i) * dt_;
        const int T = spt_detail::LagLimit(static_cast<int>(n), L_, P_);
        const int r0 = std::max(-T, tauFrom), r1 = std::min(T, tauTo);
        if (r0 > r1) continue;
        if (r0 == tauFrom && r1 == tauTo) {
            // Rows of one phase follow each other ΔM apart: two at a time
            // where the second's atoms are the first's, one on, that is
            // where neither end of the block's atoms cuts the first's run.
            const TileRow first = tileRow(j);
            if (j + 1 < order.size() && static_cast<long long>(order[j + 1]) * dt_ == n + dM && whole(j + 1) &&
                -((s.vMax - n) >> log2dM) >= s.mFrom && (n - s.vMin) >> log2dM < s.mTo) {
                const TileRow pair[2] = {first, tileRow(j + 1)};
                if (block.Asked(i) || block.Asked(order[j + 1])) block.loops->sumTilePairs(tiles, pair);
                ++j;
                continue;
            }
            if (block.Asked(i)) block.loops->sumTiles(tiles, &first);
            continue;
        }
        if (block.Asked(i)) AddEdgeRow(block, s, j, n, r0, r1, Twiddle(static_cast<long long>(o.dk) * n), scratch);
    }
}

// A row near either end of the signal, whose lag window is shorter (lags
// r0 .. r1 of the offset's): the lag run of each atom, as it is.
void GaborPairs::AddEdgeRow(const Block& block, const OffsetSpan& s, std::size_t j, long long n, int r0, int r1,
                            cplx tw, GaborScratch& scratch) const {
    const int dM = g_.dM, uLo = uLo_, uHi = uHi_, lagsPadded = block.lagsPadded;
    const long long d = s.d;
    const int tauFrom = s.tauFrom, padded = s.padded;
    const long long vMin = s.vMin, vMax = s.vMax;
    std::vector<double>&accRe = scratch.accRe, &accIm = scratch.accIm;
    const std::vector<double>&qRe = scratch.qRe, &qIm = scratch.qIm, &gauss = scratch.gauss;
    const double twr = tw.real(), twi = tw.imag();
    double* sr = scratch.sumRe.data() + j * lagsPadded;
    double* si = scratch.sumIm.data() + j * lagsPadded;
    std::fill(accRe.begin() + (r0 - tauFrom), accRe.begin() + (r1 - tauFrom) + 1, 0.0);
    std::fill(accIm.begin() + (r0 - tauFrom), accIm.begin() + (r1 - tauFrom) + 1, 0.0);
    const int from = static_cast<int>(std::max<long long>(s.mFrom, CeilDiv(n - vMax, dM)));
    const int to = static_cast<int>(std::min<long long>(s.mTo, FloorDiv(n - vMin, dM)));
    for (int m = from; m <= to; ++m) {
        const long long v = n - static_cast<long long>(m) * dM;
        const int lo = static_cast<int>(std::max<long long>({r0, uLo - v, v + d - uHi}));
        const int hi = static_cast<int>(std::min<long long>({r1, uHi - v, v + d - uLo}));
        const double gv = gauss[static_cast<std::size_t>(v - vMin)];
        const std::size_t q0 = static_cast<std::size_t>(m - s.mFrom) * padded;
        for (int tau = lo; tau <= hi; ++tau) {
            accRe[tau - tauFrom] += gv * qRe[q0 + (tau - tauFrom)];
            accIm[tau - tauFrom] += gv * qIm[q0 + (tau - tauFrom)];
        }
    }
    for (int tau = r0; tau <= r1; ++tau) {
        const double re = accRe[tau - tauFrom], im = accIm[tau - tauFrom];
        sr[tau + tMax_] += twr * re - twi * im;
        si[tau + tMax_] += twr * im + twi * re;
    }
}

// The Hermitian half row R[τ] = S[τ] + conj(S[-τ]), τ = 0 .. tMax, of each
// row, transformed into the result; false when out of memory.
bool GaborPairs::TransformRows(const Block& block, int base, double* result, GaborScratch& scratch) const {
    const int lagsPadded = block.lagsPadded;
    const std::vector<int>& order = scratch.order;
    const std::vector<double>&sumRe = scratch.sumRe, &sumIm = scratch.sumIm;
    spt_detail::cplx* lagRow = scratch.lagRow.get();
    double* row = scratch.row.get();
    for (std::size_t j = 0; j < order.size(); ++j) {
        const int i = order[j];
        if (!block.Asked(i)) continue;
        const double* sr = sumRe.data() + j * lagsPadded + tMax_;
        const double* si = sumIm.data() + j * lagsPadded + tMax_;
        for (int tau = 0; tau <= tMax_; ++tau) lagRow[tau] = cplx(sr[tau] + sr[-tau], si[tau] - si[-tau]);
        for (int tau = tMax_ + 1; tau <= P_ / 2; ++tau) lagRow[tau] = 0.0;
        if (everyOther_) {
            // Columns 2j of P only: Σ_τ R[τ]·e^{-i2πjτ/(P/2)}, the lags folded
            // modulo Q = P/2, g[t] = R[t] + conj(R[Q - t]) (Hermitian, g[Q/2]
            // real and counted), and one real transform of Q instead of P.
            const int Q = P_ / 2;
            for (int t = 1; t <= Q / 2; ++t) lagRow[t] += std::conj(lagRow[Q - t]);
            for (int t = 0; t <= Q / 2; ++t) lagRow[t] = std::conj(lagRow[t]);
            lagRow[0] = lagRow[0].real();
            if (!spt_detail::InverseToReal(Q, lagRow, row)) return false;
        } else {
            if (!spt_detail::HermitianLagTransform(P_, lagRow, row)) return false;
        }
        std::copy(row, row + columns_, result + static_cast<std::size_t>(i - base) * columns_);
    }
    return true;
}

// The checks shared by every entry after the pointers and CheckGabor, in
// the order of gabor_spectrogram.h: the order and analytic flag, the
// length the analytic signal doubles, then the row range.
int CheckGaborRows(int len, int timeInterval, int order, int analytic, int firstRow, int rowCount) {
    if (order < 0 || (analytic != 0 && analytic != 1)) return SptInvalidParameter;
    if (analytic == 1 && len > INT_MAX / 2) return SptInvalidLength;  // twice the samples
    return spt_detail::CheckRowRange(firstRow, rowCount, len / timeInterval);
}

// The signal the spectrogram works on (see the top of this file): x itself,
// or the analytic signal of x at twice the rate; SptOutOfMemory when there
// was no memory for it.
int MakeGaborSignal(const double* input, int len, int analytic, spt_detail::Scratch<cplx>& z) {
    if (analytic == 1) {
        const spt_detail::Scratch<double> x2 = TwiceTheRate(input, len);
        if (static_cast<int>(x2.size()) != 2 * len) return SptOutOfMemory;
        z = spt_detail::AnalyticSignal(x2.data(), 2 * len, 1);
    } else {
        z = spt_detail::AnalyticSignal(input, len, 0);
    }
    return static_cast<int>(z.size()) == (analytic == 1 ? 2 : 1) * len ? SptSuccess : SptOutOfMemory;
}

// Rows per block, from the arguments alone (the whole record's rows, never
// the range's): blocks span eight windows, so that each atom's transforms
// serve many rows and few atoms are analysed twice, but at most 256 atom
// times (a dense lattice's coefficients are 16 bytes × N per atom time), 1024
// rows, and a sixteenth of the rows (progress moves in steps a user sees, and
// the workers share the last blocks).
int GaborBlock(const spt_detail::GaborLattice& g, int rows, int gaborWindowLen, int timeInterval, int rate) {
    const long long samples = std::min(8LL * gaborWindowLen, 256LL * g.dM / rate);
    const long long byWindows = std::min<long long>(1024, (samples + timeInterval - 1) / timeInterval);
    return std::max(spt_detail::RowBlock(rows), static_cast<int>(std::min<long long>(byWindows, (rows + 15) / 16)));
}

// Rows firstRow .. firstRow + rowCount - 1 of the spectrogram of z, the
// signal MakeGaborSignal makes, for checked arguments: the whole record's
// blocks, of which a range computes the rows it holds.
int GaborRows(const cplx* z, int len, int gaborWindowLen, double var, int timeInterval, int order, int analytic,
              int firstRow, int rowCount, double* gaborSpectrogram, const spt_detail::KernelProgress& progress) {
    const int rows = len / timeInterval;
    const int cols = gaborWindowLen / 2;
    // The analytic signal is worked at twice the rate (see the top of this
    // file): every length in samples doubles, the variance four times, and
    // the lag transform has 2W columns, of which every other one of the
    // first half is a column of the result.
    const int rate = analytic == 1 ? 2 : 1;
    const int lagColumns = analytic == 1 ? 2 * gaborWindowLen : cols;
    try {
        const spt_detail::GaborLattice g =
            spt_detail::MakeGaborLattice(rate * len, rate * gaborWindowLen, rate * rate * var);
        const GaborPairs pairs(g, z, rate * len, rate * timeInterval, lagColumns, order, cols, analytic == 1);
        const int block = GaborBlock(g, rows, gaborWindowLen, timeInterval, rate);
        spt_detail::WorkerReport report;
        std::vector<GaborScratch> scratch(static_cast<std::size_t>(spt_detail::WorkerCount()));
        spt_detail::ParallelRowRange(firstRow, rowCount, block, progress, [&](int begin, int end) {
            const std::size_t worker = static_cast<std::size_t>(omp_get_thread_num());
            GaborScratch own;
            const int start = begin - begin % block;
            const int stop = std::min(rows, start + block);
            if (!pairs.Rows(start, stop, begin, end, firstRow, gaborSpectrogram,
                            worker < scratch.size() ? scratch[worker] : own)) {
                report.outOfMemory = true;
                return;
            }
            const std::size_t first = static_cast<std::size_t>(begin - firstRow) * cols;
            if (!spt_detail::AllFinite(gaborSpectrogram + first, static_cast<std::size_t>(end - begin) * cols))
                report.notFinite = true;
        });
        return report.Status(progress);
    } catch (const std::bad_alloc&) {
        return SptOutOfMemory;
    }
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
                                int timeInterval, int order, int analytic, double* gaborSpectrogram) {
    if (input == nullptr || gaborSpectrogram == nullptr) return SptNullPointer;
    const int status = CheckGabor(len, gaborWindowLen, var, timeInterval);
    if (status != SptSuccess) return status;
    if (order > spt_detail::kGaborMaxOrder) return SptInvalidParameter;
    return spt_detail::GaborSpectrogram(input, len, gaborWindowLen, var, timeInterval, order,
                                        analytic, gaborSpectrogram);
}

int SptRealEasyGaborSpectrogramRows(const double* input, int len, int gaborWindowLen, double var, int timeInterval,
                                    int order, int analytic, int firstRow, int rowCount, double* gaborSpectrogram) {
    if (input == nullptr || gaborSpectrogram == nullptr) return SptNullPointer;
    const int status = CheckGabor(len, gaborWindowLen, var, timeInterval);
    if (status != SptSuccess) return status;
    if (order > spt_detail::kGaborMaxOrder) return SptInvalidParameter;
    return spt_detail::GaborSpectrogramRows(input, len, gaborWindowLen, var, timeInterval, order, analytic,
                                            firstRow, rowCount, gaborSpectrogram);
}

int spt_detail::GaborSpectrogram(const double* input, int len, int gaborWindowLen, double var,
                                 int timeInterval, int order, int analytic, double* gaborSpectrogram) {
    if (input == nullptr || gaborSpectrogram == nullptr) return SptNullPointer;
    const int status = CheckGabor(len, gaborWindowLen, var, timeInterval);
    if (status != SptSuccess) return status;
    return GaborSpectrogramRows(input, len, gaborWindowLen, var, timeInterval, order, analytic, 0,
                                len / timeInterval, gaborSpectrogram);
}

int spt_detail::GaborSpectrogramRows(const double* input, int len, int gaborWindowLen, double var,
                                     int timeInterval, int order, int analytic, int firstRow, int rowCount,
                                     double* gaborSpectrogram) {
    if (input == nullptr || gaborSpectrogram == nullptr) return SptNullPointer;
    int status = CheckGabor(len, gaborWindowLen, var, timeInterval);
    if (status == SptSuccess) status = CheckGaborRows(len, timeInterval, order, analytic, firstRow, rowCount);
    if (status != SptSuccess) return status;
    if (!spt_detail::AllFinite(input, static_cast<std::size_t>(len))) return SptNonFiniteInput;
    const spt_detail::KernelProgress progress;
    progress.Start(rowCount);
    spt_detail::Scratch<cplx> z;
    status = MakeGaborSignal(input, len, analytic, z);
    if (status != SptSuccess) return status;
    return GaborRows(z.data(), len, gaborWindowLen, var, timeInterval, order, analytic, firstRow, rowCount,
                     gaborSpectrogram, progress);
}

int SptPrepareGaborSignal(const double* input, int len, int analytic, double* z) {
    if (input == nullptr || z == nullptr) return SptNullPointer;
    if (len < 2) return SptInvalidLength;
    if (analytic != 0 && analytic != 1) return SptInvalidParameter;
    if (analytic == 1 && len > INT_MAX / 2) return SptInvalidLength;
    if (!spt_detail::AllFinite(input, static_cast<std::size_t>(len))) return SptNonFiniteInput;
    spt_detail::Scratch<cplx> made;
    const int status = MakeGaborSignal(input, len, analytic, made);
    if (status != SptSuccess) return status;
    for (std::size_t k = 0; k < made.size(); ++k) {
        z[2 * k] = made[k].real();
        z[2 * k + 1] = made[k].imag();
    }
    return SptSuccess;
}

int SptRealEasyGaborSpectrogramRowsPrepared(const double* z, int len, int gaborWindowLen, double var,
                                            int timeInterval, int order, int analytic, int firstRow, int rowCount,
                                            double* gaborSpectrogram) {
    if (z == nullptr || gaborSpectrogram == nullptr) return SptNullPointer;
    int status = CheckGabor(len, gaborWindowLen, var, timeInterval);
    if (status == SptSuccess && order > spt_detail::kGaborMaxOrder) status = SptInvalidParameter;
    if (status == SptSuccess) status = CheckGaborRows(len, timeInterval, order, analytic, firstRow, rowCount);
    if (status != SptSuccess) return status;
    // The blocks of the range analyse atoms up to a few windows from their
    // rows (the window, the lattice's reach of the order): five windows at
    // the signal's rate hold them.
    const int rate = analytic == 1 ? 2 : 1;
    const int rows = len / timeInterval;
    try {
        const spt_detail::GaborLattice g =
            spt_detail::MakeGaborLattice(rate * len, rate * gaborWindowLen, rate * rate * var);
        const int block = GaborBlock(g, rows, gaborWindowLen, timeInterval, rate);
        const long long start = static_cast<long long>(firstRow - firstRow % block) * timeInterval * rate;
        const long long stop =
            static_cast<long long>(std::min(rows, (firstRow + rowCount - 1) / block * block + block)) * timeInterval *
            rate;
        const long long reach = 5LL * rate * gaborWindowLen + static_cast<long long>(order + 1) * g.dM;
        if (!spt_detail::PreparedFinite(z, rate * len, start - reach, stop + reach)) return SptNonFiniteInput;
    } catch (const std::bad_alloc&) {
        return SptOutOfMemory;
    }
    const spt_detail::KernelProgress progress;
    progress.Start(rowCount);
    // std::complex<double> is laid out as two doubles, real part first.
    return GaborRows(reinterpret_cast<const cplx*>(z), len, gaborWindowLen, var, timeInterval, order, analytic,
                     firstRow, rowCount, gaborSpectrogram, progress);
}
