// Writing a signal to a text or a WAV file.
#include "signal/files/signal_writer.h"

#include <sndfile.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>

#include "signal/files/audio_file_io.h"
#include "signal/files/file_replacement.h"
#include "signal/files/signal_reader_detail.h"

namespace {

// Writes samples to a replacement file and puts it in place only if every step succeeded.
// WriteSignalFile checks its arguments before opening anything, begins the replacement, has the
// text or WAV writer fill its descriptor, then finishes or abandons it. Each step leaves a
// sentence fragment in reason, which the end of WriteSignalFile wraps into the full message.
bool WriteAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool WriteText(int fd, const double* samples, int n, std::string* reason) {
    std::string text;
    // A line adds at most 41 bytes to a text still under 64 KiB, so the spare 64 bytes avoid a
    // reallocation.
    text.reserve(64 * 1024 + 64);
    for (int k = 0; k < n; ++k) {
        char number[40];
        const auto [end, ec] = std::to_chars(number, number + sizeof number, samples[k]);
        const std::size_t length = ec == std::errc() ? static_cast<std::size_t>(end - number) : 0;
        // "-0.25" gets five spaces in front; a number of ten characters or more gets none and is
        // never cut.
        if (length < 10) text.append(10 - length, ' ');
        text.append(number, length);
        text += '\n';
        // The second condition flushes the last, partly filled block.
        if (text.size() >= 64 * 1024 || k == n - 1) {
            if (!WriteAll(fd, text.data(), text.size())) {
                *reason = "could not be written: " + WriteFailureCause(errno);
                return false;
            }
            text.clear();
        }
    }
    return true;
}

bool WriteWav(int fd, const double* samples, int n, double rate, std::string* reason) {
    SF_INFO info{};
    // WriteSignalFile has already required a whole rate within int range, so this only converts
    // the type.
    info.samplerate = static_cast<int>(std::lround(rate));
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    DescriptorIo io{fd, 0, 0};
    SNDFILE* file = OpenAudio(&io, SFM_WRITE, &info);
    if (file == nullptr) {
        *reason = "could not be written as WAV: " +
                  (io.error != 0 ? WriteFailureCause(io.error) : std::string(sf_strerror(nullptr)));
        return false;
    }
    bool ok = sf_writef_double(file, samples, n) == n;
    // sf_close writes the header's sizes: a disk that fills then fails it.
    std::string libraryWhy = sf_strerror(file);
    // sf_close stands first so that it runs even after a short write; otherwise the handle would
    // leak. It also ends the handle's life, which is why the library's message is copied
    // beforehand.
    ok = sf_close(file) == 0 && ok && io.error == 0;
    if (!ok) {
        // libsndfile says "No Error" for a write its I/O callback cut short.
        *reason = "could not be written: " + (io.error != 0 ? WriteFailureCause(io.error) : libraryWhy);
    }
    return ok;
}

}  // namespace

bool IsWavFileName(const std::string& path) {
    // Without this test, size() - 4 would wrap around for a shorter name.
    if (path.size() < 4) return false;
    std::string tail = path.substr(path.size() - 4);
    std::transform(tail.begin(), tail.end(), tail.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return tail == ".wav";
}

bool WriteSignalFile(const std::string& path, const double* samples, int n, double rate,
                     std::string* error) {
    const bool wav = IsWavFileName(path);
    std::string reason;
    FileReplacement replacement;
    bool ok = true;
    if (samples == nullptr || n < 1) {
        reason = "there is no signal to write";
        ok = false;
    } else if (wav && !(rate >= 1 && rate <= 2147483647.0 && rate == std::floor(rate))) {
        reason = "a WAV file needs a whole number of samples per second, and the rate is " +
                 std::to_string(rate);
        ok = false;
    } else {
        ok = BeginFileReplacement(path, &replacement, &reason);
    }
    if (ok) {
        // Both writers only borrow the descriptor; it stays with replacement, which is finished or
        // abandoned below.
        ok = wav ? WriteWav(replacement.fd, samples, n, rate, &reason)
                 : WriteText(replacement.fd, samples, n, &reason);
        if (ok) {
            ok = FinishFileReplacement(&replacement, &reason);
        } else {
            AbandonFileReplacement(&replacement);
        }
    }
    if (!ok) *error = "Can not write the file '" + path + "': " + reason + "!";
    return ok;
}
