// What every signal reader promises, whatever the bytes: a refusal is one
// sentence ending "!", and a signal read holds finite samples, as many as the
// request allows, from a channel that exists.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "signal/files/signal_reader_detail.h"
#include "tests/fuzz/fuzz_file.h"

// The request for one input, taken from its last bytes so that a seed file is
// read as it stands: the count from the last, the channel from the one before.
inline SignalFileRequest FuzzRequest(const std::uint8_t* data, std::size_t size) {
    SignalFileRequest request;
    request.count = 1 + (size > 0 ? data[size - 1] : 0);
    // Small, so that a file longer than the request (a note, not a refusal)
    // is common, and each run allocates little.
    request.maxCount = 4096;
    request.channel = size > 1 ? data[size - 2] % 3 : 0;
    return request;
}

inline void CheckSignalFile(const SignalFile& file, const SignalFileRequest& request) {
    if (!file.ok) {
        if (file.error.empty() || file.error.back() != '!') std::abort();
        return;
    }
    if (file.samples.empty() || file.channels < 1 || request.channel >= file.channels) std::abort();
    if (!file.audio && file.samples.size() != static_cast<std::size_t>(request.count)) std::abort();
    if (file.audio && file.samples.size() > static_cast<std::size_t>(request.maxCount)) std::abort();
    if (file.audio && !(file.sampleRate > 0)) std::abort();
    for (double v : file.samples) {
        if (!std::isfinite(v)) std::abort();
    }
}

// Calls read(fd, request) on a file holding the input, opened as the readers
// open every file, with the request the input's last bytes give.
template <typename Read>
void ReadFuzzInput(const std::uint8_t* data, std::size_t size, Read read) {
    static FuzzFile file;
    file.Hold(data, size);
    std::string error;
    const int fd = OpenRegularFile(file.Path(), &error);
    if (fd < 0) std::abort();
    read(fd, FuzzRequest(data, size));
    close(fd);
}
