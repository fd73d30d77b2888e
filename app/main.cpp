#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "app/state.h"
#include "signal/signal_files.h"
#include "ui/panel.h"
#include "ui/userint.h"

namespace {

// What `kestrel [options] [FILE]` asks for; without arguments nothing of it.
struct StartOptions {
    std::string file;
    double rate = 0;   // 0: the panel's
    int samples = 0;   // 0: the panel's
    int channel = -1;  // -1: the panel's
};

// The launcher starts Kestrel in its data folder and says in
// KESTREL_CALLER_DIR where it was called from, so that a relative FILE means
// what the caller meant.
std::string CallerPath(const std::string& file) {
    const char* caller = std::getenv("KESTREL_CALLER_DIR");
    if (file.empty() || file.front() == '/' || caller == nullptr || *caller == '\0') return file;
    return std::string(caller) + "/" + file;
}

// Reads the start file as Read would once its dialog had chosen it, with the
// options in place of the panel's values.
void ReadStartFile(const StartOptions& options) {
    if (options.samples > 0) SetCtrlVal(panelHandle, PANEL_NUM_SAMPLES, options.samples);
    if (options.rate > 0) SetCtrlVal(panelHandle, PANEL_SAMPLE_RATE, options.rate);
    if (options.channel >= 0) SetCtrlVal(panelHandle, PANEL_CHANNEL, options.channel);
    ReadSignalFromPath(CallerPath(options.file).c_str());
}

// Besides its usage line, the one place where the program speaks outside its
// window: when it cannot set itself up there is no window to speak in.
int CannotStart(void) {
    std::fprintf(stderr, "kestrel: cannot start: %s.\n", GetSetUpFailure());
    return -1;
}

}  // namespace

int main(int argc, char* argv[]) {
    StartOptions options;
    CLI::App cli{"Kestrel: time-frequency analysis of one sampled signal.", "kestrel"};
    cli.add_option("FILE", options.file,
                   "Signal file to read at start: text, or audio (WAV, FLAC, Ogg, AIFF, ...)");
    cli.add_option("--rate", options.rate,
                   "Sample rate of a text file, samples per second (default: the panel's, 1000)")
        ->check(CLI::PositiveNumber);
    cli.add_option("--samples", options.samples,
                   "Samples to read from a text file (default: the panel's, 1024)")
        ->check(CLI::Range(2, kLargestSampleCount));
    cli.add_option("--channel", options.channel,
                   "Channel of an audio file, or column of a text file with a header, from 0")
        ->check(CLI::Range(0, 63));
    // Options of a single dash are Qt's own (-platform, -display, ...).
    cli.allow_extras();
    try {
        cli.parse(argc, argv);
        for (const std::string& extra : cli.remaining()) {
            if (extra.size() < 2 || extra[0] != '-' || extra[1] == '-') {
                throw CLI::ExtrasError({extra});
            }
        }
    } catch (const CLI::CallForHelp& e) {
        return cli.exit(e);
    } catch (const CLI::ParseError& e) {
        cli.exit(e);
        return 2;
    }

    if (InitUserInterface(0, argv, 0) == 0) return CannotStart();
    if ((panelHandle = LoadPanel(0, "kestrel.uir", PANEL)) < 0) return CannotStart();
    DisplayPanel(panelHandle);
    InstallFileDropCallback(panelHandle, SignalFileDropped);
    if (!options.file.empty()) ReadStartFile(options);
    RunUserInterface();
    DiscardPanel(panelHandle);
    return 0;
}
