// FFTW plan cache. Plans are keyed by (kind, n, in-place, aligned) and made once
// under a mutex, because FFTW's planner is not thread-safe while executing a
// finished plan is. The new-array execute functions then let any number of
// workers run the same plan on their own buffers.
//
// A plan made on aligned out-of-place arrays may only be run on arrays with the
// same alignment and the same in-place-ness, so a caller passing an offset
// pointer or the same array twice gets a plan made for that case instead of
// undefined behaviour.
#include "analysis/toolkit/fft_plans.h"

#include <fftw3.h>

#include <cstdlib>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <limits>
#include <map>
#include <mutex>
#include <tuple>
#include <utility>
#include <vector>

#include "analysis/toolkit/huge_pages.h"

namespace spt_detail {

namespace {

enum class Kind { ForwardReal, InverseToReal, ForwardComplex, InverseComplex };

int LargestPrimeFactor(int n) {
    int largest = 1;
    for (int p = 2; static_cast<long long>(p) * p <= n; ++p) {
        for (; n % p == 0; n /= p) largest = p;
    }
    return std::max(largest, n);
}

// FFTW's planner stops the process (a failed assertion) when an allocation of
// its own fails, instead of returning no plan: under a limit on the address
// space (ulimit -v) a long transform ended the program. Measured with FFTW
// 3.3: a plan of size n takes up to some 16·n bytes while it is made, and a
// large prime factor p (beyond FFTW's fixed-size pieces) up to some 81·p more
// for its own transforms. The planner is only called when that much address
// space, with a margin, can be reserved beside the arrays it is made on; the
// reservation is never touched, so it costs no memory, and it is given back
// at once.
bool RoomToPlan(int n) {
    const int p = LargestPrimeFactor(n);
    const std::size_t bytes =
        16 * static_cast<std::size_t>(n) + (p > 64 ? 96 * static_cast<std::size_t>(p) : 0);
    void* room = mmap(nullptr, bytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (room == MAP_FAILED) return false;
    munmap(room, bytes);
    return true;
}

struct Key {
    Kind kind;
    int n;
    bool inPlace;
    bool aligned;
    bool operator<(const Key& o) const {
        return std::tie(kind, n, inPlace, aligned) < std::tie(o.kind, o.n, o.inPlace, o.aligned);
    }
    bool operator==(const Key& o) const {
        return kind == o.kind && n == o.n && inPlace == o.inPlace && aligned == o.aligned;
    }
};

// Every plan is chosen by FFTW's estimate, never by measuring: a measured
// plan is whichever algorithm happened to win a timing on this run, and two
// algorithms round differently, so the window and kestrel-tf (separate
// processes) gave results a last bit apart on a busy machine. The same plan
// everywhere keeps every front end's numbers identical to the bit.

class PlanCache {
public:
    ~PlanCache() {
        std::lock_guard<std::mutex> lock(mutex_);
        for (auto& entry : plans_) {
            if (entry.second != nullptr) fftw_destroy_plan(entry.second);
        }
        plans_.clear();
    }

    // Null when FFTW could not make the plan; that is not kept, as memory
    // may be found for it on a later call.
    fftw_plan Get(const Key& key) {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = plans_.find(key);
        if (it != plans_.end()) return it->second;
        fftw_plan plan = Make(key);
        if (plan != nullptr) plans_.emplace(key, plan);
        return plan;
    }

private:
    static fftw_plan Make(const Key& key) {
        const int n = key.n;
        const std::size_t complexCount = static_cast<std::size_t>(n) + 1;
        // Real in-place transforms need room for n/2 + 1 complex values.
        const std::size_t realCount = key.inPlace ? 2 * (static_cast<std::size_t>(n) / 2 + 1)
                                                  : static_cast<std::size_t>(n);
        unsigned flags = FFTW_ESTIMATE;
        if (!key.aligned) flags |= FFTW_UNALIGNED;

        fftw_plan plan = nullptr;
        switch (key.kind) {
        case Kind::ForwardReal:
        case Kind::InverseToReal: {
            double* r = fftw_alloc_real(realCount);
            fftw_complex* c = key.inPlace ? reinterpret_cast<fftw_complex*>(r)
                                          : fftw_alloc_complex(complexCount);
            if (r != nullptr && c != nullptr && RoomToPlan(n)) {
                plan = key.kind == Kind::ForwardReal
                           ? fftw_plan_dft_r2c_1d(n, r, c, flags)
                           : fftw_plan_dft_c2r_1d(n, c, r, flags | FFTW_DESTROY_INPUT);
            }
            if (!key.inPlace) fftw_free(c);
            fftw_free(r);
            break;
        }
        case Kind::ForwardComplex:
        case Kind::InverseComplex: {
            fftw_complex* a = fftw_alloc_complex(static_cast<std::size_t>(n));
            fftw_complex* b = key.inPlace ? a : fftw_alloc_complex(static_cast<std::size_t>(n));
            if (a != nullptr && b != nullptr && RoomToPlan(n)) {
                plan = fftw_plan_dft_1d(n, a, b,
                                        key.kind == Kind::ForwardComplex ? FFTW_FORWARD
                                                                         : FFTW_BACKWARD,
                                        flags);
            }
            if (!key.inPlace) fftw_free(b);
            fftw_free(a);
            break;
        }
        }
        return plan;
    }

    std::mutex mutex_;
    std::map<Key, fftw_plan> plans_;
};

PlanCache& Cache() {
    static PlanCache cache;
    return cache;
}

// Steps left before the injected failure (FailStepAfter); -1 when none is armed.
std::atomic<long long> stepsBeforeFailure{-1};

// Counts one step against the armed failure; true for the step that fails.
bool InjectedFailure() {
    long long left = stepsBeforeFailure.load(std::memory_order_relaxed);
    while (left >= 0) {
        if (stepsBeforeFailure.compare_exchange_weak(left, left - 1, std::memory_order_relaxed))
            return left == 0;
    }
    return false;
}

// Each worker remembers the last plan it used, so the rows of one transform
// take the mutex once per worker rather than once per row. Plans live until
// exit, so the remembered pointer stays valid; a null one is never remembered.
fftw_plan Lookup(Kind kind, int n, const void* in, const void* out) {
    if (InjectedFailure()) return nullptr;
    const Key key{kind, n, in == out,
                  fftw_alignment_of(const_cast<double*>(static_cast<const double*>(in))) == 0 &&
                      fftw_alignment_of(const_cast<double*>(static_cast<const double*>(out))) == 0};
    thread_local Key lastKey{Kind::ForwardReal, 0, false, false};
    thread_local fftw_plan lastPlan = nullptr;
    if (lastPlan != nullptr && lastKey == key) return lastPlan;
    fftw_plan plan = Cache().Get(key);
    if (plan == nullptr) return nullptr;
    lastKey = key;
    lastPlan = plan;
    return plan;
}

void* Alloc(std::size_t n, std::size_t size) {
    if (n > std::numeric_limits<std::size_t>::max() / size || InjectedFailure()) return nullptr;
    return fftw_malloc(n == 0 ? size : n * size);
}

// Pooled buffers start on a huge page's boundary, so that all of a long one
// can be backed by huge pages.
void* AllocPooled(std::size_t bytes) {
    void* data = nullptr;
    if (posix_memalign(&data, kHugePage, bytes) != 0) return nullptr;
    AdviseHugePages(data, bytes);
    return data;
}

// Buffers of a mebibyte and more are pooled: below that, malloc keeps the
// freed pages in its own heap anyway. Pooled sizes are rounded up to a grain
// so that buffers of nearly the same size (L reals, L/2 + 1 complex values)
// serve each other.
constexpr std::size_t kPooledFrom = std::size_t{1} << 20;
constexpr std::size_t kPoolGrain = std::size_t{64} << 10;

// The kept scratch buffers, oldest first. A request takes the smallest kept
// buffer that holds it, and none more than twice its size, which would keep a
// long record's memory busy for a short one.
class ScratchPool {
public:
    ~ScratchPool() { Release(); }

    // A kept buffer of bytes .. 2·bytes (its size in *held), or null.
    void* Take(std::size_t bytes, std::size_t* held) {
        std::vector<void*> freed;
        void* found = nullptr;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            auto best = kept_.end();
            for (auto it = kept_.begin(); it != kept_.end(); ++it) {
                if (it->bytes >= bytes && it->bytes / 2 <= bytes && (best == kept_.end() || it->bytes < best->bytes))
                    best = it;
            }
            if (best != kept_.end()) {
                found = best->data;
                *held = best->bytes;
                keptBytes_ -= best->bytes;
                kept_.erase(best);
            } else {
                // A new buffer comes: the oldest kept ones go first, so that
                // what is kept and what is in use stay within the bound.
                EvictUntil(kScratchKeptBytes - std::min(bytes, kScratchKeptBytes), freed);
            }
        }
        for (void* p : freed) std::free(p);
        return found;
    }

    void Give(void* data, std::size_t bytes) {
        std::vector<void*> freed;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (bytes <= kScratchKeptBytes) {
                kept_.push_back({data, bytes});
                keptBytes_ += bytes;
                data = nullptr;
            }
            EvictUntil(kScratchKeptBytes, freed);
        }
        std::free(data);
        for (void* p : freed) std::free(p);
    }

    void Release() {
        std::vector<void*> freed;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            EvictUntil(0, freed);
        }
        for (void* p : freed) std::free(p);
    }

    std::size_t Kept() {
        std::lock_guard<std::mutex> lock(mutex_);
        return keptBytes_;
    }

private:
    struct Entry {
        void* data;
        std::size_t bytes;
    };

    // Under the mutex: the oldest kept buffers, into freed (given back
    // outside the lock), until at most `bytes` are kept.
    void EvictUntil(std::size_t bytes, std::vector<void*>& freed) {
        while (keptBytes_ > bytes && !kept_.empty()) {
            freed.push_back(kept_.front().data);
            keptBytes_ -= kept_.front().bytes;
            kept_.erase(kept_.begin());
        }
    }

    std::mutex mutex_;
    std::vector<Entry> kept_;
    std::size_t keptBytes_ = 0;
};

ScratchPool& Pool() {
    static ScratchPool pool;
    return pool;
}

}  // namespace

template <typename T>
Scratch<T>::Scratch(std::size_t n) {
    if (InjectedFailure() || n > std::numeric_limits<std::size_t>::max() / sizeof(T) - kPoolGrain) return;
    std::size_t bytes = std::max<std::size_t>(n, 1) * sizeof(T);
    std::size_t held = 0;
    void* data = nullptr;
    if (bytes >= kPooledFrom) {
        bytes = (bytes + kPoolGrain - 1) / kPoolGrain * kPoolGrain;
        data = Pool().Take(bytes, &held);
        if (data == nullptr) data = AllocPooled(bytes), held = bytes;
    } else {
        data = fftw_malloc(bytes), held = bytes;
    }
    if (data == nullptr) return;
    data_ = static_cast<T*>(data);
    size_ = n;
    bytes_ = held;
}

template <typename T>
Scratch<T>& Scratch<T>::operator=(Scratch&& other) noexcept {
    if (this != &other) {
        this->~Scratch();
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
        bytes_ = std::exchange(other.bytes_, 0);
    }
    return *this;
}

template <typename T>
Scratch<T>::~Scratch() {
    if (data_ == nullptr) return;
    if (bytes_ >= kPooledFrom) {
        Pool().Give(data_, bytes_);
    } else {
        fftw_free(data_);
    }
    data_ = nullptr;
    size_ = bytes_ = 0;
}

template class Scratch<double>;
template class Scratch<cplx>;

void ReleaseScratch() { Pool().Release(); }

std::size_t KeptScratchBytes() { return Pool().Kept(); }

double* AllocReal(std::size_t n) { return static_cast<double*>(Alloc(n, sizeof(double))); }

cplx* AllocComplex(std::size_t n) { return static_cast<cplx*>(Alloc(n, sizeof(cplx))); }

void FreeBuffer(void* p) {
    if (p != nullptr) fftw_free(p);
}

void FailStepAfter(long long steps) { stepsBeforeFailure.store(steps < 0 ? -1 : steps); }

bool StepFailurePending() { return stepsBeforeFailure.load() >= 0; }

// std::complex<double> and fftw_complex share their layout (both are two
// doubles, real then imaginary), as FFTW's manual guarantees.
bool ForwardReal(int n, double* in, cplx* out) {
    if (n < 1 || in == nullptr || out == nullptr) return false;
    fftw_plan plan = Lookup(Kind::ForwardReal, n, in, out);
    if (plan == nullptr) return false;
    fftw_execute_dft_r2c(plan, in, reinterpret_cast<fftw_complex*>(out));
    return true;
}

bool InverseToReal(int n, cplx* in, double* out) {
    if (n < 1 || in == nullptr || out == nullptr) return false;
    fftw_plan plan = Lookup(Kind::InverseToReal, n, in, out);
    if (plan == nullptr) return false;
    fftw_execute_dft_c2r(plan, reinterpret_cast<fftw_complex*>(in), out);
    return true;
}

bool ForwardComplex(int n, cplx* in, cplx* out) {
    if (n < 1 || in == nullptr || out == nullptr) return false;
    fftw_plan plan = Lookup(Kind::ForwardComplex, n, in, out);
    if (plan == nullptr) return false;
    fftw_execute_dft(plan, reinterpret_cast<fftw_complex*>(in), reinterpret_cast<fftw_complex*>(out));
    return true;
}

bool InverseComplex(int n, cplx* in, cplx* out) {
    if (n < 1 || in == nullptr || out == nullptr) return false;
    fftw_plan plan = Lookup(Kind::InverseComplex, n, in, out);
    if (plan == nullptr) return false;
    fftw_execute_dft(plan, reinterpret_cast<fftw_complex*>(in), reinterpret_cast<fftw_complex*>(out));
    return true;
}

}  // namespace spt_detail
