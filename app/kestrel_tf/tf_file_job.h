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

// What a file's values are for: numbers written from the values held
// (Held); numbers whose rows are made a block at a time as they are written,
// the result planned but not computed (Streamed); a picture, for which the
// values are measured together with the peaks it reads, in one pass
// (TfMeasureForPicture) (Picture).
enum class TfValuesUse { Held, Streamed, Picture };

struct TfFileResult {
    bool ok = false;
    std::string error;               // one line: why this input failed
    std::string note;                // how much of a longer file was read, or ""
    std::vector<double> signal;      // the analysed signal (detrended when asked)
    double rate = 0;                 // its samples per second
    TfResult result;                 // its values as the kernel left them
    // Streamed (no values held): the signal as the kernel works on it, for
    // the rows made as they are written.
    std::vector<double> prepared;
    std::shared_ptr<TfPicturePeaks> peaks;  // for its picture, when it is to be drawn
};

// The window's request for these options on a signal of samples values at
// rate samples per second, for a picture or for numbers (which decides what
// a time step left to kestrel-tf becomes). The STFT's window length and FFT
// size that the options did not give are the rate's (TfStftResolutionFor).
TfRequest TfRequestOf(const TfOptions& options, int samples, double rate, bool picture);

// Reads input (a text file whole, up to the window's longest text signal,
// unless options.samples says how much; an audio file whole, as far as
// memory holds it), detrends it when asked
// (wavelets from dataDir/wavelets/), computes the method's result, the
// kernel reporting its rows to progress when given, as use says. Does not
// write, and reports a lack of memory as a failure like any other.
TfFileResult ComputeTfFile(const TfOptions& options, const std::string& input,
                           const std::string& dataDir, SptProgress* progress = nullptr,
                           TfValuesUse use = TfValuesUse::Held);

// ComputeTfFile's steps one at a time, which it calls in turn, and so can a
// front end that holds a signal of its own (the Python module): each fills
// result as ComputeTfFile would and returns false with result->error on
// failure. ReadTfSignal reads input into result->signal and result->rate;
// DetrendTfSignal detrends result->signal in place, the trend into *trend
// when given; ComputeTfSignal computes result->signal at result->rate, input
// naming its source.
bool ReadTfSignal(const TfOptions& options, const std::string& input, TfFileResult* result);
bool DetrendTfSignal(const TfOptions& options, const std::string& dataDir, TfFileResult* result,
                     std::vector<double>* trend = nullptr);
bool ComputeTfSignal(const TfOptions& options, const std::string& input, TfFileResult* result,
                     SptProgress* progress = nullptr, TfValuesUse use = TfValuesUse::Held);

// How these options use a file's values: raw numbers need no maximum before
// the first is written, so they are made as they are written.
TfValuesUse TfValuesUseOf(const TfOptions& options, OutputFormat format);

// Writes result as CSV or NPY (+ JSON sidecar) to output, each value scaled
// to decibels as the window shows it with --db; a streamed result's rows are
// computed block by block as they are written, reported to progress when
// given. "" on success, else the reason.
std::string WriteTfNumbers(const TfOptions& options, const std::string& input,
                           const TfFileResult& result, OutputFormat format,
                           const std::string& output, SptProgress* progress = nullptr);
