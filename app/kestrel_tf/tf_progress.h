// The progress bar of a batch on a terminal: files done of the total, the
// file being worked on, the time taken and an estimate of the time left.
#pragma once

#include <chrono>
#include <cstdio>
#include <string>

class TfProgress {
public:
    // Draws on stream only when shown (stderr is a terminal and --quiet is
    // not given); otherwise every call does nothing.
    TfProgress(int total, bool shown, std::FILE* stream = stderr);

    void Working(const std::string& file);
    // The part of a file that the files under way have done between them
    // (0 to their count), from their kernels' rows: one long file moves the
    // bar too.
    void Partial(double files);
    // One more file done; partial as for Partial, the others under way.
    void Done(double partial = 0);
    // Clears the bar so that a line can be printed, then draws it again.
    void Print(const std::string& line);
    void Finish();

    // The bar's text for done of total files (and partial files more under
    // way) after elapsed seconds (no terminal control characters), for the
    // tests.
    static std::string Line(int done, int total, const std::string& file, double elapsed,
                            int width, double partial = 0);

private:
    void Draw();

    int total_, done_ = 0;
    double partial_ = 0;
    bool shown_;
    std::FILE* stream_;
    std::string file_;
    std::chrono::steady_clock::time_point start_;
};
