// What a user waits for, and how much memory the run takes: each iteration
// starts the program as a fresh process (as a user does) and reads its wall
// time and peak resident size from the system.
//
// - A 1 048 576-sample WAV file, Wigner-Ville to NPY and to a PNG at full
//   resolution (--time-step 2), beside the floor nothing can go under: a
//   fresh process that only reads the file and runs the kernel. The NPY run
//   takes turns with its own reference, the same floor followed by a plain
//   write(2) of the values' bytes to a file (goal: the NPY run within 1.3
//   times the reference, its peak within the signal + 200 MB), and with the
//   reference followed by an fsync(2), as kestrel-tf leaves its files on disk.
// - The picture a user asks for at the defaults: STFT to a 1000-pixel PNG
//   of that file and of an hour at 48 kHz (172 800 000 samples), beside
//   sox drawing the same files (sox FILE -n spectrogram -x 1000), the
//   reference for pictures of audio.
// - The window on those two files (bench/child/window_run.cpp): Compute
//   pressed for the STFT at the defaults the file sets until the first
//   picture is drawn (goals: 0.5 s for the million samples, 1 s for the
//   hour), and a zoom to one second in the middle until it is drawn at its
//   grid (goal 0.3 s); peak within the signal + 500 MB.
//
//   build/bench/kestrel_bench --benchmark_filter=Process
//
// Counters: peak_MiB (the child's peak resident size), result_MiB (the
// result's own bytes), over_result_MiB (the difference). The NPY run's:
// ms and peak_MiB of its median, reference_ms and reference_peak_MiB of the
// reference, ratio = ms / reference_ms, over_signal_MiB (the NPY run's peak
// less the signal's samples, 8 bytes each); flushed_ms and
// ratio_flushed = ms / flushed_ms for the reference flushed to disk. The
// window's: picture_ms and zoom_ms (medians, as the child measured them),
// peak_MiB and over_signal_MiB.
#include <benchmark/benchmark.h>
#include <sndfile.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fcntl.h>

#include <filesystem>
#include <fstream>
#include <numbers>
#include <string>
#include <system_error>
#include <vector>

#include "bench/bench_median.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

const int kSamples = 1 << 20;
const int kRate = 44100;
const double kResultMiB = static_cast<double>(kSamples / 2) * 128 * sizeof(double) / (1 << 20);

// A chirp over the audible range with a steady tone, 16-bit mono, written
// once a block at a time.
class Recording {
public:
    Recording(long long samples, int rate) : samples_(samples) {
        std::string pattern = (fs::temp_directory_path() / "kestrel-tf-process-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) return;
        folder_ = pattern;
        SF_INFO info{};
        info.samplerate = rate;
        info.channels = 1;
        info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
        SNDFILE* file = sf_open(Path().c_str(), SFM_WRITE, &info);
        if (file == nullptr) return;
        const double span = static_cast<double>(samples) / rate;
        std::vector<double> x(1 << 16);
        for (long long from = 0; from < samples; from += static_cast<long long>(x.size())) {
            const long long n = std::min<long long>(static_cast<long long>(x.size()), samples - from);
            for (long long k = 0; k < n; k++) {
                const double t = static_cast<double>(from + k) / rate;
                x[k] = 0.4 * std::sin(2 * std::numbers::pi * (200 * t + 8000 * t * t / (2 * span))) +
                       0.2 * std::sin(2 * std::numbers::pi * 3000 * t);
            }
            sf_write_double(file, x.data(), n);
        }
        sf_close(file);
    }
    ~Recording() {
        std::error_code ignored;
        if (!folder_.empty()) fs::remove_all(folder_, ignored);
    }
    std::string Path() const { return (folder_ / "recording.wav").string(); }
    fs::path Folder() const { return folder_; }
    long long Samples() const { return samples_; }

private:
    long long samples_;
    fs::path folder_;
};

const Recording& TheRecording() {
    static const Recording recording(kSamples, kRate);
    return recording;
}

// An hour at 48 kHz: 345 MB on disk, written the first time it is asked for.
const Recording& TheHour() {
    static const Recording recording(3600LL * 48000, 48000);
    return recording;
}

// Runs program with args; false when it could not start or failed. With
// printed, what it wrote on its standard output goes to that file.
bool RunChild(std::string program, const std::vector<std::string>& args, double* seconds,
              double* peakMiB, const std::string& printed = "") {
    std::vector<char*> argv;
    argv.push_back(program.data());
    std::vector<std::string> copies = args;
    for (std::string& a : copies) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!printed.empty()) {
        posix_spawn_file_actions_addopen(&actions, 1, printed.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    }
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return false;
    int status = 0;
    struct rusage usage {};
    if (wait4(pid, &status, 0, &usage) != pid) return false;
    *seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    *peakMiB = usage.ru_maxrss / 1024.0;  // kibibytes on Linux
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Times program with args as fresh processes; peak_MiB counts its peak.
void ChildProcess(benchmark::State& state, const std::string& program,
                  const std::vector<std::string>& args) {
    double peak = 0;
    for (auto _ : state) {
        double seconds = 0;
        if (!RunChild(program, args, &seconds, &peak)) {
            state.SkipWithError((program + " failed or is not installed").c_str());
            return;
        }
        state.SetIterationTime(seconds);
    }
    state.counters["peak_MiB"] = peak;
}

void KestrelTfProcess(benchmark::State& state, const char* extension) {
    const Recording& recording = TheRecording();
    const std::string output = (recording.Folder() / (std::string("out.") + extension)).string();
    ChildProcess(state, KESTREL_TF_PROGRAM,
                 {"wv", recording.Path(), "--time-step", "2", "-q", "-o", output});
    state.counters["result_MiB"] = kResultMiB;
    state.counters["over_result_MiB"] = state.counters["peak_MiB"] - kResultMiB;
}

// Wigner-Ville to NPY and its references in turns, the first of each round
// changing, so that a slower minute of the machine weighs on all three.
void BM_ProcessKestrelTfWvToNpy(benchmark::State& state) {
    const Recording& recording = TheRecording();
    const std::string npy = (recording.Folder() / "out.npy").string();
    const std::string plain = (recording.Folder() / "plain.bin").string();
    // [0] the NPY run, [1] the reference, [2] the reference flushed to disk
    const std::vector<std::string> runs[3] = {
        {"wv", recording.Path(), "--time-step", "2", "-q", "-o", npy},
        {"3", recording.Path(), plain},
        {"3", recording.Path(), plain, "sync"}};
    std::vector<double> times[3], peaks[3];
    int turn = 0;
    for (auto _ : state) {
        double seconds[3] = {0, 0, 0}, peak[3] = {0, 0, 0};
        for (int k = 0; k < 3; ++k) {
            const int which = (turn + k) % 3;
            if (!RunChild(which == 0 ? KESTREL_TF_PROGRAM : KERNEL_RUN_PROGRAM, runs[which], &seconds[which],
                          &peak[which])) {
                state.SkipWithError(which == 0 ? "kestrel-tf failed" : "kernel_run failed");
                return;
            }
        }
        ++turn;
        state.SetIterationTime(seconds[0]);
        for (int w = 0; w < 3; ++w) {
            times[w].push_back(seconds[w]);
            peaks[w].push_back(peak[w]);
        }
    }
    const double signalMiB = static_cast<double>(kSamples) * sizeof(double) / (1 << 20);
    state.counters["ms"] = 1e3 * Median(times[0]);
    state.counters["reference_ms"] = 1e3 * Median(times[1]);
    state.counters["ratio"] = Median(times[0]) / Median(times[1]);
    state.counters["peak_MiB"] = Median(peaks[0]);
    state.counters["reference_peak_MiB"] = Median(peaks[1]);
    state.counters["over_signal_MiB"] = Median(peaks[0]) - signalMiB;
    state.counters["flushed_ms"] = 1e3 * Median(times[2]);
    state.counters["ratio_flushed"] = Median(times[0]) / Median(times[2]);
}
void BM_ProcessKestrelTfWvToPng(benchmark::State& state) { KestrelTfProcess(state, "png"); }

// The picture at the defaults, and sox's of the same file.
void PictureOf(benchmark::State& state, const Recording& recording, bool sox) {
    const std::string output = (recording.Folder() / (sox ? "sox.png" : "kestrel.png")).string();
    if (sox) {
        ChildProcess(state, "/usr/bin/sox",
                     {recording.Path(), "-n", "spectrogram", "-x", "1000", "-o", output});
    } else {
        ChildProcess(state, KESTREL_TF_PROGRAM,
                     {"stft", recording.Path(), "--width", "1000", "-q", "-o", output});
    }
}

void BM_ProcessPictureKestrelTfStft(benchmark::State& state) { PictureOf(state, TheRecording(), false); }
void BM_ProcessPictureSox(benchmark::State& state) { PictureOf(state, TheRecording(), true); }
void BM_ProcessPictureOfAnHourKestrelTfStft(benchmark::State& state) { PictureOf(state, TheHour(), false); }
void BM_ProcessPictureOfAnHourSox(benchmark::State& state) { PictureOf(state, TheHour(), true); }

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

// The window's first picture and zoom, as the child measured them, medians.
void WindowOn(benchmark::State& state, const Recording& recording) {
    const std::string printed = (recording.Folder() / "window.txt").string();
    std::vector<double> picture, zoom, peaks;
    for (auto _ : state) {
        double seconds = 0, peak = 0;
        if (!RunChild(WINDOW_RUN_PROGRAM, {"2", recording.Path()}, &seconds, &peak, printed)) {
            state.SkipWithError("window_run failed");
            return;
        }
        state.SetIterationTime(seconds);
        std::ifstream in(printed);
        std::string name;
        double value = 0;
        while (in >> name >> value) {
            if (name == "picture_ms") picture.push_back(value);
            if (name == "zoom_ms") zoom.push_back(value);
        }
        peaks.push_back(peak);
    }
    if (picture.empty() || zoom.empty()) {
        state.SkipWithError("window_run printed no figures");
        return;
    }
    state.counters["picture_ms"] = Median(picture);
    state.counters["zoom_ms"] = Median(zoom);
    state.counters["peak_MiB"] = Median(peaks);
    state.counters["over_signal_MiB"] =
        Median(peaks) - static_cast<double>(recording.Samples()) * sizeof(double) / (1 << 20);
}

void BM_ProcessWindowMillionSamples(benchmark::State& state) { WindowOn(state, TheRecording()); }
void BM_ProcessWindowHour(benchmark::State& state) { WindowOn(state, TheHour()); }

}  // namespace

BENCHMARK(BM_ProcessWindowMillionSamples)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ProcessWindowHour)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_ProcessReadingAndKernel)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ProcessKestrelTfWvToNpy)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ProcessKestrelTfWvToPng)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ProcessPictureKestrelTfStft)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ProcessPictureSox)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ProcessPictureOfAnHourKestrelTfStft)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ProcessPictureOfAnHourSox)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
