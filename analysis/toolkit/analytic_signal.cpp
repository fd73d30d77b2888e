// Analytic signal by the one-sided spectrum (Marple's discrete construction):
//   X[k] = Σ_m x[m] e^{-i2πkm/L}
//   Z[0] = X[0];  Z[k] = 2·X[k] for 1 ≤ k ≤ ⌈L/2⌉ - 1;  Z[L/2] = X[L/2] if L is even;
//   Z[k] = 0 for the rest;   z[m] = (1/L) Σ_k Z[k] e^{+i2πkm/L}.
// Its real part is x again up to rounding; it is set to x exactly so that the
// distributions built on z see the caller's samples and nothing else.
#include "analysis/toolkit/analytic_signal.h"

#include "analysis/toolkit/spt_types.h"

#include "analysis/toolkit/fft_plans.h"

#include <cstddef>

namespace spt_detail {

Scratch<cplx> AnalyticSignal(const double* x, int len, int analytic) {
    if (x == nullptr || len < 1) return {};
    const std::size_t n = static_cast<std::size_t>(len);
    Scratch<cplx> z(n);
    if (z.empty()) return z;
    if (analytic == 0) {
        for (std::size_t m = 0; m < n; ++m) z[m] = {x[m], 0.0};
        return z;
    }

    // z = x + i·y with y the discrete Hilbert transform of x, which is real:
    //   Y[k] = -i·X[k] for 1 ≤ k ≤ ⌈L/2⌉ - 1,   Y[0] = Y[L/2] = 0,
    // and Hermitian beyond, so that X + iY is 2X, X or 0 as above. One real
    // forward and one inverse real transform, no complex one.
    Scratch<double> in(n);
    Scratch<cplx> spectrum(n / 2 + 1);
    if (in.empty() || spectrum.empty()) return {};
    for (std::size_t m = 0; m < n; ++m) in[m] = x[m];
    if (!ForwardReal(len, in.data(), spectrum.data())) return {};
    const std::size_t positiveEnd = (n + 1) / 2;  // ⌈L/2⌉: first index not doubled
    spectrum[0] = 0.0;
    for (std::size_t k = 1; k < positiveEnd; ++k)
        spectrum[k] = cplx(spectrum[k].imag(), -spectrum[k].real());  // -i·X[k]
    if (n % 2 == 0) spectrum[n / 2] = 0.0;
    if (!InverseToReal(len, spectrum.data(), in.data())) return {};

    const double scale = 1.0 / static_cast<double>(len);
    for (std::size_t m = 0; m < n; ++m) z[m] = {x[m], in[m] * scale};
    return z;
}

int MakeAnalyticSignal(const double* x, int len, int analytic, Scratch<cplx>& z) {
    z = AnalyticSignal(x, len, analytic);
    return static_cast<int>(z.size()) == len ? SptSuccess : SptOutOfMemory;
}

}  // namespace spt_detail
