// Window functions. All four are the symmetric (filter-design) forms: with
// θ_k = 2πk/(n-1), k = 0 .. n-1, each is a cosine sum
//   w[k] = a0 - a1·cos θ_k + a2·cos 2θ_k - a3·cos 3θ_k
// so that w[k] = w[n-1-k]. The coefficients sum to 1, so the peak at
// k = (n-1)/2 is exactly 1 for odd n; for even n the two middle values are
// equal and just below 1. n = 1 gives the single weight 1.
//
//   Hanning          a = (0.5, 0.5, 0, 0)                      ends 0
//   Hamming          a = (0.54, 0.46, 0, 0)                    ends 0.08
//   Blackman         a = (0.42, 0.5, 0.08, 0)                  ends 0 (to rounding)
//   Blackman-Harris  a = (0.35875, 0.48829, 0.14128, 0.01168)  ends 6e-5
//                    (the 4-term, -92 dB form of Harris 1978)
#include "analysis/toolkit/windows.h"

#include "analysis/toolkit/finite_values.h"
#include "analysis/toolkit/spt_types.h"

#include <cmath>
#include <numbers>

namespace {

int ApplyCosineSum(double* x, int n, double a0, double a1, double a2, double a3) {
    if (x == nullptr) return SptNullPointer;
    if (n < 1) return SptInvalidLength;
    if (!spt_detail::AllFinite(x, static_cast<std::size_t>(n))) return SptNonFiniteInput;
    if (n == 1) return SptSuccess;  // w[0] = 1: the limit of every form
    const double step = 2.0 * std::numbers::pi / static_cast<double>(n - 1);
    for (int k = 0; k < n; ++k) {
        // Both halves use the same angle, so w[k] and w[n-1-k] agree to the bit.
        const int m = k <= (n - 1) / 2 ? k : n - 1 - k;
        const double theta = step * m;
        const double w = a0 - a1 * std::cos(theta) + a2 * std::cos(2.0 * theta) -
                         a3 * std::cos(3.0 * theta);
        x[k] *= w;
    }
    return SptSuccess;
}

}  // namespace

int HanWin(double* x, int n) { return ApplyCosineSum(x, n, 0.5, 0.5, 0.0, 0.0); }

int HamWin(double* x, int n) { return ApplyCosineSum(x, n, 0.54, 0.46, 0.0, 0.0); }

int BlkHarrisWin(double* x, int n) {
    return ApplyCosineSum(x, n, 0.35875, 0.48829, 0.14128, 0.01168);
}

int BkmanWin(double* x, int n) { return ApplyCosineSum(x, n, 0.42, 0.5, 0.08, 0.0); }
