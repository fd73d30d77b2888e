// The kernels as an analyst's machine runs them: beside another program that
// keeps a core busy, and on records from 2^14 to 2^22 samples.
//
//   build/bench/kestrel_bench --benchmark_filter='BusyCore|PerValue'
//
// BM_BusyCore/METHOD/BUSY (0 STFT, 1 Wigner-Ville, 2 Choi-Williams, 3
// cone-shaped, 4 Gabor), 65 536 samples at the defaults of toolkit_bench.cpp:
// the kernel with 1 and with at most 2 workers (as the default is at most
// one per core: a kernel whose workers share evenly takes only those that
// have a core of their own), in 15 alternating rounds, while a child
// process spins on one core (BUSY 1; started before the first round and
// killed after the last) or on a quiet machine (BUSY 0). Counters: ms_1w and
// ms_2w, the medians of the rounds, and ratio = ms_2w / ms_1w (goal with a
// busy core: at most 1.0).
//
// BM_PerValue/METHOD/STEP: the kernel's cost per result value (METHOD 5: the
// analytic signal alone, SptPrepareAnalyticSignal, per double) at 2^14, 2^16,
// 2^18, 2^20, 2^21 and 2^22 samples, every worker, one process throughout (as
// the window computes one record after another), into a result block on huge
// pages as the window's. Each size runs in two rounds (the sizes take turns,
// so that a slower minute of the machine weighs on all of them), each round
// calls in pairs: one with the pool of kept scratch emptied first (every long
// buffer mapped afresh), then one with the buffers the first left. Counters:
// ns_K, the median per value at 2^K samples with kept scratch; x_K, its ratio
// to the 2^20 figure (goal: at most 1.3); fresh_x_K, the same ratio with
// fresh scratch. Columns: 32 at step 2, 128 at step 8 (Gabor 32 and 64), so
// that the largest result is 2^26 values.
#include "analysis/tf_result.h"
#include "analysis/toolkit/choi_williams.h"
#include "analysis/toolkit/cone_shaped.h"
#include "analysis/toolkit/fft_plans.h"
#include "analysis/toolkit/gabor_spectrogram.h"
#include "analysis/toolkit/huge_pages.h"
#include "analysis/toolkit/parallel_rows.h"
#include "analysis/toolkit/spt_types.h"
#include "analysis/toolkit/stft.h"
#include "analysis/toolkit/wigner_ville.h"
#include "analysis/toolkit/windows.h"
#include "bench/bench_median.h"
#include "bench/bench_signal.h"

#include <benchmark/benchmark.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <iterator>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

namespace {

constexpr double kAlpha = 0.000001;

// Another program's work: a child process spinning on the last core for as
// long as this lives.
class BusyCore {
public:
    BusyCore() {
        pid_ = fork();
        if (pid_ == 0) {
            cpu_set_t one;
            CPU_ZERO(&one);
            CPU_SET(static_cast<int>(sysconf(_SC_NPROCESSORS_ONLN)) - 1, &one);
            sched_setaffinity(0, sizeof one, &one);
            volatile unsigned long spin = 0;
            for (;;) spin = spin + 1;
        }
    }
    ~BusyCore() {
        if (pid_ <= 0) return;
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    bool Running() const { return pid_ > 0; }
    BusyCore(const BusyCore&) = delete;
    BusyCore& operator=(const BusyCore&) = delete;

private:
    pid_t pid_ = -1;
};

// One method on one grid: a call that fills `out` (rows × columns values).
struct Run {
    long long rows = 0, columns = 0;
    std::function<int(const std::vector<double>& x, double* out)> call;
};

// Method 0 .. 4 at `len` samples, time step `step` and `columns` result
// columns (the STFT's transform 2·columns with a Hanning window of a quarter of it, the
// lag methods 2·columns bins, Gabor a window of 2·columns with the variance
// of 128 and 166.5 scaled to it, order 2).
Run MakeRun(int method, int len, int step, int columns) {
    Run run;
    run.columns = columns;
    run.rows = method == 0 ? len / step + 1 : len / step;
    const int bins = 2 * columns;
    switch (method) {
    case 0: {
        const int w = columns / 2;
        auto win = std::make_shared<std::vector<double>>(static_cast<std::size_t>(w), 1.0);
        HanWin(win->data(), w);
        run.call = [=](const std::vector<double>& x, double* out) {
            const SptWindowInfo info{win->data(), w, step, bins};
            return SptRealSTFTSpectrogram(x.data(), len, info, SptSymmetric, nullptr, nullptr, out);
        };
        break;
    }
    case 1:
        run.call = [=](const std::vector<double>& x, double* out) {
            return SptRealWignerVilleDistribution(x.data(), len, bins, step, 1, out);
        };
        break;
    case 2:
        run.call = [=](const std::vector<double>& x, double* out) {
            return SptRealChoiWilliamsDistribution(x.data(), len, bins, step, kAlpha, 1, out);
        };
        break;
    case 3:
        run.call = [=](const std::vector<double>& x, double* out) {
            return SptRealConeShapedDistribution(x.data(), len, bins, step, kAlpha, 1, out);
        };
        break;
    case 5:  // the analytic signal alone: len complex values, as 2·len doubles
        run.rows = len, run.columns = 2;
        run.call = [=](const std::vector<double>& x, double* out) {
            return SptPrepareAnalyticSignal(x.data(), len, 1, out);
        };
        break;
    case 4: {
        const double var = 166.5 * (bins / 128.0) * (bins / 128.0);
        run.call = [=](const std::vector<double>& x, double* out) {
            return SptRealEasyGaborSpectrogram(x.data(), len, bins, var, step, 2, 1, out);
        };
        break;
    }
    }
    return run;
}

double Seconds(const Run& run, const std::vector<double>& x, double* out, int* status) {
    const auto start = std::chrono::steady_clock::now();
    *status = run.call(x, out);
    benchmark::ClobberMemory();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

const char* const kNames[] = {"STFT", "Wigner-Ville", "Choi-Williams", "cone-shaped", "Gabor", "analytic signal"};

// Arguments: method, busy (0 or 1).
void BM_BusyCore(benchmark::State& state) {
    constexpr int kLen = 65536, kRounds = 15;
    const int method = static_cast<int>(state.range(0));
    const bool busy = state.range(1) != 0;
    const Run run = MakeRun(method, kLen, 2, method == 0 ? 128 : method == 4 ? 64 : 128);
    const std::vector<double> x = BenchSignal(kLen);
    std::vector<double> out(static_cast<std::size_t>(run.rows * run.columns));
    state.SetLabel(std::string(kNames[method]) + (spt_detail::WorkersWaitPassively() ? ", passive" : ", spinning"));
    for (auto _ : state) {
        std::vector<double> one, two;
        {
            std::unique_ptr<BusyCore> competitor;
            if (busy) competitor = std::make_unique<BusyCore>();
            if (busy && !competitor->Running()) {
                state.SkipWithError("no competing process");
                return;
            }
            int status = SptSuccess;
            for (int workers : {1, 2}) {  // plans and scratch made outside the rounds
                spt_detail::SetWorkerCount(workers, false);
                Seconds(run, x, out.data(), &status);
            }
            for (int round = 0; round < kRounds && status == SptSuccess; ++round) {
                // Alternate which goes first, so that neither always follows the other.
                for (int k = 0; k < 2; ++k) {
                    const int workers = (round + k) % 2 + 1;
                    spt_detail::SetWorkerCount(workers, false);
                    (workers == 1 ? one : two).push_back(Seconds(run, x, out.data(), &status));
                }
            }
            spt_detail::SetWorkerCount(0);
            if (status != SptSuccess) {
                state.SkipWithError(("status " + std::to_string(status)).c_str());
                return;
            }
        }
        state.SetIterationTime(Median(two));
        state.counters["ms_1w"] = 1e3 * Median(one);
        state.counters["ms_2w"] = 1e3 * Median(two);
        state.counters["ratio"] = Median(two) / Median(one);
    }
}

// Arguments: method, time step.
void BM_PerValue(benchmark::State& state) {
    constexpr int kPowers[] = {14, 16, 18, 20, 21, 22};
    constexpr int kRounds = 2;
    const int method = static_cast<int>(state.range(0)), step = static_cast<int>(state.range(1));
    const int columns = step == 2 ? 32 : method == 4 ? 64 : 128;
    state.SetLabel(kNames[method]);
    for (auto _ : state) {
        // Times per call at each size, kept [0] and fresh [1], over the rounds.
        std::vector<std::vector<double>> times[2];
        times[0].resize(std::size(kPowers));
        times[1].resize(std::size(kPowers));
        std::vector<double> values(std::size(kPowers));
        for (int round = 0; round < kRounds; ++round) {
            for (std::size_t p = 0; p < std::size(kPowers); ++p) {
                const int len = 1 << kPowers[p];
                const Run run = MakeRun(method, len, step, columns);
                values[p] = static_cast<double>(run.rows * run.columns);
                const std::vector<double> x = BenchSignal(len);
                // The result's block as the window and kestrel-tf have it: just
                // obtained, on huge pages.
                const std::size_t count = static_cast<std::size_t>(run.rows * run.columns);
                const std::shared_ptr<double[]> out = TfObtainValues(static_cast<long long>(count));
                if (!out) {
                    state.SkipWithError("no memory for the result");
                    return;
                }
                AdviseHugePages(out.get(), count * sizeof(double));
                int status = SptSuccess;
                Seconds(run, x, out.get(), &status);  // plans, and the scratch of this size
                double total = 0.0;
                // Fresh and kept in turns: each fresh call leaves its buffers
                // to the kept one after it.
                // Three pairs (two where a call takes seconds), more where calls are short.
                for (int calls = 0; status == SptSuccess && (calls < (total > 2.0 ? 2 : 3) || (total < 0.2 && calls < 40));
                     ++calls) {
                    spt_detail::ReleaseScratch();
                    times[1][p].push_back(Seconds(run, x, out.get(), &status));
                    times[0][p].push_back(Seconds(run, x, out.get(), &status));
                    total += times[0][p].back();
                }
                if (status != SptSuccess) {
                    state.SkipWithError(("status " + std::to_string(status)).c_str());
                    return;
                }
            }
        }
        double reference[2] = {0.0, 0.0};
        for (int kept = 0; kept < 2; ++kept)
            for (std::size_t p = 0; p < std::size(kPowers); ++p)
                if (kPowers[p] == 20) reference[kept] = Median(times[kept][p]) / values[p];
        for (std::size_t p = 0; p < std::size(kPowers); ++p) {
            const std::string power = std::to_string(kPowers[p]);
            const double kept = Median(times[0][p]) / values[p], fresh = Median(times[1][p]) / values[p];
            state.counters["ns_" + power] = 1e9 * kept;
            state.counters["x_" + power] = kept / reference[0];
            state.counters["fresh_x_" + power] = fresh / reference[1];
        }
        state.SetIterationTime(reference[0] * values[3]);
    }
}

void BusyArgs(benchmark::internal::Benchmark* b) {
    for (int busy : {0, 1})
        for (int method = 0; method < 5; ++method) b->Args({method, busy});
    b->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
}

void PerValueArgs(benchmark::internal::Benchmark* b) {
    for (int step : {2, 8})
        for (int method = 0; method < 6; ++method)
            if (method < 5 || step == 2) b->Args({method, step});  // 5 has no step
    b->Unit(benchmark::kNanosecond)->UseManualTime()->Iterations(1);
}

}  // namespace

BENCHMARK(BM_BusyCore)->Apply(BusyArgs);
BENCHMARK(BM_PerValue)->Apply(PerValueArgs);
