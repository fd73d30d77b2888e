// The progress bar of kestrel-tf.
#include "app/kestrel_tf/tf_progress.h"

#include <algorithm>
#include <cmath>

namespace {

// Keeps a progress bar on one terminal line by redrawing it in place. Working, Partial and Done
// store their change and call Draw, which has Line build the text from that state and the time
// since construction. Print writes its line even when the bar is hidden.
std::string Clock(double seconds) {
    const long s = std::lround(std::max(0.0, seconds));
    char text[32];
    if (s >= 3600) {
        std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
    } else {
        std::snprintf(text, sizeof text, "%ld:%02ld", s / 60, s % 60);
    }
    return text;
}

std::string BaseName(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

TfProgress::TfProgress(int total, bool shown, std::FILE* stream)
    : total_(total), shown_(shown), stream_(stream), start_(std::chrono::steady_clock::now()) {}

std::string TfProgress::Line(int done, int total, const std::string& file, double elapsed,
                             int width, double partial) {
    // The clamp keeps filled within width, so neither run of characters gets a negative length.
    // With 1 of 4 done and partial 0.5, units is 1.5 and a width of 24 fills 9.
    const double units = std::clamp(done + std::max(partial, 0.0), 0.0, static_cast<double>(total));
    const int filled = total > 0 ? static_cast<int>(width * units / total) : width;
    std::string line = "[" + std::string(filled, '#') + std::string(width - filled, '-') + "] " +
                       std::to_string(done) + "/" + std::to_string(total);
    if (!file.empty() && done < total) line += "  " + BaseName(file);
    if (units > done && done < total) {
        line += " " + std::to_string(static_cast<int>(100 * units / total)) + "%";
    }
    line += "  " + Clock(elapsed);
    if (units > 0 && units < total) {
        // Mean time per unit times the units left: 30 s for 1.5 of 4 leaves about 0:50.
        line += ", about " + Clock(elapsed / units * (total - units)) + " left";
    }
    return line;
}

void TfProgress::Draw() {
    if (!shown_) return;
    const double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    // Erasing to the line's end keeps a shorter text from leaving the tail of a longer one.
    std::fprintf(stream_, "\r\033[K%s", Line(done_, total_, file_, elapsed, 24, partial_).c_str());
    std::fflush(stream_);
}

void TfProgress::Working(const std::string& file) {
    file_ = file;
    Draw();
}

void TfProgress::Partial(double files) {
    partial_ = files;
    Draw();
}

void TfProgress::Done(double partial) {
    done_++;
    // Replaced together with the count, so that the finished file's share is not counted twice.
    partial_ = partial;
    Draw();
}

void TfProgress::Print(const std::string& line) {
    if (shown_) std::fprintf(stream_, "\r\033[K");
    std::fprintf(stream_, "%s\n", line.c_str());
    Draw();
}

void TfProgress::Finish() {
    if (!shown_) return;
    std::fprintf(stream_, "\n");
    std::fflush(stream_);
}
