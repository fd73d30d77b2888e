#include "app/start_options.h"

#include <cmath>
#include <string>

#include <CLI/CLI.hpp>

#include "signal/signal_files.h"

int ParseStartOptions(int argc, const char* const argv[], StartOptions* options, std::ostream& out,
                      std::ostream& err) {
    *options = StartOptions{};
    CLI::App cli{"Kestrel: time-frequency analysis of one sampled signal.", "kestrel"};
    cli.add_option("FILE", options->file,
                   "Signal file to read at start: text, or audio (WAV, FLAC, Ogg, AIFF, ...)");
    // CLI11's PositiveNumber is a range check, and "nan" passes every one.
    cli.add_option("--rate", options->rate,
                   "Sample rate of a text file, samples per second (default: the panel's, 1000)")
        ->check(CLI::PositiveNumber)
        ->check(CLI::Validator(
            [](std::string& text) {
                double value = 0;
                return CLI::detail::lexical_cast(text, value) && std::isfinite(value)
                           ? std::string()
                           : "Value " + text + " is not a finite number";
            },
            "FINITE"));
    cli.add_option("--samples", options->samples,
                   "Samples to read from a text file (default: the panel's, 1024)")
        ->check(CLI::Range(2, kLargestSampleCount));
    cli.add_option("--channel", options->channel,
                   "Channel of an audio file, or column of a text file with a header, from 0")
        ->check(CLI::Range(0, 63));
    cli.allow_extras();
    try {
        cli.parse(argc, argv);
        for (const std::string& extra : cli.remaining()) {
            if (extra.size() < 2 || extra[0] != '-' || extra[1] == '-') {
                throw CLI::ExtrasError({extra});
            }
        }
    } catch (const CLI::CallForHelp& e) {
        return cli.exit(e, out, err);
    } catch (const CLI::ParseError& e) {
        cli.exit(e, out, err);
        return 2;
    }
    return -1;
}
