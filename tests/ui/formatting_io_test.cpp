// The formatting and I/O library: number files, pattern search, string copy.
#include "tests/ui/ui_test_support.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// Checks the library's number files, pattern search and bounded string copy against exact bytes,
// values and return codes. The file tests work in a temporary folder made afresh for each test:
// Write and Read handle the raw bytes, while Save and Load go through ArrayToFile and FileToArray
// with one group of doubles as text. Checking one side against raw bytes keeps an error shared by
// writer and reader from cancelling out. The search and copy tests need no files and stand apart
// from the fixture.
class NumberFileTest : public ::testing::Test {
protected:
    // mkdtemp replaces the X's in pattern itself, so dir is taken from it only after the call has
    // succeeded.
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "kestrel-io-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir = pattern;
    }
    // A test may leave the folder without write permission, and then nothing in it could be
    // deleted, so the permissions are restored first. Errors are dropped so that cleaning up does
    // not throw.
    void TearDown() override {
        std::error_code ignored;
        fs::permissions(dir, fs::perms::owner_all, ignored);
        fs::remove_all(dir, ignored);
    }
    // The stream is a temporary that closes at the end of its statement, so the text is in the
    // file before the path is returned.
    fs::path Write(const std::string& name, const std::string& text) {
        const fs::path p = dir / name;
        std::ofstream(p, std::ios::binary) << text;
        return p;
    }
    static std::string Read(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    // Returns what FileToArray returns: the count of numbers stored, or an error code. The count
    // also goes to numbersRead, which is the way to learn it when an error is returned.
    int Load(const fs::path& p, double* out, int n, int* numbersRead = nullptr) {
        return FileToArray(p.c_str(), out, VAL_DOUBLE, n, 1, VAL_GROUPS_TOGETHER,
                           VAL_GROUPS_AS_COLUMNS, VAL_ASCII, numbersRead);
    }
    int Save(const fs::path& p, const double* v, int n, int width = 10) {
        return ArrayToFile(p.c_str(), v, VAL_DOUBLE, n, 1, VAL_GROUPS_TOGETHER,
                           VAL_GROUPS_AS_COLUMNS, VAL_SEP_BY_TAB, width, VAL_ASCII, VAL_TRUNCATE);
    }
    fs::path dir;
};

TEST_F(NumberFileTest, RoundTripIsExact) {
    // Hard cases for a text format: the smallest subnormal, the largest double, a negative zero
    // and fractions with no exact binary form.
    const double v[] = {0.1,     -1e-300, 1.0 / 3.0, 123456789.123456789, 5e-324,
                        1.7976931348623157e308, -0.0, 42, 2.5e-19, -360};
    const int n = static_cast<int>(std::size(v));
    const fs::path p = dir / "signal.txt";
    ASSERT_EQ(Save(p, v, n), 0);
    double back[std::size(v)] = {};
    EXPECT_EQ(Load(p, back, n), n);
    for (int i = 0; i < n; ++i) {
        EXPECT_EQ(back[i], v[i]) << i;
        // -0.0 == 0.0 holds, so the comparison above would miss a lost sign.
        EXPECT_EQ(std::signbit(back[i]), std::signbit(v[i])) << i;
    }
}

TEST_F(NumberFileTest, WriterLayoutOnePerLineRightAligned) {
    const double v[] = {1.5, -2, 0.1};
    const fs::path p = dir / "s.txt";
    ASSERT_EQ(Save(p, v, 3), 0);
    // The width is 10, so 1.5 gets seven spaces before it and -2 gets eight.
    EXPECT_EQ(Read(p), "       1.5\n        -2\n       0.1\n");
    const double wide[] = {1.0 / 3.0};
    ASSERT_EQ(Save(p, wide, 1), 0);
    EXPECT_EQ(Read(p), "0.3333333333333333\n");  // wider than the field: never cut
}

TEST_F(NumberFileTest, ReaderSeparatorsAndCrlf) {
    // A run of separators counts as one: the double comma and the blank line yield no number and
    // no zero, and a CR is a separator too. An exponent in either case and a leading plus are
    // accepted.
    const fs::path p = Write("mixed.txt", "1 2\t3,4\r\n5,,6\r\n\r\n  7e2 -8.5E-1 +9\n");
    double v[9] = {};
    EXPECT_EQ(Load(p, v, 9), 9);
    const double expected[] = {1, 2, 3, 4, 5, 6, 700, -0.85, 9};
    for (int i = 0; i < 9; ++i) EXPECT_EQ(v[i], expected[i]) << i;
}

TEST_F(NumberFileTest, CountsFewerAndMore) {
    const fs::path p = Write("three.txt", "1\n2\n3\n");
    double v[5] = {-1, -1, -1, -1, -1};
    int read = -1;
    // Asking for more than the file holds is no error: the result is the number found, and the
    // rest of the array keeps its values. An empty file gives 0 in the same way.
    EXPECT_EQ(Load(p, v, 5, &read), 3);
    EXPECT_EQ(read, 3);
    EXPECT_EQ(v[2], 3);
    EXPECT_EQ(v[3], -1);  // untouched
    double two[2] = {};
    EXPECT_EQ(Load(p, two, 2, &read), 2);
    EXPECT_EQ(read, 2);
    const fs::path empty = Write("empty.txt", "");
    EXPECT_EQ(Load(empty, two, 2, &read), 0);
    EXPECT_EQ(read, 0);
}

TEST_F(NumberFileTest, NotANumber) {
    const fs::path p = Write("bad.txt", "1.5\n2.5\nabc\n4\n");
    double v[4] = {};
    int read = -1;
    // The result is the error, but the numbers before the bad one are stored and counted: 1.5 and
    // 2.5, so 2.
    EXPECT_EQ(Load(p, v, 4, &read), UIEIONotANumber);
    EXPECT_EQ(read, 2);
    EXPECT_EQ(v[1], 2.5);
    const fs::path trailing = Write("trailing.txt", "1.5x\n");
    // A number must fill its whole field; 1.5 is not taken from 1.5x.
    EXPECT_EQ(Load(trailing, v, 1, &read), UIEIONotANumber);
    EXPECT_EQ(read, 0);
    // Bad text after the count is not read at all.
    const fs::path after = Write("after.txt", "1 2 junk");
    EXPECT_EQ(Load(after, v, 2, &read), 2);
}

TEST_F(NumberFileTest, Unopenable) {
    double v[1];
    int read = -1;
    EXPECT_EQ(Load(dir / "missing.txt", v, 1, &read), UIEIOFileOpen);
    // The count is set to 0 on this failure too, so the caller does not see its old value.
    EXPECT_EQ(read, 0);
}

TEST_F(NumberFileTest, ABackslashIsPartOfTheFileName) {
    fs::create_directory(dir / "Data");
    const double v[] = {3.25};
    // Joined as a string, since the / operator would add a separator. The result names one file in
    // dir, not s.txt inside Data.
    const std::string path = (dir / "Data").string() + "\\s.txt";
    ASSERT_EQ(Save(path, v, 1), 0);
    EXPECT_TRUE(fs::exists(dir / "Data\\s.txt"));
    EXPECT_FALSE(fs::exists(dir / "Data" / "s.txt"));
    double back = 0;
    EXPECT_EQ(Load(path, &back, 1), 1);
    EXPECT_EQ(back, 3.25);
}

TEST_F(NumberFileTest, FailedWriteLeavesTheFileIntact) {
    if (geteuid() == 0) {
        // root ignores permissions: make the rename fail instead (target a folder).
        fs::create_directory(dir / "folder.txt");
        const double v[] = {1};
        EXPECT_EQ(Save(dir / "folder.txt", v, 1), UIEIOFileWrite);
        EXPECT_TRUE(fs::is_directory(dir / "folder.txt"));
    }
    const fs::path p = Write("keep.txt", "1\n2\n");
    const double v[] = {9, 9, 9};
    // The target's folder does not exist, and the writer does not create it.
    EXPECT_EQ(Save(dir / "no-such-folder" / "x.txt", v, 3), UIEIOFileWrite);
    // Without write permission no file can be created in the folder, so the replacement fails
    // before keep.txt is touched. The permissions must be back before the folder is examined
    // below.
    fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec);
    if (geteuid() != 0) {
        EXPECT_EQ(Save(p, v, 3), UIEIOFileWrite);
    }
    fs::permissions(dir, fs::perms::owner_all);
    EXPECT_EQ(Read(p), "1\n2\n");
    // No temporary file is left behind.
    int files = 0;
    for (const auto& e : fs::directory_iterator(dir)) files += e.is_regular_file();
    // Only keep.txt; folder.txt, made when running as root, is a directory and is not counted.
    EXPECT_EQ(files, 1);
}

TEST_F(NumberFileTest, ReplacesAnExistingFileWhole) {
    const fs::path p = Write("s.txt", "1\n2\n3\n4\n5\n6\n");
    const double v[] = {7, 8};
    ASSERT_EQ(Save(p, v, 2), 0);
    double back[6] = {};
    // Two numbers and not six: nothing of the longer old file remains after the new ones.
    EXPECT_EQ(Load(p, back, 6), 2);
    EXPECT_EQ(back[0], 7);
    EXPECT_EQ(back[1], 8);
}

// The same replacement as Save's: a link keeps naming the file it named,
// and a read-only file is left alone, even by root.
TEST_F(NumberFileTest, WritesThroughALinkAndLeavesAReadOnlyFile) {
    const fs::path target = Write("target.txt", "1\n");
    // The link's target is relative, so it resolves within the link's own folder.
    fs::create_symlink("target.txt", dir / "link.txt");
    const double v[] = {5};
    ASSERT_EQ(Save(dir / "link.txt", v, 1), 0);
    EXPECT_TRUE(fs::is_symlink(dir / "link.txt"));
    double back = 0;
    EXPECT_EQ(Load(target, &back, 1), 1);
    EXPECT_EQ(back, 5);

    const fs::path locked = Write("locked.txt", "2\n");
    fs::permissions(locked, fs::perms::owner_read);
    EXPECT_EQ(Save(locked, v, 1), UIEIOFileWrite);
    EXPECT_EQ(Read(locked), "2\n");
    // No temporary beside them.
    int files = 0;
    // symlink_status does not follow links, so link.txt is left out and the count is target.txt
    // and locked.txt. Following it would give 3.
    for (const auto& e : fs::directory_iterator(dir)) files += fs::is_regular_file(e.symlink_status());
    EXPECT_EQ(files, 2);
}

TEST_F(NumberFileTest, Append) {
    const fs::path p = dir / "a.txt";
    const double a[] = {1}, b[] = {2};
    // The file does not exist yet, so appending has to create it. Width 0 means no padding.
    ASSERT_EQ(ArrayToFile(p.c_str(), a, VAL_DOUBLE, 1, 1, VAL_GROUPS_TOGETHER,
                          VAL_GROUPS_AS_COLUMNS, VAL_SEP_BY_TAB, 0, VAL_ASCII, VAL_APPEND), 0);
    ASSERT_EQ(ArrayToFile(p.c_str(), b, VAL_DOUBLE, 1, 1, VAL_GROUPS_TOGETHER,
                          VAL_GROUPS_AS_COLUMNS, VAL_SEP_BY_TAB, 0, VAL_ASCII, VAL_APPEND), 0);
    EXPECT_EQ(Read(p), "1\n2\n");
}

TEST_F(NumberFileTest, GroupsAsColumnsAndRows) {
    // Two groups of three, kept together in the array.
    const double v[] = {1, 2, 3, 10, 20, 30};
    const fs::path p = dir / "g.txt";
    ASSERT_EQ(ArrayToFile(p.c_str(), v, VAL_DOUBLE, 3, 2, VAL_GROUPS_TOGETHER,
                          VAL_GROUPS_AS_COLUMNS, VAL_SEP_BY_COMMA, 0, VAL_ASCII, VAL_TRUNCATE), 0);
    // Each group is a column: line i holds element i of both groups, so 1 stands beside 10. Saved
    // as rows below, each group has a line to itself.
    EXPECT_EQ(Read(p), "1,10\n2,20\n3,30\n");
    double back[6] = {};
    EXPECT_EQ(FileToArray(p.c_str(), back, VAL_DOUBLE, 3, 2, VAL_GROUPS_TOGETHER,
                          VAL_GROUPS_AS_COLUMNS, VAL_ASCII), 6);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(back[i], v[i]);
    ASSERT_EQ(ArrayToFile(p.c_str(), v, VAL_DOUBLE, 3, 2, VAL_GROUPS_TOGETHER, VAL_GROUPS_AS_ROWS,
                          VAL_SEP_BY_SPACE, 0, VAL_ASCII, VAL_TRUNCATE), 0);
    EXPECT_EQ(Read(p), "1 2 3\n10 20 30\n");
    // The same file read multiplexed: the array now alternates between the groups, element 0 of
    // both, then element 1, and so on.
    EXPECT_EQ(FileToArray(p.c_str(), back, VAL_DOUBLE, 3, 2, VAL_DATA_MULTIPLEXED,
                          VAL_GROUPS_AS_ROWS, VAL_ASCII), 6);
    const double multiplexed[] = {1, 10, 2, 20, 3, 30};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(back[i], multiplexed[i]);
}

TEST_F(NumberFileTest, BadArguments) {
    double v[1];
    EXPECT_EQ(FileToArray(nullptr, v, VAL_DOUBLE, 1, 1, 0, 0, VAL_ASCII), UIEBadArgument);
    // 99 is no known data type; that is reported as a bad argument, whatever the file.
    EXPECT_EQ(FileToArray("x", v, 99, 1, 1, 0, 0, VAL_ASCII), UIEBadArgument);
    EXPECT_EQ(ArrayToFile("x", nullptr, VAL_DOUBLE, 1, 1, 0, 0, 0, 10, VAL_ASCII, 0),
              UIEBadArgument);
}

TEST(FindPatternTest, FromTheLeftAndTheRight) {
    const char* path = "C:\\Kestrel\\Data\\chirp.txt";
    // The last argument set to 1 searches from the right. The backslashes are at 2, 10 and 15, so
    // the two directions give 15 and 2; a count of -1 reaches to the end.
    EXPECT_EQ(FindPattern(path, 0, -1, "\\", 0, 1), 15);
    EXPECT_EQ(FindPattern(path, 0, -1, "\\", 0, 0), 2);
    EXPECT_EQ(FindPattern("chirp.txt", 0, -1, "\\", 0, 1), -1);
    EXPECT_EQ(FindPattern("/tmp/Data/chirp.txt", 0, -1, "/", 0, 1), 9);
}

TEST(FindPatternTest, CaseAndRange) {
    const char* s = "abcABCabc";
    // The argument after the pattern is case sensitivity: with 1 only the capitals at 3 match,
    // with 0 the first match is at 0 and the last at 6.
    EXPECT_EQ(FindPattern(s, 0, -1, "ABC", 1, 0), 3);
    EXPECT_EQ(FindPattern(s, 0, -1, "ABC", 0, 0), 0);
    EXPECT_EQ(FindPattern(s, 0, -1, "ABC", 0, 1), 6);
    EXPECT_EQ(FindPattern(s, 1, -1, "abc", 1, 0), 6);
    EXPECT_EQ(FindPattern(s, 1, 5, "abc", 1, 0), -1);   // [1, 6) holds no whole "abc"
    EXPECT_EQ(FindPattern(s, 0, 5, "abc", 0, 1), 0);    // [0, 5): "abcAB"
    EXPECT_EQ(FindPattern(s, 6, 100, "abc", 1, 1), 6);  // count past the end is cut
    // The string has 9 characters, so 9 is its end and 10 is past it. These, a negative start, an
    // empty pattern and a null or empty text all give -1, not a match and not a crash.
    EXPECT_EQ(FindPattern(s, 9, -1, "a", 1, 0), -1);
    EXPECT_EQ(FindPattern(s, 10, -1, "a", 1, 0), -1);
    EXPECT_EQ(FindPattern(s, -1, -1, "a", 1, 0), -1);
    EXPECT_EQ(FindPattern(s, 0, -1, "", 1, 0), -1);
    EXPECT_EQ(FindPattern(nullptr, 0, -1, "a", 1, 0), -1);
    EXPECT_EQ(FindPattern("", 0, -1, "a", 1, 1), -1);
}

TEST(CopyStringTest, BoundedAndTerminated) {
    char out[8];
    // Filled without a terminator, so the comparison holds only if CopyString writes one itself.
    std::memset(out, 'X', sizeof out);
    EXPECT_EQ(CopyString(out, 0, "chirp.txt", 0, 5), 0);
    EXPECT_STREQ(out, "chirp");
    EXPECT_EQ(CopyString(out, 0, "a\\b.txt", 2, 99), 0);
    EXPECT_STREQ(out, "b.txt");
    EXPECT_EQ(CopyString(out, 0, "abc", -1 + 1, 99), 0);
    EXPECT_STREQ(out, "abc");
}

TEST(CopyStringTest, PastTheEndAndOffsets) {
    char out[8] = "zzzzzzz";
    // Starting at or past the source's end is no error: it copies nothing, but still terminates
    // the target, which empties it.
    EXPECT_EQ(CopyString(out, 0, "abc", 3, 5), 0);
    EXPECT_STREQ(out, "");
    std::strcpy(out, "zzzzzzz");
    EXPECT_EQ(CopyString(out, 0, "abc", 50, 5), 0);
    EXPECT_STREQ(out, "");
    std::strcpy(out, "ab");
    // Index 2 is where "ab" ends, so the copy overwrites the terminator and appends two characters
    // from index 1 of the source, "de".
    EXPECT_EQ(CopyString(out, 2, "cdef", 1, 2), 0);
    EXPECT_STREQ(out, "abde");
    EXPECT_EQ(CopyString(out, 0, "xyz", 0, 0), 0);
    EXPECT_STREQ(out, "");
    char big[300];
    const std::string longName(200, 'n');
    EXPECT_EQ(CopyString(big, 0, longName.c_str(), 0, 99), 0);
    // The limit of 99 does not include the terminator, so the target needs room for 100.
    EXPECT_EQ(std::strlen(big), 99u);
}

}  // namespace
