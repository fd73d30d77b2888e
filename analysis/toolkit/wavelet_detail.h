// Building blocks of the two-band wavelet transforms used by the detrending
// (and by the tests of the filter banks). Internal to the toolkit.
//
// Filters as in data/wavelets/README.md: analysis h0, h1 and synthesis g0, g1,
// applied as convolutions. The bank's delay D is the index of the peak of
// c = h0 ∗ g0 + h1 ∗ g1, which is 2·δ[n − D] for a perfect-reconstruction bank.
//
// One level, on a level's samples a[n] (any integer n; 0 where not stored):
//   decimated     analysis   v[n] = Σ_k h[k]·a[2n + 1 − k]
//                 synthesis  y[m] = Σ_{k : m + D − k odd} g[k]·v[(m + D − k − 1)/2]
//                 (the odd samples of the full convolution are kept, so that
//                 Haar pairs a[2n] with a[2n + 1])
//   undecimated   analysis   v[n] = Σ_k h[k]·a[n − u·k]          (à trous, u = 2^(j−1) at level j)
//                 synthesis  y[m] = ½ Σ_k g[k]·v[m + u·(D − k)]
// With both branches, y = a (the decimated aliasing cancels for a
// perfect-reconstruction bank; the ½ averages the two decimation phases).
#pragma once

#include "analysis/toolkit/spt_types.h"

#include <vector>

namespace kestrel::wavelet {

// Samples first .. first + values.size() − 1 of one level.
struct Segment {
    long long first = 0;
    std::vector<double> values;
    long long Last() const { return first + static_cast<long long>(values.size()) - 1; }
};

// The delay D of the bank (analysis h0, h1; synthesis g0, g1).
long long BankDelay(const SptFilter& analysis, const SptFilter& synthesis);

// v[n] for n = lo .. hi of one analysis filter f (flen taps) applied to in.
Segment Analyse(const double* f, int flen, const Segment& in, bool decimate, long long u, long long lo,
                long long hi);

// Adds the synthesis of in through g (glen taps) to out, over out's samples.
void Synthesise(const double* g, int glen, const Segment& in, bool decimate, long long u, long long delay,
                Segment* out);

} // namespace kestrel::wavelet
