// The progress bar of kestrel-tf.
#include "app/kestrel_tf/tf_progress.h"

#include <cmath>

namespace {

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
                             int width) {
    const int filled = total > 0 ? width * done / total : width;
    std::string line = "[" + std::string(filled, '#') + std::string(width - filled, '-') + "] " +
                       std::to_string(done) + "/" + std::to_string(total);
    if (!file.empty() && done < total) line += "  " + BaseName(file);
    line += "  " + Clock(elapsed);
    if (done > 0 && done < total) {
        line += ", about " + Clock(elapsed / done * (total - done)) + " left";
    }
    return line;
}

void TfProgress::Draw() {
    if (!shown_) return;
    const double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    std::fprintf(stream_, "\r\033[K%s", Line(done_, total_, file_, elapsed, 24).c_str());
    std::fflush(stream_);
}

void TfProgress::Working(const std::string& file) {
    file_ = file;
    Draw();
}

void TfProgress::Done() {
    done_++;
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
