// kestrel-tf on a batch of 16 text files of 65 536 samples (a chirp in noise
// at 8 kHz), STFT with the panel's window and a time step of 16, written as
// NPY: one file at a time (-j 1) and two at once (-j 2). The kernels already
// spread each file's rows over the cores, so -j 2 gains what the rest of a
// file's work leaves idle: reading the text, the window, the writing.
//
// Wall-clock time of the whole batch.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <numbers>
#include <string>
#include <system_error>
#include <vector>

#include "analysis/tf_methods.h"
#include "app/kestrel_tf/options.h"
#include "app/kestrel_tf/tf_batch.h"

namespace fs = std::filesystem;

namespace {

const int kFiles = 16;
const int kSamples = 65536;
const double kRate = 8000;

// The batch's inputs, made once in a folder of their own and removed at exit.
class Inputs {
public:
    Inputs() {
        std::string pattern = (fs::temp_directory_path() / "kestrel-tf-bench-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) return;
        folder_ = pattern;
        unsigned state = 12345;
        for (int f = 0; f < kFiles; f++) {
            const fs::path path = folder_ / ("signal" + std::to_string(f) + ".txt");
            std::FILE* out = std::fopen(path.c_str(), "w");
            for (int k = 0; k < kSamples; k++) {
                const double t = k / kRate;
                const double f0 = 100 + 50 * f, f1 = 3500;
                state = state * 1103515245u + 12345u;
                const double noise = ((state >> 8) & 0xFFFF) / 65536.0 - 0.5;
                const double phase = 2 * std::numbers::pi *
                                     (f0 * t + (f1 - f0) * t * t * kRate / (2.0 * kSamples));
                std::fprintf(out, "%.17g\n", std::sin(phase) + 0.1 * noise);
            }
            std::fclose(out);
            paths_.push_back(path.string());
        }
    }
    ~Inputs() {
        std::error_code ignored;
        if (!folder_.empty()) fs::remove_all(folder_, ignored);
    }
    const std::vector<std::string>& Paths() const { return paths_; }
    fs::path Folder() const { return folder_; }

private:
    fs::path folder_;
    std::vector<std::string> paths_;
};

Inputs& TheInputs() {
    static Inputs inputs;
    return inputs;
}

void BM_KestrelTfBatch(benchmark::State& state) {
    Inputs& inputs = TheInputs();
    if (inputs.Paths().size() != kFiles) {
        state.SkipWithError("the inputs could not be written");
        return;
    }
    TfOptions o;
    o.request = TfDefaultRequest(2);
    o.request.timeStep = 16;
    o.rate = kRate;
    o.samples = kSamples;
    o.inputs = inputs.Paths();
    o.output = (inputs.Folder() / "out/").string();
    o.format = OutputFormat::Npy;
    o.jobs = static_cast<int>(state.range(0));
    o.quiet = true;
    for (auto _ : state) {
        if (RunTfBatch(o, KESTREL_SOURCE_DATA) != 0) {
            state.SkipWithError("the batch failed");
            return;
        }
    }
    state.counters["files/s"] =
        benchmark::Counter(kFiles, benchmark::Counter::kIsIterationInvariantRate);
}

BENCHMARK(BM_KestrelTfBatch)->ArgName("jobs")->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)
    ->UseRealTime()->MinTime(3.0);

}  // namespace
