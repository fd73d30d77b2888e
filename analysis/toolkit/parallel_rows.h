// Spreads independent result rows over one pool of workers (OpenMP's, started
// once and kept for the life of the process), and carries the caller's progress
// record to them.
//
// Rows are cut into blocks whose size depends only on the row count, never on
// the number of workers, and each block is computed the same way whichever
// worker takes it: a result is bitwise the same with 1, 2 or 16 workers.
#pragma once

#include "analysis/toolkit/progress.h"
#include "analysis/toolkit/spt_types.h"

#include <omp.h>
#include <sched.h>

#include <algorithm>
#include <atomic>

namespace spt_detail {

// KESTREL_THREADS when it holds a positive number, else OpenMP's own default
// (OMP_NUM_THREADS, or one worker per core); at least 1.
int WorkerCount();
// Whether the pool's idle workers sleep rather than spin: OMP_WAIT_POLICY is
// PASSIVE, as the toolkit sets it at the start of a program unless the user
// chose a policy or a spin count.
bool WorkersWaitPassively();
// Sets the number of workers for every later kernel, from any thread; 0 goes
// back to the default above. Exact, as KESTREL_THREADS is (tests compare
// results across worker counts), or not: then, as the default, it is the
// most that EvenShareWorkers gives.
void SetWorkerCount(int workers, bool exact = true);

// The workers for a kernel that gives each worker an even share of its work
// and waits for the last (Choi-Williams's passes): WorkerCount(), or, unless
// the count is exact, as many workers as would each have a core of its own
// (MostWorkersWithACore, from the tasks running now), read once per call.
int EvenShareWorkers();
// Of `most` workers, how many an even share suits on `cores` cores while
// `running` tasks run (the caller among them; below 1: unknown). Each of
// them has a core of its own while the other tasks leave enough idle, and
// every task shares one when they are more than the cores: then all of
// them. In between a worker would share its core while another has one to
// itself, and the others would wait for it: as many as have one, at least 1.
int MostWorkersWithACore(int most, int cores, int running);

// The core the calling thread runs on (-1 when unknown), read before a
// parallel region for KeepOffCore.
int CallerCore();
// Called by each worker but the caller's own at the start of a parallel
// region: keeps the worker off the caller's core (among the cores the
// process may use; none is taken away when only that one is left).
// Otherwise a worker woken while every core is busy is often put on the
// caller's core and stays there, sharing it with the caller, while the other
// busy cores' own programs keep theirs: the second worker then only slows
// the first. Off that core it gets its share of another. core -1 gives the
// worker every core of the process again. The mask is kept per thread, so
// that a worker asked again for the same core makes no call.
void KeepOffCore(int core);
// The cores of `all` but `core` into *out, and `core`; or all of them and -1
// when core is not among them, or is the only one.
int CoresOffCore(const cpu_set_t& all, int core, cpu_set_t* out);

// The caller's progress record as one kernel sees it. It is read on the thread
// that called the kernel, before any parallel region: the record is installed
// per thread, and a worker of the pool has none of its own.
class KernelProgress {
public:
    KernelProgress() : record_(SptCurrentProgress()) {}

    // Announces the units the kernel will do; done only grows from here.
    void Start(long long total) const {
        if (record_ != nullptr) record_->total.store(total, std::memory_order_relaxed);
    }
    bool Stopped() const {
        return record_ != nullptr && record_->stop.load(std::memory_order_relaxed);
    }
    // Adds finished units and calls the caller's hook (on the worker's thread).
    void Advance(long long units) const {
        if (record_ == nullptr) return;
        record_->done.fetch_add(units, std::memory_order_relaxed);
        if (record_->hook != nullptr) record_->hook(record_->hookData);
    }

private:
    SptProgress* record_;
};

// What the workers of one kernel report back, and the status it makes: a
// cancel first (the rest of the result was never computed), then a worker that
// found no memory, then a value that overflowed.
struct WorkerReport {
    std::atomic<bool> outOfMemory{false};
    std::atomic<bool> notFinite{false};

    int Status(const KernelProgress& progress) const {
        if (progress.Stopped()) return SptCancelled;
        if (outOfMemory.load()) return SptOutOfMemory;
        if (notFinite.load()) return SptResultNotFinite;
        return SptSuccess;
    }
};

// Rows per block: few enough blocks that the pool's bookkeeping costs nothing,
// small enough that a cancel is seen within a few milliseconds and that two
// workers share the last blocks evenly.
inline int RowBlock(int count) { return std::clamp(count / 256, 1, 64); }

template <typename Body>
void ParallelRowRange(int first, int count, int block, const KernelProgress& progress, Body&& body,
                      long long unitsPerRow = 1);

// Calls body(begin, end) on the blocks of `block` rows that cover [0, count),
// spread over the workers; each finished block advances progress by its row
// count times unitsPerRow. Once the caller asks to stop, no further block
// starts. body must not throw; blocks must not share output. Scratch that a
// block needs is made inside body (per block: blocks are few).
template <typename Body>
void ParallelRowBlocks(int count, int block, const KernelProgress& progress, Body&& body,
                       long long unitsPerRow = 1) {
    if (count <= 0) return;
    block = std::max(block, 1);
    ParallelRowRange(0, count, block, progress, static_cast<Body&&>(body), unitsPerRow);
}

// The same in blocks of RowBlock(count) rows.
template <typename Body>
void ParallelRows(int count, const KernelProgress& progress, Body&& body, long long unitsPerRow = 1) {
    ParallelRowBlocks(count, RowBlock(count), progress, static_cast<Body&&>(body), unitsPerRow);
}

// The row range of a ...Rows entry against the `rows` rows of the whole
// record: firstRow < 0 or firstRow + rowCount > rows gives SptInvalidParameter,
// rowCount < 1 SptInvalidLength (in that order), else SptSuccess.
inline int CheckRowRange(int firstRow, int rowCount, long long rows) {
    if (firstRow < 0) return SptInvalidParameter;
    if (rowCount < 1) return SptInvalidLength;
    if (static_cast<long long>(firstRow) + rowCount > rows) return SptInvalidParameter;
    return SptSuccess;
}

// ParallelRowBlocks over rows first .. first + count - 1 of a whole record cut
// into blocks of `block` rows from row 0: body(begin, end) gets the part of
// one such block inside the range. A kernel whose rows carry state along a
// block (running sums) starts it at the block's own first row, begin - begin %
// block, and so gives a row the same bits in any range as in the whole record,
// [0, rows).
template <typename Body>
void ParallelRowRange(int first, int count, int block, const KernelProgress& progress, Body&& body,
                      long long unitsPerRow) {
    if (count <= 0) return;
    block = std::max(block, 1);
    const int end = first + count;
    const int firstBlock = first / block;
    const int blocks = (end - 1) / block - firstBlock + 1;
    const int workers = std::min(WorkerCount(), blocks);
    const int callerCore = workers > 1 ? CallerCore() : -1;
#pragma omp parallel num_threads(workers) if (workers > 1)
    {
        if (omp_get_thread_num() != 0) KeepOffCore(callerCore);
#pragma omp for schedule(dynamic, 1)
        for (int b = 0; b < blocks; ++b) {
            if (progress.Stopped()) continue;
            const long long start = static_cast<long long>(firstBlock + b) * block;
            const int begin = static_cast<int>(std::max<long long>(first, start));
            const int stop = static_cast<int>(std::min<long long>(end, start + block));
            body(begin, stop);
            progress.Advance(static_cast<long long>(stop - begin) * unitsPerRow);
        }
    }
}

}  // namespace spt_detail
