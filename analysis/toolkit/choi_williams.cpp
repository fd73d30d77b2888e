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
// is the Wigner-Ville distribution; a larger α smooths more. ψ_τ is even in μ
// and ψ_{-τ} = ψ_τ, so the smoothed r stays Hermitian in τ and CW real.
//
// Each lag is smoothed along time by the rule of its σ (choi_williams_detail.h):
// not at all below 10⁻³, directly up to σ = 4, by Deriche's recursive Gaussian
// above (O(L) whatever α), by a plain mean beyond a thousand record lengths;
// near the record's ends the edge rule narrows the Gaussian. Time marginal:
// Σ_j CW[i, j] = P·|z[n_i]|² since ψ_0 = δ.
//
// How the work is laid out. The recursions run along time, all lags abreast:
// four lags to a vector, each worker its own share of the lags, in chunks of
// result rows. The forward pass leaves its sums in the result's own rows (the
// real parts of the recursive lags, then their imaginary parts: a row holds
// P ≥ 2·(P/2 - 1) values), so no table as large as the result is needed and
// every write is a run of whole rows. The backward pass then goes down the
// chunks; once every worker has finished a chunk, its rows are completed (the
// lags of the other rules, the edge rule) and transformed while they are still
// in the cache. Every lag and every row is computed the same way whichever
// worker takes it, so the result does not depend on their number.
#include "analysis/toolkit/choi_williams.h"

#include "analysis/toolkit/analytic_signal.h"
#include "analysis/toolkit/choi_williams_detail.h"
#include "analysis/toolkit/finite_values.h"
#include "analysis/toolkit/lag_transform.h"
#include "analysis/toolkit/parallel_rows.h"
#include "analysis/toolkit/processor_dispatch.h"
#include "analysis/toolkit/spt_types.h"

#include <omp.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <new>
#include <vector>

namespace {

using spt_detail::cplx;
using spt_detail::DericheGaussian;
using spt_detail::Lanes;

constexpr int kWidth = 4;  // lags to a vector
// Result rows to a chunk: about 512 KB of them (512 rows of C = 128 values),
// which stay in a core's cache between the backward pass and the transforms,
// and few enough chunks that the workers seldom wait for each other.
constexpr int kMostChunkRows = 1024;
int ChunkRows(int C) { return std::clamp((1 << 16) / std::max(C, 1), 32, kMostChunkRows); }

// Values kept per direct lag: its tap count T, then ψ[0 .. T]; T is at most
// kDirectGaussianTaps, so every lag gets the same stride.
constexpr int kDirectWeightsPerLag = 1 + (spt_detail::kDirectGaussianTaps + 1);

enum class Rule { kNone, kDirect, kRecursive, kFlat };

Rule RuleFor(double sigma, int L) {
    if (sigma < spt_detail::kNoSmoothingLimit) return Rule::kNone;
    if (sigma < spt_detail::kDirectGaussianLimit) return Rule::kDirect;
    if (!(sigma <= spt_detail::kFlatGaussianRecords * L)) return Rule::kFlat;
    return Rule::kRecursive;
}

// Everything the passes share. The signal is kept as real and imaginary
// parts of the samples the rows read, origin - pad .. end + pad, padded with
// zeros beyond the record's ends so that r[m, τ] is 0 outside lo .. hi without
// a test: re[m - origin] is z[m] there (origin 0 and the whole record when the
// rows are).
struct Plan {
    int L = 0, step = 0, rows = 0, C = 0, P = 0, maxLag = 0;
    int first = 0, count = 0;  // the result's rows: first .. first + count - 1 of the record's
    int origin = 0;            // the sample at re[0]
    // The rows the recursions start from before the first row and after the
    // last (warmFirst ≤ first, warmLast ≥ first + count - 1), read out nowhere.
    int warmFirst = 0, warmLast = 0;
    int narrowFrom = 1;  // the narrowest window of the edge rule the rows can use
    std::size_t stride = 0;  // P/2 + 1 values of a half lag row
    int chunkRows = 0;  // result rows to a chunk of the passes
    double spread = 0.0;  // σ_τ / τ
    const double* re = nullptr;
    const double* im = nullptr;
    // Lags by rule: none below direct, direct below recursive, recursive below
    // flat, flat up to maxLag (σ grows with τ).
    int direct = 1, recursive = 1, flat = 1;
    int groups = 0;  // vectors of recursive lags; the last one's spare lanes are not kept
    // Per recursive lane (groups·kWidth): poles p_k = pr + i·pi, and the gain G.
    const double *p0r = nullptr, *p0i = nullptr, *p1r = nullptr, *p1i = nullptr, *gain = nullptr;
    // Per group, the rows near an end where the window lo .. hi cuts the
    // recursive Gaussian: n < nearStart or n > nearEnd.
    const double *nearStart = nullptr, *nearEnd = nullptr;
    // Per direct lag τ, kDirectWeightsPerLag values: its taps T, then ψ[0 .. T]
    // normalised to sum 1.
    const double* directWeights = nullptr;
    // Per flat lag τ: the mean of r over lo .. hi.
    const cplx* flatMean = nullptr;
    // The narrowed Gaussian of the edge rule for d = 1 .. narrowMax:
    // e^{-8μ²/d²}, μ = 0 .. d, from NarrowOffset(d) on, and 1/Σ_{|μ|≤d} of them.
    int narrowMax = 0;
    const double* narrowWeights = nullptr;
    const double* narrowScale = nullptr;
    double* result = nullptr;

    int Recursives() const { return flat - recursive; }
    double Sigma(int tau) const { return spread * tau; }
    static std::size_t NarrowOffset(int d) { return static_cast<std::size_t>(d) * (d + 1) / 2; }
    // Where row i keeps the real part of recursive lag τ (the imaginary part
    // follows Recursives() values later).
    double* Table(int i, int tau) const {
        return result + static_cast<std::size_t>(i - first) * C + (tau - recursive);
    }
    // The record is cut into chunks of chunkRows rows from row 0; chunk c of
    // the range is the record's chunk first/chunkRows + c, whose rows
    // WholeBegin(c) .. WholeEnd(c) - 1 set the edge gains, and whose rows
    // within the range, ChunkBegin(c) .. ChunkEnd(c) - 1, the passes run over.
    int WholeBegin(int c) const { return (first / chunkRows + c) * chunkRows; }
    int WholeEnd(int c) const { return std::min(rows, WholeBegin(c) + chunkRows); }
    int ChunkBegin(int c) const { return std::max(first, WholeBegin(c)); }
    int ChunkEnd(int c) const { return std::min(first + count, WholeEnd(c)); }
    int Chunks() const { return (first + count - 1) / chunkRows - first / chunkRows + 1; }
};

// Recursion states of one group of lags: pole k of the real channel (s_k, as
// real and imaginary parts) then of the imaginary channel.
struct States {
    double v[8][kWidth];
};

template <typename V>
[[gnu::always_inline]] inline V Load(const double* p) {
    V v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Stores the lanes that hold lags (the last group may have fewer than four).
template <typename V>
[[gnu::always_inline]] inline void Store(double* p, V v, int lanes) {
    if (lanes == kWidth) {
        std::memcpy(p, &v, sizeof v);
    } else {
        for (int l = 0; l < lanes; ++l) p[l] = v[l];
    }
}

template <typename V>
[[gnu::always_inline]] inline V Reversed(V v) {
    using Index = long long __attribute__((vector_size(4 * sizeof(long long))));
    return __builtin_shuffle(v, Index{3, 2, 1, 0});
}

// Runs one group's recursions from sample `from` through the result rows
// first .. last (dir = 1, upwards, or -1), reading them out at each row:
// at(i, out re, out im, u re, u im) at n = i·Δ, u = r[n, τ].
template <typename V, typename At>
[[gnu::always_inline]] inline void Recurse(const Plan& plan, int group, States& s, int from, int first,
                                           int last, int dir, At&& at) {
    const int tau0 = plan.recursive + group * kWidth;
    const int lane = group * kWidth;
    const V p0r = Load<V>(plan.p0r + lane), p0i = Load<V>(plan.p0i + lane);
    const V p1r = Load<V>(plan.p1r + lane), p1i = Load<V>(plan.p1i + lane);
    V r0r = Load<V>(s.v[0]), r0i = Load<V>(s.v[1]), r1r = Load<V>(s.v[2]), r1i = Load<V>(s.v[3]);
    V i0r = Load<V>(s.v[4]), i0i = Load<V>(s.v[5]), i1r = Load<V>(s.v[6]), i1i = Load<V>(s.v[7]);
    V ur{}, ui{};
    const double* re = plan.re;
    const double* im = plan.im;
    const int origin = plan.origin;
    int m = from;
    for (int i = first;; i += dir) {
        const int n = i * plan.step;
        for (;; m += dir) {
            // u = z[m+τ]·conj(z[m-τ]) for the four lags τ0 .. τ0+3.
            const V ar = Load<V>(re + (m - origin) + tau0), ai = Load<V>(im + (m - origin) + tau0);
            const V br = Reversed(Load<V>(re + (m - origin) - tau0 - 3));
            const V bi = Reversed(Load<V>(im + (m - origin) - tau0 - 3));
            ur = ar * br + ai * bi;
            ui = ai * br - ar * bi;
            V t = p0r * r0r - p0i * r0i + ur;
            r0i = p0r * r0i + p0i * r0r;
            r0r = t;
            t = p1r * r1r - p1i * r1i + ur;
            r1i = p1r * r1i + p1i * r1r;
            r1r = t;
            t = p0r * i0r - p0i * i0i + ui;
            i0i = p0r * i0i + p0i * i0r;
            i0r = t;
            t = p1r * i1r - p1i * i1i + ui;
            i1i = p1r * i1i + p1i * i1r;
            i1r = t;
            if (m == n) break;
        }
        m += dir;
        // Re Σ_k A_k·s_k, A_0 = a0 - i·a1, A_1 = c0 - i·c1.
        const V outR = DericheGaussian::a0 * r0r + DericheGaussian::a1 * r0i + DericheGaussian::c0 * r1r +
                       DericheGaussian::c1 * r1i;
        const V outI = DericheGaussian::a0 * i0r + DericheGaussian::a1 * i0i + DericheGaussian::c0 * i1r +
                       DericheGaussian::c1 * i1i;
        at(i, outR, outI, ur, ui);
        if (i == last) break;
    }
    const V out[8] = {r0r, r0i, r1r, r1i, i0r, i0i, i1r, i1i};
    for (int k = 0; k < 8; ++k) Store(s.v[k], out[k], kWidth);
}

int LanesOf(const Plan& plan, int group) { return std::min(kWidth, plan.Recursives() - group * kWidth); }

// Forward pass of one group over the rows of chunk c: samples up to its last row.
template <typename V>
[[gnu::always_inline]] inline void ForwardAt(const Plan& plan, int group, int c, States& s) {
    const int i0 = plan.ChunkBegin(c), i1 = plan.ChunkEnd(c);
    const int from = i0 == 0 ? 0 : (i0 - 1) * plan.step + 1;
    const int lanes = LanesOf(plan, group), offset = plan.Recursives();
    const int tau0 = plan.recursive + group * kWidth;
    Recurse<V>(plan, group, s, from, i0, i1 - 1, 1, [&](int i, V outR, V outI, V, V) KESTREL_LANES_INLINE {
        double* slot = plan.Table(i, tau0);
        Store(slot, outR, lanes);
        Store(slot + offset, outI, lanes);
    });
}

// The share of each lane's Gaussian that falls inside lo .. hi at the rows of
// chunk c, times G (choi_williams_detail.h): G less the weight beyond each end.
// The powers p^{n-lo+1} and p^{hi-n+1} are taken exactly at the chunk's first
// row from its end and multiplied by p^{-Δ} from there, towards that end.
// Lanes at rows outside lo .. hi get anything: the edge rule replaces them.
template <typename V>
[[gnu::always_inline]] inline void EdgeGainsAt(const Plan& plan, int group, int c, V* gains) {
    // The record's whole chunk, whatever part of it the range holds: the
    // powers are rounded the same way for a row in any range.
    const int i0 = plan.WholeBegin(c), i1 = plan.WholeEnd(c);
    const int tau0 = plan.recursive + group * kWidth;
    const int last = plan.recursive + plan.Recursives() - 1;
    // Per pole k: p^{-Δ}, A_k/(1-p_k), and the powers at the chunk's top row
    // (from lo) and bottom row (from hi), lane by lane.
    double back[2][2][kWidth], weight[2][2][kWidth], fromLo[2][2][kWidth], fromHi[2][2][kWidth];
    double gain[kWidth];
    for (int l = 0; l < kWidth; ++l) {
        const int tau = tau0 + l;
        const DericheGaussian g(plan.Sigma(std::min(tau, last)));
        gain[l] = g.gain;
        for (int k = 0; k < 2; ++k) {
            const cplx values[4] = {
                std::exp(-static_cast<double>(plan.step) * g.logPole[k]), g.missing[k],
                std::exp(static_cast<double>((i1 - 1) * plan.step - tau + 1) * g.logPole[k]),
                std::exp(static_cast<double>(plan.L - tau - i0 * plan.step) * g.logPole[k])};
            double(*to[4])[2][kWidth] = {&back[k], &weight[k], &fromLo[k], &fromHi[k]};
            for (int v = 0; v < 4; ++v) {
                (*to[v])[0][l] = values[v].real();
                (*to[v])[1][l] = values[v].imag();
            }
        }
    }
    const V backR[2] = {Load<V>(back[0][0]), Load<V>(back[1][0])};
    const V backI[2] = {Load<V>(back[0][1]), Load<V>(back[1][1])};
    const V weightR[2] = {Load<V>(weight[0][0]), Load<V>(weight[1][0])};
    const V weightI[2] = {Load<V>(weight[0][1]), Load<V>(weight[1][1])};
    // Re Σ_k weight_k·q_k, then q_k ← q_k·p_k^{-Δ}.
    const auto beyond = [&](V* qr, V* qi) KESTREL_LANES_INLINE {
        V sum{};
        for (int k = 0; k < 2; ++k) {
            sum += weightR[k] * qr[k] - weightI[k] * qi[k];
            const V t = qr[k] * backR[k] - qi[k] * backI[k];
            qi[k] = qr[k] * backI[k] + qi[k] * backR[k];
            qr[k] = t;
        }
        return sum;
    };
    V qr[2] = {Load<V>(fromLo[0][0]), Load<V>(fromLo[1][0])};
    V qi[2] = {Load<V>(fromLo[0][1]), Load<V>(fromLo[1][1])};
    const V g = Load<V>(gain);
    for (int i = i1 - 1; i >= i0; --i) gains[i - i0] = g - beyond(qr, qi);
    qr[0] = Load<V>(fromHi[0][0]), qr[1] = Load<V>(fromHi[1][0]);
    qi[0] = Load<V>(fromHi[0][1]), qi[1] = Load<V>(fromHi[1][1]);
    for (int i = i0; i < i1; ++i) gains[i - i0] -= beyond(qr, qi);
}

// Backward pass of one group over the rows of chunk c, from the sample above
// its last row down to its first row: r̃ = (forward + backward - h(0)·u)/G',
// G' the weight inside lo .. hi, in place of the forward sums.
template <typename V>
[[gnu::always_inline]] inline void BackwardAt(const Plan& plan, int group, int c, States& s) {
    const int i0 = plan.ChunkBegin(c), i1 = plan.ChunkEnd(c);
    const int from = i1 == plan.rows ? plan.L - 1 : i1 * plan.step - 1;
    const int lanes = LanesOf(plan, group), offset = plan.Recursives();
    const int tau0 = plan.recursive + group * kWidth;
    V gains[kMostChunkRows];  // of the record's whole chunk, from its first row
    const int w0 = plan.WholeBegin(c), w1 = plan.WholeEnd(c);
    const bool nearEnd = w0 * plan.step < plan.nearStart[group] || (w1 - 1) * plan.step > plan.nearEnd[group];
    if (nearEnd) EdgeGainsAt<V>(plan, group, c, gains);
    const V gain = Load<V>(plan.gain + group * kWidth);
    Recurse<V>(plan, group, s, from, i1 - 1, i0, -1,
               [&](int i, V outR, V outI, V ur, V ui) KESTREL_LANES_INLINE {
        double* slot = plan.Table(i, tau0);
        const V forwardR = Load<V>(slot), forwardI = Load<V>(slot + offset);
        const V weight = nearEnd ? gains[i - w0] : gain;
        Store(slot, (forwardR + outR - DericheGaussian::h0 * ur) / weight, lanes);
        Store(slot + offset, (forwardI + outI - DericheGaussian::h0 * ui) / weight, lanes);
    });
}

// The recursions of one group over rows from .. to (dir 1: upwards, from the
// sample after row from - 1; -1: downwards, from the sample before row
// from + 1, or the record's last), read out nowhere: the warm-up that brings
// the states of a range's first chunk (forwards) and last chunk (backwards)
// to within rounding of the whole record's (choi_williams.h).
template <typename V>
[[gnu::always_inline]] inline void WarmUpAt(const Plan& plan, int group, int from, int to, int dir, States& s) {
    const int start = dir > 0 ? (from == 0 ? 0 : (from - 1) * plan.step + 1)
                              : (from + 1 == plan.rows ? plan.L - 1 : (from + 1) * plan.step - 1);
    Recurse<V>(plan, group, s, start, from, to, dir, [](int, V, V, V, V) KESTREL_LANES_INLINE {});
}

// Σ_{|μ|≤d} w[|μ|]·r[n-μ, τ] for a window inside lo .. hi; n is where the
// row's sample is in re, im.
template <typename V>
[[gnu::always_inline]] inline cplx WeightedSumAt(const Plan& plan, int n, int tau, int d, const double* w) {
    const double* re = plan.re;
    const double* im = plan.im;
    double sr = w[0] * (re[n + tau] * re[n - tau] + im[n + tau] * im[n - tau]);
    double si = w[0] * (im[n + tau] * re[n - tau] - re[n + tau] * im[n - tau]);
#pragma omp simd reduction(+ : sr, si)
    for (int mu = 1; mu <= d; ++mu) {
        const int a = n + mu, b = n - mu;
        const double rr = re[a + tau] * re[a - tau] + im[a + tau] * im[a - tau] +
                          re[b + tau] * re[b - tau] + im[b + tau] * im[b - tau];
        const double ri = im[a + tau] * re[a - tau] - re[a + tau] * im[a - tau] +
                          im[b + tau] * re[b - tau] - re[b + tau] * im[b - tau];
        sr += w[mu] * rr;
        si += w[mu] * ri;
    }
    return {sr, si};
}

cplx WeightedSumBaseline(const Plan& plan, int n, int tau, int d, const double* w) {
    return WeightedSumAt<Lanes>(plan, n, tau, d, w);
}
KESTREL_AVX2 cplx WeightedSumAvx2(const Plan& plan, int n, int tau, int d, const double* w) {
    return WeightedSumAt<Lanes>(plan, n, tau, d, w);
}
void ForwardBaseline(const Plan& plan, int group, int c, States& s) { ForwardAt<Lanes>(plan, group, c, s); }
KESTREL_AVX2 void ForwardAvx2(const Plan& plan, int group, int c, States& s) {
    ForwardAt<Lanes>(plan, group, c, s);
}
void BackwardBaseline(const Plan& plan, int group, int c, States& s) { BackwardAt<Lanes>(plan, group, c, s); }
KESTREL_AVX2 void BackwardAvx2(const Plan& plan, int group, int c, States& s) {
    BackwardAt<Lanes>(plan, group, c, s);
}
void WarmUpBaseline(const Plan& plan, int group, int from, int to, int dir, States& s) {
    WarmUpAt<Lanes>(plan, group, from, to, dir, s);
}
KESTREL_AVX2 void WarmUpAvx2(const Plan& plan, int group, int from, int to, int dir, States& s) {
    WarmUpAt<Lanes>(plan, group, from, to, dir, s);
}

struct Loops {
    decltype(&WeightedSumBaseline) weightedSum;
    decltype(&ForwardBaseline) forward;
    decltype(&BackwardBaseline) backward;
    decltype(&WarmUpBaseline) warmUp;
};

const Loops& LoopsForProcessor() {
    static const Loops loops{spt_detail::ForProcessor(&WeightedSumBaseline, &WeightedSumAvx2),
                             spt_detail::ForProcessor(&ForwardBaseline, &ForwardAvx2),
                             spt_detail::ForProcessor(&BackwardBaseline, &BackwardAvx2),
                             spt_detail::ForProcessor(&WarmUpBaseline, &WarmUpAvx2)};
    return loops;
}

// Lag row of result row i, lags 0 .. maxLag, the rest 0: r[n_i, τ] smoothed by
// each lag's rule.
void LagRow(const Plan& plan, const Loops& loops, int i, cplx* lagRow) {
    const int n = i * plan.step;
    const int at = n - plan.origin;  // where sample n is in re, im
    const double* re = plan.re;
    const double* im = plan.im;
    const auto product = [&](int m, int tau) {
        return cplx(re[m + tau] * re[m - tau] + im[m + tau] * im[m - tau],
                    im[m + tau] * re[m - tau] - re[m + tau] * im[m - tau]);
    };
    lagRow[0] = re[at] * re[at] + im[at] * im[at];
    // d = D - τ from the nearer end; lags beyond D have no r here.
    const int D = std::min(n, plan.L - 1 - n);
    const int top = std::min(D, plan.maxLag);
    // The edge rule narrows lags from `narrow` up (d < 4σ_τ falls as τ grows);
    // lags of no smoothing never, as their σ is below one sample.
    const auto narrows = [&](int tau) { return spt_detail::NarrowsAt(D - tau, plan.Sigma(tau)); };
    const int lowest = std::max(plan.direct, D - spt_detail::kEdgeReach);
    int narrow = lowest;
    if (narrow <= top && !narrows(narrow)) {
        // D - τ < 4·spread·τ from τ > D/(1 + 4·spread) on; rounding settled by the test itself.
        const double from = std::floor(D / (1.0 + 4.0 * plan.spread)) + 1.0;
        narrow = static_cast<int>(std::clamp<double>(from, lowest, top + 1.0));
        while (narrow > lowest && narrows(narrow - 1)) --narrow;
        while (narrow <= top && !narrows(narrow)) ++narrow;
    }
    const int plainTop = std::min(top, narrow - 1);

    for (int tau = 1; tau <= std::min(plainTop, plan.direct - 1); ++tau) lagRow[tau] = product(at, tau);
    for (int tau = plan.direct; tau <= std::min(plainTop, plan.recursive - 1); ++tau) {
        const double* w = plan.directWeights + static_cast<std::size_t>(tau - plan.direct) * kDirectWeightsPerLag;
        lagRow[tau] = loops.weightedSum(plan, at, tau, static_cast<int>(w[0]), w + 1);
    }
    const int kept = plan.Recursives();
    for (int tau = plan.recursive; tau <= std::min(plainTop, plan.flat - 1); ++tau) {
        const double* slot = plan.Table(i, tau);
        lagRow[tau] = cplx(slot[0], slot[kept]);
    }
    for (int tau = plan.flat; tau <= plainTop; ++tau) lagRow[tau] = plan.flatMean[tau - plan.flat];
    for (int tau = std::max(narrow, 1); tau <= top; ++tau) {
        const int d = D - tau;
        if (d == 0) {
            lagRow[tau] = product(at, tau);
            continue;
        }
        const double* w = plan.narrowWeights + Plan::NarrowOffset(d);
        lagRow[tau] = loops.weightedSum(plan, at, tau, d, w) * plan.narrowScale[d];
    }
    for (int tau = top + 1; tau <= plan.maxLag; ++tau) lagRow[tau] = 0.0;
}

// e^{-8μ²/d²} for μ = 0 .. d by the recurrence w(μ+1) = w(μ)·e^{k(2μ+1)}, k = -8/d²
// (two exponentials a window, not d), and the scale 1/Σ_{|μ|≤d}.
void NarrowWeights(int d, double* w, double* scale) {
    const double k = -8.0 / (static_cast<double>(d) * d);
    const double ratioStep = std::exp(2.0 * k);
    double ratio = std::exp(k);
    double sum = 1.0;
    w[0] = 1.0;
    for (int mu = 1; mu <= d; ++mu) {
        w[mu] = w[mu - 1] * ratio;
        ratio *= ratioStep;
        sum += 2.0 * w[mu];
    }
    *scale = 1.0 / sum;
}

// The lags of each rule: σ grows with τ, so each rule holds a run of lags.
void SortLagsByRule(Plan& plan) {
    int tau = 1;
    while (tau <= plan.maxLag && RuleFor(plan.Sigma(tau), plan.L) == Rule::kNone) ++tau;
    plan.direct = tau;
    while (tau <= plan.maxLag && RuleFor(plan.Sigma(tau), plan.L) == Rule::kDirect) ++tau;
    plan.recursive = tau;
    while (tau <= plan.maxLag && RuleFor(plan.Sigma(tau), plan.L) == Rule::kRecursive) ++tau;
    plan.flat = tau;
}

// The largest window the edge rule narrows to.
int NarrowMax(const Plan& plan) {
    if (plan.direct > plan.maxLag) return 0;
    const double widest = 4.0 * plan.Sigma(plan.maxLag);
    return static_cast<int>(std::min<double>({std::ceil(widest), spt_detail::kEdgeReach,
                                              static_cast<double>((plan.L - 1) / 2)}));
}

// What the plan points into, owned by the call.
struct Tables {
    spt_detail::Scratch<double> padded;  // as long as the signal: pooled
    std::vector<double> params, directWeights, narrowWeights, narrowScale;
    std::vector<cplx> flatMean;
    std::vector<States> forward, backward;
};

// Rows of warm-up on each side of a range. The whole record runs each
// recursion from sample 0 (forwards) and L-1 (backwards); a range starts it
// from a zero state M = kWarmUpSigmas·σ samples (rounded up to whole rows)
// before its first row and after its last, or at the record's end where that
// is nearer, as the whole record does. The state it lacks at the start, at
// most max|r|/(1 - |p|), reaches a row M samples on times |p|^M, |p| =
// e^{-b/σ}, b ≥ 1.723 for both poles and the widest lag the slowest; read out
// through |A_0| + |A_1| < 4.9 and divided by G ≈ 2.5σ, that is below
// 0.9·e^{-1.723·kWarmUpSigmas}·max|r| ≈ 4·10⁻²³·max|r| (the record's own
// 23σ, where p^K falls below 10⁻¹⁷, would leave 6·10⁻¹⁸). The recursion is
// contractive: once that difference is below half an ulp of the state, the
// state is the whole record's to the bit, which is what the tests see.
// Narrower lags decay faster still; lags of the other rules read their
// samples directly and need no warm-up.
constexpr double kWarmUpSigmas = 30.0;
int WarmUpRows(const Plan& plan) {
    if (plan.groups == 0) return 0;
    const double samples = std::ceil(kWarmUpSigmas * plan.Sigma(plan.flat - 1));
    return static_cast<int>(std::min<double>(std::ceil(samples / plan.step), plan.rows));
}

// The samples the passes and rows of the plan's range read: the recursions
// from their warm-up starts, a row's windows its lags and edge-rule or direct
// taps away; every sample with flat lags, whose means span the record.
struct SampleSpan {
    int lo, hi;
};
SampleSpan SamplesRead(const Plan& plan) {
    if (plan.flat <= plan.maxLag) return {0, plan.L - 1};
    const int last = plan.first + plan.count - 1;
    const long long forwardFrom = plan.warmFirst == 0 ? 0 : (plan.warmFirst - 1LL) * plan.step + 1;
    const long long backwardFrom = plan.warmLast + 1 == plan.rows ? plan.L - 1 : (plan.warmLast + 1LL) * plan.step - 1;
    const long long reach = std::max(spt_detail::kDirectGaussianTaps, plan.narrowMax) + plan.maxLag;
    const long long lo = std::min(forwardFrom, static_cast<long long>(plan.first) * plan.step - reach);
    const long long hi = std::max(backwardFrom, static_cast<long long>(last) * plan.step + reach);
    return {static_cast<int>(std::max(lo, 0LL)), static_cast<int>(std::min<long long>(hi, plan.L - 1))};
}

// The range's rows, warm-up and the samples they read, for a plan whose
// lags are sorted and narrowMax set.
void SetRange(Plan& plan, int firstRow, int rowCount) {
    plan.first = firstRow, plan.count = rowCount;
    const int warm = WarmUpRows(plan);
    const int last = firstRow + rowCount - 1;
    plan.warmFirst = std::max(0, firstRow - warm);
    plan.warmLast = static_cast<int>(std::min<long long>(plan.rows - 1, static_cast<long long>(last) + warm));
    // The edge rule narrows lag τ of a row at D to d = D - τ ≥ D - maxLag.
    const long long nearest = std::min<long long>(static_cast<long long>(firstRow) * plan.step,
                                                  plan.L - 1 - static_cast<long long>(last) * plan.step);
    plan.narrowFrom = static_cast<int>(std::clamp<long long>(nearest - plan.maxLag, 1, plan.narrowMax + 1LL));
    plan.origin = SamplesRead(plan).lo;
}

// The padded samples of z the plan reads (plan.re, plan.im) and room for
// every table; false when out of memory.
bool MakeTables(const cplx* z, Plan& plan, Tables& t) {
    const int lanes = plan.groups * kWidth;
    const int pad = plan.maxLag + kWidth;
    try {
        {
            const SampleSpan read = SamplesRead(plan);
            const std::size_t span = static_cast<std::size_t>(read.hi - read.lo + 1) + 2 * pad;
            t.padded = spt_detail::Scratch<double>(2 * span);
            if (t.padded.empty()) return false;
            std::fill(t.padded.begin(), t.padded.end(), 0.0);
            const int from = std::max(0, read.lo - pad), to = std::min(plan.L - 1, read.hi + pad);
            for (int k = from; k <= to; ++k) {
                t.padded[pad + (k - read.lo)] = z[k].real();
                t.padded[span + pad + (k - read.lo)] = z[k].imag();
            }
            plan.re = t.padded.data() + pad;
            plan.im = t.padded.data() + span + pad;
        }
        t.params.assign(static_cast<std::size_t>(lanes) * 5 + 2 * static_cast<std::size_t>(plan.groups), 0.0);
        t.directWeights.assign(static_cast<std::size_t>(plan.recursive - plan.direct) * kDirectWeightsPerLag, 0.0);
        t.flatMean.assign(static_cast<std::size_t>(plan.maxLag + 1 - plan.flat), cplx(0.0, 0.0));
        t.narrowWeights.assign(Plan::NarrowOffset(plan.narrowMax + 1), 0.0);
        t.narrowScale.assign(static_cast<std::size_t>(plan.narrowMax) + 1, 1.0);
        t.forward.assign(static_cast<std::size_t>(plan.groups), States{});
        t.backward.assign(static_cast<std::size_t>(plan.groups), States{});
    } catch (const std::bad_alloc&) {
        return false;
    }
    plan.directWeights = t.directWeights.data();
    plan.flatMean = t.flatMean.data();
    plan.narrowWeights = t.narrowWeights.data();
    plan.narrowScale = t.narrowScale.data();
    return true;
}

// The poles of each recursive lane and the rows each group sees cut by an
// end; the spare lanes of the last group repeat its last lag.
void SetRecursiveLanes(Plan& plan, double* p) {
    const int lanes = plan.groups * kWidth;
    plan.p0r = p, plan.p0i = p + lanes, plan.p1r = p + 2 * lanes, plan.p1i = p + 3 * lanes;
    plan.gain = p + 4 * lanes;
    plan.nearStart = p + 5 * lanes;
    plan.nearEnd = plan.nearStart + plan.groups;
    for (int g = 0; g < plan.groups; ++g) {
        double nearStart = 0.0, nearEnd = plan.L;
        for (int l = 0; l < kWidth; ++l) {
            const int tau = std::min(plan.recursive + g * kWidth + l, plan.flat - 1);
            const int at = g * kWidth + l;
            const double sigma = plan.Sigma(tau);
            const DericheGaussian gauss(sigma);
            p[at] = gauss.pole[0].real(), p[lanes + at] = gauss.pole[0].imag();
            p[2 * lanes + at] = gauss.pole[1].real(), p[3 * lanes + at] = gauss.pole[1].imag();
            p[4 * lanes + at] = gauss.gain;
            // p^K is below 10⁻¹⁷ beyond K = 23σ: deeper rows see the whole Gaussian.
            nearStart = std::max(nearStart, tau + 23.0 * sigma);
            nearEnd = std::min(nearEnd, plan.L - 1 - tau - 23.0 * sigma);
        }
        p[5 * lanes + g] = nearStart;
        p[5 * lanes + plan.groups + g] = nearEnd;
    }
}

// ψ[0 .. T] of each direct lag, normalised to sum 1 over -T .. T.
void SetDirectWeights(const Plan& plan, double* weights) {
    for (int tau = plan.direct; tau < plan.recursive; ++tau) {
        double* w = weights + static_cast<std::size_t>(tau - plan.direct) * kDirectWeightsPerLag;
        const double sigma = plan.Sigma(tau);
        const int taps = std::min(spt_detail::kDirectGaussianTaps, static_cast<int>(std::ceil(4.0 * sigma)));
        double sum = 1.0;
        w[1] = 1.0;
        for (int mu = 1; mu <= taps; ++mu) {
            w[1 + mu] = std::exp(-0.5 / (sigma * sigma) * mu * mu);
            sum += 2.0 * w[1 + mu];
        }
        w[0] = taps;
        for (int mu = 0; mu <= taps; ++mu) w[1 + mu] /= sum;
    }
}

// The groups of recursive lags one worker runs, gFrom .. gTo - 1: the same in
// both passes, and a run of them, so that no two workers write the same cache
// line of a row.
struct GroupShare {
    int gFrom, gTo;
    int Mine() const { return gTo - gFrom; }
};

// The narrowed Gaussians of the edge rule and the means of the flat lags,
// shared among the team; the rows read them only after the forward pass's
// barrier. Called by every worker of the parallel region (orphaned loops).
void NarrowWeightsAndFlatMeans(const Plan& plan, Tables& t) {
    const int len = plan.L, maxLag = plan.maxLag;
#pragma omp for schedule(dynamic, 16) nowait
    for (int d = plan.narrowFrom; d <= plan.narrowMax; ++d)
        NarrowWeights(d, t.narrowWeights.data() + Plan::NarrowOffset(d), t.narrowScale.data() + d);
#pragma omp for schedule(dynamic, 1) nowait
    for (int tau = plan.flat; tau <= maxLag; ++tau) {
        cplx total = 0.0;
        for (int m = tau; m <= len - 1 - tau; ++m) {
            // With flat lags the rows keep the whole record: origin 0.
            total += cplx(plan.re[m + tau] * plan.re[m - tau] + plan.im[m + tau] * plan.im[m - tau],
                          plan.im[m + tau] * plan.re[m - tau] - plan.re[m + tau] * plan.im[m - tau]);
        }
        t.flatMean[tau - plan.flat] = total / static_cast<double>(std::max(len - 2 * tau, 1));
    }
}

// The forward pass of this worker's groups, chunk by chunk upwards.
void ForwardPass(const Plan& plan, const Loops& loops, GroupShare share, int chunks,
                 const spt_detail::KernelProgress& progress, std::vector<States>& forward) {
    const int mine = share.Mine();
    if (plan.warmFirst < plan.first && !progress.Stopped()) {
        for (int g = share.gFrom; g < share.gTo; ++g) loops.warmUp(plan, g, plan.warmFirst, plan.first - 1, 1, forward[g]);
    }
    for (int c = 0; c < chunks; ++c) {
        if (progress.Stopped()) break;
        for (int g = share.gFrom; g < share.gTo; ++g) loops.forward(plan, g, c, forward[g]);
        const int chunkRows = plan.ChunkEnd(c) - plan.ChunkBegin(c);
        if (mine > 0) progress.Advance(static_cast<long long>(chunkRows) * mine);
    }
}

// The backward pass of this worker's groups, chunk by chunk downwards; once
// the whole team has passed a chunk, its rows are finished and transformed
// (shared among the team) while they are still in the cache. Called by every
// worker of the parallel region: each chunk ends in a barrier.
void BackwardPassAndRows(const Plan& plan, const Loops& loops, GroupShare share, int chunks,
                         const spt_detail::KernelProgress& progress, spt_detail::WorkerReport& report,
                         std::vector<States>& backward) {
    const int C = plan.C, P = plan.P, maxLag = plan.maxLag, mine = share.Mine();
    const std::size_t stride = plan.stride;
    spt_detail::ComplexBuffer lagRow = spt_detail::MakeComplexBuffer(stride);
    spt_detail::RealBuffer transformed = spt_detail::MakeRealBuffer(static_cast<std::size_t>(P));
    if (!lagRow || !transformed) report.outOfMemory = true;
    const int last = plan.first + plan.count - 1;
    if (plan.warmLast > last && !progress.Stopped()) {
        for (int g = share.gFrom; g < share.gTo; ++g) loops.warmUp(plan, g, plan.warmLast, last + 1, -1, backward[g]);
    }
    for (int c = chunks - 1; c >= 0; --c) {
        // Every worker passes every barrier, cancelled or not.
        const int i0 = plan.ChunkBegin(c), i1 = plan.ChunkEnd(c);
        if (!progress.Stopped()) {
            for (int g = share.gFrom; g < share.gTo; ++g) loops.backward(plan, g, c, backward[g]);
            if (mine > 0) progress.Advance(static_cast<long long>(i1 - i0) * mine);
        }
#pragma omp barrier
        long long finished = 0;
#pragma omp for schedule(dynamic, 8) nowait
        for (int i = i0; i < i1; ++i) {
            if (progress.Stopped() || !lagRow || !transformed || report.outOfMemory) continue;
            ++finished;
            LagRow(plan, loops, i, lagRow.get());
            std::fill(lagRow.get() + maxLag + 1, lagRow.get() + stride, cplx(0.0, 0.0));
            if (!spt_detail::HermitianLagTransform(P, lagRow.get(), transformed.get())) {
                report.outOfMemory = true;
                continue;
            }
            double* row = plan.result + static_cast<std::size_t>(i - plan.first) * C;
            std::copy(transformed.get(), transformed.get() + C, row);
            if (!spt_detail::AllFinite(row, C)) report.notFinite = true;
        }
        if (finished > 0) progress.Advance(finished);
    }
}

// The plan of checked arguments, all but its tables and result.
Plan MakePlan(int len, int numOfFreqBins, int timeInterval, double parameter, int firstRow, int rowCount) {
    const auto [rows, C, P, half, stride, maxLag] = spt_detail::MakeLagGeometry(len, numOfFreqBins, timeInterval);
    Plan plan;
    plan.L = len, plan.step = timeInterval, plan.rows = rows, plan.C = C, plan.P = P;
    plan.stride = stride, plan.maxLag = maxLag;
    plan.spread = spt_detail::ChoiWilliamsSpread(parameter);
    SortLagsByRule(plan);
    plan.groups = (plan.Recursives() + kWidth - 1) / kWidth;
    plan.chunkRows = ChunkRows(C);
    plan.narrowMax = NarrowMax(plan);
    SetRange(plan, firstRow, rowCount);
    return plan;
}

// Rows firstRow .. firstRow + rowCount - 1 of the distribution of z (len
// values): the whole record's passes, over the range and its warm-up.
int ChoiWilliamsRows(const cplx* z, int len, int numOfFreqBins, int timeInterval, double parameter, int firstRow,
                     int rowCount, double* result) {
    Plan plan = MakePlan(len, numOfFreqBins, timeInterval, parameter, firstRow, rowCount);
    plan.result = result;
    const int chunks = plan.Chunks();

    Tables tables;
    if (!MakeTables(z, plan, tables)) return SptOutOfMemory;
    SetRecursiveLanes(plan, tables.params.data());
    SetDirectWeights(plan, tables.directWeights.data());

    const Loops& loops = LoopsForProcessor();
    const spt_detail::KernelProgress progress;
    // Progress: each group's rows forwards and backwards, then each row finished.
    const long long perPass = static_cast<long long>(rowCount);
    progress.Start(perPass * (2LL * plan.groups + 1));
    spt_detail::WorkerReport report;
    const int workers = spt_detail::EvenShareWorkers();

    // The workers may use every core, wherever an earlier kernel kept them
    // off the caller's (KeepOffCore is for blocks handed out one at a time):
    // the passes split the groups evenly and meet at a barrier per chunk, so
    // a worker sent to a busier core would hold up the other.
#pragma omp parallel num_threads(workers) if (workers > 1)
    {
        const int worker = omp_get_thread_num(), team = omp_get_num_threads();
        if (worker != 0) spt_detail::KeepOffCore(-1);
        const GroupShare share{plan.groups * worker / team, plan.groups * (worker + 1) / team};
        NarrowWeightsAndFlatMeans(plan, tables);
        ForwardPass(plan, loops, share, chunks, progress, tables.forward);
#pragma omp barrier
        BackwardPassAndRows(plan, loops, share, chunks, progress, report, tables.backward);
    }
    return report.Status(progress);
}

}  // namespace

int SptRealChoiWilliamsDistribution(const double* x, int len, int numOfFreqBins,
                                    int timeInterval, double parameter, int analyticalSignal,
                                    double* result) {
    const int status =
        spt_detail::CheckLagShape(x, len, numOfFreqBins, timeInterval, analyticalSignal, result);
    if (status != SptSuccess) return status;
    return SptRealChoiWilliamsRows(x, len, numOfFreqBins, timeInterval, parameter, analyticalSignal, 0,
                                   len / timeInterval, result);
}

int SptRealChoiWilliamsRows(const double* x, int len, int numOfFreqBins, int timeInterval, double parameter,
                            int analyticalSignal, int firstRow, int rowCount, double* result) {
    return spt_detail::SmoothedRowsOfSignal(
        x, len, numOfFreqBins, timeInterval, parameter, analyticalSignal, firstRow, rowCount, result,
        [&](const cplx* z) {
            return ChoiWilliamsRows(z, len, numOfFreqBins, timeInterval, parameter, firstRow, rowCount,
                                    result);
        });
}

int SptRealChoiWilliamsRowsPrepared(const double* z, int len, int numOfFreqBins, int timeInterval,
                                    double parameter, int firstRow, int rowCount, double* result) {
    const int status = spt_detail::CheckSmoothedRows(z, len, numOfFreqBins, timeInterval, 0, result, parameter,
                                                     firstRow, rowCount, false);
    if (status != SptSuccess) return status;
    // std::complex<double> is laid out as two doubles, real part first.
    const cplx* signal = reinterpret_cast<const cplx*>(z);
    {
        const Plan plan = MakePlan(len, numOfFreqBins, timeInterval, parameter, firstRow, rowCount);
        const SampleSpan read = SamplesRead(plan);
        const int pad = plan.maxLag + kWidth;
        if (!spt_detail::PreparedFinite(z, len, static_cast<long long>(read.lo) - pad,
                                        static_cast<long long>(read.hi) + pad))
            return SptNonFiniteInput;
    }
    return ChoiWilliamsRows(signal, len, numOfFreqBins, timeInterval, parameter, firstRow, rowCount, result);
}
