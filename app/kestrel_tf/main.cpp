// kestrel-tf: Kestrel's time-frequency analysis from the command line.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <new>
#include <string>

#include "app/kestrel_tf/options.h"
#include "app/kestrel_tf/tf_batch.h"
#include "signal/files/file_replacement.h"

namespace {

// Kestrel's data folder (wavelets, colour tables): the installed
// one beside the program, else the source tree's for a program run from its
// build folder; KESTREL_DATA names another.
std::string DataFolder(const char* argv0) {
    // Absolute: the pictures are drawn from inside it.
    std::error_code ec;
    if (const char* named = std::getenv("KESTREL_DATA")) {
        return std::filesystem::absolute(named, ec).string();
    }
    const std::filesystem::path self = std::filesystem::canonical("/proc/self/exe", ec);
    if (!ec) {
        const std::filesystem::path installed = self.parent_path().parent_path() / "share/kestrel";
        if (std::filesystem::exists(installed / "KolorPal", ec)) return installed.string();
    }
    (void)argv0;
    return KESTREL_SOURCE_DATA;
}

}  // namespace

int main(int argc, char* argv[]) {
    // The steps report their own failures; what still comes this far ends the
    // run with one line, never with the runtime's "terminate called".
    try {
        TfOptions options;
        std::string out, err;
        switch (ParseTfOptions(argc, argv, &options, &out, &err)) {
            case kOptionsShown:
                std::fputs(out.c_str(), stdout);
                return 0;
            case kOptionsBad:
                std::fputs(err.c_str(), stderr);
                return 2;
            default: break;
        }
        std::fputs(err.c_str(), stderr);
        // Ctrl+C or a kill in the middle of a batch leaves no half-written file.
        RemoveTemporariesOnInterrupt();
        return RunTfBatch(options, DataFolder(argv[0]));
    } catch (const std::bad_alloc&) {
        std::fputs("kestrel-tf: there is not enough memory to go on: read fewer samples "
                   "(--samples), or run fewer jobs at once (-j)\n", stderr);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kestrel-tf: stopped: %s\n", e.what());
    }
    return 1;
}
