// The text signal reader on arbitrary bytes: numbers, comments, a header,
// columns and decimal commas in any mixture.
#include "tests/fuzz/signal_file_fuzz_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ReadFuzzInput(data, size, [](int fd, const SignalFileRequest& request) {
        CheckSignalFile(ReadTextSignal(fd, "signal.txt", request), request);
    });
    return 0;
}
