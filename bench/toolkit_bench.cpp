// Speed of the five time-frequency methods with the panel's defaults, each
// beside its FFT floor: as many transforms of the method's transform size as
// the result has rows, spread over the cores the same way and taken from the
// same plan cache. A method cannot beat its floor by much; the goal is to stay
// within 2x of it.
//
//   STFT                     w_len 64 Hanning, dM 2, N 256, symmetric ends
//                            floor: real forward transforms of N = 256
//   Wigner-Ville, Choi-Williams, cone-shaped
//                            256 bins, timeInterval 2, analytic 1, α = 1e-6
//                            floor: inverse real transforms of P = 128
//   Gabor                    window 128, var 166.5, timeInterval 2, orders 2, 4
//                            floor: real forward transforms of 2·cols
//
// Wall-clock time (the methods use every core).
#include "analysis/toolkit/choi_williams.h"
#include "analysis/toolkit/cone_shaped.h"
#include "analysis/toolkit/fft_plans.h"
#include "analysis/toolkit/gabor_spectrogram.h"
#include "analysis/toolkit/parallel_rows.h"
#include "analysis/toolkit/spt_types.h"
#include "analysis/toolkit/stft.h"
#include "analysis/toolkit/wigner_ville.h"
#include "analysis/toolkit/windows.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

namespace {

constexpr int kBins = 256;
constexpr int kTimeInterval = 2;
constexpr double kAlpha = 0.000001;
constexpr int kStftWindow = 64;
constexpr int kStftStep = 2;
constexpr int kStftN = 256;
constexpr int kGaborWindow = 128;
constexpr double kGaborVar = 166.5;

// Two chirps and a tone: something with structure, so no branch is trivially
// short.
std::vector<double> Signal(int len) {
    std::vector<double> x(len);
    for (int m = 0; m < len; ++m) {
        const double t = static_cast<double>(m) / len;
        x[m] = std::cos(2 * std::numbers::pi * (0.05 * m + 0.15 * m * t)) +
               0.5 * std::sin(2 * std::numbers::pi * 0.31 * m) +
               0.3 * std::cos(2 * std::numbers::pi * (0.4 * m - 0.1 * m * t));
    }
    return x;
}

void SetCounters(benchmark::State& state, long long rows, long long bins) {
    state.counters["rows"] = static_cast<double>(rows);
    state.counters["bins"] = static_cast<double>(bins);
    state.SetItemsProcessed(state.iterations() * rows * bins);
}

// `rows` transforms of size n (real forward or inverse real), per worker scratch.
void FftFloor(benchmark::State& state, int n, bool inverse, long long rows, long long bins) {
    const int count = static_cast<int>(rows);
    {
        spt_detail::RealBuffer real = spt_detail::MakeRealBuffer(n);
        spt_detail::ComplexBuffer spectrum = spt_detail::MakeComplexBuffer(n / 2 + 1);
        for (int k = 0; k < n; ++k) real[k] = 0.0;
        spt_detail::ForwardReal(n, real.get(), spectrum.get());  // makes the plans
        spt_detail::InverseToReal(n, spectrum.get(), real.get());
    }
    for (auto _ : state) {
        spt_detail::ParallelRows(count, spt_detail::KernelProgress(), [&](int begin, int end) {
            spt_detail::RealBuffer real = spt_detail::MakeRealBuffer(n);
            spt_detail::ComplexBuffer spectrum = spt_detail::MakeComplexBuffer(n / 2 + 1);
            for (int k = 0; k < n; ++k) real[k] = 0.001 * k;
            for (int i = begin; i < end; ++i) {
                if (inverse) {
                    for (int k = 0; k <= n / 2; ++k) spectrum[k] = {1.0 / (k + 1 + i % 3), 0.0};
                    spt_detail::InverseToReal(n, spectrum.get(), real.get());
                } else {
                    spt_detail::ForwardReal(n, real.get(), spectrum.get());
                }
                benchmark::DoNotOptimize(real.get());
                benchmark::DoNotOptimize(spectrum.get());
            }
        });
        benchmark::ClobberMemory();
    }
    SetCounters(state, rows, bins);
}

void BM_Stft(benchmark::State& state) {
    const int len = static_cast<int>(state.range(0));
    const std::vector<double> x = Signal(len);
    std::vector<double> win(kStftWindow, 1.0);
    HanWin(win.data(), kStftWindow);
    const SptWindowInfo info{win.data(), kStftWindow, kStftStep, kStftN};
    const long long rows = len / kStftStep + 1;
    const long long bins = kStftN / 2;
    std::vector<double> out(rows * bins);
    // The first call makes the plans; time the calls that reuse them.
    SptRealSTFTSpectrogram(x.data(), len, info, SptSymmetric, nullptr, nullptr, out.data());
    for (auto _ : state) {
        const int status = SptRealSTFTSpectrogram(x.data(), len, info, SptSymmetric, nullptr,
                                                  nullptr, out.data());
        if (status != SptSuccess) {
            state.SkipWithError(("status " + std::to_string(status)).c_str());
            return;
        }
        benchmark::DoNotOptimize(out.data());
    }
    SetCounters(state, rows, bins);
}

void BM_StftFloor(benchmark::State& state) {
    const int len = static_cast<int>(state.range(0));
    FftFloor(state, kStftN, false, len / kStftStep + 1, kStftN / 2);
}

using LagMethod = int (*)(const double*, int, int, int, double, int, double*);

int WignerVille(const double* x, int len, int bins, int dt, double, int analytic, double* out) {
    return SptRealWignerVilleDistribution(x, len, bins, dt, analytic, out);
}

void LagDistribution(benchmark::State& state, LagMethod method) {
    const int len = static_cast<int>(state.range(0));
    const std::vector<double> x = Signal(len);
    const long long rows = len / kTimeInterval;
    const long long bins = kBins / 2;
    std::vector<double> out(rows * bins);
    method(x.data(), len, kBins, kTimeInterval, kAlpha, 1, out.data());  // makes the plans
    for (auto _ : state) {
        const int status = method(x.data(), len, kBins, kTimeInterval, kAlpha, 1, out.data());
        if (status != SptSuccess) {
            state.SkipWithError(("status " + std::to_string(status)).c_str());
            return;
        }
        benchmark::DoNotOptimize(out.data());
    }
    SetCounters(state, rows, bins);
}

void BM_WignerVille(benchmark::State& state) { LagDistribution(state, WignerVille); }
void BM_ChoiWilliams(benchmark::State& state) {
    LagDistribution(state, SptRealChoiWilliamsDistribution);
}
void BM_ConeShaped(benchmark::State& state) { LagDistribution(state, SptRealConeShapedDistribution); }

// The three lag-domain methods share one floor: one inverse real transform of
// P = bins/2 per row.
void BM_LagFloor(benchmark::State& state) {
    const int len = static_cast<int>(state.range(0));
    FftFloor(state, kBins / 2, true, len / kTimeInterval, kBins / 2);
}

bool GaborSize(int len, int* rows, int* cols) {
    return SptGetEasyGaborSpDimSize(len, 0, kGaborWindow, kGaborVar, kTimeInterval, rows, cols) ==
               SptSuccess &&
           *rows > 0 && *cols > 0;
}

void BM_Gabor(benchmark::State& state) {
    const int len = static_cast<int>(state.range(0));
    const int order = static_cast<int>(state.range(1));
    int rows = 0, cols = 0;
    if (!GaborSize(len, &rows, &cols)) {
        state.SkipWithError("no Gabor dimensions");
        return;
    }
    const std::vector<double> x = Signal(len);
    std::vector<double> out(static_cast<std::size_t>(rows) * cols);
    SptRealEasyGaborSpectrogram(x.data(), len, kGaborWindow, kGaborVar, kTimeInterval, order,
                                out.data());  // makes the plans
    for (auto _ : state) {
        const int status = SptRealEasyGaborSpectrogram(x.data(), len, kGaborWindow, kGaborVar,
                                                       kTimeInterval, order, out.data());
        if (status != SptSuccess) {
            state.SkipWithError(("status " + std::to_string(status)).c_str());
            return;
        }
        benchmark::DoNotOptimize(out.data());
    }
    SetCounters(state, rows, cols);
}

void BM_GaborFloor(benchmark::State& state) {
    const int len = static_cast<int>(state.range(0));
    int rows = 0, cols = 0;
    if (!GaborSize(len, &rows, &cols)) {
        state.SkipWithError("no Gabor dimensions");
        return;
    }
    FftFloor(state, 2 * cols, false, rows, cols);
}

void Lengths(benchmark::internal::Benchmark* b) {
    for (int len : {1024, 16384, 262144}) b->Arg(len);
    b->Unit(benchmark::kMillisecond)->UseRealTime();
}

void GaborLengths(benchmark::internal::Benchmark* b) {
    for (int len : {1024, 16384, 262144})
        for (int order : {2, 4}) b->Args({len, order});
    b->Unit(benchmark::kMillisecond)->UseRealTime();
}

void GaborFloorLengths(benchmark::internal::Benchmark* b) {
    for (int len : {1024, 16384, 262144}) b->Args({len, 0});
    b->Unit(benchmark::kMillisecond)->UseRealTime();
}

}  // namespace

BENCHMARK(BM_Stft)->Apply(Lengths);
BENCHMARK(BM_StftFloor)->Apply(Lengths);
BENCHMARK(BM_WignerVille)->Apply(Lengths);
BENCHMARK(BM_LagFloor)->Apply(Lengths);
BENCHMARK(BM_ChoiWilliams)->Apply(Lengths);
BENCHMARK(BM_ConeShaped)->Apply(Lengths);
BENCHMARK(BM_Gabor)->Apply(GaborLengths);
BENCHMARK(BM_GaborFloor)->Apply(GaborFloorLengths);
