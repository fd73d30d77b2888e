// What a user of kestrel-tf waits for, and how much memory the run takes:
// each iteration starts the program as a fresh process (as a user does) on a
// 1 048 576-sample WAV file at the defaults, Wigner-Ville to NPY and to PNG,
// and reads its wall time and peak resident size from the system. Beside
// them, in the same run, the floor nothing can go under: a fresh process
// that only reads the file and runs the kernel.
//
//   build/bench/kestrel_bench --benchmark_filter=Process
//
// Counters: peak_MiB (the child's peak resident size), result_MiB (the
// result's own bytes), over_result_MiB (the difference).
#include <benchmark/benchmark.h>
#include <sndfile.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <numbers>
#include <string>
#include <system_error>
#include <vector>


extern char** environ;

namespace fs = std::filesystem;

namespace {

const int kSamples = 1 << 20;
const int kRate = 44100;
const double kResultMiB = static_cast<double>(kSamples / 2) * 128 * sizeof(double) / (1 << 20);

// A chirp over the audible range with a steady tone, written once.
class Recording {
public:
    Recording() {
        std::string pattern = (fs::temp_directory_path() / "kestrel-tf-process-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) return;
        folder_ = pattern;
        SF_INFO info{};
        info.samplerate = kRate;
        info.channels = 1;
        info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
        SNDFILE* file = sf_open(Path().c_str(), SFM_WRITE, &info);
        if (file == nullptr) return;
        std::vector<double> x(kSamples);
        for (int k = 0; k < kSamples; k++) {
            const double t = static_cast<double>(k) / kRate;
            const double span = static_cast<double>(kSamples) / kRate;
            x[k] = 0.4 * std::sin(2 * std::numbers::pi * (200 * t + 8000 * t * t / (2 * span))) +
                   0.2 * std::sin(2 * std::numbers::pi * 3000 * t);
        }
        sf_write_double(file, x.data(), kSamples);
        sf_close(file);
    }
    ~Recording() {
        std::error_code ignored;
        if (!folder_.empty()) fs::remove_all(folder_, ignored);
    }
    std::string Path() const { return (folder_ / "recording.wav").string(); }
    fs::path Folder() const { return folder_; }

private:
    fs::path folder_;
};

const Recording& TheRecording() {
    static const Recording recording;
    return recording;
}

// Runs program with args; false when it could not start or failed.
bool RunChild(std::string program, const std::vector<std::string>& args, double* seconds,
              double* peakMiB) {
    std::vector<char*> argv;
    argv.push_back(program.data());
    std::vector<std::string> copies = args;
    for (std::string& a : copies) argv.push_back(a.data());
    argv.push_back(nullptr);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) {
        return false;
    }
    int status = 0;
    struct rusage usage {};
    if (wait4(pid, &status, 0, &usage) != pid) return false;
    *seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    *peakMiB = usage.ru_maxrss / 1024.0;  // kibibytes on Linux
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void KestrelTfProcess(benchmark::State& state, const char* extension) {
    const Recording& recording = TheRecording();
    const std::string output = (recording.Folder() / (std::string("out.") + extension)).string();
    double peak = 0;
    for (auto _ : state) {
        double seconds = 0;
        if (!RunChild(KESTREL_TF_PROGRAM, {"wv", recording.Path(), "-q", "-o", output}, &seconds,
                      &peak)) {
            state.SkipWithError("kestrel-tf failed");
            return;
        }
        state.SetIterationTime(seconds);
    }
    state.counters["peak_MiB"] = peak;
    state.counters["result_MiB"] = kResultMiB;
    state.counters["over_result_MiB"] = peak - kResultMiB;
}

void BM_ProcessKestrelTfWvToNpy(benchmark::State& state) { KestrelTfProcess(state, "npy"); }
void BM_ProcessKestrelTfWvToPng(benchmark::State& state) { KestrelTfProcess(state, "png"); }

// The floor: a fresh process that reads the file and runs the kernel into
// fresh storage, nothing else (bench/child/kernel_run.cpp).
void BM_ProcessReadingAndKernel(benchmark::State& state) {
    const Recording& recording = TheRecording();
    double peak = 0;
    for (auto _ : state) {
        double seconds = 0;
        if (!RunChild(KERNEL_RUN_PROGRAM, {"3", recording.Path()}, &seconds, &peak)) {
            state.SkipWithError("kernel_run failed");
            return;
        }
        state.SetIterationTime(seconds);
    }
    state.counters["peak_MiB"] = peak;
}

}  // namespace

BENCHMARK(BM_ProcessReadingAndKernel)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ProcessKestrelTfWvToNpy)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ProcessKestrelTfWvToPng)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
