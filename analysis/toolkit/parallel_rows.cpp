#include "analysis/toolkit/parallel_rows.h"

#include <omp.h>
#include <sched.h>
#include <strings.h>

#include <atomic>
#include <cstdlib>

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

// The cores the process may use, as the first caller found them (a worker's
// own mask is narrowed below, so it is never read from one).
const cpu_set_t& ProcessCores() {
    static const cpu_set_t cores = [] {
        cpu_set_t set;
        CPU_ZERO(&set);
        if (sched_getaffinity(0, sizeof set, &set) != 0) CPU_ZERO(&set);
        return set;
    }();
    return cores;
}

}  // namespace

int CallerCore() {
    ProcessCores();  // read on a caller's thread, before any worker's is narrowed
    return sched_getcpu();
}

int CoresOffCore(const cpu_set_t& all, int core, cpu_set_t* out) {
    *out = all;
    if (core < 0 || core >= CPU_SETSIZE || !CPU_ISSET(core, &all) || CPU_COUNT(&all) < 2) return -1;
    CPU_CLR(core, out);
    return core;
}

void KeepOffCore(int core) {
    // -1: the whole process's set, as a worker had before it was first narrowed.
    thread_local int keptOff = -1;
    cpu_set_t set;
    const int wanted = CoresOffCore(ProcessCores(), core, &set);
    if (wanted == keptOff || CPU_COUNT(&set) == 0) return;
    if (sched_setaffinity(0, sizeof set, &set) == 0) keptOff = wanted;
}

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
