// How a long computation reports how far it is and learns that it must stop.
//
// The caller owns one SptProgress per computation and installs it for the
// thread that calls the kernel with SptProgressScope. A kernel sets total to the
// number of units it will do (result rows, for the distributions), adds to done
// as units finish (from any worker), and checks stop between units: once stop is
// set it returns SptCancelled soon after, leaving its output undefined. A kernel
// called with no record installed runs to the end, as before.
#pragma once

#include <atomic>

struct SptProgress {
    std::atomic<long long> done{0};
    std::atomic<long long> total{0};
    std::atomic<bool> stop{false};
    // Called on a worker thread after each finished unit when not null. Tests use
    // it to observe what else runs while a kernel is busy.
    void (*hook)(void* data) = nullptr;
    void* hookData = nullptr;
};

// The record installed for the calling thread, or null.
SptProgress* SptCurrentProgress();

// Installs a record for the calling thread until the scope ends (null: none).
class SptProgressScope {
public:
    explicit SptProgressScope(SptProgress* progress);
    ~SptProgressScope();
    SptProgressScope(const SptProgressScope&) = delete;
    SptProgressScope& operator=(const SptProgressScope&) = delete;

private:
    SptProgress* previous_;
};
