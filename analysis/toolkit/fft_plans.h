// The toolkit's one door to FFTW: plans keyed by kind and size, made once under
// a mutex (planning is not thread-safe, executing a plan is) and run with the
// new-array execute functions. fft_plans.cpp is the only file that names fftw_.
//
// Buffers passed to the transforms must come from AllocReal / AllocComplex, so
// that their alignment matches the plans'.
#pragma once

#include <complex>
#include <cstddef>
#include <memory>

namespace spt_detail {

using cplx = std::complex<double>;

double* AllocReal(std::size_t n);
cplx* AllocComplex(std::size_t n);
void FreeBuffer(void* p);

struct BufferDeleter {
    void operator()(void* p) const { FreeBuffer(p); }
};
using RealBuffer = std::unique_ptr<double[], BufferDeleter>;
using ComplexBuffer = std::unique_ptr<cplx[], BufferDeleter>;
inline RealBuffer MakeRealBuffer(std::size_t n) { return RealBuffer(AllocReal(n)); }
inline ComplexBuffer MakeComplexBuffer(std::size_t n) { return ComplexBuffer(AllocComplex(n)); }

// Unnormalised transforms of size n (n >= 1):
//   X[j] = Σ_k x[k] e^{-i2πjk/n}   (forward)
//   x[k] = Σ_j X[j] e^{+i2πjk/n}   (inverse: n times the true inverse)
// Each returns true when out holds the transform, false when there was no
// plan for it (FFTW found no memory to make one: out is not written, and the
// caller's computation fails as out of memory). A plan that could not be made
// is not remembered, so a later call tries again.
// Real forward: in n reals, out n/2 + 1 complex values.
[[nodiscard]] bool ForwardReal(int n, double* in, cplx* out);
// Hermitian inverse: in n/2 + 1 complex values (overwritten), out n reals.
[[nodiscard]] bool InverseToReal(int n, cplx* in, double* out);
[[nodiscard]] bool ForwardComplex(int n, cplx* in, cplx* out);
[[nodiscard]] bool InverseComplex(int n, cplx* in, cplx* out);

// Test seam, for the tests of every kernel's failure path: after `steps` more
// plan look-ups and buffer allocations have succeeded, the next one fails as
// if memory were short (a transform returns false, an allocation null), and
// the seam disarms itself. A negative `steps` disarms it at once. Shared by
// all threads.
void FailStepAfter(long long steps);
// Whether the failure armed by FailStepAfter has yet to happen.
bool StepFailurePending();

}  // namespace spt_detail
