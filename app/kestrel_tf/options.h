// kestrel-tf's command line: the method, its parameters (the options the
// method table names, with its defaults), the inputs and where the results go.
#pragma once

#include <string>
#include <vector>

#include "analysis/tf_compute.h"

enum class OutputFormat { Csv, Npy, Png };

// How the time step was chosen: not at all (the method's for numbers, the
// picture's grid for a PNG), as a number, or as "auto" (the picture's grid).
enum class TimeStepRule { Default, Given, Auto };

struct TfOptions {
    // The method and its parameters (the method table's defaults, as the
    // panel's); samples and sampleRate are each file's own.
    TfRequest request;
    // Whether --window-length and --fft-size were given: the STFT's that
    // were not follow each file's rate (TfStftResolutionFor).
    bool windowLengthGiven = false;
    bool fftSizeGiven = false;
    int channel = 0;              // audio channel or text column, from 0
    std::string wavelet;          // detrending: a wavelet's name, "" for none
    double level = 0.5;           // detrending trend level
    int extension = 1;            // detrending boundary extension (panel codes)
    double rate = 0;              // text input: samples per second; 0: not given
    int samples = 0;              // text input: samples read; 0: the whole file
    bool decibel = false;         // --db
    int negative = 0;             // --negative: 0 floor, 1 magnitude (kTfNegative*)
    double range = 80;            // PNG: dB below the maximum the colours span
    std::string colours = "rainbow";
    bool singlePrecision = false; // --dtype float32: NPY values in single precision
    int width = 1600;             // PNG width, pixels
    // --time-step auto, or no --time-step for a PNG: the step that gives
    // about a row per pixel column of the picture (TfPictureTimeStep).
    TimeStepRule timeStepRule = TimeStepRule::Default;
    std::vector<std::string> inputs;
    std::string output;
    OutputFormat format = OutputFormat::Npy;  // batch outputs
    int jobs = 1;
    bool quiet = false;
};

// Outcomes of ParseTfOptions.
enum {
    kOptionsRun = 0,     // *options filled: go on
    kOptionsShown = 1,   // --help or --version was answered: exit 0
    kOptionsBad = 2,     // a usage error: exit 2
};

// Parses argv. Whatever is to be printed (the help, the version, or the usage
// error followed by the usage line) goes to *out (help, version) or *err.
// With kOptionsRun, *err may hold a note for stderr (an --fft-size raised to
// the window length).
// Never exits and never throws.
int ParseTfOptions(int argc, const char* const* argv, TfOptions* options, std::string* out,
                   std::string* err);

// The usage line printed after a usage error.
const char* TfUsageLine();
