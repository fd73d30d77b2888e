// Running kestrel-tf over its inputs.
#include "app/kestrel_tf/tf_batch.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "analysis/result_files.h"
#include "app/kestrel_tf/tf_file_job.h"
#include "app/kestrel_tf/tf_picture.h"
#include "app/kestrel_tf/tf_progress.h"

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

// What a worker hands to the main thread.
struct Event {
    enum Kind { Started, Finished, Picture } kind;
    int index = 0;
    std::string error;
    TfFileResult result;  // Picture: the result to draw
};

class Queue {
public:
    void Push(Event e) {
        std::lock_guard<std::mutex> lock(mutex_);
        events_.push_back(std::move(e));
        ready_.notify_all();
    }
    Event Pop() {
        std::unique_lock<std::mutex> lock(mutex_);
        ready_.wait(lock, [this] { return !events_.empty(); });
        Event e = std::move(events_.front());
        events_.pop_front();
        return e;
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
    if (!Plan(o, &plan, &why)) {
        std::fprintf(stderr, "kestrel-tf: %s\n%s\n", why.c_str(), TfUsageLine());
        return 2;
    }
    bool pictures = false;
    for (const Planned& p : plan) pictures = pictures || p.format == OutputFormat::Png;
    std::error_code ec;
    if (pictures && (o.colours.find('/') != std::string::npos ||
                     !fs::is_regular_file(fs::path(dataDir) / "KolorPal" / (o.colours + ".txt"), ec))) {
        std::fprintf(stderr, "kestrel-tf: --colours %s: no such colour map in %s/KolorPal\n%s\n",
                     o.colours.c_str(), dataDir.c_str(), TfUsageLine());
        return 2;
    }
    if (pictures) {
        const std::string failure = OpenPictureRuntime(dataDir);
        if (!failure.empty()) {
            std::fprintf(stderr, "kestrel-tf: %s\n", failure.c_str());
            return 1;
        }
    }

    const int total = static_cast<int>(plan.size());
    TfProgress progress(total, isatty(STDERR_FILENO) && !o.quiet);
    Queue queue;
    std::atomic<int> next{0};
    // A worker with a picture waits until the main thread has drawn it, so at
    // most one result per worker is held at a time.
    std::mutex drawnMutex;
    std::condition_variable drawnSignal;
    std::vector<char> drawn(total, 0);

    const std::map<FileKey, std::string> inputs = InputFiles(plan);
    auto work = [&] {
        for (int k = next++; k < total; k = next++) {
            const Planned& p = plan[k];
            queue.Push({Event::Started, k, "", {}});
            std::string clash = InputClash(p, inputs);
            if (!clash.empty()) {
                queue.Push({Event::Finished, k, std::move(clash), {}});
                continue;
            }
            TfFileResult r = ComputeTfFile(o, p.input, dataDir);
            if (r.ok && p.format == OutputFormat::Png) {
                queue.Push({Event::Picture, k, "", std::move(r)});
                std::unique_lock<std::mutex> lock(drawnMutex);
                drawnSignal.wait(lock, [&] { return drawn[k] != 0; });
                continue;
            }
            std::string error = r.ok ? WriteTfNumbers(o, p.input, r, p.format, p.output) : r.error;
            queue.Push({Event::Finished, k, std::move(error), {}});
        }
    };
    const int workers = std::max(1, std::min(o.jobs, total));
    std::vector<std::thread> threads;
    for (int w = 0; w < workers; w++) threads.emplace_back(work);

    int failures = 0;
    for (int finished = 0; finished < total;) {
        Event e = queue.Pop();
        const Planned& p = plan[e.index];
        if (e.kind == Event::Started) {
            progress.Working(p.input);
            continue;
        }
        if (e.kind == Event::Picture) {
            e.error = DrawTfPicture(o, e.result, p.output);
            {
                std::lock_guard<std::mutex> lock(drawnMutex);
                drawn[e.index] = 1;
            }
            drawnSignal.notify_all();
        }
        finished++;
        if (!e.error.empty()) {
            failures++;
            progress.Print("kestrel-tf: " + p.input + ": " + e.error);
        }
        progress.Done();
    }
    for (std::thread& t : threads) t.join();
    progress.Finish();
    if (pictures) ClosePictureRuntime();
    return failures > 0 ? 1 : 0;
}
