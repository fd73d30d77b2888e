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


// Scratch of one call: n values aligned as the transforms want them, not
// initialised, given back when the Scratch goes. A buffer of a
// mebibyte or more goes to a pool that keeps it for a later call (from any
// thread) instead of returning it to the system: the allocator maps buffers
// that large afresh on every call, and faulting their pages in cost more than
// the transforms on them (about 37 000 faults per analytic signal of 2^22
// samples); a kept buffer of 8 MiB or more is on huge pages
// (huge_pages.h). The pool keeps at most kScratchKeptBytes; ReleaseScratch
// empties it. Empty (data() null) when there was no memory. Counts one step
// of the failure seam below per Scratch made, kept memory or not. T is double
// or cplx.
template <typename T>
class Scratch {
public:
    Scratch() = default;
    explicit Scratch(std::size_t n);
    Scratch(Scratch&& other) noexcept { *this = static_cast<Scratch&&>(other); }
    Scratch& operator=(Scratch&& other) noexcept;
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    ~Scratch();

    T* data() const { return data_; }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    T& operator[](std::size_t k) const { return data_[k]; }
    T* begin() const { return data_; }
    T* end() const { return data_ + size_; }

private:
    T* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t bytes_ = 0;  // what the buffer holds, at least size_ values
};
extern template class Scratch<double>;
extern template class Scratch<cplx>;

// The most the pool keeps between calls: the buffers of two of the largest
// signals a kernel takes at once (2^22 samples' analytic signal and its
// transforms make 128 MiB), or several smaller ones.
constexpr std::size_t kScratchKeptBytes = std::size_t{384} << 20;
// Gives every kept buffer back to the system.
void ReleaseScratch();
// The bytes the pool keeps now (for the tests).
std::size_t KeptScratchBytes();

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
