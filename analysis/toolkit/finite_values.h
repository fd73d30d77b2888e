// Finiteness of what goes into and comes out of a kernel: every kernel refuses
// a NaN or an infinity among its input samples (SptNonFiniteInput), and one
// whose result overflowed (samples of magnitude near 1e154 square past the
// largest double) says so (SptResultNotFinite) instead of returning success.
#pragma once

#include <cmath>
#include <cstddef>

namespace spt_detail {

inline bool AllFinite(const double* v, std::size_t n) {
    // Summing v·0 turns any NaN or infinity into NaN and keeps the loop free of
    // branches, so it vectorises; the result rows it checks are in cache.
    double probe = 0.0;
    for (std::size_t k = 0; k < n; ++k) probe += v[k] * 0.0;
    return probe == 0.0;
}

}  // namespace spt_detail
