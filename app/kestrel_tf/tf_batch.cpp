// Running kestrel-tf over its inputs.
#include "app/kestrel_tf/tf_batch.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "analysis/result_files.h"
#include "app/kestrel_tf/tf_file_job.h"
#include "app/kestrel_tf/tf_picture.h"
#include "app/kestrel_tf/tf_progress.h"
#include "analysis/toolkit/progress.h"
#include "signal/files/signal_reader.h"

namespace fs = std::filesystem;

namespace {

struct Planned {
    std::string input, output;
    OutputFormat format;
};

const char* Extension(OutputFormat f) {
    switch (f) {
        case OutputFormat::Csv: return "csv";
        case OutputFormat::Npy: return "npy";
        case OutputFormat::Png: return "png";
    }
    return "npy";
}

bool FormatOfName(const std::string& path, OutputFormat* f) {
    const std::string ext = fs::path(path).extension().string();
    if (ext == ".csv") return *f = OutputFormat::Csv, true;
    if (ext == ".npy") return *f = OutputFormat::Npy, true;
    if (ext == ".png") return *f = OutputFormat::Png, true;
    return false;
}

// The outputs, or a usage error in *why.
bool Plan(const TfOptions& o, std::vector<Planned>* plan, std::string* why) {
    std::error_code ec;
    const bool folder = (!o.output.empty() && o.output.back() == '/') || fs::is_directory(o.output, ec);
    if (!folder) {
        if (o.inputs.size() > 1) {
            *why = "several inputs need a folder to write to: -o DIR/";
            return false;
        }
        OutputFormat f;
        if (!FormatOfName(o.output, &f)) {
            *why = "-o " + o.output + ": name a .csv, .npy or .png file, or a folder ending in /";
            return false;
        }
        plan->push_back({fs::absolute(o.inputs[0]).string(), fs::absolute(o.output).string(), f});
        return true;
    }
    fs::create_directories(o.output, ec);
    if (!fs::is_directory(o.output, ec)) {
        *why = "-o " + o.output + ": the folder cannot be made";
        return false;
    }
    std::map<std::string, std::string> taken;
    for (const std::string& input : o.inputs) {
        const fs::path out =
            fs::absolute(fs::path(o.output) / (fs::path(input).stem().string() + "." + Extension(o.format)));
        auto [at, fresh] = taken.emplace(out.string(), input);
        if (!fresh) {
            *why = input + " and " + at->second + " would both write " + out.string();
            return false;
        }
        plan->push_back({fs::absolute(input).string(), out.string(), o.format});
    }
    return true;
}

// The inputs by the file they are (device and inode, links followed), so
// that no output replaces one of them, by whatever name or link it is given.
using FileKey = std::pair<dev_t, ino_t>;
std::map<FileKey, std::string> InputFiles(const std::vector<Planned>& plan) {
    std::map<FileKey, std::string> inputs;
    for (const Planned& p : plan) {
        struct stat st {};
        if (stat(p.input.c_str(), &st) == 0) inputs.emplace(FileKey{st.st_dev, st.st_ino}, p.input);
    }
    return inputs;
}

// Why p may not be written (its output, or an NPY's sidecar, is one of the
// inputs), or "".
std::string InputClash(const Planned& p, const std::map<FileKey, std::string>& inputs) {
    std::vector<std::string> written{p.output};
    if (p.format == OutputFormat::Npy) written.push_back(SidecarPath(p.output));
    for (const std::string& file : written) {
        struct stat st {};
        if (stat(file.c_str(), &st) != 0) continue;
        const auto input = inputs.find(FileKey{st.st_dev, st.st_ino});
        if (input == inputs.end()) continue;
        const std::string what = file == p.output ? "it" : "its sidecar " + file;
        return "will not write " + p.output + ": " + what + " is the input " + input->second +
               " (the same file), which is left as it was";
    }
    return "";
}

// A text file carries no rate and an audio file its own, so --rate is needed
// as soon as one input is text and refused when none is (in a batch of both,
// the audio files keep their own). Decided before anything is computed; a
// file that cannot be opened is left to its job to report.
bool CheckRate(const TfOptions& o, std::string* why) {
    std::string firstText;
    for (const std::string& input : o.inputs) {
        std::error_code ec;
        if (fs::is_regular_file(input, ec) && !IsAudioSignalFile(input)) {
            firstText = input;
            break;
        }
    }
    std::error_code ec;
    const bool anyReadable = std::any_of(o.inputs.begin(), o.inputs.end(), [&ec](const std::string& i) {
        return fs::is_regular_file(i, ec);
    });
    if (!firstText.empty() && !(o.rate > 0)) {
        *why = firstText + " is a text file, which carries no sample rate: give it with --rate";
        return false;
    }
    if (firstText.empty() && anyReadable && o.rate > 0) {
        *why = std::string("--rate: ") +
               (o.inputs.size() == 1 ? o.inputs[0] + " is an audio file, which gives"
                                     : "every input is an audio file, which gives") +
               " its own sample rate; leave --rate out";
        return false;
    }
    return true;
}

// What a worker hands to the main thread.
struct Event {
    enum Kind { Started, Finished, Picture } kind;
    int index = 0;
    std::string error;
    TfFileResult result;  // Picture: the result to draw; Finished: its note
};

class Queue {
public:
    void Push(Event e) {
        std::lock_guard<std::mutex> lock(mutex_);
        events_.push_back(std::move(e));
        ready_.notify_all();
    }
    // The next event; none (false) when wait passes without one.
    bool Pop(Event* e, std::chrono::milliseconds wait) {
        std::unique_lock<std::mutex> lock(mutex_);
        if (!ready_.wait_for(lock, wait, [this] { return !events_.empty(); })) return false;
        *e = std::move(events_.front());
        events_.pop_front();
        return true;
    }

private:
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<Event> events_;
};

}  // namespace

int RunTfBatch(const TfOptions& o, const std::string& dataDir) {
    std::vector<Planned> plan;
    std::string why;
    if (!CheckRate(o, &why) || !Plan(o, &plan, &why)) {
        std::fprintf(stderr, "kestrel-tf: %s\n%s\n", why.c_str(), TfUsageLine());
        return 2;
    }
    bool pictures = false;
    for (const Planned& p : plan) {
        pictures = pictures || p.format == OutputFormat::Png;
        if (o.singlePrecision && p.format != OutputFormat::Npy) {
            std::fprintf(stderr, "kestrel-tf: --dtype float32: only NPY outputs take it\n%s\n",
                         TfUsageLine());
            return 2;
        }
    }
    std::error_code ec;
    if (pictures && (o.colours.find('/') != std::string::npos ||
                     !fs::is_regular_file(fs::path(dataDir) / "KolorPal" / (o.colours + ".txt"), ec))) {
        std::fprintf(stderr, "kestrel-tf: --colours %s: no such colour map in %s/KolorPal\n%s\n",
                     o.colours.c_str(), dataDir.c_str(), TfUsageLine());
        return 2;
    }
    const int total = static_cast<int>(plan.size());
    const bool shown = isatty(STDERR_FILENO) && !o.quiet;
    TfProgress progress(total, shown);
    Queue queue;
    std::atomic<int> next{0};
    // A worker with a picture waits until the main thread has drawn it, so at
    // most one result per worker is held at a time.
    std::mutex drawnMutex;
    std::condition_variable drawnSignal;
    std::vector<char> drawn(total, 0);
    // Each worker's kernel counts its rows here, for the bar.
    const int workers = std::max(1, std::min(o.jobs, total));
    std::vector<SptProgress> rowsDone(workers);

    const std::map<FileKey, std::string> inputs = InputFiles(plan);
    auto work = [&](int worker) {
        SptProgress& rows = rowsDone[worker];
        for (int k = next++; k < total; k = next++) {
            const Planned& p = plan[k];
            queue.Push({Event::Started, k, "", {}});
            std::string clash = InputClash(p, inputs);
            if (!clash.empty()) {
                queue.Push({Event::Finished, k, std::move(clash), {}});
                continue;
            }
            TfFileResult r =
                ComputeTfFile(o, p.input, dataDir, &rows, TfValuesUseOf(o, p.format));
            // Once its event is sent, the file counts by the event alone.
            const auto forget = [&rows] {
                rows.total = 0;
                rows.done = 0;
            };
            if (r.ok && p.format == OutputFormat::Png) {
                forget();
                queue.Push({Event::Picture, k, "", std::move(r)});
                std::unique_lock<std::mutex> lock(drawnMutex);
                drawnSignal.wait(lock, [&] { return drawn[k] != 0; });
                continue;
            }
            std::string error =
                r.ok ? WriteTfNumbers(o, p.input, r, p.format, p.output, &rows) : r.error;
            TfFileResult note;
            note.note = std::move(r.note);
            r = TfFileResult{};
            forget();
            queue.Push({Event::Finished, k, std::move(error), std::move(note)});
        }
    };
    std::vector<std::thread> threads;
    try {
        for (int w = 0; w < workers; w++) threads.emplace_back(work, w);
    } catch (const std::system_error& e) {
        // Fewer workers than asked for still do every file.
        if (threads.empty()) {
            std::fprintf(stderr, "kestrel-tf: no worker thread can be started: %s\n", e.what());
            return 1;
        }
    }
    // Drawing starts on this thread while the workers read and compute: the
    // first picture's wait is the longer of the two, not their sum.
    const std::string drawingFailure = pictures ? OpenPictureRuntime(dataDir) : "";

    // The files under way, in files: what their kernels have done of their rows.
    const auto underWay = [&] {
        double files = 0;
        for (const SptProgress& rows : rowsDone) {
            const long long all = rows.total, done = rows.done;
            if (all > 0) files += std::min(1.0, static_cast<double>(done) / all);
        }
        return files;
    };
    int failures = 0;
    for (int finished = 0; finished < total;) {
        Event e;
        if (!queue.Pop(&e, std::chrono::milliseconds(shown ? 250 : 60000))) {
            progress.Partial(underWay());
            continue;
        }
        const Planned& p = plan[e.index];
        if (e.kind == Event::Started) {
            progress.Working(p.input);
            continue;
        }
        if (e.kind == Event::Picture) {
            e.error = drawingFailure.empty() ? DrawTfPicture(o, e.result, p.output)
                                             : "cannot write " + p.output + ": " + drawingFailure;
            e.result.peaks.reset();
            e.result.result.values.reset();
            {
                std::lock_guard<std::mutex> lock(drawnMutex);
                drawn[e.index] = 1;
            }
            drawnSignal.notify_all();
        }
        finished++;
        if (!e.result.note.empty()) progress.Print("kestrel-tf: " + p.input + ": " + e.result.note);
        if (!e.error.empty()) {
            failures++;
            progress.Print("kestrel-tf: " + p.input + ": " + e.error);
        }
        progress.Done(underWay());
    }
    for (std::thread& t : threads) t.join();
    progress.Finish();
    return failures > 0 ? 1 : 0;
}
