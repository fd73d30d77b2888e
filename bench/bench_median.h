// The middle of a benchmark's repeated figures, which one slow moment of a
// shared machine does not move as it moves a mean.
#pragma once

#include <algorithm>
#include <vector>

inline double Median(std::vector<double> v) {
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 == 1 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}
