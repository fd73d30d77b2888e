// The audio reader on arbitrary bytes: whatever libsndfile makes of them, the
// samples handed on are finite and as many as the request allows. Named .wav
// so that the reader treats every input as audio, never passes it to the
// text reader.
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
    SignalFile result;
    if (ReadAudioSignal(fd, "signal.wav", request, &result)) CheckSignalFile(result, request);
    close(fd);
    return 0;
}
