// The audio reader on arbitrary bytes: whatever libsndfile makes of them, the
// samples handed on are finite and as many as the request allows. Named .wav
// so that the reader treats every input as audio, never passes it to the
// text reader.
#include "tests/fuzz/signal_file_fuzz_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ReadFuzzInput(data, size, [](int fd, const SignalFileRequest& request) {
        SignalFile result;
        if (ReadAudioSignal(fd, "signal.wav", request, &result)) CheckSignalFile(result, request);
    });
    return 0;
}
