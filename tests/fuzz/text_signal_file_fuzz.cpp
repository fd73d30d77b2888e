// The text signal reader on arbitrary bytes: numbers, comments, a header,
// columns and decimal commas in any mixture.
#include "signal/files/signal_reader_detail.h"
#include "tests/fuzz/fuzz_file.h"
#include "tests/fuzz/signal_file_fuzz_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static FuzzFile file;
    file.Hold(data, size);
    const SignalFileRequest request = FuzzRequest(data, size);
    std::string error;
    const int fd = OpenRegularFile(file.Path(), &error);
    if (fd < 0) std::abort();
    CheckSignalFile(ReadTextSignal(fd, "signal.txt", request), request);
    close(fd);
    return 0;
}
