// The writer: text and WAV files that read back, and a replacement that never
// loses the old file, follows links, respects read-only files and leaves no
// temporary behind.
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <utime.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "signal/files/file_replacement.h"
#include "signal/files/signal_reader.h"
#include "signal/files/signal_writer.h"
#include "tests/signal/files/signal_file_dir.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/small_disk.h"

namespace fs = std::filesystem;

namespace {

// Values that are hard to carry through text: fractions without a finite binary form, very large
// and very small magnitudes, and 5e-324, the smallest double above zero. Printing too few digits
// would change several of them.
const std::vector<double> kValues = {1.0 / 3.0, -2.0 / 7.0, 1e-300, -123456789.123456789, 0.1,
                                     5e-324,    6.02214076e23, 0.0, -0.75};

std::string Slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The temporaries in the folder, whatever their age.
int Temporaries(const fs::path& dir) {
    int n = 0;
    for (const auto& entry : fs::directory_iterator(dir)) {
        if (entry.path().filename().string().rfind(kTemporaryPrefix, 0) == 0) ++n;
    }
    return n;
}

class SignalWriterTest : public SignalFileDir {
protected:
    // Clears the last message first, so that a test saving more than once never checks the error
    // of an earlier save. The rate has a default because most text tests don't depend on it.
    bool Save(const std::string& name, const std::vector<double>& values, double rate = 8000) {
        error_.clear();
        return WriteSignalFile(Path(name), values.data(), static_cast<int>(values.size()), rate,
                               &error_);
    }
    std::string error_;
};

// The vectors are compared with ==, without a tolerance, so every value must come back as the very
// same double.
TEST_F(SignalWriterTest, TextReadsBackExactly) {
    ASSERT_TRUE(Save("out.txt", kValues)) << error_;
    const SignalFile back = ReadSignalFile(Path("out.txt"), {static_cast<int>(kValues.size()), 0, 0});
    ASSERT_TRUE(back.ok) << back.error;
    EXPECT_EQ(back.samples, kValues);
    // The 18 characters of the number and its line end make 19. Sixteen digits are the fewest that
    // read back as the double 1/3.
    EXPECT_EQ(Slurp(Dir() / "out.txt").substr(0, 19), "0.3333333333333333\n");
    EXPECT_EQ(Temporaries(Dir()), 0);
}

// On this platform a backslash is an ordinary character in a name. The folder "a" exists so that a
// writer taking it for a separator would succeed, and be caught by the file a/b.txt.
TEST_F(SignalWriterTest, AFileNameWithABackslashIsWrittenAsItself) {
    std::filesystem::create_directory(Dir() / "a");
    ASSERT_TRUE(Save("a\\b.txt", kValues)) << error_;
    EXPECT_TRUE(std::filesystem::is_regular_file(Dir() / "a\\b.txt"));
    EXPECT_FALSE(std::filesystem::exists(Dir() / "a" / "b.txt"));
}

TEST_F(SignalWriterTest, WavReadsBackExactlyToFloat32AtThePanelsRate) {
    std::vector<double> values;
    for (int k = 0; k < 300; ++k) values.push_back(0.8 * std::sin(0.1 * k) + 1e-3 * k);
    values.push_back(3.5);  // beyond -1..1: a float file keeps it
    // The ending chooses WAV in capitals as well, and both names must give the same result.
    for (const char* name : {"out.wav", "OUT.WAV"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(Save(name, values, 22050)) << error_;
        const SignalFile back = ReadSignalFile(Path(name), {1, 1 << 22, 0});
        ASSERT_TRUE(back.ok) << back.error;
        EXPECT_TRUE(back.audio);
        EXPECT_EQ(back.sampleRate, 22050.0);
        ASSERT_EQ(back.samples.size(), values.size());
        for (std::size_t k = 0; k < values.size(); ++k) {
            // The file holds 32-bit floats, so the expected value is the double rounded to float
            // and widened again. Against that the comparison can be exact.
            ASSERT_EQ(back.samples[k], static_cast<double>(static_cast<float>(values[k]))) << k;
        }
    }
}

// A WAV header stores its rate as an integer, so 1000.5 can't be kept. The save must fail before
// any file appears under the name.
TEST_F(SignalWriterTest, AWavNeedsAWholeRate) {
    EXPECT_FALSE(Save("out.wav", kValues, 1000.5));
    EXPECT_NE(error_.find("whole number of samples per second"), std::string::npos) << error_;
    EXPECT_FALSE(fs::exists(Dir() / "out.wav"));
}

// Renaming a new file over the link would turn the link into a plain file and leave its target
// old. Both links must therefore stay links, and the data must land in what they point to, even
// where that doesn't exist yet.
TEST_F(SignalWriterTest, ALinkIsWrittenThroughToItsTarget) {
    Write("target.txt", "old\n");
    fs::create_symlink("target.txt", Dir() / "link.txt");
    fs::create_symlink("not-yet.txt", Dir() / "dangling.txt");
    ASSERT_TRUE(Save("link.txt", {1, 2})) << error_;
    ASSERT_TRUE(Save("dangling.txt", {3})) << error_;
    EXPECT_TRUE(fs::is_symlink(Dir() / "link.txt"));
    // Short numbers are right-aligned in ten columns: nine spaces and the digit.
    EXPECT_EQ(Slurp(Dir() / "target.txt"), "         1\n         2\n");
    EXPECT_TRUE(fs::is_symlink(Dir() / "dangling.txt"));
    EXPECT_EQ(Slurp(Dir() / "not-yet.txt"), "         3\n");
}

// Read-only by its mode bits: refused for root as well, who could write it.
TEST_F(SignalWriterTest, WhatMayNotBeWrittenIsRefusedAndLeftAsItWas) {
    Write("locked.txt", "old\n");
    fs::permissions(Dir() / "locked.txt", fs::perms::owner_read | fs::perms::group_read |
                                              fs::perms::others_read);
    fs::create_directory(Dir() / "folder.txt");
    struct Case {
        const char* name;
        const char* told;
    };
    // One case each for the file's own mode, the kind of the target and a folder that is missing.
    // Each error must name the full path as well as the reason.
    for (const Case& c : {Case{"locked.txt", "is read-only"}, Case{"folder.txt", "is a folder"},
                          Case{"no/such/folder.txt",
                               "can not be written in its folder: the folder does not exist"}}) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(Save(c.name, kValues));
        EXPECT_NE(error_.find("Can not write the file '" + Path(c.name) + "'"), std::string::npos)
            << error_;
        EXPECT_NE(error_.find(c.told), std::string::npos) << error_;
    }
    EXPECT_EQ(Slurp(Dir() / "locked.txt"), "old\n");
    // The refusal may not change the mode either, not even for a moment that a failure could make
    // permanent.
    EXPECT_EQ(fs::status(Dir() / "locked.txt").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    EXPECT_EQ(Temporaries(Dir()), 0);
}

// A write that fails half-way (the file-size limit stands in for a full disk)
// leaves the old file and no temporary.
TEST_F(SignalWriterTest, AFailedWriteLeavesTheOldFileAndNoTemporary) {
    Write("old.txt", "old\n");
    const std::vector<double> many(100000, 0.123456789);
    struct rlimit before {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
    // Going over the limit raises SIGXFSZ, which ends the process by default. Ignored, it lets the
    // write fail with EFBIG instead, so this must come before the limit is set.
    const auto previous = signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = before;
    // Only the soft limit is lowered. The hard one stays, so the process may raise the soft limit
    // again without special rights.
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    // The results are kept and checked only after the limit is lifted. An assertion in between
    // could leave the test early, with the limit in force for the tests that follow.
    const bool text = Save("old.txt", many);
    const bool wav = Save("old.wav", many);
    setrlimit(RLIMIT_FSIZE, &before);
    signal(SIGXFSZ, previous);

    EXPECT_FALSE(text);
    EXPECT_FALSE(wav);
    EXPECT_EQ(Slurp(Dir() / "old.txt"), "old\n");
    // There was no old.wav before, so a failed save must not leave a partial one.
    EXPECT_FALSE(fs::exists(Dir() / "old.wav"));
    EXPECT_EQ(Temporaries(Dir()), 0);
}

// The two names carry no target, so only the rule of one day applies: the file two days old goes,
// the new one may belong to another save and stays.
TEST_F(SignalWriterTest, TemporariesOlderThanADayAreRemovedByTheNextSave) {
    Write(std::string(kTemporaryPrefix) + "stale", "left by a crash\n");
    Write(std::string(kTemporaryPrefix) + "fresh", "another save under way\n");
    const std::string stale = Path(std::string(kTemporaryPrefix) + "stale");
    struct utimbuf twoDaysAgo {};
    twoDaysAgo.actime = twoDaysAgo.modtime = time(nullptr) - 2 * 24 * 60 * 60;
    ASSERT_EQ(utime(stale.c_str(), &twoDaysAgo), 0);

    ASSERT_TRUE(Save("out.txt", kValues)) << error_;
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_TRUE(fs::exists(Path(std::string(kTemporaryPrefix) + "fresh")));
}

// The replacement is a new file with a mode of its own, so the old mode has to be carried over.
// Read and write for owner and group tell the two apart, as a usual umask of 022 would take the
// group's write.
TEST_F(SignalWriterTest, AReplacedFileKeepsItsPermissions) {
    Write("shared.txt", "old\n");
    fs::permissions(Dir() / "shared.txt", fs::perms::owner_read | fs::perms::owner_write |
                                              fs::perms::group_read | fs::perms::group_write);
    ASSERT_TRUE(Save("shared.txt", kValues)) << error_;
    EXPECT_EQ(fs::status(Dir() / "shared.txt").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                  fs::perms::group_write);
}

// A write cut short names its cause, for text and WAV alike (libsndfile's own
// word for a write its I/O cut short is "No Error").
TEST_F(SignalWriterTest, AWriteCutShortNamesItsCause) {
    const std::vector<double> many(100000, 0.123456789);
    for (const char* name : {"big.txt", "big.wav"}) {
        SCOPED_TRACE(name);
        // Each round sets a limit of its own, so the WAV meets the same 4096 bytes as the text.
        FileSizeLimit limit;
        ASSERT_TRUE(limit.Set(4096));
        EXPECT_FALSE(Save(name, many));
        EXPECT_EQ(error_, "Can not write the file '" + Path(name) +
                              "': could not be written: the file is larger than this program may "
                              "write!");
    }
}

// On a full disk (a small tmpfs) text and WAV say the disk is full.
TEST_F(SignalWriterTest, AFullDiskSaysTheDiskIsFull) {
    const std::string folder = Dir().string();
    bool mounted = false;
    // Both formats overrun the 65536 bytes: a line of text is 12 bytes, 1200000 in all, and the
    // WAV takes 4 bytes a value, 400000 in all. Wrong messages are collected, so that one run
    // shows those of both.
    const std::string report = OnSmallDisk(folder, 64 * 1024, [&folder]() -> std::string {
        const std::vector<double> many(100000, 0.123456789);
        std::string told;
        for (const char* name : {"/full.txt", "/full.wav"}) {
            std::string error;
            if (WriteSignalFile(folder + name, many.data(), static_cast<int>(many.size()), 8000,
                                &error)) {
                return std::string(name) + " was written";
            }
            if (error != "Can not write the file '" + folder + name +
                             "': could not be written: the disk is full!") {
                told += error + "\n";
            }
        }
        return told;
    }, &mounted);
    // The skip comes first because the report is meaningful only if the small disk was really
    // there.
    if (!mounted) GTEST_SKIP() << "no tmpfs can be mounted here";
    EXPECT_EQ(report, "");
}

}  // namespace
