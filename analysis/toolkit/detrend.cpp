// Wavelet detrending.
//
// The trend is the wavelet approximation of x at depth J, reconstructed from the
// approximation alone (every detail set to 0); the detrended signal is the rest:
//   a_0 = x̃ (x extended by the mode), a_j = analysis low-pass of a_{j−1}, j = 1 .. J,
//   r_J = a_J, r_{j−1} = synthesis low-pass of r_j, trend = r_0 on 0 .. L−1,
//   detrend = x − trend,
// with the one-level operations of wavelet_detail.h: decimated for shift 0,
// undecimated à trous (filters upsampled by 2^(j−1) at level j, the two
// decimation phases averaged) for shift 1. The shift-invariant trend is a fixed
// linear filter of x̃, so it moves with the signal.
//
// Depth: with F the longest of the four filters, J_max is the largest J with
// 2^J·(F − 1) ≤ L, at least 1, and J = 1 + round(level·(J_max − 1)): level 0 the
// shallowest trend (one level), level 1 the deepest.
//
// Boundaries: x is extended by the mode over every index the cascade reaches
// from the output samples 0 .. L−1; each level is computed only over the
// indices the next one needs, so the cost is O(L·F·J) (undecimated) or O(L·F)
// (decimated). The extrapolating modes (spline, first and second derivative)
// extend each level a_j, j ≥ 1, again from its own samples (those standing
// for 0 .. L−1, followed through the filter's centre ⌊F0/2⌋), as a
// straight or parabolic continuation of a raw end would otherwise dominate
// the deep levels; the other modes keep the one extension of x, which is
// exact for periodic signals. With SptUserDefined, init holds the L samples before x
// (init[L−1] just before x[0]) and final the L samples after it (final[0] just
// after x[L−1]); either may be null, and samples beyond them are 0.
#include "analysis/toolkit/detrend.h"

#include "analysis/toolkit/extension.h"
#include "analysis/toolkit/finite_values.h"
#include "analysis/toolkit/wavelet_detail.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <new>
#include <utility>
#include <vector>

namespace {

long long FloorDiv(long long a, long long b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }
long long CeilDiv(long long a, long long b) { return -FloorDiv(-a, b); }

} // namespace

namespace kestrel::wavelet {

long long BankDelay(const SptFilter& analysis, const SptFilter& synthesis)
{
    const int size = std::max(analysis.lowLen + synthesis.lowLen, analysis.highLen + synthesis.highLen) - 1;
    std::vector<double> c(static_cast<size_t>(std::max(size, 1)), 0.0);
    for (int i = 0; i < analysis.lowLen; ++i)
        for (int k = 0; k < synthesis.lowLen; ++k) c[i + k] += analysis.lowPass[i] * synthesis.lowPass[k];
    for (int i = 0; i < analysis.highLen; ++i)
        for (int k = 0; k < synthesis.highLen; ++k) c[i + k] += analysis.highPass[i] * synthesis.highPass[k];
    long long best = 0;
    for (size_t p = 1; p < c.size(); ++p)
        if (std::fabs(c[p]) > std::fabs(c[best])) best = static_cast<long long>(p);
    return best;
}

Segment Analyse(const double* f, int flen, const Segment& in, bool decimate, long long u, long long lo,
                long long hi)
{
    const long long s = decimate ? 2 : 1;
    if (decimate) u = 1;
    Segment out;
    out.first = lo;
    out.values.assign(static_cast<size_t>(hi - lo + 1), 0.0);
    if (in.values.empty()) return out;
    const long long first = in.first;
    const long long last = in.Last();
    const double* a = in.values.data();
    for (long long n = lo; n <= hi; ++n) {
        const long long centre = s * n + (decimate ? 1 : 0);
        const long long kmin = std::max<long long>(0, CeilDiv(centre - last, u));
        const long long kmax = std::min<long long>(flen - 1, FloorDiv(centre - first, u));
        double sum = 0.0;
        for (long long k = kmin; k <= kmax; ++k) sum += f[k] * a[centre - u * k - first];
        out.values[static_cast<size_t>(n - lo)] = sum;
    }
    return out;
}

void Synthesise(const double* g, int glen, const Segment& in, bool decimate, long long u, long long delay,
                Segment* out)
{
    if (in.values.empty()) return;
    const long long first = in.first;
    const long long last = in.Last();
    const double* v = in.values.data();
    const long long count = static_cast<long long>(out->values.size());
    for (long long i = 0; i < count; ++i) {
        const long long m = out->first + i;
        double sum = 0.0;
        if (decimate) {
            const long long t = m + delay - 1; // v index (t − k)/2 for even t − k
            long long kmin = std::max<long long>(0, t - 2 * last);
            const long long kmax = std::min<long long>(glen - 1, t - 2 * first);
            if (((t - kmin) & 1) != 0) ++kmin;
            for (long long k = kmin; k <= kmax; k += 2) sum += g[k] * v[(t - k) / 2 - first];
        } else {
            const long long t = m + u * delay; // v index t − u·k
            const long long kmin = std::max<long long>(0, CeilDiv(t - last, u));
            const long long kmax = std::min<long long>(glen - 1, FloorDiv(t - first, u));
            for (long long k = kmin; k <= kmax; ++k) sum += g[k] * v[t - u * k - first];
            sum *= 0.5;
        }
        out->values[static_cast<size_t>(i)] += sum;
    }
}

} // namespace kestrel::wavelet

namespace {

constexpr int kMaxTaps = 1024;
constexpr int kMaxDepth = 40;

// SptExtendSignal over any count, in pieces of at most INT_MAX samples.
int Extend(const double* x, int len, int extension, const double* init, const double* final, long long first,
           size_t count, double* out)
{
    for (size_t done = 0; done < count;) {
        const int piece = static_cast<int>(std::min<size_t>(INT_MAX, count - done));
        const int status = SptExtendSignal(x, len, extension, init, len, final, len,
                                           first + static_cast<long long>(done), piece, out + done);
        if (status != SptSuccess) return status;
        done += static_cast<size_t>(piece);
    }
    return SptSuccess;
}

// Replaces the samples of a outside ownLo .. ownHi by the extension of those
// inside: an extrapolating mode then starts again from each level's smoothed
// ends instead of reaching far from the signal's raw end samples.
int ReextendOutside(kestrel::wavelet::Segment* a, long long ownLo, long long ownHi, int extension)
{
    ownLo = std::max(ownLo, a->first);
    ownHi = std::min(ownHi, a->Last());
    if (ownLo > ownHi || ownHi - ownLo + 1 > INT_MAX) return SptSuccess;
    const int n = static_cast<int>(ownHi - ownLo + 1);
    const double* own = a->values.data() + (ownLo - a->first);
    int status = Extend(own, n, extension, nullptr, nullptr, a->first - ownLo,
                        static_cast<size_t>(ownLo - a->first), a->values.data());
    if (status != SptSuccess) return status;
    return Extend(own, n, extension, nullptr, nullptr, n, static_cast<size_t>(a->Last() - ownHi),
                  a->values.data() + (ownHi + 1 - a->first));
}

int CheckFilter(const double* c, int n)
{
    if (c == nullptr) return SptNullPointer;
    if (n < 1 || n > kMaxTaps) return SptInvalidLength;
    if (!spt_detail::AllFinite(c, static_cast<size_t>(n))) return SptNonFiniteInput;
    return SptSuccess;
}

int CheckBank(const SptFilter* f)
{
    if (f == nullptr) return SptNullPointer;
    const int low = CheckFilter(f->lowPass, f->lowLen);
    return low != SptSuccess ? low : CheckFilter(f->highPass, f->highLen);
}

} // namespace

int SptDetrend(const double* x, int len, double level, int extension, const double* init,
               const double* final, const SptFilter* analysisFilter,
               const SptFilter* synthesisFilter, int shift, double* detrend, double* trend)
{
    using namespace kestrel::wavelet;
    if (x == nullptr || detrend == nullptr || trend == nullptr) return SptNullPointer;
    if (int s = CheckBank(analysisFilter); s != SptSuccess) return s;
    if (int s = CheckBank(synthesisFilter); s != SptSuccess) return s;
    if (!std::isfinite(level) || level < 0.0 || level > 1.0) return SptInvalidParameter;
    if (extension < SptZeroPadding || extension > SptSecondDerivative) return SptInvalidParameter;
    if (shift != 0 && shift != 1) return SptInvalidParameter;
    const int taps = std::max({analysisFilter->lowLen, analysisFilter->highLen, synthesisFilter->lowLen,
                               synthesisFilter->highLen});
    if (len < 1 || len < taps) return SptInvalidLength;
    if (!spt_detail::AllFinite(x, static_cast<size_t>(len))) return SptNonFiniteInput;
    if (extension == SptUserDefined && init != nullptr && final != nullptr &&
        (!spt_detail::AllFinite(init, static_cast<size_t>(len)) ||
         !spt_detail::AllFinite(final, static_cast<size_t>(len))))
        return SptNonFiniteInput;

    try {
        const bool decimate = shift == 0;
        const long long L = len;
        const long long span = std::max(taps - 1, 1);
        int jMax = 1;
        while (jMax < kMaxDepth && (span << (jMax + 1)) <= L) ++jMax;
        const int depth = 1 + static_cast<int>(std::lround(level * (jMax - 1)));

        const double* h0 = analysisFilter->lowPass;
        const long long f0 = analysisFilter->lowLen;
        const double* g0 = synthesisFilter->lowPass;
        const long long g0Len = synthesisFilter->lowLen;
        const long long delay = BankDelay(*analysisFilter, *synthesisFilter);

        // Index ranges each level needs, from the output 0 .. L−1 backwards.
        std::vector<long long> rlo(depth + 1), rhi(depth + 1), alo(depth + 1), ahi(depth + 1);
        rlo[0] = 0;
        rhi[0] = L - 1;
        for (int j = 1; j <= depth; ++j) {
            const long long u = 1LL << (j - 1);
            if (decimate) {
                rlo[j] = FloorDiv(rlo[j - 1] + delay - 1 - (g0Len - 1), 2);
                rhi[j] = FloorDiv(rhi[j - 1] + delay - 1, 2);
            } else {
                rlo[j] = rlo[j - 1] + u * (delay - (g0Len - 1));
                rhi[j] = rhi[j - 1] + u * delay;
            }
        }
        alo[depth] = rlo[depth];
        ahi[depth] = rhi[depth];
        for (int j = depth; j >= 1; --j) {
            const long long u = 1LL << (j - 1);
            alo[j - 1] = decimate ? 2 * alo[j] + 1 - (f0 - 1) : alo[j] - u * (f0 - 1);
            ahi[j - 1] = decimate ? 2 * ahi[j] + 1 : ahi[j];
        }

        Segment a;
        a.first = alo[0];
        a.values.resize(static_cast<size_t>(ahi[0] - alo[0] + 1));
        int status = Extend(x, len, extension, init, final, a.first, a.values.size(), a.values.data());
        if (status != SptSuccess) return status;
        // The samples of each level that stand for the signal itself ("own"),
        // followed through the filter's centre.
        const bool reextend =
            extension == SptSpline || extension == SptFirstDerivative || extension == SptSecondDerivative;
        const long long centre = f0 / 2;
        long long ownLo = 0, ownHi = L - 1;
        for (int j = 1; j <= depth; ++j) {
            const long long u = 1LL << (j - 1);
            if (reextend && j > 1) {
                status = ReextendOutside(&a, ownLo, ownHi, extension);
                if (status != SptSuccess) return status;
            }
            a = Analyse(h0, static_cast<int>(f0), a, decimate, u, alo[j], ahi[j]);
            if (decimate) {
                ownLo = CeilDiv(ownLo + centre - 1, 2);
                ownHi = std::max(ownLo, FloorDiv(ownHi + centre - 1, 2));
            } else {
                ownLo += u * centre;
                ownHi += u * centre;
            }
        }
        for (int j = depth; j >= 1; --j) {
            Segment r;
            r.first = rlo[j - 1];
            r.values.assign(static_cast<size_t>(rhi[j - 1] - rlo[j - 1] + 1), 0.0);
            Synthesise(g0, static_cast<int>(g0Len), a, decimate, 1LL << (j - 1), delay, &r);
            a = std::move(r);
        }
        // A trend that overflowed (samples near the largest double) is refused
        // before anything is written.
        if (!spt_detail::AllFinite(a.values.data(), static_cast<size_t>(len))) return SptResultNotFinite;
        for (int i = 0; i < len; ++i) {
            const double t = a.values[static_cast<size_t>(i)];
            detrend[i] = x[i] - t;
            trend[i] = t;
        }
        if (!spt_detail::AllFinite(detrend, static_cast<size_t>(len))) return SptResultNotFinite;
        return SptSuccess;
    } catch (const std::bad_alloc&) {
        return SptOutOfMemory;
    } catch (...) {
        return SptOutOfMemory;
    }
}
