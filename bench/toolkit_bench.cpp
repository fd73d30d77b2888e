// Speed of the time-frequency kernels, each beside what it is compared with.
//
//   STFT                     w_len 64 Hanning, dM 2, N 256, symmetric ends
//   Wigner-Ville, Choi-Williams, cone-shaped
//                            256 bins, time step 2, analytic, α = 1e-6
//   Gabor                    window 128, variance 166.5, time step 2; its
//                            grid is that of Wigner-Ville with 128 bins
//   floors                   the plain FFTs a method cannot avoid, as many as
//                            the result has rows, over the same workers
//
// Goals at 65 536 samples, same size and grid: Choi-Williams ≤ 4× and
// cone-shaped ≤ 2× Wigner-Ville (256 bins), Gabor order 2 ≤ 6× Wigner-Ville
// (128 bins). Choi-Williams' time per result value stays flat from 4 096 to
// 1 048 576 samples (the items/s counter). Every method runs at 4 194 304
// samples with a time step whose result fits 2^26 values. BM_GaborLimits runs
// the corners of the panel's Gabor limits at 65 536 samples.
//
// BM_RowRange: 1000 rows from the middle of 1 048 576 samples beside the whole
// record, per method at the defaults above: the whole record (0), the range
// from the signal (1: the analytic signal still a transform of the record)
// and from the signal prepared once, outside the timing (2).
//
// Wall-clock time (the kernels use every worker).
#include "analysis/toolkit/choi_williams.h"
#include "analysis/toolkit/cone_shaped.h"
#include "analysis/toolkit/fft_plans.h"
#include "analysis/toolkit/gabor_detail.h"
#include "analysis/toolkit/gabor_spectrogram.h"
#include "analysis/toolkit/parallel_rows.h"
#include "analysis/toolkit/spt_types.h"
#include "analysis/toolkit/stft.h"
#include "analysis/toolkit/wigner_ville.h"
#include "analysis/toolkit/windows.h"
#include "bench/bench_signal.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

namespace {

constexpr double kAlpha = 0.000001;
constexpr int kStftWindow = 64;
constexpr int kStftN = 256;
constexpr int kGaborWindow = 128;
constexpr double kGaborVar = 166.5;

void SetCounters(benchmark::State& state, long long rows, long long cols) {
    state.counters["rows"] = static_cast<double>(rows);
    state.counters["cols"] = static_cast<double>(cols);
    state.SetItemsProcessed(state.iterations() * rows * cols);
}

// Runs call() once to make the plans, then times it.
template <typename Call>
void Time(benchmark::State& state, long long rows, long long cols, Call call) {
    if (const int status = call(); status != SptSuccess) {
        state.SkipWithError(("status " + std::to_string(status)).c_str());
        return;
    }
    for (auto _ : state) {
        const int status = call();
        benchmark::DoNotOptimize(status);
        benchmark::ClobberMemory();
    }
    SetCounters(state, rows, cols);
}

// `rows` transforms of size n (real forward or inverse real).
void FftFloor(benchmark::State& state, int n, bool inverse, long long rows, long long cols) {
    const int count = static_cast<int>(rows);
    {
        spt_detail::RealBuffer real = spt_detail::MakeRealBuffer(n);
        spt_detail::ComplexBuffer spectrum = spt_detail::MakeComplexBuffer(n / 2 + 1);
        for (int k = 0; k < n; ++k) real[k] = 0.0;
        // Makes the plans.
        if (!spt_detail::ForwardReal(n, real.get(), spectrum.get()) ||
            !spt_detail::InverseToReal(n, spectrum.get(), real.get())) {
            state.SkipWithError("no memory for the transform's plan");
            return;
        }
    }
    for (auto _ : state) {
        spt_detail::ParallelRows(count, spt_detail::KernelProgress(), [&](int begin, int end) {
            spt_detail::RealBuffer real = spt_detail::MakeRealBuffer(n);
            spt_detail::ComplexBuffer spectrum = spt_detail::MakeComplexBuffer(n / 2 + 1);
            for (int k = 0; k < n; ++k) real[k] = 0.001 * k;
            for (int i = begin; i < end; ++i) {
                if (inverse) {
                    for (int k = 0; k <= n / 2; ++k) spectrum[k] = {1.0 / (k + 1 + i % 3), 0.0};
                    benchmark::DoNotOptimize(spt_detail::InverseToReal(n, spectrum.get(), real.get()));
                } else {
                    benchmark::DoNotOptimize(spt_detail::ForwardReal(n, real.get(), spectrum.get()));
                }
                benchmark::DoNotOptimize(real.get());
                benchmark::DoNotOptimize(spectrum.get());
            }
        });
        benchmark::ClobberMemory();
    }
    SetCounters(state, rows, cols);
}

// Arguments: samples, time step.
void BM_Stft(benchmark::State& state) {
    const int len = static_cast<int>(state.range(0)), step = static_cast<int>(state.range(1));
    const std::vector<double> x = BenchSignal(len);
    std::vector<double> win(kStftWindow, 1.0);
    HanWin(win.data(), kStftWindow);
    const SptWindowInfo info{win.data(), kStftWindow, step, kStftN};
    const long long rows = len / step + 1, cols = kStftN / 2;
    std::vector<double> out(rows * cols);
    Time(state, rows, cols, [&] {
        return SptRealSTFTSpectrogram(x.data(), len, info, SptSymmetric, nullptr, nullptr, out.data());
    });
}

using LagMethod = int (*)(const double*, int, int, int, double, int, double*);

int WignerVille(const double* x, int len, int bins, int dt, double, int analytic, double* out) {
    return SptRealWignerVilleDistribution(x, len, bins, dt, analytic, out);
}

// Arguments: samples, bins, time step.
void LagDistribution(benchmark::State& state, LagMethod method) {
    const int len = static_cast<int>(state.range(0)), bins = static_cast<int>(state.range(1));
    const int step = static_cast<int>(state.range(2));
    const std::vector<double> x = BenchSignal(len);
    const long long rows = len / step, cols = bins / 2;
    std::vector<double> out(rows * cols);
    Time(state, rows, cols, [&] { return method(x.data(), len, bins, step, kAlpha, 1, out.data()); });
}

void BM_WignerVille(benchmark::State& state) { LagDistribution(state, WignerVille); }
void BM_ChoiWilliams(benchmark::State& state) { LagDistribution(state, SptRealChoiWilliamsDistribution); }
void BM_ConeShaped(benchmark::State& state) { LagDistribution(state, SptRealConeShapedDistribution); }

// One inverse real transform of P = bins/2 per row.
void BM_LagFloor(benchmark::State& state) {
    const int len = static_cast<int>(state.range(0)), bins = static_cast<int>(state.range(1));
    const int step = static_cast<int>(state.range(2));
    FftFloor(state, bins / 2, true, len / step, bins / 2);
}

void BM_StftFloor(benchmark::State& state) {
    const int len = static_cast<int>(state.range(0)), step = static_cast<int>(state.range(1));
    FftFloor(state, kStftN, false, len / step + 1, kStftN / 2);
}

// Arguments: samples, order, window, variance (hundredths), time step, analytic.
void BM_Gabor(benchmark::State& state) {
    const int len = static_cast<int>(state.range(0)), order = static_cast<int>(state.range(1));
    const int analytic = static_cast<int>(state.range(5));
    const int window = static_cast<int>(state.range(2)), step = static_cast<int>(state.range(4));
    const double var = state.range(3) / 100.0;
    int rows = 0, cols = 0;
    if (SptGetEasyGaborSpDimSize(len, 0, window, var, step, &rows, &cols) != SptSuccess) {
        state.SkipWithError("no Gabor dimensions");
        return;
    }
    const std::vector<double> x = BenchSignal(len);
    std::vector<double> out(static_cast<std::size_t>(rows) * cols);
    Time(state, rows, cols, [&] {
        return SptRealEasyGaborSpectrogram(x.data(), len, window, var, step, order, analytic, out.data());
    });
}

void BM_GaborLimits(benchmark::State& state) { BM_Gabor(state); }

void Kernels(benchmark::internal::Benchmark* b) {
    for (int len : {4096, 65536, 1048576}) b->Args({len, 2});
    b->Args({4194304, 16});
    b->Unit(benchmark::kMillisecond)->UseRealTime();
}

void LagKernels(benchmark::internal::Benchmark* b) {
    for (int len : {4096, 65536, 1048576}) b->Args({len, 256, 2});
    b->Args({65536, 128, 2});  // the Gabor grid
    b->Args({4194304, 256, 8});
    b->Unit(benchmark::kMillisecond)->UseRealTime();
}

void GaborKernels(benchmark::internal::Benchmark* b) {
    for (int len : {4096, 65536, 1048576}) b->Args({len, 2, kGaborWindow, 16650, 2, 1});
    for (int order : {0, 4, spt_detail::kGaborMaxOrder}) b->Args({65536, order, kGaborWindow, 16650, 2, 1});
    b->Args({4194304, 2, kGaborWindow, 16650, 8, 1});
    // The real signal, for the cost of working the analytic one at twice the rate.
    for (int order : {2, spt_detail::kGaborMaxOrder}) b->Args({65536, order, kGaborWindow, 16650, 2, 0});
    b->Unit(benchmark::kMillisecond)->UseRealTime();
}

// The corners of the panel's Gabor limits at 65 536 samples, the largest
// order, the default time step: the smallest and largest window the kernel
// takes, each with the smallest variance, the variance where the time lattice
// is the densest, and the largest the window allows; and between them the
// variances where the kernel takes longest (a lattice step of one or two
// samples with Gaussians still a few samples wide: 0.5 and 3, found by a
// scan of the variance).
void GaborLimits(benchmark::internal::Benchmark* b) {
    for (int window : {2, kGaborWindow, spt_detail::kGaborMaxWindow}) {
        const double w = window;
        for (double var : {0.01, 0.5, 3.0, w / (2.0 * std::numbers::pi), w * w / 98.0, w * w})
            b->Args({65536, spt_detail::kGaborMaxOrder, window, std::lround(var * 100.0), 2, 1});
    }
    b->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
}

// Arguments: method (0 STFT, 1 Wigner-Ville, 2 Choi-Williams, 3 cone-shaped,
// 4 Gabor), what (0 the whole record, 1 the range, 2 the range prepared).
void BM_RowRange(benchmark::State& state) {
    constexpr int kLen = 1048576, kRange = 1000, kBins = 256, kStep = 2;
    const int method = static_cast<int>(state.range(0)), what = static_cast<int>(state.range(1));
    const std::vector<double> x = BenchSignal(kLen);
    std::vector<double> win(kStftWindow, 1.0);
    HanWin(win.data(), kStftWindow);
    const SptWindowInfo info{win.data(), kStftWindow, kStep, kStftN};
    const int rows = method == 0 ? kLen / kStep + 1 : kLen / kStep;
    const int cols = method == 0 ? kStftN / 2 : method == 4 ? kGaborWindow / 2 : kBins / 2;
    const int first = what == 0 ? 0 : rows / 2 - kRange / 2, count = what == 0 ? rows : kRange;
    std::vector<double> z;
    if (what == 2) {
        if (method == 0) {
            state.SkipWithError("the STFT needs no prepared signal");
            return;
        }
        z.assign(static_cast<std::size_t>(method == 4 ? 4 : 2) * kLen, 0.0);
        const int status = method == 4 ? SptPrepareGaborSignal(x.data(), kLen, 1, z.data())
                                       : SptPrepareAnalyticSignal(x.data(), kLen, 1, z.data());
        if (status != SptSuccess) {
            state.SkipWithError("no prepared signal");
            return;
        }
    }
    std::vector<double> out(static_cast<std::size_t>(count) * cols);
    Time(state, count, cols, [&] {
        double* o = out.data();
        switch (method) {
        case 0:
            return SptRealSTFTSpectrogramRows(x.data(), kLen, info, SptSymmetric, nullptr, nullptr, first, count, o);
        case 1:
            return what == 2 ? SptRealWignerVilleRowsPrepared(z.data(), kLen, kBins, kStep, first, count, o)
                             : SptRealWignerVilleRows(x.data(), kLen, kBins, kStep, 1, first, count, o);
        case 2:
            return what == 2 ? SptRealChoiWilliamsRowsPrepared(z.data(), kLen, kBins, kStep, kAlpha, first, count, o)
                             : SptRealChoiWilliamsRows(x.data(), kLen, kBins, kStep, kAlpha, 1, first, count, o);
        case 3:
            return what == 2 ? SptRealConeShapedRowsPrepared(z.data(), kLen, kBins, kStep, kAlpha, first, count, o)
                             : SptRealConeShapedRows(x.data(), kLen, kBins, kStep, kAlpha, 1, first, count, o);
        default:
            return what == 2 ? SptRealEasyGaborSpectrogramRowsPrepared(z.data(), kLen, kGaborWindow, kGaborVar, kStep,
                                                                       2, 1, first, count, o)
                             : SptRealEasyGaborSpectrogramRows(x.data(), kLen, kGaborWindow, kGaborVar, kStep, 2, 1,
                                                               first, count, o);
        }
    });
}

void RowRanges(benchmark::internal::Benchmark* b) {
    for (int method = 0; method < 5; ++method)
        for (int what = 0; what < 3; ++what)
            if (method != 0 || what != 2) b->Args({method, what});
    b->Unit(benchmark::kMillisecond)->UseRealTime();
}

}  // namespace

BENCHMARK(BM_Stft)->Apply(Kernels);
BENCHMARK(BM_StftFloor)->Apply(Kernels);
BENCHMARK(BM_WignerVille)->Apply(LagKernels);
BENCHMARK(BM_LagFloor)->Apply(LagKernels);
BENCHMARK(BM_ChoiWilliams)->Apply(LagKernels);
BENCHMARK(BM_ConeShaped)->Apply(LagKernels);
BENCHMARK(BM_Gabor)->Apply(GaborKernels);
BENCHMARK(BM_GaborLimits)->Apply(GaborLimits);
BENCHMARK(BM_RowRange)->Apply(RowRanges);
