// The text reader on real files: comments, a header, columns, decimal commas,
// counts (or none: the whole file), values that are not finite, and what is
// not a regular file.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "signal/files/signal_reader.h"
#include "tests/signal/files/signal_file_dir.h"
#include "tests/support/address_sanitizer.h"

namespace {

struct TextCase {
    const char* name;
    std::string text;
    int count;
    int channel;
    // Read: the samples and the status-line notes (joined). Refused: parts of the message.
    std::vector<double> samples;
    std::string notes;
    std::vector<std::string> refusal;
};

std::ostream& operator<<(std::ostream& os, const TextCase& c) { return os << c.name; }

class TextReaderTest : public SignalFileDir, public ::testing::WithParamInterface<TextCase> {};

TEST_P(TextReaderTest, ReadsOrRefusesWithItsReason) {
    const TextCase& c = GetParam();
    const std::string path = Write("signal.txt", c.text);
    const SignalFile got = ReadSignalFile(path, {c.count, 1 << 22, c.channel});
    EXPECT_FALSE(got.audio);
    EXPECT_EQ(got.sampleRate, 0.0);
    if (c.refusal.empty()) {
        ASSERT_TRUE(got.ok) << got.error;
        EXPECT_EQ(got.samples, c.samples);
        EXPECT_EQ(JoinNotes(got.notes), c.notes);
    } else {
        ASSERT_FALSE(got.ok);
        EXPECT_TRUE(got.samples.empty());
        EXPECT_NE(got.error.find("'" + path + "'"), std::string::npos) << got.error;
        for (const std::string& part : c.refusal) {
            EXPECT_NE(got.error.find(part), std::string::npos) << got.error;
        }
    }
}

const TextCase kTextCases[] = {
    {"list", "1 2 3 4\n", 4, 0, {1, 2, 3, 4}, "", {}},
    {"separators", "1\t2;3,4\r\n 5 , 6\n", 6, 0, {1, 2, 3, 4, 5, 6}, "", {}},
    {"no final line end", "1\n2.5e1", 2, 0, {1, 25}, "", {}},
    {"comments", "# recorded today\n1\n   # between\n2\n#\n3\n", 3, 0, {1, 2, 3}, "", {}},
    {"header", "value\n1\n2\n3\n", 3, 0, {1, 2, 3}, "header line skipped", {}},
    {"header after comments", "# made by hand\n\ntime value\n0.5\n1.5\n", 2, 0, {0.5, 1.5},
     "header line skipped", {}},
    {"column 1 of 3", "time,left,right\n0,1,10\n0.1,2,20\n0.2,3,30\n", 3, 1, {1, 2, 3},
     "header line skipped; column 1 of 3", {}},
    {"column 2 of 3", "time;left;right\n0;1;10\n0.1;2;20\n0.2;3;30\n", 3, 2, {10, 20, 30},
     "header line skipped; column 2 of 3", {}},
    {"integer columns", "index,count\n0,1\n1,2\n", 2, 1, {1, 2},
     "header line skipped; column 1 of 2", {}},
    {"more than asked", "1 2 3 4 5 6\n", 4, 0, {1, 2, 3, 4}, "read 4 of 6 numbers", {}},
    {"more rows than asked", "a,b\n1,2\n3,4\n5,6\n", 2, 0, {1, 3},
     "header line skipped; column 0 of 2; read 2 of 3 rows", {}},
    {"counting stops at text", "1 2 3 x 5\n", 2, 0, {1, 2}, "read 2 of 3 numbers", {}},
    {"not finite beyond the count", "1 2 nan\n", 2, 0, {1, 2}, "read 2 of 3 numbers", {}},
    {"tiny values are zero", "1e-400 1\n", 2, 0, {0, 1}, "", {}},

    {"decimal commas", "0,587785\n-0,309017\n0,951057\n", 3, 0, {}, "",
     {"uses decimal commas: write 0.5, not 0,5"}},
    {"decimal commas in columns", "0,5;0,7\n0,1;0,2\n", 4, 0, {}, "", {"decimal commas"}},
    {"decimal commas under a header", "value\n0,5\n0,25\n", 2, 0, {}, "", {"decimal commas"}},
    {"nan", "1\n2\nnan\n4\n", 4, 0, {}, "", {"'nan'", "line 3", "finite"}},
    {"inf", "1 -inf\n", 2, 0, {}, "", {"'-inf'", "line 1", "finite"}},
    {"overflow", "1\n1e999\n", 2, 0, {}, "", {"'1e999'", "line 2", "finite"}},
    {"nan in a column", "a,b\n1,nan\n", 1, 1, {}, "", {"'nan'", "line 2"}},
    {"not a number", "1 2 x 4\n", 4, 0, {}, "",
     {"not a number", "'x'", "line 1", "after 2 numbers", "4 numbers were asked for"}},
    {"a header is only the first line", "1\nvalue\n2\n", 2, 0, {}, "", {"'value'", "line 2"}},
    // The line's end comes after the refusal: the header's second column was
    // once looked up among the one value in.
    {"text in the first row under a header", "a,b\n1,x\n", 1, 1, {}, "", {"'x'", "line 2"}},
    {"binary", std::string("\x01\x02\x7f" "abc\n", 7), 1, 0, {}, "", {"not a number"}},
    {"too few", "1\n2\n", 3, 0, {}, "", {"holds 2 numbers; 3 numbers were asked for"}},
    {"empty", "", 1, 0, {}, "", {"holds 0 numbers; 1 number was asked for"}},
    {"only a header", "value\n", 1, 0, {}, "", {"holds 0 numbers"}},
    {"too few in the column", "a,b\n1,2\n", 2, 1, {}, "", {"holds 1 number in column 1"}},
    {"ragged columns", "a,b\n1,2\n3\n", 2, 0, {}, "", {"1 number on line 3", "2 columns"}},
    {"missing column", "a,b\n1,2\n3,4\n", 2, 2, {}, "",
     {"has 2 columns; there is no column 2"}},
    {"a list has one column", "1 2 3\n", 3, 1, {}, "", {"has 1 column; there is no column 1"}},
    {"a negative count", "1 2 3\n", -1, 0, {}, "", {"at least 1"}},
    {"control bytes are shown as codes", std::string("1 \x01\xff" "ab\n", 7), 2, 0, {}, "",
     {"'\\x01\\xFFab'", "line 1"}},

    // No count: every number of the file.
    {"no count reads the whole file", "1 2 3\n", 0, 0, {1, 2, 3}, "", {}},
    {"no count in a column", "a,b\n1,2\n3,4\n5,6\n", 0, 1, {2, 4, 6},
     "header line skipped; column 1 of 2", {}},
    {"no count stops at text", "1 2 x\n", 0, 0, {}, "", {"'x'", "after 2 numbers!"}},
    {"no count of an empty file", "# nothing yet\n", 0, 0, {}, "", {"holds 0 numbers!"}},
};

INSTANTIATE_TEST_SUITE_P(Files, TextReaderTest, ::testing::ValuesIn(kTextCases));

// What a message shows of text that may be anything: UTF-8 as it is, every
// other byte a terminal would act on as \xNN, long text cut between
// characters.
TEST(QuotedTextTest, ShowsPrintableTextAndCodesForTheRest) {
    struct Case {
        std::string text;
        std::size_t longest;
        std::string shown;
    };
    const Case cases[] = {
        {"1.5", 24, "'1.5'"},
        {"-inf", 24, "'-inf'"},
        {std::string("a\x01\x1b[2J\x7f", 7), 24, "'a\\x01\\x1B[2J\\x7F'"},
        {"caf\xc3\xa9", 24, "'caf\xc3\xa9'"},
        {"\xff\xc3(", 24, "'\\xFF\\xC3('"},
        {"\xed\xa0\x80", 24, "'\\xED\\xA0\\x80'"},  // a surrogate is no character
        {"abcdef", 4, "'abcd...'"},
        {"ab\xc3\xa9z", 3, "'ab...'"},  // é is not cut in two
    };
    for (const Case& c : cases) {
        EXPECT_EQ(QuotedText(c.text, c.longest), c.shown) << c.shown;
    }
}

class TextReaderStreamingTest : public SignalFileDir {};

TEST_F(TextReaderStreamingTest, WhatIsNotARegularFileIsRefusedWithoutBlocking) {
    ASSERT_EQ(mkfifo(Path("pipe.txt").c_str(), 0600), 0);
    std::filesystem::create_directory(Dir() / "folder.txt");
    std::filesystem::create_symlink("/dev/zero", Dir() / "zero.txt");
    std::filesystem::create_symlink(Dir() / "pipe.txt", Dir() / "link-to-pipe.txt");
    struct Case {
        const char* name;
        const char* told;
    };
    for (const Case& c : {Case{"pipe.txt", "not a regular file"},
                          Case{"link-to-pipe.txt", "not a regular file"},
                          Case{"zero.txt", "not a regular file"},
                          Case{"folder.txt", "is a folder"},
                          Case{"missing.txt", "Can not open the file"}}) {
        SCOPED_TRACE(c.name);
        const SignalFile got = ReadSignalFile(Path(c.name), {4, 4, 0});
        EXPECT_FALSE(got.ok);
        EXPECT_NE(got.error.find(c.told), std::string::npos) << got.error;
        EXPECT_NE(got.error.find(Path(c.name)), std::string::npos) << got.error;
    }
}

TEST_F(TextReaderStreamingTest, ALinkToAFileReadsTheFile) {
    Write("real.txt", "3 4\n");
    std::filesystem::create_symlink(Dir() / "real.txt", Dir() / "link.txt");
    const SignalFile got = ReadSignalFile(Path("link.txt"), {2, 2, 0});
    ASSERT_TRUE(got.ok) << got.error;
    EXPECT_EQ(got.samples, (std::vector<double>{3, 4}));
}

// A file far larger than memory (sparse, so it costs no disk) whose first
// numbers are all that is asked for: the reader stops where they end instead
// of taking in the whole file.
TEST_F(TextReaderStreamingTest, StopsOnceItHasWhatItNeeds) {
    const std::string path = Write("huge.txt", "1 2 3 4 ");
    ASSERT_EQ(truncate(path.c_str(), 64LL << 30), 0);
    const SignalFile got = ReadSignalFile(path, {4, 4, 0});
    ASSERT_TRUE(got.ok) << got.error;
    EXPECT_EQ(got.samples, (std::vector<double>{1, 2, 3, 4}));
    EXPECT_TRUE(got.notes.empty());
}

// A file holding the numbers asked for and then more than the counting bound:
// the note says "more than", and the count stops there.
TEST_F(TextReaderStreamingTest, CountsWhatLiesBeyondUpToABound) {
    std::string text = "1\n";
    text.reserve(2 * (kMaxNumbersCountedBeyond + 8));
    for (long long k = 0; k < kMaxNumbersCountedBeyond + 5; ++k) text += "0\n";
    const SignalFile got = ReadSignalFile(Write("long.txt", text), {1, 1, 0});
    ASSERT_TRUE(got.ok) << got.error;
    EXPECT_EQ(JoinNotes(got.notes),
              "read 1 of more than " + std::to_string(1 + kMaxNumbersCountedBeyond) + " numbers");
}

// Without a count the reader stops at the request's maximum and says how
// much more the file held.
TEST_F(TextReaderStreamingTest, TheWholeFileStopsAtTheMaximum) {
    const SignalFile got = ReadSignalFile(Write("five.txt", "1 2 3 4 5\n"), {0, 3, 0});
    ASSERT_TRUE(got.ok) << got.error;
    EXPECT_EQ(got.samples, (std::vector<double>{1, 2, 3}));
    EXPECT_EQ(got.partRead, "read 3 of 5 numbers");
    EXPECT_EQ(JoinNotes(got.notes), "read 3 of 5 numbers");
    const SignalFile whole = ReadSignalFile(Path("five.txt"), {0, 5, 0});
    ASSERT_TRUE(whole.ok) << whole.error;
    EXPECT_EQ(whole.samples.size(), 5u);
    EXPECT_EQ(whole.partRead, "");
}

// The samples grow with the numbers the file holds: asking for the most a
// count can name costs nothing up front. Under a limit on the address space
// (in a child process, which the limit leaves the test's own process alone),
// a reader that reserved the count would end on std::bad_alloc.
TEST_F(TextReaderStreamingTest, ALargeCountTakesNoMemoryUpFront) {
    if (kAddressSanitizer) {
        GTEST_SKIP() << "AddressSanitizer reserves more address space than any limit leaves";
    }
    const std::string path = Write("two.txt", "1 2\n");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const rlim_t limit = rlim_t{1} << 30;  // 1 GiB; 2^28 doubles take 2 GiB
        struct rlimit rl {limit, limit};
        if (setrlimit(RLIMIT_AS, &rl) != 0) _exit(3);
        const SignalFile got = ReadSignalFile(path, {1 << 28, 1 << 28, 0});
        _exit(!got.ok && got.error.find("holds 2 numbers") != std::string::npos ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the reader ended on signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(TextReaderStreamingTest, AReadErrorIsARefusal) {
    // A regular file whose first read fails (EIO: address 0 is never mapped),
    // as a failing disk or a network share would.
    const SignalFile got = ReadSignalFile("/proc/self/mem", {4, 4, 0});
    EXPECT_FALSE(got.ok);
    EXPECT_NE(got.error.find("could not be read"), std::string::npos) << got.error;
}

// A backslash is part of a file name, as the system sees it: "a\b.txt" is
// read as itself, never as b.txt in the folder a beside it.
TEST_F(SignalFileDir, AFileNameWithABackslashIsReadAsItself) {
    std::filesystem::create_directory(Dir() / "a");
    Write("a/b.txt", "7 8\n");
    const std::string path = Write("a\\b.txt", "1 2\n");
    const SignalFile got = ReadSignalFile(path, {2, 1 << 22, 0});
    ASSERT_TRUE(got.ok) << got.error;
    EXPECT_EQ(got.samples, (std::vector<double>{1, 2}));
    // Without the file itself, its name is refused rather than taken for a/b.txt.
    std::filesystem::remove(path);
    const SignalFile missing = ReadSignalFile(path, {2, 1 << 22, 0});
    EXPECT_FALSE(missing.ok);
    EXPECT_NE(missing.error.find("'" + path + "'"), std::string::npos) << missing.error;
}

}  // namespace
