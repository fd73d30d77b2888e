// The audio reader on real files written here with libsndfile: encodings,
// channels, lengths, and the damaged files it must refuse.
#include <sndfile.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "signal/files/signal_reader.h"
#include "signal/signal_files.h"  // kWindowBytesPerSample
#include "tests/signal/files/audio_test_file.h"
#include "tests/signal/files/signal_file_dir.h"
#include "tests/support/address_sanitizer.h"

namespace {

// Channel c of frame k: a distinct sine per channel, within -0.9..0.9.
double Sample(int k, int c) { return 0.9 * std::sin(0.05 * (c + 1) * k + c); }

// Writes frames × channels samples of Sample() in the given format.
void WriteAudio(const std::string& path, int format, int channels, int frames, int rate) {
    ::WriteAudio(path, format, channels, frames, rate, Sample);
}

// The file name and the libsndfile format are given apart, so that a case can make the two
// disagree. `channel` counts from 0 and is the one asked of the reader.
struct AudioCase {
    const char* name;
    const char* file;
    int format;
    int channels;
    int channel;
    double tolerance;  // two steps of the encoding's quantisation
};

// googletest finds this by the argument's type and prints the case's name in listings and
// failures, where it would otherwise dump the struct's bytes.
std::ostream& operator<<(std::ostream& os, const AudioCase& c) { return os << c.name; }

class AudioReaderTest : public SignalFileDir, public ::testing::WithParamInterface<AudioCase> {};

// Writes 1000 frames and reads one channel back, comparing it with the Sample() values it was
// written from. The largest count asked for, 1 << 22, is far above 1000, so the file is read whole
// and no note about a partial read may appear.
TEST_P(AudioReaderTest, ReadsTheChannelAtTheFilesRateAndScale) {
    const AudioCase& c = GetParam();
    const std::string path = Path(c.file);
    WriteAudio(path, c.format, c.channels, 1000, 8000);
    const SignalFile got = ReadSignalFile(path, {1024, 1 << 22, c.channel});
    ASSERT_TRUE(got.ok) << got.error;
    EXPECT_TRUE(got.audio);
    EXPECT_EQ(got.sampleRate, 8000.0);
    EXPECT_EQ(got.channels, c.channels);
    // The size has to be right before the loop indexes the samples, so a wrong one ends the test
    // here.
    ASSERT_EQ(got.samples.size(), 1000u);
    for (int k = 0; k < 1000; ++k) {
        // The assertion stops at the first sample that is off, where an expectation could print a
        // thousand failures for one wrong scale or channel.
        ASSERT_NEAR(got.samples[k], Sample(k, c.channel), c.tolerance) << "sample " << k;
    }
    // A mono file gives no note at all. For a stereo file the note counts channels from 0, so the
    // second one reads "channel 1 of 2".
    EXPECT_EQ(JoinNotes(got.notes),
              c.channels > 1 ? "channel " + std::to_string(c.channel) + " of " +
                                   std::to_string(c.channels)
                             : "");
}

// A 16-bit step is 1/32768, so two of them allow an error of about 6.1e-5. Floats between 0.5 and
// 1 lie about 6e-8 apart, so rounding alone stays below 1e-7. The stereo cases can't pass with the
// wrong channel: frame 0 holds 0 in channel 0 and 0.9 * sin(1), about 0.757, in channel 1. The
// last case is a WAV named .txt, which reads only if the content decides the format.
const AudioCase kAudioCases[] = {
    {"wav 16-bit", "a.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 0, 2.0 / 32768},
    {"wav 24-bit", "a.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 1, 0, 2.0 / 8388608},
    {"wav float", "a.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 1, 0, 1e-7},
    {"flac", "a.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 1, 0, 2.0 / 32768},
    {"aiff", "a.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 1, 0, 2.0 / 32768},
    {"stereo channel 0", "s.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 0, 2.0 / 32768},
    {"stereo channel 1", "s.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 1, 2.0 / 32768},
    {"a name that hides the format", "wave.txt", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 1, 0, 1e-7},
};

INSTANTIATE_TEST_SUITE_P(Encodings, AudioReaderTest, ::testing::ValuesIn(kAudioCases));

class AudioReaderRefusalTest : public SignalFileDir {};

// All the files are made first and then read from one table. Each breaks a different rule, and the
// message must say which one.
TEST_F(AudioReaderRefusalTest, DamagedOrUnfitFilesAreRefusedWithTheirReason) {
    WriteAudio(Path("stereo.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 100, 8000);
    WriteAudio(Path("cut.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 1000, 8000);
    // The header takes 44 bytes and a mono 16-bit frame two, so 1044 bytes keep exactly 500 frames
    // while the header still claims 1000.
    ASSERT_EQ(truncate(Path("cut.wav").c_str(), 44 + 2 * 500), 0);
    WriteAudio(Path("cut.flac"), SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 1, 20000, 8000);
    // How many frames 2000 compressed bytes hold depends on the encoder, so the case below expects
    // "cut short" without a count.
    ASSERT_EQ(truncate(Path("cut.flac").c_str(), 2000), 0);
    // No bytes at all leave no header to recognise, while silent.wav has a good header and zero
    // frames. The two must get different reasons.
    Write("empty.wav", "");
    WriteAudio(Path("silent.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 0, 8000);
    {
        // Sample() is finite everywhere, so these two files are written directly. The float format
        // stores NaN and infinity as they are, which integer PCM can't.
        SF_INFO info{};
        info.samplerate = 8000;
        info.channels = 1;
        info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
        SNDFILE* file = sf_open(Path("nan.wav").c_str(), SFM_WRITE, &info);
        ASSERT_NE(file, nullptr);
        const float values[4] = {0.1f, 0.2f, std::numeric_limits<float>::quiet_NaN(), 0.3f};
        sf_writef_float(file, values, 4);
        sf_close(file);
        info.channels = 2;
        file = sf_open(Path("nan-right.wav").c_str(), SFM_WRITE, &info);
        ASSERT_NE(file, nullptr);
        // The values are interleaved, left then right: the right channel holds 0.2, 0.4, 0.6 and
        // minus infinity. The bad value is number 7 in the array but sample 3 of its channel, and
        // the message must count in the channel.
        const float frames[8] = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, -std::numeric_limits<float>::infinity()};
        sf_writef_float(file, frames, 4);
        sf_close(file);
    }
    struct Case {
        const char* file;
        int channel;
        std::vector<std::string> told;
    };
    // Every string in `told` must occur somewhere in the error. Channels count from 0, so channel
    // 2 is the first one a stereo file lacks.
    const std::vector<Case> cases = {
        {"stereo.wav", 2, {"has 2 channels; there is no channel 2"}},
        {"cut.wav", 0, {"cut short", "it holds 500 of 1000 frames"}},
        {"cut.flac", 0, {"cut short"}},
        {"empty.wav", 0, {"not an audio file Kestrel can read"}},
        {"silent.wav", 0, {"holds no samples"}},
        {"nan.wav", 0, {"nan", "sample 2", "finite"}},
        {"nan-right.wav", 1, {"inf", "sample 3", "finite"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const SignalFile got = ReadSignalFile(Path(c.file), {1024, 1 << 22, c.channel});
        ASSERT_FALSE(got.ok);
        EXPECT_TRUE(got.samples.empty());
        EXPECT_NE(got.error.find("'" + Path(c.file) + "'"), std::string::npos) << got.error;
        for (const std::string& part : c.told) {
            EXPECT_NE(got.error.find(part), std::string::npos) << got.error;
        }
    }
}

// Without `wholeAudio` a file above the largest count is no error: the reader keeps the beginning
// and says so in a note.
TEST_F(AudioReaderRefusalTest, ALongFileIsReadUpToTheLargestCountAndSaysSo) {
    WriteAudio(Path("long.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 5000, 44100);
    const SignalFile got = ReadSignalFile(Path("long.wav"), {16, 4096, 0});
    ASSERT_TRUE(got.ok) << got.error;
    EXPECT_EQ(got.samples.size(), 4096u);
    EXPECT_EQ(got.sampleRate, 44100.0);
    EXPECT_EQ(JoinNotes(got.notes), "read the first 4096 of 5000 samples");
    // Sample 4095 is the last one kept. Its value shows that the start of the file was read, not
    // its end.
    EXPECT_NEAR(got.samples[4095], Sample(4095, 0), 2.0 / 32768);
}

// Read as a whole or not at all, where the most samples is what memory
// holds: a longer file says how much memory it needs, and reads nothing.
TEST_F(AudioReaderRefusalTest, AFileLongerThanMemoryHoldsIsRefusedWithTheMemoryItNeeds) {
    // Stereo on purpose: 100000 frames count as 100000 samples, those of the one channel read, not
    // as 200000.
    WriteAudio(Path("long.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 100000, 44100);
    // The text limit is not the audio one: the reader tells them apart.
    SignalFileRequest request{0, 16, 1};
    request.wholeAudio = true;
    // One less than the file holds, the closest count that must still be refused.
    request.audioMaxCount = 99999;
    struct Case {
        long long bytesPerSample;
        const char* needs;
    };
    // At 16 bytes a sample, 100000 samples take 1600000 bytes, about 1.53 MiB, which the message
    // gives as 2 MiB. The second cost gives 4 MiB for the same file, so the figure must come from
    // the request's `bytesPerSample`.
    for (const Case c :
         {Case{kSignalBytesPerSample, "2 MiB"}, Case{kWindowBytesPerSample, "4 MiB"}}) {
        request.bytesPerSample = c.bytesPerSample;
        const SignalFile refused = ReadSignalFile(Path("long.wav"), request);
        ASSERT_FALSE(refused.ok);
        EXPECT_TRUE(refused.samples.empty());
        EXPECT_EQ(refused.error, "The file '" + Path("long.wav") +
                                     "' holds 100000 samples: their analysis needs " + c.needs +
                                     " of memory, more than this machine has free now (room for "
                                     "99999 samples)!");
    }
    // A limit equal to the file's length is enough, so the same request now reads everything, and
    // `partRead` stays empty as nothing was left out.
    request.audioMaxCount = 100000;
    const SignalFile whole = ReadSignalFile(Path("long.wav"), request);
    ASSERT_TRUE(whole.ok) << whole.error;
    EXPECT_EQ(whole.samples.size(), 100000u);
    EXPECT_TRUE(whole.partRead.empty());
    EXPECT_NEAR(whole.samples[99999], Sample(99999, 1), 2.0 / 32768);
}

// What memory holds follows the process's limit on its address space, less
// what it has mapped and room to work (in a child, which the limit leaves
// the test's own process alone).
TEST(SignalMemoryTest, TheMostSamplesFollowTheAddressSpaceLeft) {
    if (kAddressSanitizer) {
        GTEST_SKIP() << "AddressSanitizer reserves more address space than any limit leaves";
    }
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    // The child leaves through _exit on every path, so it never returns into googletest and runs
    // no exit handlers of the parent's. Status 3 or 4 means the setup failed, 1 that the count was
    // wrong.
    if (child == 0) {
        long long pages = 0;
        std::FILE* statm = std::fopen("/proc/self/statm", "r");
        // The first number in statm is the size of the whole address space in pages, the same
        // quantity RLIMIT_AS bounds.
        if (statm == nullptr || std::fscanf(statm, "%lld", &pages) != 1) _exit(3);
        std::fclose(statm);
        const long long mapped = pages * sysconf(_SC_PAGESIZE);
        // The limit is set relative to what is already mapped, leaving exactly 1 GiB however large
        // the test program is.
        const rlim_t limit = static_cast<rlim_t>(mapped + (1LL << 30));
        struct rlimit rl {limit, limit};
        if (setrlimit(RLIMIT_AS, &rl) != 0) _exit(4);
        // 1 GiB less 256 MiB of room, 16 bytes a sample; what the call maps
        // itself is a few pages.
        const long long expected = ((1LL << 30) - (256LL << 20)) / kSignalBytesPerSample;
        const long long got = SignalSamplesMemoryHolds();
        // The count may never exceed the expected one, but may fall short by less than 1 << 20
        // samples, 16 MiB at 16 bytes each.
        _exit(got <= expected && got > expected - (1 << 20) ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // WEXITSTATUS means something only for a child that exited by itself, so a child killed by a
    // signal must be caught first.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// A header that claims more frames than its file holds: 4096 frames written,
// then the header's size of the data patched (value, at `at` bytes from the
// start, or after the id "data" for at < 0), little- or big-endian.
struct ClaimCase {
    const char* name;
    const char* file;
    int format;
    int channels;
    long long at;
    int width;  // bytes of the patched size
    bool bigEndian;
    std::uint64_t value;
    std::string told;  // the refusal, or "" when the file reads whole
    std::size_t samples;  // read when not refused
};

std::ostream& operator<<(std::ostream& os, const ClaimCase& c) { return os << c.name; }

// Changes the size in memory and writes the whole file back at its old length, so only the claim
// changes and not the audio. A failed assertion leaves this function only; the calling test goes
// on, already marked as failed.
void PatchSize(const std::string& path, long long at, int width, bool bigEndian, std::uint64_t value) {
    std::vector<char> bytes;
    {
        // The block closes the input before the same path is opened again for writing.
        std::ifstream in(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    if (at < 0) {
        const std::string id = "data";
        const auto found = std::search(bytes.begin(), bytes.end(), id.begin(), id.end());
        ASSERT_NE(found, bytes.end());
        // The four bytes after the id "data" are the chunk's size, so stepping over the id lands
        // on the field to patch.
        at = (found - bytes.begin()) + 4;
    }
    ASSERT_LE(static_cast<std::size_t>(at + width), bytes.size());
    for (int b = 0; b < width; ++b) {
        // Byte b takes the bits its place in the file stands for. For 65536 in four bytes the
        // little-endian shifts 0, 8, 16, 24 write 00 00 01 00, the big-endian ones 24, 16, 8, 0
        // write 00 01 00 00.
        const int shift = 8 * (bigEndian ? width - 1 - b : b);
        bytes[static_cast<std::size_t>(at + b)] = static_cast<char>((value >> shift) & 0xFF);
    }
    // The unnamed stream is closed at the end of this statement, so the reader finds the complete
    // file.
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

class AudioClaimTest : public SignalFileDir, public ::testing::WithParamInterface<ClaimCase> {};

TEST_P(AudioClaimTest, AClaimBeyondTheFileIsRefusedAsCutShort) {
    const ClaimCase& c = GetParam();
    WriteAudio(Path(c.file), c.format, c.channels, 4096, 8000);
    PatchSize(Path(c.file), c.at, c.width, c.bigEndian, c.value);
    const SignalFile got = ReadSignalFile(Path(c.file), {16, 1 << 22, 0});
    // An empty `told` marks a header that must be accepted; then the number of samples and the
    // last one's value show where reading stopped.
    if (c.told.empty()) {
        ASSERT_TRUE(got.ok) << got.error;
        EXPECT_EQ(got.samples.size(), c.samples);
        EXPECT_NEAR(got.samples.back(), Sample(static_cast<int>(c.samples) - 1, 0), 2.0 / 32768);
    } else {
        ASSERT_FALSE(got.ok);
        EXPECT_TRUE(got.samples.empty());
        EXPECT_EQ(got.error, "The file '" + Path(c.file) + "' " + c.told + "!");
    }
}

constexpr int kWav16 = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
constexpr int kRf64 = SF_FORMAT_RF64 | SF_FORMAT_PCM_16;
constexpr int kAu16 = SF_FORMAT_AU | SF_FORMAT_PCM_16;

// The frames claimed are the patched size over the bytes a frame: 65536 / 2 = 32768, (1 << 20) / 8
// = 131072, and the odd 0x7FFFFFFF / 2 rounds down to 1073741823. An RF64 file keeps its 64-bit
// data size at byte 28, an AU file its 32-bit one at byte 8. In AU 0xFFFFFFFF means that the size
// is unknown, so it claims nothing. A claim of 2 * 1000 bytes is less than the file holds and is
// obeyed: 1000 samples are read.
const ClaimCase kClaimCases[] = {
    // 16-bit mono: two bytes a frame; stereo float: eight.
    {"wav claims 64 KiB", "a.wav", kWav16, 1, -1, 4, false, 65536,
     "is cut short: it holds 4096 of 32768 frames", 0},
    {"stereo float wav claims 1 MiB", "f.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, -1, 4, false, 1 << 20,
     "is cut short: it holds 4096 of 131072 frames", 0},
    {"rf64 claims 4 GiB", "a.rf64", kRf64, 1, 28, 8, false, 1ULL << 32,
     "is cut short: it holds 4096 of 2147483648 frames", 0},
    {"au claims 64 KiB", "a.au", kAu16, 1, 8, 4, true, 65536,
     "is cut short: it holds 4096 of 32768 frames", 0},
    {"au claims an odd 2 GiB", "b.au", kAu16, 1, 8, 4, true, 0x7FFFFFFF,
     "is cut short: it holds 4096 of 1073741823 frames", 0},
    // What is no claim beyond the file reads as before.
    {"au of unknown size", "u.au", kAu16, 1, 8, 4, true, 0xFFFFFFFF, "", 4096},
    {"wav claims less", "l.wav", kWav16, 1, -1, 4, false, 2 * 1000, "", 1000},
    {"rf64 claims what it holds", "h.rf64", kRf64, 1, 28, 8, false, 2 * 4096, "", 4096},
};

INSTANTIATE_TEST_SUITE_P(Headers, AudioClaimTest, ::testing::ValuesIn(kClaimCases));

}  // namespace
