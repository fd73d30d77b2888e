// Hot loops built twice: for the baseline instruction set, and for processors
// with AVX2 and FMA, where a vector of four doubles is one register and a
// multiply-add one instruction. A kernel picks one build for the processor
// once and every worker runs it, so its result does not depend on their
// number. KESTREL_ISA=baseline keeps the baseline build on any processor: the
// tests run the kernels that way too, as a processor without AVX2 would.
#pragma once

#include <cstdlib>
#include <cstring>

#if defined(__x86_64__)
#define KESTREL_AVX2 [[gnu::target("avx2,fma")]]
#else
#define KESTREL_AVX2
#endif

// A vector of four doubles travels in one AVX register between functions built
// with AVX, and in memory between the others: a call from one build to the
// other reads garbage. So no such value crosses a call. Every helper of a loop
// built twice is inlined into the build that calls it, whatever the
// optimisation level: templates and functions carry [[gnu::always_inline]],
// and a lambda (its own function, built without AVX unless inlined) carries
// KESTREL_LANES_INLINE after its parameters. An optimised build would inline
// them anyway; an unoptimised one (Debug) does only when told.
#define KESTREL_LANES_INLINE __attribute__((always_inline))

namespace spt_detail {

// Four doubles: one AVX register, or two SSE2 ones in the baseline build.
using Lanes = double __attribute__((vector_size(4 * sizeof(double))));

// The AVX2 build of a loop where the processor runs it, else the baseline one.
template <typename Function>
Function ForProcessor(Function baseline, [[maybe_unused]] Function avx2) {
    if (const char* isa = std::getenv("KESTREL_ISA"); isa != nullptr && std::strcmp(isa, "baseline") == 0)
        return baseline;
#if defined(__x86_64__)
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma")) return avx2;
#endif
    return baseline;
}

}  // namespace spt_detail
