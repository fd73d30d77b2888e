// Small signals and measurements shared by the tests of the time-frequency
// kernels. Frequencies are in units of the sampling rate.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <limits>
#include <numbers>
#include <vector>

#include "analysis/toolkit/spt_types.h"
#include "analysis/toolkit/wigner_ville.h"

namespace tf_test {

constexpr double kPi = std::numbers::pi;
constexpr double kGuard = -12345.0;
constexpr double kDefaultAlpha = 0.000001;  // the panel's default kernel parameter

// Sum of unit cosines at the given frequencies, all with phase 0.3.
inline std::vector<double> Tones(int L, std::initializer_list<double> freqs) {
    std::vector<double> x(L, 0.0);
    for (double f : freqs) {
        for (int k = 0; k < L; ++k) x[k] += std::cos(2 * kPi * f * k + 0.3);
    }
    return x;
}

// Linear chirp from f0 to f1 over L samples: f(k) = f0 + (f1 - f0)·k/L.
inline std::vector<double> Chirp(int L, double f0, double f1) {
    std::vector<double> x(L);
    for (int k = 0; k < L; ++k) x[k] = std::cos(2 * kPi * (f0 * k + (f1 - f0) * k * k / (2.0 * L)));
    return x;
}

inline int ArgMax(const double* row, int C) {
    return static_cast<int>(std::max_element(row, row + C) - row);
}

// Decibels of a ratio of distribution values, as the image's decibel scale has them.
inline double Db(double ratio) { return 20.0 * std::log10(ratio); }

// The signature the Choi-Williams and cone-shaped distributions share.
using LagDistribution = int (*)(const double* x, int len, int numOfFreqBins, int timeInterval,
                                double parameter, int analyticalSignal, double* result);

// Runs a distribution into a buffer with a guard value on each side and checks
// that it succeeds and writes only the documented (L/Δ)·(bins/2) values.
inline std::vector<double> RunGuarded(LagDistribution distribution, const std::vector<double>& x,
                                      int bins, int dt, double alpha, int analytic) {
    const int L = static_cast<int>(x.size());
    const int size = (L / dt) * (bins / 2);
    std::vector<double> out(size + 2, kGuard);
    EXPECT_EQ(distribution(x.data(), L, bins, dt, alpha, analytic, out.data() + 1), SptSuccess);
    EXPECT_EQ(out.front(), kGuard);
    EXPECT_EQ(out.back(), kGuard);
    return std::vector<double>(out.begin() + 1, out.end() - 1);
}

inline std::vector<double> RunWv(const std::vector<double>& x, int bins, int dt, int analytic) {
    const int L = static_cast<int>(x.size());
    std::vector<double> out((L / dt) * (bins / 2));
    EXPECT_EQ(SptRealWignerVilleDistribution(x.data(), L, bins, dt, analytic, out.data()),
              SptSuccess);
    return out;
}

// Over the interior rows: the largest value at the middle column between two
// tones, and the smallest value at the tones' own columns.
struct CrossTerm {
    double cross, autoTerm;
};
inline CrossTerm MeasureTwoTones(const std::vector<double>& out, int L, int C, int dt, double fa,
                                 double fb) {
    const int a = std::lround(fa * 2 * C), b = std::lround(fb * 2 * C);
    const int mid = std::lround((fa + fb) * C);
    CrossTerm m{0.0, std::numeric_limits<double>::max()};
    for (int i = 0; i < L / dt; ++i) {
        const int n = i * dt;
        if (n < C / 2 || n > L - 1 - C / 2) continue;
        const double* row = &out[i * C];
        m.cross = std::max(m.cross, std::abs(row[mid]));
        m.autoTerm = std::min({m.autoTerm, row[a], row[b]});
    }
    return m;
}

}  // namespace tf_test
