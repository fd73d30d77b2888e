// The whole Compute path as the window runs it, from the parameters to the
// image ready to paint: dimensions, kernel, the measure of the values (their
// maximum and extremes, for the display's scale), and the picture of
// a 1000 × 700 plot area. Panel defaults for each method (time step 2, FFT
// size 256, 256 bins, analytic signal, α = 1e-6, Gabor order 2, window 128,
// STFT window 64 Hanning), at 65 536 and 1 048 576 samples; linear scale.
//
// Wall-clock time (the kernels, the measure and the picture use every
// core). The counters give the share of each stage in the same run: the
// kernel's seconds beside the rest, which is what the window adds.
//
//   build/bench/kestrel_bench --benchmark_filter=ComputePath
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <numbers>
#include <vector>

#include "analysis/tf_compute.h"
#include "analysis/tf_picture.h"
#include "ui/intensity_image.h"

namespace {

const int kPlotWidth = 1000;
const int kPlotHeight = 700;

// A chirp with noise-like structure, at a rate of 100 kHz.
std::vector<double> Recording(int len) {
    std::vector<double> x(len);
    std::uint32_t state = 12345;
    for (int k = 0; k < len; ++k) {
        const double t = static_cast<double>(k) / len;
        state = state * 1664525u + 1013904223u;
        x[k] = std::sin(2 * std::numbers::pi * (0.02 * k + 0.2 * k * t)) +
               0.3 * (static_cast<double>(state >> 8) / (1 << 24) - 0.5);
    }
    return x;
}

TfRequest PanelDefaults(int method, int samples) {
    TfRequest r;
    r.method = method;
    r.samples = samples;
    r.sampleRate = 100000;
    r.analytic = 1;
    r.winLength = method == 1 ? 128 : 64;
    return r;
}

// The colour map the window builds from the rainbow table: 255 entries over
// the normalised range 0..1.
std::vector<ColorMapEntry> Colours() {
    std::vector<ColorMapEntry> map(256);
    for (int i = 0; i < 256; ++i) {
        map[i].dataValue.valDouble = i / 256.0;
        map[i].color = (i << 16) | (255 - i);
    }
    return map;
}

double Seconds(std::chrono::steady_clock::time_point from) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

void ComputePath(benchmark::State& state) {
    const int method = static_cast<int>(state.range(0));
    const int samples = static_cast<int>(state.range(1));
    const std::vector<double> signal = Recording(samples);
    const TfRequest request = PanelDefaults(method, samples);
    const std::vector<ColorMapEntry> map = Colours();
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(kPlotWidth) * kPlotHeight);
    double kernel = 0, rest = 0;
    long long values = 0;
    for (auto _ : state) {
        const auto begin = std::chrono::steady_clock::now();
        TfGeometry g;
        if (TfGeometryOf(request, &g, nullptr, 0) != kTfGeometryOk) {
            state.SkipWithError("refused");
            return;
        }
        values = static_cast<long long>(g.rows) * g.columns;
        // As the window obtains them: uncleared, and given back after.
        auto* result = static_cast<double*>(std::malloc(values * sizeof(double)));
        std::vector<double> window(g.winLength > 0 ? g.winLength : 1);
        if (method == 2) TfBuildWindow(request.winType, window.data(), g.winLength);
        const auto kernelBegin = std::chrono::steady_clock::now();
        if (TfCompute(request, g, signal.data(), window.data(), result) != 0) {
            std::free(result);
            state.SkipWithError("kernel failed");
            return;
        }
        const double kernelSeconds = Seconds(kernelBegin);
        // The values stay as the kernel left them; the picture shows each
        // one on the linear scale as it reads it, as the window's image does.
        const TfValueStatistics statistics = TfMeasureValues(result, values);
        const TfDisplayScale scale = TfDisplayScaleOf(statistics.maximum, 0, kTfNegativeFloor);
        IntensityGrid grid;
        grid.values = result;
        grid.nx = g.rows;
        grid.ny = g.columns;
        grid.xStride = g.columns;
        grid.yStride = 1;
        grid.xGain = g.dx;
        grid.yGain = g.dy;
        grid.scale = TfImageValueScale(scale);
        IntensityView view;
        view.xRight = (g.rows - 1) * g.dx;
        view.yTop = (g.columns - 1) * g.dy;
        view.width = kPlotWidth;
        view.height = kPlotHeight;
        BuildIntensityImage(grid, view, IntensityColors{map.data(), 255, 0xFF00FA, 1}, 1,
                            pixels.data());
        benchmark::DoNotOptimize(pixels.data());
        std::free(result);
        const double total = Seconds(begin);
        kernel += kernelSeconds;
        rest += total - kernelSeconds;
        state.SetIterationTime(total);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["kernel_s"] = kernel / n;
    state.counters["rest_s"] = rest / n;
    state.counters["values"] = static_cast<double>(values);
}

void Arguments(benchmark::internal::Benchmark* b) {
    for (int samples : {65536, 1048576}) {
        for (int method = 1; method <= 5; ++method) b->Args({method, samples});
    }
    b->ArgNames({"method", "samples"});
}

BENCHMARK(ComputePath)->Apply(Arguments)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
