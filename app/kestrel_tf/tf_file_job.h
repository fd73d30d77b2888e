// One input of kestrel-tf: the signal read (and detrended), the result
// computed, and the numbers written. Runs on a worker thread: it touches no
// program state and no user interface.
#pragma once

#include <string>
#include <vector>

#include "analysis/tf_compute.h"
#include "analysis/tf_picture.h"
#include "analysis/tf_result.h"
#include "app/kestrel_tf/options.h"

struct SptProgress;

struct TfFileResult {
    bool ok = false;
    std::string error;               // one line: why this input failed
    std::string note;                // how much of a longer file was read, or ""
    std::vector<double> signal;      // the analysed signal (detrended when asked)
    double rate = 0;                 // its samples per second
    TfResult result;                 // its values as the kernel left them
    std::shared_ptr<TfPicturePeaks> peaks;  // for its picture, when it is to be drawn
};

// The window's request for these options on a signal of samples values at
// rate samples per second.
TfRequest TfRequestOf(const TfOptions& options, int samples, double rate);

// Reads input (a text file whole unless options.samples says how much, any
// file up to the longest signal the window takes), detrends it when asked
// (wavelets from dataDir/wavelets/), computes the method's result, the
// kernel reporting its rows to progress when given. Does not write, and
// reports a lack of memory as a failure like any other. For a picture
// (forPicture), the values are measured together with the peaks the picture
// reads (TfMeasureForPicture), in one pass over them.
TfFileResult ComputeTfFile(const TfOptions& options, const std::string& input,
                           const std::string& dataDir, SptProgress* progress = nullptr,
                           bool forPicture = false);

// Writes result as CSV or NPY (+ JSON sidecar) to output, each value scaled
// to decibels as the window shows it with --db; "" on success, else the
// reason.
std::string WriteTfNumbers(const TfOptions& options, const std::string& input,
                           const TfFileResult& result, OutputFormat format,
                           const std::string& output);
