// `kestrel [options] [FILE]` on arbitrary arguments (the input split at NUL
// bytes): either a status to exit with, or options inside the limits the
// panel's controls take.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "app/start_options.h"
#include "signal/signal_files.h"

// Splits the input at NUL bytes into at most 32 arguments, program name included, and passes them
// to ParseStartOptions. Its status decides the check: zero needs text on out, a positive one needs
// text on err, and a negative one needs options within their limits.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> args{"kestrel"};
    std::string current;
    for (std::size_t k = 0; k < size && args.size() < 32; ++k) {
        if (data[k] == 0) {
            args.push_back(current);
            current.clear();
        } else {
            current += static_cast<char>(data[k]);
        }
    }
    // The last piece needs no closing NUL. If the loop stopped at 32 arguments, current has just
    // been cleared, so nothing is added here.
    if (!current.empty()) args.push_back(current);
    std::vector<const char*> argv;
    for (const std::string& a : args) argv.push_back(a.c_str());

    StartOptions options;
    std::ostringstream out, err;
    const int status = ParseStartOptions(static_cast<int>(argv.size()), argv.data(), &options, out, err);
    if (status == 0) {
        if (out.str().empty()) std::abort();
    } else if (status > 0) {
        if (err.str().empty()) std::abort();
    } else {
        // Zero passes as a rate of its own; NaN fails both comparisons and so aborts.
        if (!(options.rate == 0 || (std::isfinite(options.rate) && options.rate > 0))) std::abort();
        if (options.samples != 0 && (options.samples < 2 || options.samples > kLargestSampleCount)) {
            std::abort();
        }
        if (options.channel < -1 || options.channel > 63) std::abort();
    }
    return 0;
}
