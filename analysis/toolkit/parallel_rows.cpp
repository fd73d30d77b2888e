#include "analysis/toolkit/parallel_rows.h"

#include <omp.h>

#include <atomic>
#include <cstdlib>
#include <strings.h>

namespace spt_detail {

namespace {

std::atomic<int> chosen{0};

// KESTREL_THREADS, read once; 0 when unset or not a positive number.
int FromEnvironment() {
    static const int workers = [] {
        const char* text = std::getenv("KESTREL_THREADS");
        if (text == nullptr) return 0;
        char* end = nullptr;
        const long value = std::strtol(text, &end, 10);
        return (end != text && *end == '\0' && value > 0 && value <= 1024) ? static_cast<int>(value) : 0;
    }();
    return workers;
}

}  // namespace

bool WorkersWaitPassively() {
    const char* policy = std::getenv("OMP_WAIT_POLICY");
    return policy != nullptr && strcasecmp(policy, "PASSIVE") == 0;
}

int WorkerCount() {
    if (const int set = chosen.load(std::memory_order_relaxed); set > 0) return set;
    if (const int env = FromEnvironment(); env > 0) return env;
    return std::max(1, omp_get_max_threads());
}

void SetWorkerCount(int workers) { chosen.store(workers > 0 ? workers : 0, std::memory_order_relaxed); }

}  // namespace spt_detail
