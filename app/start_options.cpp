#include "app/start_options.h"

#include <string>

#include <CLI/CLI.hpp>

#include "app/number_options.h"
#include "app/parameter_limits.h"
#include "signal/files/signal_reader.h"

int ParseStartOptions(int argc, const char* const argv[], StartOptions* options, std::ostream& out,
                      std::ostream& err) {
    *options = StartOptions{};
    CLI::App cli{"Kestrel: time-frequency analysis of one sampled signal.", "kestrel"};
    cli.add_option("FILE", options->file,
                   "Signal file to read at start: text, or audio (WAV, FLAC, Ogg, AIFF, ...)");
    // The ranges of the panel's Samples, Sample rate and Channel controls:
    // what they would not take is refused, rather than silently clamped.
    cli.add_option("--rate", options->rate,
                   "Sample rate of a text file, samples per second (default: the panel's, 1000)")
        ->check(NumberIn(kLowestSampleRate, kHighestSampleRate, false));
    cli.add_option("--samples", options->samples,
                   "Samples to read from a text file (default: the panel's, 1024)")
        ->check(NumberIn(kFewestSamples, kLargestSampleCount, true));
    cli.add_option("--channel", options->channel,
                   "Channel of an audio file, or column of a text file with a header, from 0")
        ->check(NumberIn(0, kHighestChannel, true));
    cli.allow_extras();
    // What was typed is repeated in the message: bytes a terminal would act
    // on are shown as \xNN.
    cli.failure_message([](const CLI::App*, const CLI::Error& e) {
        return PrintableText(e.what()) + "\nRun with --help for more information.\n";
    });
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
