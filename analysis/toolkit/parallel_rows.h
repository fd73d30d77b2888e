// Spreads independent result rows over the machine's cores.
#pragma once

#include <algorithm>
#include <thread>
#include <vector>

namespace spt_detail {

// Calls body(begin, end) on contiguous chunks that cover [0, count), one chunk
// per worker, at most one worker per hardware thread. Each chunk owns its own
// scratch (allocated once in body, outside the per-row loop). body must not
// throw; rows must not share output.
template <typename Body>
void ParallelRows(int count, Body&& body) {
    if (count <= 0) return;
    const unsigned hw = std::max(1u, std::thread::hardware_concurrency());
    const int workers = static_cast<int>(std::min<unsigned>(hw, static_cast<unsigned>(count)));
    if (workers <= 1 || count < 8) {
        body(0, count);
        return;
    }
    std::vector<std::thread> threads;
    threads.reserve(workers - 1);
    const int chunk = (count + workers - 1) / workers;
    for (int w = 1; w < workers; ++w) {
        const int begin = w * chunk;
        const int end = std::min(count, begin + chunk);
        if (begin >= end) break;
        threads.emplace_back([&body, begin, end] { body(begin, end); });
    }
    body(0, std::min(count, chunk));
    for (std::thread& t : threads) t.join();
}

}  // namespace spt_detail
