#include "analysis/toolkit/parallel_rows.h"

#include <fcntl.h>
#include <omp.h>
#include <sched.h>
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace spt_detail {

namespace {

std::atomic<int> chosen{0};
std::atomic<bool> chosenExact{true};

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

void SetWorkerCount(int workers, bool exact) {
    chosenExact.store(exact, std::memory_order_relaxed);
    chosen.store(workers > 0 ? workers : 0, std::memory_order_relaxed);
}

namespace {

// The tasks running or ready to run on the whole machine now, this thread
// among them (the first figure of /proc/loadavg's fourth field); 0 when it
// cannot be read.
int RunningTasks() {
    const int fd = open("/proc/loadavg", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    char text[128];
    const ssize_t got = read(fd, text, sizeof text - 1);
    close(fd);
    if (got <= 0) return 0;
    text[got] = '\0';
    double averages[3];
    int running = 0, tasks = 0;
    return std::sscanf(text, "%lf %lf %lf %d/%d", &averages[0], &averages[1], &averages[2], &running, &tasks) == 5
               ? running
               : 0;
}

}  // namespace

int MostWorkersWithACore(int most, int cores, int running) {
    if (most < 2 || cores < 1 || running < 1) return std::max(most, 1);
    const int others = running - 1;
    if (others >= cores) return most;
    return std::clamp(cores - others, 1, most);
}

int EvenShareWorkers() {
    const int most = WorkerCount();
    const bool exact = chosen.load(std::memory_order_relaxed) > 0 ? chosenExact.load(std::memory_order_relaxed)
                                                                  : FromEnvironment() > 0;
    if (exact || most < 2) return most;
    return MostWorkersWithACore(most, CPU_COUNT(&ProcessCores()), RunningTasks());
}

}  // namespace spt_detail
