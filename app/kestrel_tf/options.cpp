// The command line of kestrel-tf, parsed by CLI11.
#include "app/kestrel_tf/options.h"

#include <CLI/CLI.hpp>

#include <map>

#include "analysis/tf_compute.h"
#include "analysis/toolkit/gabor_spectrogram.h"
#include "app/number_options.h"
#include "app/parameter_limits.h"
#include "signal/files/signal_reader.h"

namespace {

const char* const kUsage =
    "Usage: kestrel-tf METHOD [OPTIONS] INPUT... -o OUTPUT   (METHOD: gabor, stft, wv, cw, cone; "
    "kestrel-tf --help for more)";

const std::map<std::string, int> kMethods = {
    {"gabor", 1}, {"stft", 2}, {"wv", 3}, {"cw", 4}, {"cone", 5}};
const std::map<std::string, int> kWindows = {{"rectangular", 0},     {"hanning", 1},
                                             {"hamming", 2},         {"blackman-harris", 3},
                                             {"blackman", 4}};
// The panel's boundary extensions, but for the user-defined one, which takes
// samples the command line has no way to give.
const std::map<std::string, int> kExtensions = {
    {"zero", 0},   {"symmetric", 1},        {"periodic", 2},
    {"spline", 3}, {"first-derivative", 5}, {"second-derivative", 6}};
const std::map<std::string, OutputFormat> kFormats = {
    {"csv", OutputFormat::Csv}, {"npy", OutputFormat::Npy}, {"png", OutputFormat::Png}};

// A word from a list, the typed one quoted in the refusal.
CLI::Validator OneOf(std::vector<std::string> words) {
    std::string listed;
    for (const std::string& w : words) listed += (listed.empty() ? "" : ", ") + w;
    return CLI::Validator(
        [=](std::string& text) -> std::string {
            for (const std::string& w : words) {
                if (text == w) return "";
            }
            return QuotedText(text) + " is not one of " + listed;
        },
        "{" + listed + "}");
}

// What the options say together that no option says alone; "" when they agree.
std::string Disagreement(const TfOptions& o, bool windowGiven) {
    if (o.method == 1) {
        const int longest = SptGaborMaxWindowLength();
        if (windowGiven && o.winLength > longest) {
            return "--window-length: " + std::to_string(o.winLength) +
                   " is longer than the Gabor spectrogram takes (at most " +
                   std::to_string(longest) + ")";
        }
        int w = 1;
        while (w <= o.winLength / 2) w *= 2;
        const double most = static_cast<double>(w) * w;
        if (o.variance > most) {
            return "--variance: " + CompactNumber(o.variance) + " is more than a Gabor window of " +
                   std::to_string(w) + " samples takes (at most its length squared, " +
                   CompactNumber(most) + ")";
        }
    }
    return "";
}

}  // namespace

const char* TfUsageLine() { return kUsage; }

int ParseTfOptions(int argc, const char* const* argv, TfOptions* o, std::string* out,
                   std::string* err) {
    *o = TfOptions{};
    CLI::App app{
        "Computes the time-frequency representation of each INPUT signal file (text or audio) "
        "by METHOD, as Kestrel's window does, and writes it as CSV, NPY (with a JSON sidecar) "
        "or a PNG picture.",
        "kestrel-tf"};
    app.set_version_flag("--version", std::string("kestrel-tf ") + KESTREL_VERSION);
    app.get_formatter()->column_width(34);
    app.footer(
        "Outputs: OUTPUT ending in .csv, .npy or .png writes that file (one INPUT); OUTPUT "
        "ending in / (or an existing folder) writes OUTPUT/{stem}.{format} for each INPUT.\n"
        "Without --db the numbers are the raw result; with --db, the decibels the window "
        "shows (10*log10 of the fraction of the maximum).\n"
        "Exit status: 0 every input written, 1 some failed (one line each on stderr), "
        "2 usage error.");

    std::string method;
    app.add_option("METHOD", method, "gabor, stft, wv (Wigner-Ville), cw (Choi-Williams), "
                                     "cone (cone-shaped)")
        ->required()
        ->check(OneOf({"gabor", "stft", "wv", "cw", "cone"}));
    app.add_option("INPUT", o->inputs, "Signal files: text (numbers) or audio")->required();
    app.add_option("-o,--output", o->output, "Output file (.csv, .npy, .png) or folder (DIR/)")
        ->required();

    // The panel's ranges (app/parameter_limits.h), the Gabor ones the toolkit's.
    auto* params = "Method parameters (the panel's)";
    app.add_option("--bins", o->bins, "Frequency bins, wv/cw/cone (columns: bins/2)")
        ->capture_default_str()->check(NumberIn(kFewestBins, kMostBins, true))->group(params);
    auto* windowLength =
        app.add_option("--window-length", o->winLength,
                       "Window length, samples, rounded down to a power of two (gabor 128, at "
                       "most " + std::to_string(SptGaborMaxWindowLength()) + "; stft 64)")
            ->check(NumberIn(1, kLongestWindow, true))->group(params);
    std::string window = "hanning";
    app.add_option("--window", window, "STFT window")
        ->capture_default_str()
        ->check(OneOf({"hanning", "hamming", "blackman-harris", "blackman", "rectangular"}))
        ->group(params);
    app.add_option("--order", o->order, "Gabor order")
        ->capture_default_str()->check(NumberIn(0, SptGaborMaxOrder(), true))->group(params);
    app.add_option("--variance", o->variance,
                   "Gabor window variance, samples^2 (at most the window length squared)")
        ->capture_default_str()->check(NumberIn(kSmallestVariance, kLargestVariance, false))
        ->group(params);
    app.add_option("--alpha", o->alpha, "Kernel parameter, cw/cone")
        ->capture_default_str()->check(NumberIn(0, kLargestAlpha, false))->group(params);
    bool analyticFlag = false, realFlag = false;
    auto* analytic = app.add_flag("--analytic", analyticFlag,
                                  "Use the analytic signal, gabor/wv/cw/cone (default)")
                         ->group(params);
    auto* real = app.add_flag("--real", realFlag, "Use the real signal, gabor/wv/cw/cone")->group(params);
    analytic->excludes(real);
    app.add_option("--time-step", o->timeStep, "Samples between result rows")
        ->capture_default_str()->check(NumberIn(1, kLongestTimeStep, true))->group(params);
    app.add_option("--fft-size", o->fftSize,
                   "STFT transform size (raised to a longer window length)")
        ->capture_default_str()->check(PowerOfTwoIn(kSmallestFftSize, kLargestFftSize))
        ->group(params);

    auto* inputs = "Input";
    app.add_option("--channel", o->channel, "Channel of an audio file, column of a text file, from 0")
        ->capture_default_str()->check(NumberIn(0, kHighestChannel, true))->group(inputs);
    app.add_option("--rate", o->rate,
                   "Samples per second of the text files, Hz: needed when an INPUT is text, "
                   "refused when every INPUT is audio (an audio file gives its own)")
        ->check(NumberIn(kLowestSampleRate, kHighestSampleRate, false))->group(inputs);
    app.add_option("--samples", o->samples,
                   "Samples read from a text file (default: all of it, at most " +
                       std::to_string(kLargestSampleCount) + ")")
        ->check(NumberIn(kFewestSamples, kLargestSampleCount, true))->group(inputs);

    auto* detrending = "Detrending (before the analysis)";
    auto* wavelet = app.add_option("--detrend", o->wavelet,
                                   "Remove the trend found with this wavelet (db4, sym8, ...)")
                        ->group(detrending);
    app.add_option("--level", o->level, "Trend level, 0..1 (1 the smoothest trend)")
        ->capture_default_str()->check(NumberIn(0, 1, false))->needs(wavelet)->group(detrending);
    std::string extension = "symmetric";
    app.add_option("--extension", extension, "Boundary extension of the detrending")
        ->capture_default_str()
        ->check(OneOf({"zero", "symmetric", "periodic", "spline", "first-derivative",
                       "second-derivative"}))
        ->needs(wavelet)->group(detrending);

    auto* output = "Output";
    app.add_flag("--db", o->decibel, "Decibels re maximum instead of the raw numbers")->group(output);
    std::string negative = "floor";
    app.add_option("--negative", negative,
                   "Values <= 0 (wv/cw/cone interference): floor (at the floor), or magnitude "
                   "(|v| in dB; the sign kept in a linear PNG, coloured about zero)")
        ->capture_default_str()->check(OneOf({"floor", "magnitude"}))->group(output);
    std::string format = "npy";
    app.add_option("--format", format, "Format of batch outputs (OUTPUT a folder)")
        ->capture_default_str()->check(OneOf({"csv", "npy", "png"}))->group(output);
    app.add_option("--range", o->range, "PNG: dB below the maximum that the colours span")
        ->capture_default_str()->check(NumberIn(kNarrowestRange, kWidestRange, false))
        ->group(output);
    app.add_option("--colours", o->colours, "PNG: colour map, a table in KolorPal/")
        ->capture_default_str()->group(output);
    app.add_option("--width", o->width, "PNG width, pixels")
        ->capture_default_str()->check(NumberIn(100, 20000, true))->group(output);
    app.add_option("-j,--jobs", o->jobs, "Files computed at once")
        ->capture_default_str()->check(NumberIn(1, 256, true))->group(output);
    app.add_flag("-q,--quiet", o->quiet, "No progress bar")->group(output);

    std::vector<std::string> args;
    for (int k = argc - 1; k > 0; k--) args.emplace_back(argv[k] ? argv[k] : "");
    try {
        app.parse(args);
    } catch (const CLI::CallForHelp&) {
        *out = app.help();
        return kOptionsShown;
    } catch (const CLI::CallForAllHelp&) {
        *out = app.help("", CLI::AppFormatMode::All);
        return kOptionsShown;
    } catch (const CLI::CallForVersion& e) {
        *out = std::string(e.what()) + "\n";
        return kOptionsShown;
    } catch (const CLI::ParseError& e) {
        *err = "kestrel-tf: " + PrintableText(e.what()) + "\n" + kUsage + "\n";
        return kOptionsBad;
    } catch (const std::exception& e) {
        *err = "kestrel-tf: " + PrintableText(e.what()) + "\n" + kUsage + "\n";
        return kOptionsBad;
    }
    o->method = kMethods.at(method);
    o->winType = kWindows.at(window);
    o->extension = kExtensions.at(extension);
    o->format = kFormats.at(format);
    o->analytic = realFlag ? 0 : 1;
    o->negative = negative == "magnitude" ? 1 : 0;
    if (o->winLength == 0) o->winLength = o->method == 1 ? 128 : 64;
    const std::string disagreement = Disagreement(*o, windowLength->count() > 0);
    if (!disagreement.empty()) {
        *err = "kestrel-tf: " + disagreement + "\n" + kUsage + "\n";
        return kOptionsBad;
    }
    // The window's rule: a window longer than the transform raises it.
    TfRequest request;
    request.method = o->method;
    request.winLength = o->winLength;
    request.fftSize = o->fftSize;
    const int fitted = TfFittedFftSize(request);
    if (fitted != o->fftSize) {
        *err = "kestrel-tf: --fft-size: " + TfFftSizeRaisedNote(o->fftSize, fitted) + "\n";
        o->fftSize = fitted;
    }
    return kOptionsRun;
}
