// Blocks of many megabytes written soon after they are obtained: a signal
// read, a result, a picture. With pages of 4 KiB every page's first write is
// a fault, and on a virtual machine a fault is dear (an hour of audio read
// into doubles faults a third of a million times). Asked for huge pages, the
// system backs such a block 2 MiB at a time. Only advice: where it is not
// followed, nothing else changes.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

inline constexpr std::size_t kHugePage = std::size_t{2} << 20;

// Advises huge pages for the whole pages of [block, block + bytes), when
// there are enough of them to matter.
inline void AdviseHugePages(void* block, std::size_t bytes) {
#ifdef MADV_HUGEPAGE
    constexpr std::size_t kWorthIt = std::size_t{8} << 20;
    const long page = sysconf(_SC_PAGESIZE);
    if (block == nullptr || bytes < kWorthIt || page <= 0) return;
    const auto first = reinterpret_cast<std::uintptr_t>(block);
    const std::uintptr_t start = (first + page - 1) / page * page;
    const std::uintptr_t end = (first + bytes) / page * page;
    if (end > start) madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
#else
    (void)block, (void)bytes;
#endif
}

// bytes (rounded up to whole huge pages) aligned to a huge page and advised
// so; null when the system has no memory for it. Given back with std::free.
inline void* HugePageBlock(std::size_t bytes) {
    const std::size_t whole = (bytes + kHugePage - 1) / kHugePage * kHugePage;
    void* block = std::aligned_alloc(kHugePage, whole == 0 ? kHugePage : whole);
#ifdef MADV_HUGEPAGE
    if (block != nullptr) madvise(block, whole == 0 ? kHugePage : whole, MADV_HUGEPAGE);
#endif
    return block;
}
