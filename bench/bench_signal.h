// The benchmarks' signal: two chirps and a tone, something with structure,
// so that no branch of a kernel is trivially short.
#pragma once

#include <cmath>
#include <numbers>
#include <vector>

inline std::vector<double> BenchSignal(int len) {
    std::vector<double> x(len);
    for (int m = 0; m < len; ++m) {
        const double t = static_cast<double>(m) / len;
        x[m] = std::cos(2 * std::numbers::pi * (0.05 * m + 0.15 * m * t)) +
               0.5 * std::sin(2 * std::numbers::pi * 0.31 * m) +
               0.3 * std::cos(2 * std::numbers::pi * (0.4 * m - 0.1 * m * t));
    }
    return x;
}
