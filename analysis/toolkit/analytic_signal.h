// Analytic signal and the lag structure shared by the Wigner-Ville, Choi-Williams
// and cone-shaped distributions.
#pragma once

#include "analysis/toolkit/fft_plans.h"

namespace spt_detail {

// The analytic signal z of x (len values), with Re z = x: FFT of length len,
// keep X[0] (and X[len/2] for even len), double X[1 .. ceil(len/2) - 1], zero the
// rest, inverse FFT. With analytic 0, z = x (imaginary part 0). Empty when there
// was no memory for a transform (or x is null, len < 1): never a stand-in. z
// and the transforms' buffers are pooled scratch (fft_plans.h), so that a
// long record's pages are not faulted in afresh on every call.
Scratch<cplx> AnalyticSignal(const double* x, int len, int analytic);

// AnalyticSignal of checked arguments into z: SptSuccess, or SptOutOfMemory
// when there was no memory for it (z then unspecified).
int MakeAnalyticSignal(const double* x, int len, int analytic, Scratch<cplx>& z);

}  // namespace spt_detail
