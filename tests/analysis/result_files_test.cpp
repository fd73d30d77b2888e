// The result files: CSV and NPY read back to the very doubles written, on the
// right axes, and a write that fails leaves the file that was there.
#include "analysis/result_files.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <thread>
#include <vector>

#include "tests/support/file_size_limit.h"
#include "tests/support/result_readers.h"
#include "tests/support/small_disk.h"
#include "tests/support/temp_folder.h"

namespace fs = std::filesystem;

namespace {

// Values whose shortest decimal forms are long or unusual: thirds, the
// extremes of the doubles, a subnormal, a negative zero, a decibel floor.
std::vector<double> AwkwardValues(int rows, int columns) {
    const double special[] = {1.0 / 3, 5e-324, std::numeric_limits<double>::max(), -0.0,
                              -180.0,  2.2250738585072014e-308, 0.1 + 0.2, 1e-18};
    // The cast comes before the multiplication, so the product is worked out in std::size_t and
    // not in int.
    std::vector<double> v(static_cast<std::size_t>(rows) * columns);
    for (std::size_t k = 0; k < v.size(); k++) {
        // The first eight values are the special ones and the rest a fading sine, so a 1 by 1 grid
        // holds 1/3 alone. For 129 by 128 values the last k is 16511 and the envelope has shrunk
        // to about 1e-72, which makes a reader cope with long negative exponents as well as with
        // values near 1.
        v[k] = k < std::size(special) ? special[k] : std::sin(0.37 * k) * std::exp(-0.01 * k);
    }
    return v;
}

// The shape and steps of one result: row i stands for the time i * dx in seconds, column j for the
// frequency j * dy in hertz.
struct Geometry {
    int rows, columns;
    double dx, dy;
};

// GoogleTest builds a new fixture for each shape and test, so result.csv and result.npy of one
// case never meet those of another.
class ResultFiles : public ::testing::TestWithParam<Geometry> {
protected:
    TempFolder folder{"kestrel-results"};
};

// Compares shape, axes and values in that order. The axis lengths are asserted before the loops
// index them. A failed ASSERT leaves this function only, so the calling test goes on with its own
// checks.
void ExpectSameResult(const ReadResult& r, const std::vector<double>& values, const Geometry& g) {
    ASSERT_TRUE(r.ok) << r.why;
    ASSERT_EQ(r.rows, g.rows);
    ASSERT_EQ(r.columns, g.columns);
    ASSERT_EQ(r.times.size(), static_cast<std::size_t>(g.rows));
    ASSERT_EQ(r.frequencies.size(), static_cast<std::size_t>(g.columns));
    // SameBits stands in for ==, which would take -0.0 for 0.0. The axis must equal the product i
    // * dx and not a running sum: with dx = 0.1, ten additions give 0.9999999999999999 where 10 *
    // 0.1 gives 1.
    for (int i = 0; i < g.rows; i++) EXPECT_TRUE(SameBits(r.times[i], i * g.dx)) << "row " << i;
    for (int j = 0; j < g.columns; j++) {
        EXPECT_TRUE(SameBits(r.frequencies[j], j * g.dy)) << "column " << j;
    }
    for (std::size_t k = 0; k < values.size(); k++) {
        // This is an ASSERT so that the first wrong value ends the comparison; a 129 by 128 result
        // could otherwise report 16512 failures.
        ASSERT_TRUE(SameBits(r.values[k], values[k])) << "value " << k << ": " << r.values[k]
                                                       << " for " << values[k];
    }
}

TEST_P(ResultFiles, CsvReadsBackToTheLastBit) {
    const Geometry g = GetParam();
    const std::vector<double> values = AwkwardValues(g.rows, g.columns);
    const fs::path path = folder / "result.csv";
    // The braces fill a ResultGrid in the order values, rows, columns, dx, dy. The grid gets a
    // bare pointer, so the vector has to outlive the call.
    ASSERT_EQ(WriteResultCsv(path.c_str(), {values.data(), g.rows, g.columns, g.dx, g.dy}),
              kResultWritten);
    const ReadResult r = ReadResultCsv(path);
    ExpectSameResult(r, values, g);
    // The corner cell names both axes, rows before the backslash and columns after it. The doubled
    // backslash is C++ escaping for a single one in the file.
    EXPECT_EQ(r.corner, "time (s) \\ frequency (Hz)");
}

TEST_P(ResultFiles, NpyAndSidecarReadBackToTheLastBit) {
    const Geometry g = GetParam();
    const std::vector<double> values = AwkwardValues(g.rows, g.columns);
    const fs::path path = folder / "result.npy";
    // A parameter carries both a number and a text, and its kind decides which is recorded: the
    // Flag's 1 comes out as true, the Text's 0 is ignored. The quotes and the newline in the
    // window and the source are there to force JSON escaping.
    ResultDescription d{"cw", "Choi-Williams distribution",
                        {{"bins", ResultParameter::Number, 256, ""},
                         {"alpha", ResultParameter::Number, 1e-6, ""},
                         {"analytic", ResultParameter::Flag, 1, ""},
                         {"window", ResultParameter::Text, 0, "say \"hanning\"\n"}},
                        "/data/two \"tones\".txt", "raw", {}};
    // Only the array's path is passed; the writer derives result.json from it and puts it in the
    // same folder.
    ASSERT_EQ(WriteResultNpy(path.c_str(), {values.data(), g.rows, g.columns, g.dx, g.dy}, d),
              kResultWritten);
    ExpectSameResult(ReadResultNpy(path, folder / "result.json"), values, g);
    const std::string json = ReadWholeFile(folder / "result.json");
    // Fragments are searched for, so the order and layout of the keys stay open, but the spelling
    // within each one is fixed: 1e-6 must appear as 1e-06, and the array is recorded by its file
    // name without the folder.
    for (const char* expected :
         {"\"method\": \"cw\"", "\"method_name\": \"Choi-Williams distribution\"",
          "\"bins\": 256", "\"alpha\": 1e-06", "\"analytic\": true",
          "\"window\": \"say \\\"hanning\\\"\\n\"", "\"source\": \"/data/two \\\"tones\\\".txt\"",
          "\"values\": \"raw\"", "\"array\": \"result.npy\""}) {
        EXPECT_NE(json.find(expected), std::string::npos) << expected << " not in\n" << json;
    }
    // The axes as start, step and count, however many rows.
    const std::string time = "\"time_axis\": {\"start_s\": 0, \"step_s\": " + ExactNumber(g.dx) +
                             ", \"count\": " + std::to_string(g.rows) + "}";
    const std::string frequency = "\"frequency_axis\": {\"start_hz\": 0, \"step_hz\": " +
                                  ExactNumber(g.dy) + ", \"count\": " + std::to_string(g.columns) + "}";
    EXPECT_NE(json.find(time), std::string::npos) << time << " not in\n" << json;
    EXPECT_NE(json.find(frequency), std::string::npos) << frequency << " not in\n" << json;
}

// Row and column counts differ in all shapes but the single value, so swapped axes show up. Steps
// such as 1 / 44100.0 and 0.1 have no exact binary form and test the axes' digits, while 1000.0 /
// 256 is exactly 3.90625.
INSTANTIATE_TEST_SUITE_P(Shapes, ResultFiles,
                         ::testing::Values(Geometry{1, 1, 0.002, 1000.0 / 256},
                                           Geometry{129, 128, 2 / 1000.0, 1000.0 / 256},
                                           Geometry{7, 300, 1 / 44100.0, 44100.0 / 600},
                                           Geometry{513, 3, 0.1, 0.3}),
                         [](const ::testing::TestParamInfo<Geometry>& info) {
                             // GoogleTest takes only letters, digits and underscores in these
                             // names, hence "129x128". Two shapes with equal counts would clash
                             // even if their steps differed.
                             return std::to_string(info.param.rows) + "x" +
                                    std::to_string(info.param.columns);
                         });

TEST(ResultFilesSidecar, SidecarNameReplacesTheNpyExtensionOnly) {
    // Only a final ".npy" with a name before it is replaced. In "archive.npy.gz" it is not at the
    // end, and the bare ".npy" has no name in front, so both get ".json" appended, as "result"
    // does.
    const std::pair<const char*, const char*> cases[] = {
        {"a.npy", "a.json"},       {"/x/y/chirp.npy", "/x/y/chirp.json"},
        {"result", "result.json"}, {"archive.npy.gz", "archive.npy.gz.json"},
        {".npy", ".npy.json"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(SidecarPath(in), out) << in;
}

TEST(ResultFilesRefused, EmptyOrShapelessGridsWriteNothing) {
    TempFolder folder("kestrel-results");
    const double v = 1;
    // One thing is wrong in each grid: no values for a good shape, then no rows, no columns, and a
    // negative row count over a valid pointer.
    const ResultGrid bad[] = {{nullptr, 2, 2, 1, 1}, {&v, 0, 1, 1, 1}, {&v, 1, 0, 1, 1},
                              {&v, -3, 1, 1, 1}};
    for (const ResultGrid& g : bad) {
        EXPECT_EQ(WriteResultCsv((folder / "r.csv").c_str(), g), kResultBadGrid);
        EXPECT_EQ(WriteResultNpy((folder / "r.npy").c_str(), g, {}), kResultBadGrid);
    }
    // One check after the loop covers the four grids and both writers, since they share the
    // folder: a refusal must leave no output, sidecar or temporary file.
    EXPECT_TRUE(fs::is_empty(folder.Path()));
}

// A write that fails half way (the file-size limit stops it, as a full disk
// would) or cannot start leaves what was there and no temporary file.
class FailedResultWrite : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.Made());
        // The unnamed stream is destroyed at the end of the statement, which flushes and closes
        // the file before the test touches it.
        std::ofstream(folder / "result.csv") << "earlier content\n";
        std::ofstream(folder / "result.npy") << "earlier array";
        std::ofstream(folder / "result.json") << "{\"earlier\": true}\n";
        // 120 000 values make 960 000 bytes as NPY, and over 2 MB as CSV at 17 characters each, so
        // both formats run far past a limit of 64 kB.
        values.assign(400 * 300, 0.123456789012345);
    }
    void LimitFileSize(rlim_t bytes) { ASSERT_TRUE(limit.Set(bytes)); }
    void ExpectUntouched() {
        EXPECT_EQ(ReadWholeFile(folder / "result.csv"), "earlier content\n");
        EXPECT_EQ(ReadWholeFile(folder / "result.npy"), "earlier array");
        EXPECT_EQ(ReadWholeFile(folder / "result.json"), "{\"earlier\": true}\n");
        // The three entries are the files made in SetUp. A test that adds its own to the folder
        // must remove them before calling this.
        int entries = 0;
        // The cast to void keeps the compiler from warning that e is unused.
        for (const auto& e : fs::directory_iterator(folder.Path())) entries++, (void)e;
        EXPECT_EQ(entries, 3) << "a temporary file was left behind";
    }
    TempFolder folder{"kestrel-results"};
    std::vector<double> values;
    FileSizeLimit limit;
};

TEST_F(FailedResultWrite, AWriteCutShortLeavesTheEarlierFiles) {
    LimitFileSize(64 * 1024);
    const ResultGrid g{values.data(), 400, 300, 0.002, 2.0};
    EXPECT_EQ(WriteResultCsv((folder / "result.csv").c_str(), g), kResultWriteFailed);
    // The sidecar for an empty description is small, so it is the array that meets the limit here;
    // result.json must still keep its earlier content.
    EXPECT_EQ(WriteResultNpy((folder / "result.npy").c_str(), g, {}), kResultWriteFailed);
    ExpectUntouched();
}

TEST_F(FailedResultWrite, AFolderOrAMissingFolderIsRefused) {
    // A folder bearing the output's own name can't be replaced by a file. The write must fail and
    // leave the folder standing.
    fs::create_directory(folder / "taken.csv");
    const ResultGrid g{values.data(), 400, 300, 0.002, 2.0};
    EXPECT_EQ(WriteResultCsv((folder / "taken.csv").c_str(), g), kResultWriteFailed);
    EXPECT_EQ(WriteResultCsv((folder / "no/such/folder.csv").c_str(), g), kResultWriteFailed);
    EXPECT_TRUE(fs::is_directory(folder / "taken.csv"));
    // Removed so that ExpectUntouched counts its three files again.
    fs::remove(folder / "taken.csv");
    ExpectUntouched();
}

// The sidecar says how the signal was detrended before the result was made.
TEST(ResultFilesSidecar, RecordsTheDetrending) {
    TempFolder folder("kestrel-results");
    const double v[] = {1, 2};
    struct Case {
        ResultDetrending detrending;
        const char* recorded;
    };
    // A default ResultDetrending is recorded as null and not left out. The comma that ends each
    // text shows the value is complete and that another key follows it.
    const Case cases[] = {
        {{}, "\"detrending\": null,"},
        {{"db4", 0.5, "symmetric"},
         "\"detrending\": {\"wavelet\": \"db4\", \"level\": 0.5, \"extension\": \"symmetric\"},"},
        {{"haar", 0.125, "zero"},
         "\"detrending\": {\"wavelet\": \"haar\", \"level\": 0.125, \"extension\": \"zero\"},"},
    };
    // Every round writes the same r.npy, so finding the text also shows that the sidecar of the
    // round before was replaced.
    for (const Case& c : cases) {
        ResultDescription d;
        d.detrending = c.detrending;
        ASSERT_EQ(WriteResultNpy((folder / "r.npy").c_str(), {v, 1, 2, 0.5, 1}, d), kResultWritten);
        const std::string json = ReadWholeFile(folder / "r.json");
        EXPECT_NE(json.find(c.recorded), std::string::npos) << c.recorded << " not in\n" << json;
    }
}

// A description that makes a sidecar of about 120 kB: a source file's name
// of 120 000 characters.
ResultDescription LargeDescription() {
    ResultDescription d;
    // The source is recorded in the sidecar alone, so its length makes that file large while the
    // array keeps its size. A limit between the two sizes then stops just the sidecar.
    d.source = std::string(120000, 's');
    return d;
}

// An array and its sidecar are one: when either cannot be written, neither
// is replaced, and the message says so.
struct PairFailure {
    const char* name;
    // Runs once the earlier pair exists and before the write. It is a plain function pointer, so
    // the lambdas given for it can't capture anything.
    void (*prepare)(const fs::path& folder, FileSizeLimit* limit);
    // The first part of the expected message, up to the semicolon; the test adds the ending that
    // all cases share.
    const char* told;
};

// A case is named by its name in test listings.
void PrintTo(const PairFailure& c, std::ostream* os) { *os << c.name; }

class FailedNpyPair : public ::testing::TestWithParam<PairFailure> {
protected:
    TempFolder folder{"kestrel-results"};
    FileSizeLimit limit;
};

TEST_P(FailedNpyPair, LeavesTheEarlierPair) {
    const PairFailure& c = GetParam();
    ASSERT_TRUE(folder.Made());
    std::ofstream(folder / "result.npy") << "earlier array";
    std::ofstream(folder / "result.json") << "{\"earlier\": true}\n";
    // 6000 rows of one column: an array of 48 kB, a sidecar of about 120 kB.
    const std::vector<double> values(6000, 0.25);
    // The order matters: the files must exist before their permissions can be changed, and a
    // read-only file could refuse the earlier content.
    c.prepare(folder.Path(), &limit);
    std::string failure;
    EXPECT_EQ(WriteResultNpy((folder / "result.npy").c_str(), {values.data(), 6000, 1, 1.0 / 3, 2.0},
                             LargeDescription(), &failure),
              kResultWriteFailed);
    EXPECT_EQ(failure, std::string(c.told) + "; result.npy and result.json are left as they were");
    // Compared inside EXPECT_TRUE so that a failure doesn't print 48 kB of binary array.
    EXPECT_TRUE(ReadWholeFile(folder / "result.npy") == "earlier array") << "the array was replaced";
    EXPECT_EQ(ReadWholeFile(folder / "result.json"), "{\"earlier\": true}\n");
    int entries = 0;
    for (const auto& e : fs::directory_iterator(folder.Path())) entries++, (void)e;
    EXPECT_EQ(entries, 2) << "a temporary file was left behind";
}

INSTANTIATE_TEST_SUITE_P(
    Steps, FailedNpyPair,
    ::testing::Values(
        PairFailure{"SidecarReadOnly",
                    [](const fs::path& f, FileSizeLimit*) {
                        // fs::permissions replaces all the bits by default, leaving only the
                        // owner's read. On POSIX a rename over such a file needs write permission
                        // on the folder alone, so the refusal can't be left to a rename.
                        fs::permissions(f / "result.json", fs::perms::owner_read);
                    },
                    "result.json is read-only"},
        PairFailure{"ArrayReadOnly",
                    [](const fs::path& f, FileSizeLimit*) {
                        fs::permissions(f / "result.npy", fs::perms::owner_read);
                    },
                    "result.npy is read-only"},
        // The array fits, the sidecar (written second) does not.
        PairFailure{"SidecarCutShort",
                    [](const fs::path&, FileSizeLimit* limit) { ASSERT_TRUE(limit->Set(64 * 1024)); },
                    "result.json could not be written: the file is larger than this program may "
                    "write"}),
    [](const ::testing::TestParamInfo<PairFailure>& info) { return info.param.name; });

TEST(FailedResultWriteMessage, SaysWhenNothingWasWritten) {
    TempFolder folder("kestrel-results");
    const double v[] = {1, 2};
    std::string failure;
    // No file was there before, so the message ends with "nothing was written" instead of saying
    // what is left as it was.
    EXPECT_EQ(WriteResultCsv((folder / "no/such.csv").c_str(), {v, 1, 2, 1, 1}, &failure),
              kResultWriteFailed);
    EXPECT_EQ(failure, "such.csv can not be written in its folder: the folder does not exist; "
                       "nothing was written");
    std::ofstream(folder / "taken.csv") << "earlier";
    fs::permissions(folder / "taken.csv", fs::perms::owner_read);
    // The same string is passed again, so the exact comparison below also shows that the first
    // message was replaced and not added to.
    EXPECT_EQ(WriteResultCsv((folder / "taken.csv").c_str(), {v, 1, 2, 1, 1}, &failure),
              kResultWriteFailed);
    EXPECT_EQ(failure, "taken.csv is read-only; taken.csv is left as it was");
}

// On a full disk (a small tmpfs) the array fits and its sidecar does not: the
// earlier pair stays, and the message says the disk is full.
TEST(FailedNpyPairOnAFullDisk, LeavesTheEarlierPair) {
    TempFolder folder("kestrel-results");
    const std::string dir = folder.Path().string();
    bool mounted = false;
    // The checks return their complaint as text, an empty one meaning success, because
    // GoogleTest's fatal assertions need a function that returns void.
    const std::string report = OnSmallDisk(dir, 100 * 1024, [&dir]() -> std::string {
        std::ofstream(dir + "/result.npy") << "earlier array";
        std::ofstream(dir + "/result.json") << "{\"earlier\": true}\n";
        // 6000 rows of one column: the array (48 kB) fits, its sidecar
        // (about 120 kB) does not.
        const std::vector<double> values(6000, 0.25);
        std::string failure;
        if (WriteResultNpy((dir + "/result.npy").c_str(), {values.data(), 6000, 1, 1.0 / 3, 2.0},
                           LargeDescription(), &failure) != kResultWriteFailed) {
            return "the write did not fail";
        }
        const std::string told = "result.json could not be written: the disk is full; result.npy "
                                 "and result.json are left as they were";
        if (failure != told) return "told: " + failure;
        if (ReadWholeFile(dir + "/result.npy") != "earlier array") return "the array was replaced";
        if (ReadWholeFile(dir + "/result.json") != "{\"earlier\": true}\n") return "the sidecar changed";
        return "";
    }, &mounted);
    // This has to come before the report is judged: without the small disk the report says nothing
    // about the writer.
    if (!mounted) GTEST_SKIP() << "no tmpfs can be mounted here";
    EXPECT_EQ(report, "");
}

// The shape in an NPY file's header.
std::string NpyShape(const fs::path& path) {
    const std::string bytes = ReadWholeFile(path);
    const std::size_t at = bytes.find("'shape': (");
    // The 10 is the length of the text searched for, so the result is what stands between the
    // parentheses, such as "30, 20". A file without that text gives an empty string.
    return at == std::string::npos ? "" : bytes.substr(at + 10, bytes.find(')', at) - at - 10);
}

// Two writers of one output at once (each its own shape) never leave an
// array with the other's sidecar.
TEST(ConcurrentNpyWriters, NeverLeaveAMixedPair) {
    TempFolder folder("kestrel-results");
    const std::string path = (folder / "result.npy").string();
    // Both arrays hold 600 values, so their data are equally long and a mixed pair can't be told
    // by size. The shape is what gives it away.
    const std::vector<double> a(30 * 20, 1.0), b(20 * 30, 2.0);
    for (int round = 0; round < 60; round++) {
        // The outcome of each write is ignored, since either writer may finish last; only the
        // agreement of the two files counts.
        std::thread first([&] { WriteResultNpy(path.c_str(), {a.data(), 30, 20, 1, 1}, {}); });
        std::thread second([&] { WriteResultNpy(path.c_str(), {b.data(), 20, 30, 1, 1}, {}); });
        // Both threads must be done before the files are read, or the check could fall between the
        // replacing of one and of the other.
        first.join();
        second.join();
        const std::string shape = NpyShape(path);
        const std::string json = ReadWholeFile(folder / "result.json");
        ASSERT_NE(json.find("\"shape\": [" + shape + "]"), std::string::npos)
            << "round " << round << ": array of shape (" << shape << ") with the sidecar\n" << json;
    }
}

}  // namespace

namespace {

// A grid whose rows come from a source, rowsPerBlock at a time, as kestrel-tf
// streams them; failAt: the first row of the block the source refuses (-1: none).
ResultGrid StreamedGrid(const std::vector<double>& values, const Geometry& g, int rowsPerBlock,
                        int failAt = -1) {
    ResultGrid grid{nullptr, g.rows, g.columns, g.dx, g.dy};
    grid.rowsPerBlock = rowsPerBlock;
    // The values are captured by reference and must outlive the grid; g and failAt are copied, as
    // they are gone once this function returns.
    grid.rowSource = [&values, g, failAt](int first, int count, double* block, std::string* why) {
        // The match is exact, so failAt has to be the first row of a block. With 4 rows a block, 8
        // stops the third block and 6 would stop none.
        if (first == failAt) {
            *why = "the source gave up at row " + std::to_string(first);
            return false;
        }
        // Row first begins at value first * columns: for first = 8, count = 4 and 5 columns, 20
        // values are copied from index 40. The count must be cut for a short last block, such as
        // the one row left of 129 in blocks of 4, or the copy would run past the end.
        std::copy_n(values.begin() + static_cast<std::ptrdiff_t>(first) * g.columns,
                    static_cast<std::ptrdiff_t>(count) * g.columns, block);
        return true;
    };
    return grid;
}

TEST(StreamedResultFiles, GiveTheHeldResultsBytesForAnyBlockSize) {
    TempFolder folder{"kestrel-streamed"};
    const Geometry g{129, 128, 2 / 1000.0, 1000.0 / 256};
    const std::vector<double> values = AwkwardValues(g.rows, g.columns);
    const ResultDescription d{"wv", "Wigner-Ville distribution", {}, "x.wav", "raw", {}};
    const fs::path held = folder / "held.npy", heldCsv = folder / "held.csv";
    ASSERT_EQ(WriteResultNpy(held.c_str(), {values.data(), g.rows, g.columns, g.dx, g.dy}, d), kResultWritten);
    ASSERT_EQ(WriteResultCsv(heldCsv.c_str(), {values.data(), g.rows, g.columns, g.dx, g.dy}), kResultWritten);
    // One row a block, blocks that do not divide the rows, one block short of
    // the whole, the whole in one block, and a block longer than the result.
    for (int perBlock : {1, 4, 7, 128, 129, 500}) {
        const fs::path npy = folder / "streamed.npy", csv = folder / "streamed.csv";
        ASSERT_EQ(WriteResultNpy(npy.c_str(), StreamedGrid(values, g, perBlock), d), kResultWritten) << perBlock;
        ASSERT_EQ(WriteResultCsv(csv.c_str(), StreamedGrid(values, g, perBlock)), kResultWritten) << perBlock;
        // Whole files are compared, so header, padding and number format must agree too. The
        // sidecars are left out, as each records the name of its own array.
        EXPECT_TRUE(ReadWholeFile(npy) == ReadWholeFile(held)) << perBlock << " rows a block";
        EXPECT_TRUE(ReadWholeFile(csv) == ReadWholeFile(heldCsv)) << perBlock << " rows a block";
    }
}

TEST(StreamedResultFiles, ASourceThatFailsLeavesTheFileThatWasThere) {
    TempFolder folder{"kestrel-streamed"};
    const Geometry g{40, 5, 0.5, 2.0};
    const std::vector<double> values = AwkwardValues(g.rows, g.columns);
    const ResultDescription d{"wv", "Wigner-Ville distribution", {}, "x.wav", "raw", {}};
    const fs::path npy = folder / "r.npy", csv = folder / "r.csv";
    // The earlier files are real results of a single value, so a partly written 40 by 5 result
    // would differ from them at once.
    ASSERT_EQ(WriteResultNpy(npy.c_str(), {values.data(), 1, 1, 1.0, 1.0}, d), kResultWritten);
    ASSERT_EQ(WriteResultCsv(csv.c_str(), {values.data(), 1, 1, 1.0, 1.0}), kResultWritten);
    const std::string npyBefore = ReadWholeFile(npy), csvBefore = ReadWholeFile(csv);
    for (int failAt : {0, 8, 36}) {  // the first block, one while another is written, the last
        std::string failure;
        EXPECT_EQ(WriteResultNpy(npy.c_str(), StreamedGrid(values, g, 4, failAt), d, &failure), kResultWriteFailed);
        EXPECT_NE(failure.find("gave up at row " + std::to_string(failAt)), std::string::npos) << failure;
        // Cleared so that the CSV check can't pass on the message left by the NPY write.
        failure.clear();
        EXPECT_EQ(WriteResultCsv(csv.c_str(), StreamedGrid(values, g, 4, failAt), &failure), kResultWriteFailed);
        EXPECT_NE(failure.find("gave up at row " + std::to_string(failAt)), std::string::npos) << failure;
        EXPECT_TRUE(ReadWholeFile(npy) == npyBefore) << failAt;
        EXPECT_TRUE(ReadWholeFile(csv) == csvBefore) << failAt;
    }
}

// A streamed block is written on a thread of its own: the system's reason
// for the failed write still reaches the message.
TEST_F(FailedResultWrite, AStreamedWriteCutShortSaysWhy) {
    LimitFileSize(64 * 1024);
    const Geometry g{400, 300, 0.002, 2.0};
    std::string failure;
    // A block of 16 rows is 38 400 bytes as NPY, so the array passes 65 536 bytes within its
    // second block of 25, while the CSV text does so within its first. Blocks are still to come in
    // both cases when the limit is reached.
    EXPECT_EQ(WriteResultCsv((folder / "result.csv").c_str(), StreamedGrid(values, g, 16), &failure),
              kResultWriteFailed);
    EXPECT_NE(failure.find("larger than this program may write"), std::string::npos) << failure;
    failure.clear();
    EXPECT_EQ(WriteResultNpy((folder / "result.npy").c_str(), StreamedGrid(values, g, 16), {}, &failure),
              kResultWriteFailed);
    EXPECT_NE(failure.find("larger than this program may write"), std::string::npos) << failure;
    ExpectUntouched();
}

}  // namespace
