// Boundary extension of a signal x[0 .. L-1]: the value x̃[k] for any index k.
//
//   SptZeroPadding       x̃[k] = 0 outside 0 .. L-1.
//   SptSymmetric         half-sample symmetric: x̃[-1-k] = x[k], x̃[L+k] = x[L-1-k],
//                        repeated, so x̃ has period 2L: with m = k mod 2L,
//                        x̃[k] = x[m] for m < L and x[2L-1-m] otherwise (valid for L = 1).
//   SptPeriodic          x̃[k] = x[k mod L].
//   SptFirstDerivative   the straight line through the two end samples:
//                        x̃[k] = x[0] + k·(x[1] - x[0]) for k < 0,
//                        x̃[k] = x[L-1] + (k-L+1)·(x[L-1] - x[L-2]) for k ≥ L;
//                        with L = 1 the constant x[0].
//   SptSecondDerivative  the parabola through the three end samples: with
//                        y0, y1, y2 = x[0], x[1], x[2] and t = k (left end), or
//                        y0, y1, y2 = x[L-1], x[L-2], x[L-3] and t = L-1-k (right end),
//                        x̃[k] = y0·(t-1)(t-2)/2 − y1·t(t-2) + y2·t(t-1)/2;
//                        with L = 2 the straight line, with L = 1 the constant.
//   SptSpline            the natural cubic spline through the last M = min(L, 32)
//                        samples at each end (knots at the sample indices, zero
//                        second derivative at both ends of those M samples),
//                        continued beyond the end along its end tangent, as a
//                        natural spline continues: x̃[k] = x[0] + k·s0 for k < 0,
//                        x̃[k] = x[L-1] + (k-L+1)·s1 for k ≥ L, s0, s1 the spline's
//                        end slopes. The extension is twice continuously
//                        differentiable across the end. M = 32 keeps each call
//                        O(1): the influence of a sample on the end slope of a
//                        natural spline falls by a factor 2 - √3 ≈ 0.27 per
//                        knot, so farther samples change it by less than 1e-17.
//                        With L = 1 the constant, with L = 2 the straight line.
//   SptUserDefined       x̃[k] = init[initLen + k] for -initLen ≤ k < 0,
//                        x̃[k] = final[k - L] for L ≤ k < L + finalLen,
//                        0 for every other outside index or a null init / final.
#include "analysis/toolkit/extension.h"

#include <climits>

namespace {

constexpr int kSplineKnots = 32;

// End slope at knot 0 of the natural cubic spline through y[0 .. n-1], unit
// spacing; y is read through stride so that the right end can be read backwards
// (a negative stride) as a left end: the slope is then with respect to the
// reversed index.
double NaturalSplineStartSlope(const double* y, int n, int stride)
{
    if (n < 2) return 0.0;
    if (n == 2) return y[stride] - y[0];
    // Second derivatives M[1 .. n-2] (M[0] = M[n-1] = 0) solve
    // M[i-1] + 4·M[i] + M[i+1] = 6·(y[i-1] - 2·y[i] + y[i+1]); Thomas algorithm.
    double c[kSplineKnots];
    double d[kSplineKnots];
    const int m = n - 2;
    for (int i = 0; i < m; ++i) {
        const int k = i + 1;
        const double rhs = 6.0 * (y[(k - 1) * stride] - 2.0 * y[k * stride] + y[(k + 1) * stride]);
        if (i == 0) {
            c[0] = 1.0 / 4.0;
            d[0] = rhs / 4.0;
        } else {
            const double denom = 4.0 - c[i - 1];
            c[i] = 1.0 / denom;
            d[i] = (rhs - d[i - 1]) / denom;
        }
    }
    double next = d[m - 1];
    for (int i = m - 2; i >= 0; --i) next = d[i] - c[i] * next;
    // next is M[1]; the slope at knot 0 is (y1 - y0) - (2·M0 + M1)/6.
    return (y[stride] - y[0]) - next / 6.0;
}

double Parabola(double y0, double y1, double y2, double t)
{
    return y0 * (t - 1.0) * (t - 2.0) / 2.0 - y1 * t * (t - 2.0) + y2 * t * (t - 1.0) / 2.0;
}

} // namespace

int SptExtendSignal(const double* x, int len, int extension, const double* init, int initLen,
                    const double* final, int finalLen, long long first, int count, double* out)
{
    if (x == nullptr || out == nullptr) return SptNullPointer;
    if (len < 1 || count < 0) return SptInvalidLength;
    if (extension < SptZeroPadding || extension > SptSecondDerivative) return SptInvalidParameter;
    if (count > 0 && first > LLONG_MAX - (count - 1)) return SptInvalidParameter;

    const long long L = len;
    double leftSlope = 0.0;
    double rightSlope = 0.0;
    if (extension == SptSpline) {
        const int m = len < kSplineKnots ? len : kSplineKnots;
        leftSlope = NaturalSplineStartSlope(x, m, 1);
        // Read backwards from x[L-1]: the slope found is d/d(-k), hence the sign.
        rightSlope = -NaturalSplineStartSlope(x + (len - 1), m, -1);
    }
    if (init == nullptr || initLen < 0) initLen = 0;
    if (final == nullptr || finalLen < 0) finalLen = 0;

    for (int i = 0; i < count; ++i) {
        const long long k = first + i;
        if (k >= 0 && k < L) {
            out[i] = x[k];
            continue;
        }
        const bool before = k < 0;
        double v = 0.0;
        switch (extension) {
        case SptZeroPadding:
            break;
        case SptSymmetric: {
            long long m = k % (2 * L);
            if (m < 0) m += 2 * L;
            v = m < L ? x[m] : x[2 * L - 1 - m];
            break;
        }
        case SptPeriodic: {
            long long m = k % L;
            if (m < 0) m += L;
            v = x[m];
            break;
        }
        case SptSpline:
            v = before ? x[0] + static_cast<double>(k) * leftSlope
                       : x[L - 1] + static_cast<double>(k - L + 1) * rightSlope;
            break;
        case SptFirstDerivative:
            if (len == 1) {
                v = x[0];
            } else if (before) {
                v = x[0] + static_cast<double>(k) * (x[1] - x[0]);
            } else {
                v = x[L - 1] + static_cast<double>(k - L + 1) * (x[L - 1] - x[L - 2]);
            }
            break;
        case SptSecondDerivative:
            if (len == 1) {
                v = x[0];
            } else if (len == 2) {
                v = before ? x[0] + static_cast<double>(k) * (x[1] - x[0])
                           : x[1] + static_cast<double>(k - 1) * (x[1] - x[0]);
            } else if (before) {
                v = Parabola(x[0], x[1], x[2], static_cast<double>(k));
            } else {
                v = Parabola(x[L - 1], x[L - 2], x[L - 3], static_cast<double>(L - 1 - k));
            }
            break;
        case SptUserDefined:
            if (before) {
                // k ≥ -initLen written as initLen + k ≥ 0 without overflow for far k.
                if (k >= -static_cast<long long>(initLen)) v = init[initLen + k];
            } else if (k - L < finalLen) {
                v = final[k - L];
            }
            break;
        default:
            break;
        }
        out[i] = v;
    }
    return SptSuccess;
}
