// Analytic signal by the one-sided spectrum (Marple's discrete construction):
//   X[k] = Σ_m x[m] e^{-i2πkm/L}
//   Z[0] = X[0];  Z[k] = 2·X[k] for 1 ≤ k ≤ ⌈L/2⌉ - 1;  Z[L/2] = X[L/2] if L is even;
//   Z[k] = 0 for the rest;   z[m] = (1/L) Σ_k Z[k] e^{+i2πkm/L}.
// Its real part is x again up to rounding; it is set to x exactly so that the
// distributions built on z see the caller's samples and nothing else.
#include "analysis/toolkit/analytic_signal.h"

#include "analysis/toolkit/fft_plans.h"

#include <cstddef>

namespace spt_detail {

std::vector<std::complex<double>> AnalyticSignal(const double* x, int len, int analytic) {
    std::vector<std::complex<double>> z;
    if (x == nullptr || len < 1) return z;
    const std::size_t n = static_cast<std::size_t>(len);
    z.resize(n);
    if (analytic == 0) {
        for (std::size_t m = 0; m < n; ++m) z[m] = {x[m], 0.0};
        return z;
    }

    RealBuffer in = MakeRealBuffer(n);
    ComplexBuffer spectrum = MakeComplexBuffer(n);
    ComplexBuffer time = MakeComplexBuffer(n);
    if (!in || !spectrum || !time) {
        z.clear();
        return z;
    }
    for (std::size_t m = 0; m < n; ++m) in[m] = x[m];
    // The real transform fills Z[0 .. L/2]; the doubling and the zeroed upper
    // half are applied in place.
    ForwardReal(len, in.get(), spectrum.get());
    const std::size_t half = n / 2;            // index of the Nyquist bin when L is even
    const std::size_t positiveEnd = (n + 1) / 2; // ⌈L/2⌉: first index not doubled
    for (std::size_t k = 1; k < positiveEnd; ++k) spectrum[k] *= 2.0;
    const std::size_t zeroFrom = (n % 2 == 0) ? half + 1 : positiveEnd;
    for (std::size_t k = zeroFrom; k < n; ++k) spectrum[k] = 0.0;
    InverseComplex(len, spectrum.get(), time.get());

    const double scale = 1.0 / static_cast<double>(len);
    for (std::size_t m = 0; m < n; ++m) z[m] = {x[m], time[m].imag() * scale};
    return z;
}

}  // namespace spt_detail
