// Choosing the reader for a signal file, and what both readers share.
#include "signal/files/signal_reader.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>

#include "signal/files/signal_reader_detail.h"

// Turns a path into a SignalFile and supplies the helpers the readers word their refusals with.
// ReadSignalFile opens one descriptor, offers it to the audio reader first and to the text reader
// only when that one declines, then closes it; IsAudioSignalFile stops after the audio attempt.
// Failures travel as text, either through an error pointer or inside a refused SignalFile. The
// rest makes file contents fit to show in messages and turns the memory this process can have into
// a sample limit.
std::string FileMessage(const std::string& path, const std::string& what) {
    return "The file '" + path + "' " + what + "!";
}

SignalFile Refusal(std::string message) {
    SignalFile result;
    result.error = std::move(message);
    return result;
}

// Checks the type on the open descriptor rather than on the path, so the file tested is the one
// later read. On success the caller owns the descriptor and must close it; *error is written only
// on failure.
int OpenRegularFile(const std::string& path, std::string* error) {
    // O_NONBLOCK so that opening a pipe nobody writes to returns at once; the
    // flag is cleared again for a regular file, where it means nothing anyway.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        *error = "Can not open the file '" + path + "': " + std::strerror(errno) + "!";
        return -1;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        *error = S_ISDIR(st.st_mode)
                     ? FileMessage(path, "is a folder, not a file")
                     : FileMessage(path, "is not a regular file (it is a device, a pipe or a socket)");
        // The refusal closes the descriptor here, since a caller that gets -1 has nothing to
        // close.
        close(fd);
        return -1;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

SignalFile ReadSignalFile(const std::string& path, const SignalFileRequest& request) {
    std::string error;
    const int fd = OpenRegularFile(path, &error);
    if (fd < 0) return Refusal(error);
    SignalFile result;
    // A negative channel is refused before either reader runs. Both outcomes fall through to the
    // single close below.
    if (request.channel < 0) {
        result = Refusal("The channel must be 0 or more; " + std::to_string(request.channel) +
                         " was asked for!");
    } else if (!ReadAudioSignal(fd, path, request, &result)) {
        // The text reader can use the same descriptor because the audio attempt left its file
        // offset at the start.
        result = ReadTextSignal(fd, path, request);
    }
    close(fd);
    return result;
}

bool IsAudioSignalFile(const std::string& path) {
    std::string error;
    const int fd = OpenRegularFile(path, &error);
    if (fd < 0) return false;
    // One frame is enough for the reader to say whether the file is audio.
    SignalFile first;
    // The request is count 1, maxCount 1, channel 0. Only the return value matters; the sample and
    // any refusal in first are dropped.
    const bool audio = ReadAudioSignal(fd, path, {1, 1, 0}, &first);
    close(fd);
    return audio;
}

namespace {

// The length of the valid UTF-8 sequence of more than one byte at text[at],
// or 0.
std::size_t Utf8Sequence(const std::string& text, std::size_t at) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(at);
    // A lead of 0xC0 or 0xC1 gives 0, as it could only start an over-long form; so does 0x80 to
    // 0xBF, which is a continuation byte.
    const std::size_t length = lead >= 0xF0 && lead <= 0xF4 ? 4
                               : lead >= 0xE0             ? 3
                               : lead >= 0xC2 && lead < 0xE0 ? 2
                                                             : 0;
    // A sequence cut off by the end of the text counts as invalid. This test must come first,
    // because the checks below read the bytes after the lead.
    if (length == 0 || at + length > text.size()) return 0;
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(at + k) & 0xC0) != 0x80) return 0;
    }
    // Over-long forms, surrogates and code points above U+10FFFF.
    if ((lead == 0xE0 && byte(at + 1) < 0xA0) || (lead == 0xED && byte(at + 1) >= 0xA0) ||
        (lead == 0xF0 && byte(at + 1) < 0x90) || (lead == 0xF4 && byte(at + 1) >= 0x90)) {
        return 0;
    }
    return length;
}

}  // namespace

std::string PrintableText(const std::string& text) {
    std::string shown;
    for (std::size_t at = 0; at < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[at]);
        // Valid sequences are copied whole; a byte that starts none is escaped alone and the scan
        // resumes at the next byte. "a", 0xFF, "b" becomes a\xFFb.
        const std::size_t sequence = c >= 0x80 ? Utf8Sequence(text, at) : 0;
        if (sequence > 0) {
            shown.append(text, at, sequence);
            at += sequence;
            continue;
        }
        if (c < 0x20 || c >= 0x7f) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
            shown += escaped;
        } else {
            shown += static_cast<char>(c);
        }
        ++at;
    }
    return shown;
}

// longest counts bytes before escaping, so the result can be longer: 24 control bytes give 96
// characters between the quotes. With longest 24 and a two-byte character at bytes 23 and 24,
// text[24] is a continuation byte, so end steps back to 23 and the character is left out.
std::string QuotedText(const std::string& text, std::size_t longest) {
    if (text.size() <= longest) return "'" + PrintableText(text) + "'";
    // Cut before a character, never inside one.
    std::size_t end = longest;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return "'" + PrintableText(text.substr(0, end)) + "...'";
}

std::string TooShortSignal(const std::string& path, std::size_t samples) {
    if (samples >= static_cast<std::size_t>(kFewestSignalSamples)) return "";
    return FileMessage(path, "holds " + std::to_string(samples) +
                                 (samples == 1 ? " sample" : " samples") +
                                 "; a signal needs at least " +
                                 std::to_string(kFewestSignalSamples));
}

std::string JoinNotes(const std::vector<std::string>& notes) {
    std::string line;
    for (const std::string& note : notes) {
        if (!line.empty()) line += "; ";
        line += note;
    }
    return line;
}

namespace {

// MemAvailable of /proc/meminfo in bytes; -1 when it cannot be read.
long long AvailableMemory() {
    std::FILE* file = std::fopen("/proc/meminfo", "re");
    if (file == nullptr) return -1;
    char line[256];
    long long kib = -1;
    while (std::fgets(line, sizeof line, file) != nullptr) {
        // Other lines fail to match the literal prefix and leave kib at -1, so the loop goes on to
        // the next.
        if (std::sscanf(line, "MemAvailable: %lld kB", &kib) == 1) break;
    }
    std::fclose(file);
    return kib < 0 ? -1 : kib * 1024;
}

// What the program needs beside the signal: its code, the picture, a
// result block, the libraries' buffers.
constexpr long long kWorkingRoom = 256LL << 20;

}  // namespace

int SignalSamplesMemoryHolds(long long bytesPerSample) {
    long long bytes = AvailableMemory();
    struct rlimit limit {};
    if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
        // The limit counts what the process has mapped already.
        long long pages = 0;
        if (std::FILE* statm = std::fopen("/proc/self/statm", "re")) {
            // The first field of statm is the total mapped size in pages. If it can't be read,
            // pages is 0 and the whole limit counts as free.
            if (std::fscanf(statm, "%lld", &pages) != 1) pages = 0;
            std::fclose(statm);
        }
        // With a 4 GiB limit and 262144 pages of 4096 bytes mapped, 3 GiB remain.
        const long long ceiling =
            static_cast<long long>(limit.rlim_cur) - pages * sysconf(_SC_PAGESIZE);
        // Without a figure from meminfo the ceiling stands alone; otherwise the tighter of the two
        // wins.
        bytes = bytes < 0 ? ceiling : std::min(bytes, ceiling);
    }
    if (bytes < 0) return std::numeric_limits<int>::max();
    // With 1280 MiB available and 16 bytes per sample, 1024 MiB remain after the working room,
    // which holds 67108864 samples. Less than the working room gives 0, and the divisor is kept at
    // 1 or more.
    const long long samples = std::max(0LL, bytes - kWorkingRoom) / std::max(1LL, bytesPerSample);
    return static_cast<int>(std::min<long long>(samples, std::numeric_limits<int>::max()));
}

std::string MemorySizeText(long long bytes) {
    char text[32];
    if (bytes >= (1LL << 30)) {
        std::snprintf(text, sizeof text, "%.1f GiB", static_cast<double>(bytes) / (1LL << 30));
    } else {
        // Rounds up to a whole MiB, so a single byte shows as 1 MiB and not 0.
        std::snprintf(text, sizeof text, "%lld MiB", (bytes + (1 << 20) - 1) >> 20);
    }
    return text;
}
