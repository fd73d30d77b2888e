// kestrel-tf's command line: the method, its parameters under the panel's
// names and with the panel's defaults, the inputs and where the results go.
#pragma once

#include <string>
#include <vector>

enum class OutputFormat { Csv, Npy, Png };

struct TfOptions {
    int method = 2;               // 1 gabor, 2 stft, 3 wv, 4 cw, 5 cone
    int bins = 256;               // wv, cw, cone
    int winLength = 0;            // gabor, stft; 0: the method's panel default
    int winType = 1;              // stft: 0 rectangular, 1 hanning, 2 hamming, 3 blackman-harris, 4 blackman
    int order = 2;                // gabor
    double variance = 166.5;      // gabor, samples²
    double alpha = 0.000001;      // cw, cone
    int analytic = 1;             // gabor, wv, cw, cone
    int timeStep = 2;             // samples between rows
    int fftSize = 256;            // stft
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
    int width = 1600;             // PNG width, pixels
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
