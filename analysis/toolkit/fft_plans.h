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
// Real forward: in n reals, out n/2 + 1 complex values.
void ForwardReal(int n, double* in, cplx* out);
// Hermitian inverse: in n/2 + 1 complex values (overwritten), out n reals.
void InverseToReal(int n, cplx* in, double* out);
void ForwardComplex(int n, cplx* in, cplx* out);
void InverseComplex(int n, cplx* in, cplx* out);

}  // namespace spt_detail
