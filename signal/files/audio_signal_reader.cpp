// Reading a signal from an audio file through libsndfile.
//
// The file gives its own rate and length. One channel is read, in the file's
// own scale (-1..1 for PCM; float files as stored), a block at a time, so that
// a file of many channels never costs more than the one channel kept.
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "analysis/toolkit/finite_values.h"
#include "analysis/toolkit/huge_pages.h"
#include "signal/files/audio_file_io.h"
#include "signal/files/signal_reader_detail.h"

namespace {

std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// A name or first bytes that only an audio file has: such a file that
// libsndfile cannot read is refused as audio rather than read as text.
bool LooksLikeAudio(int fd, const std::string& path) {
    static const char* const extensions[] = {".wav", ".wave", ".flac", ".ogg", ".oga", ".opus",
                                             ".aif", ".aiff", ".aifc", ".au",  ".snd", ".caf",
                                             ".w64", ".rf64", ".mp3"};
    const std::string name = Lower(path);
    for (const char* extension : extensions) {
        const std::size_t n = std::strlen(extension);
        if (name.size() > n && name.compare(name.size() - n, n, extension) == 0) return true;
    }
    static const char* const magics[] = {"RIFF", "RIFX", "RF64", "fLaC", "OggS", "FORM", ".snd", "caff"};
    std::array<char, 4> head{};
    if (pread(fd, head.data(), head.size(), 0) != static_cast<ssize_t>(head.size())) return false;
    for (const char* magic : magics) {
        if (std::memcmp(head.data(), magic, head.size()) == 0) return true;
    }
    return false;
}

// Bytes of one frame of samples stored as they are; 0 for a compressed
// encoding, whose frames have no fixed size.
long long FrameBytes(const SF_INFO& info) {
    long long bytes = 0;
    switch (info.format & SF_FORMAT_SUBMASK) {
        case SF_FORMAT_PCM_S8:
        case SF_FORMAT_PCM_U8:
        case SF_FORMAT_ULAW:
        case SF_FORMAT_ALAW: bytes = 1; break;
        case SF_FORMAT_PCM_16: bytes = 2; break;
        case SF_FORMAT_PCM_24: bytes = 3; break;
        case SF_FORMAT_PCM_32:
        case SF_FORMAT_FLOAT: bytes = 4; break;
        case SF_FORMAT_DOUBLE: bytes = 8; break;
        default: return 0;
    }
    return bytes * info.channels;
}

// The frames a header claims and the frames the file can hold after the
// start of its data.
struct FrameClaim {
    long long claimed = 0;
    long long held = 0;
};

std::uint32_t Little32(const unsigned char* p) {
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
std::uint64_t Little64(const unsigned char* p) {
    return Little32(p) | static_cast<std::uint64_t>(Little32(p + 4)) << 32;
}
std::uint32_t Big32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3];
}

// Where the samples of a WAV, RF64 or AU file start and how many bytes of
// them its header claims. libsndfile reads such a file up to its end and
// gives the frames it found there, saying nothing of the claim (RF64, AU), or
// only in its log (WAV), or none at all for an AU claim it cannot divide into
// frames; so the claim is read here. False for other formats and for a size
// that stands for "unknown" (a stream's placeholder: 0 or all ones).
bool DataOfHeader(int fd, int format, long long* offset, long long* bytes) {
    unsigned char head[40] = {};
    if (pread(fd, head, sizeof head, 0) < 24) return false;
    const int major = format & SF_FORMAT_TYPEMASK;
    if (major == SF_FORMAT_AU) {
        if (std::memcmp(head, ".snd", 4) != 0 || Big32(head + 8) == 0xFFFFFFFFu) return false;
        *offset = Big32(head + 4);
        *bytes = Big32(head + 8);
        return true;
    }
    if (major != SF_FORMAT_WAV && major != SF_FORMAT_WAVEX && major != SF_FORMAT_RF64) return false;
    const bool rf64 = std::memcmp(head, "RF64", 4) == 0;
    if (!rf64 && std::memcmp(head, "RIFF", 4) != 0) return false;
    // RF64 keeps the 64-bit data size in its first chunk, ds64.
    std::uint64_t wide = 0;
    if (rf64) {
        if (std::memcmp(head + 12, "ds64", 4) != 0) return false;
        wide = Little64(head + 28);
    }
    // The chunks, each an id, a 32-bit size and its bytes padded to an even count.
    long long at = 12;
    for (int chunk = 0; chunk < 1000; ++chunk) {
        unsigned char header[8];
        if (pread(fd, header, sizeof header, at) != static_cast<ssize_t>(sizeof header)) return false;
        const std::uint32_t size = Little32(header + 4);
        if (std::memcmp(header, "data", 4) == 0) {
            *offset = at + 8;
            *bytes = rf64 && size == 0xFFFFFFFFu ? static_cast<long long>(wide & 0x7FFFFFFFFFFFFFFFu) : size;
            return *bytes != 0 && (rf64 || size != 0xFFFFFFFFu);
        }
        at += 8 + static_cast<long long>(size) + (size & 1);
    }
    return false;
}

// The claim of the header against what the file can hold, for a format whose
// frames have a fixed size; false when that cannot be told.
bool ClaimOf(int fd, const SF_INFO& info, FrameClaim* claim) {
    const long long frameBytes = FrameBytes(info);
    long long offset = 0, bytes = 0;
    struct stat st {};
    if (frameBytes <= 0 || !DataOfHeader(fd, info.format, &offset, &bytes) || fstat(fd, &st) != 0)
        return false;
    claim->claimed = bytes / frameBytes;
    claim->held = std::max<long long>(0, st.st_size - offset) / frameBytes;
    return true;
}

std::string CutShort(long long held, long long claimed) {
    return "is cut short: it holds " + std::to_string(held) + " of " + std::to_string(claimed) + " frames";
}

// libsndfile reads what there is of a file whose data chunk runs past its
// end, and notes it in its log as "data : 40000 (should be 1000)". A header
// that announces more than the file holds means the file was cut; a size of
// 0 or all ones is a stream's placeholder and is no sign of damage.
bool HeaderAnnouncesMore(SNDFILE* file) {
    std::string log(8192, '\0');
    sf_command(file, SFC_GET_LOG_INFO, log.data(), static_cast<int>(log.size()));
    log.resize(std::strlen(log.c_str()));
    std::size_t at = 0;
    while ((at = log.find("(should be ", at)) != std::string::npos) {
        const std::size_t lineStart = log.rfind('\n', at) + 1;
        const std::string line = log.substr(lineStart, at - lineStart);
        long long announced = -1;
        long long actual = -1;
        char chunk[8] = {};
        if (std::sscanf(line.c_str(), " %7[A-Za-z] : %lld", chunk, &announced) == 2 &&
            std::sscanf(log.c_str() + at, "(should be %lld)", &actual) == 1 &&
            (std::strcmp(chunk, "data") == 0 || std::strcmp(chunk, "SSND") == 0) &&
            announced > actual && announced < 0xFFFFFFF0LL) {
            return true;
        }
        ++at;
    }
    return false;
}

}  // namespace

std::string MissingChannelMessage(const std::string& path, int have, int channel, const char* what) {
    return FileMessage(path, "has " + std::to_string(have) + " " + what + (have == 1 ? "" : "s") +
                                 "; there is no " + what + " " + std::to_string(channel) +
                                 " (Channel counts from 0)");
}

bool ReadAudioSignal(int fd, const std::string& path, const SignalFileRequest& request,
                     SignalFile* result) {
    SF_INFO info{};
    DescriptorIo io{fd, 0};
    SNDFILE* file = OpenAudio(&io, SFM_READ, &info);
    if (file == nullptr) {
        if (!LooksLikeAudio(fd, path)) return false;
        *result = Refusal(FileMessage(path, std::string("is not an audio file Kestrel can read (") +
                                                sf_strerror(nullptr) + ")"));
        return true;
    }
    struct Closer {
        SNDFILE* file;
        ~Closer() { sf_close(file); }
    } closer{file};

    if (info.channels < 1 || !(info.samplerate > 0)) {
        *result = Refusal(FileMessage(path, "gives no valid channel count or sample rate"));
        return true;
    }
    if (request.channel < 0 || request.channel >= info.channels) {
        *result = Refusal(MissingChannelMessage(path, info.channels, request.channel, "channel"));
        return true;
    }
    // Before "no samples": a header whose claim libsndfile cannot divide into
    // frames leaves it none, whatever the file holds.
    if (FrameClaim claim; ClaimOf(fd, info, &claim) && claim.claimed > claim.held) {
        *result = Refusal(FileMessage(path, CutShort(claim.held, claim.claimed)));
        return true;
    }
    if (info.frames <= 0) {
        *result = Refusal(FileMessage(path, "holds no samples"));
        return true;
    }
    const int most = request.wholeAudio ? request.audioMaxCount : request.maxCount;
    if (request.wholeAudio && info.frames > most) {
        *result = Refusal(FileMessage(
            path, "holds " + std::to_string(info.frames) + " samples: their analysis needs " +
                      MemorySizeText(info.frames * std::max(1LL, request.bytesPerSample)) +
                      " of memory, more than this machine has free now (room for " +
                      std::to_string(std::max(most, 0)) + " samples)"));
        return true;
    }
    const sf_count_t wanted = std::min<sf_count_t>(info.frames, std::max(most, 0));
    if (wanted < 1) {
        *result = Refusal(FileMessage(path, "holds more samples than can be read at once"));
        return true;
    }

    SignalFile out;
    out.audio = true;
    out.sampleRate = info.samplerate;
    out.channels = info.channels;
    out.samples.reserve(static_cast<std::size_t>(wanted));
    AdviseHugePages(out.samples.data(), static_cast<std::size_t>(wanted) * sizeof(double));
    const sf_count_t block = std::max<sf_count_t>(1, 65536 / info.channels);
    std::vector<double> frames(static_cast<std::size_t>(block * info.channels));
    std::vector<double> channel(static_cast<std::size_t>(block));
    while (static_cast<sf_count_t>(out.samples.size()) < wanted) {
        const sf_count_t ask =
            std::min<sf_count_t>(block, wanted - static_cast<sf_count_t>(out.samples.size()));
        const sf_count_t got = sf_readf_double(file, frames.data(), ask);
        if (got <= 0) break;
        // A block at a time, in passes the compiler can vectorise: an hour of
        // audio is hundreds of millions of samples.
        const double* taken = frames.data();
        if (info.channels > 1) {
            for (sf_count_t f = 0; f < got; ++f) {
                channel[static_cast<std::size_t>(f)] =
                    frames[static_cast<std::size_t>(f * info.channels + request.channel)];
            }
            taken = channel.data();
        }
        if (!spt_detail::AllFinite(taken, static_cast<std::size_t>(got))) {
            const sf_count_t at = std::find_if(taken, taken + got,
                                               [](double v) { return !std::isfinite(v); }) - taken;
            *result = Refusal(FileMessage(
                path, "holds the value " + std::string(std::isnan(taken[at]) ? "nan" : "inf") +
                          " at sample " + std::to_string(out.samples.size() + at) +
                          "; a signal must hold finite numbers only"));
            return true;
        }
        out.samples.insert(out.samples.end(), taken, taken + got);
    }
    const sf_count_t have = static_cast<sf_count_t>(out.samples.size());
    // A header of a format that gives its length itself (FLAC) promised frames
    // the file does not hold.
    if (have < wanted) {
        *result = Refusal(FileMessage(path, CutShort(have, info.frames)));
        return true;
    }
    if (sf_error(file) != SF_ERR_NO_ERROR || HeaderAnnouncesMore(file)) {
        *result = Refusal(FileMessage(path, "is cut short: its header announces more samples "
                                            "than the " + std::to_string(have) + " it holds"));
        return true;
    }
    out.ok = true;
    if (info.frames > wanted) {
        out.partRead = "read the first " + std::to_string(wanted) + " of " +
                       std::to_string(info.frames) + " samples";
        out.notes.push_back(out.partRead);
    }
    if (info.channels > 1) {
        out.notes.push_back("channel " + std::to_string(request.channel) + " of " +
                            std::to_string(info.channels));
    }
    *result = std::move(out);
    return true;
}
