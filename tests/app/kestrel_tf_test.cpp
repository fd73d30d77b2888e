// kestrel-tf against the window: the same numbers to the last bit and the
// same picture for every method; batches, failures, exit statuses, -j.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "analysis/failure_reasons.h"
#include "analysis/result_description.h"
#include "analysis/result_export.h"
#include "analysis/result_files.h"
#include "analysis/tf_result.h"
#include "analysis/time_frequency.h"
#include "analysis/toolkit/gabor_spectrogram.h"
#include "analysis/toolkit/spt_types.h"
#include "app/kestrel_tf/options.h"
#include "app/parameter_limits.h"
#include "analysis/tf_methods.h"
#include "interaction/method.h"
#include "app/kestrel_tf/tf_progress.h"
#include "tests/analysis/tf_fixture.h"
#include "tests/support/address_sanitizer.h"
#include "tests/support/result_readers.h"
#include "tests/support/whole_result.h"

namespace fs = std::filesystem;

namespace {

// What a run left behind. A status of -1 means that the program could not be run or did not exit
// normally. KestrelTfLimited also reports death by a signal, as 1000 plus the signal's number, so
// that it can't be taken for an exit status.
struct TfProcess {
    int status = -1;
    std::string err;
};

// Makes one shell word of s. Inside single quotes the shell takes each character as it is except
// the quote itself, so that one closes the quotes, adds an escaped quote and opens them again:
// it's becomes 'it'\''s'.
std::string Quoted(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// Runs kestrel-tf with args (after the shell words of prefix: a folder to
// start in, a variable to set); its exit status and what it wrote on stderr.
TfProcess KestrelTf(const std::vector<std::string>& args, const fs::path& errFile,
                    const std::string& prefix = "") {
    // The prefix goes in unquoted, because the shell has to see its cd, && and variable assignment
    // as syntax. A caller therefore quotes the paths inside the prefix itself, and ends it with a
    // space.
    std::string command = prefix + Quoted(KESTREL_TF_PROGRAM);
    for (const std::string& a : args) command += " " + Quoted(a);
    command += " 2>" + Quoted(errFile.string()) + " >/dev/null";
    TfProcess r;
    const int raw = std::system(command.c_str());
    // std::system returns a wait status, not an exit code, so it has to be taken apart before a
    // test can compare it with 0, 1 or 2. The error file is read after that, when the program has
    // ended and its output is complete.
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.err = ReadWholeFile(errFile);
    return r;
}

// A sample signal with the length and rate that the tests give to both sides. They have to be
// given because a text file carries no sample rate.
struct SampleFile {
    const char* name;
    int samples;
    double rate;
};
const SampleFile kChirp{"chirp_1024_1000Hz.txt", 1024, 1000};
const SampleFile kTones{"two_tones_1024_1000Hz.txt", 1024, 1000};
const SampleFile kAtoms{"gauss_atoms_512_500Hz.txt", 512, 500};

// Holds the two sides of the comparison. Tf runs the program as a separate process, while
// WindowComputes and WindowExports drive the panel inside the test process through its controls
// and events. Both sides write into WorkDir(), and the tests then compare the files, or a file
// with the matrix the window holds.
class KestrelTfTest : public TfTest {
protected:
    fs::path Sample(const SampleFile& f) { return fs::path(KESTREL_DATA_DIR) / "Data" / f.name; }
    // Each run writes its messages to the same stderr.txt and so replaces those of the run before.
    // A test that wants them later has to keep the returned err.
    TfProcess Tf(std::vector<std::string> args) { return KestrelTf(args, WorkDir() / "stderr.txt"); }
    std::vector<std::string> Args(const char* method, const SampleFile& f) {
        // The method comes first, then the input, then the options; callers append their own
        // options and -o at the end. The rate is passed as a whole number, which fits the three
        // sample files; a fractional rate would lose its decimals here.
        return {method, Sample(f).string(), "--samples", std::to_string(f.samples), "--rate",
                std::to_string(static_cast<int>(f.rate)), "-q"};
    }
    // The window reads the file and computes the method with its defaults.
    void WindowComputes(int method, const SampleFile& f, int decibel) {
        // The order matters: the count and the rate are in the controls before Read is pressed,
        // and the answer to the file dialog is queued before the event that opens it. The decibel
        // switch is set before Compute, so the result is shown on the wanted scale from the start.
        SetCtrlVal(panelHandle, PANEL_NUM_SAMPLES, f.samples);
        SetCtrlVal(panelHandle, PANEL_SAMPLE_RATE, f.rate);
        seam::QueueFileDialog(1, Sample(f).string());
        seam::SendEvent(panelHandle, PANEL_READ, EVENT_COMMIT);
        SetCtrlVal(panelHandle, PANEL_DB_SWITCH, decibel);
        seam::SendEvent(panelHandle, PANEL_DB_SWITCH, EVENT_COMMIT);
        Compute(method);
        // A message box queued by now means that reading or computing failed; its text is the
        // quickest way to the reason. The helper returns void because gtest's ASSERT macros return
        // from the function they stand in.
        ASSERT_TRUE(seam::Messages().empty()) << seam::Messages()[0].text;
    }
    void WindowExports(int graph, int format, const fs::path& path, int raw, int width = 1600) {
        // The dialog's answer is queued first, since the Export event asks for it at once. With
        // raw at 1 the computed values are written; with raw at 0 the values as the window shows
        // them, in decibels when that scale is on.
        seam::QueueExportDialog(ExportChoiceOf(graph, format, path, raw, width));
        seam::SendEvent(panelHandle, PANEL_EXPORT, EVENT_COMMIT);
        seam::WaitForJobs();  // a raw export runs off the event loop
    }
    static void ExpectSame(const ReadResult& a, const ReadResult& b, const char* what) {
        // Both files have to be readable and of one shape before any value is compared: the loops
        // below index b with a's sizes, and a smaller b would be read past its end.
        ASSERT_TRUE(a.ok) << what << ": " << a.why;
        ASSERT_TRUE(b.ok) << what << ": " << b.why;
        ASSERT_EQ(a.rows, b.rows) << what;
        ASSERT_EQ(a.columns, b.columns) << what;
        for (std::size_t k = 0; k < a.values.size(); k++) {
            ASSERT_TRUE(SameBits(a.values[k], b.values[k])) << what << " value " << k;
        }
        for (int i = 0; i < a.rows; i++) ASSERT_TRUE(SameBits(a.times[i], b.times[i])) << what;
        for (int j = 0; j < a.columns; j++) {
            ASSERT_TRUE(SameBits(a.frequencies[j], b.frequencies[j])) << what;
        }
    }
};

// One method under its two names: the number that the window's method control takes and the word
// that kestrel-tf takes. The two have to mean the same method, as 3 and wv do, or the test
// compares different results.
struct MethodOnFile {
    int method;
    const char* key;
    SampleFile file;
};

class SameNumbersTest : public KestrelTfTest,
                        public ::testing::WithParamInterface<MethodOnFile> {};

// Raw (kestrel-tf without --db, the window's raw export) and in decibels
// (kestrel-tf --db, the matrix the window shows on its decibel scale).
TEST_P(SameNumbersTest, CsvAndNpyEqualTheWindowsResultToTheLastBit) {
    const MethodOnFile p = GetParam();
    // Without --db the program writes the raw values, and with it the decibels. The two files
    // differ in format as well, so that one pass covers both the NPY and the CSV writer.
    std::vector<std::string> raw = Args(p.key, p.file);
    raw.insert(raw.end(), {"-o", (WorkDir() / "tf-raw.npy").string()});
    ASSERT_EQ(Tf(raw).status, 0) << ReadWholeFile(WorkDir() / "stderr.txt");
    std::vector<std::string> db = Args(p.key, p.file);
    db.insert(db.end(), {"--db", "-o", (WorkDir() / "tf-db.csv").string()});
    ASSERT_EQ(Tf(db).status, 0) << ReadWholeFile(WorkDir() / "stderr.txt");

    // One computation serves both exports. The decibel scale is on, yet the first export asks for
    // raw values and has to be free of it, while the second takes the values shown.
    WindowComputes(p.method, p.file, 1);
    WindowExports(0, VAL_EXPORT_NPY, WorkDir() / "window-raw.npy", 1);
    WindowExports(0, VAL_EXPORT_CSV, WorkDir() / "window-db.csv", 0);
    ASSERT_TRUE(seam::Messages().empty());

    ExpectSame(ReadResultNpy(WorkDir() / "tf-raw.npy", WorkDir() / "tf-raw.json"),
               ReadResultNpy(WorkDir() / "window-raw.npy", WorkDir() / "window-raw.json"), "raw");
    // Two equal files could still share one error, so the program's decibels are also held against
    // the matrix that the window has in memory.
    const ReadResult shown = ReadResultCsv(WorkDir() / "tf-db.csv");
    ExpectSame(shown, ReadResultCsv(WorkDir() / "window-db.csv"), "dB");
    ASSERT_EQ(shown.values.size(), static_cast<std::size_t>(rows) * columns);
    for (std::size_t k = 0; k < shown.values.size(); k++) {
        // The file's values lie row after row, so k splits into row and column: with 128 columns,
        // k = 300 is row 2, column 44.
        ASSERT_TRUE(SameBits(shown.values[k], ShownValue(k / columns, k % columns))) << k;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Methods, SameNumbersTest,
    ::testing::Values(MethodOnFile{1, "gabor", kChirp}, MethodOnFile{2, "stft", kChirp},
                      MethodOnFile{2, "stft", kAtoms}, MethodOnFile{3, "wv", kTones},
                      MethodOnFile{4, "cw", kTones}, MethodOnFile{5, "cone", kChirp},
                      MethodOnFile{5, "cone", kAtoms}),
    [](const ::testing::TestParamInfo<MethodOnFile>& info) {
        // gtest wants unique names made of letters, digits and underscores. The method alone would
        // not do, as stft and cone each come twice; the length and rate tell them apart, as in
        // stft_1024_1000Hz and stft_512_500Hz.
        return std::string(info.param.key) + "_" + std::to_string(info.param.file.samples) + "_" +
               std::to_string(static_cast<int>(info.param.file.rate)) + "Hz";
    });

// The scale, the decibel range and the colour map as the window's Range (dB)
// and Colours hold them: the PNG is the window's export byte for byte.
struct PictureCase {
    // 1 adds --db and turns on the window's decibel switch; 0 leaves both on the linear scale.
    int decibel;
    double range;
    const char* colours;
    const char* negative = nullptr;  // --negative, and the panel's ring to match
};

class SamePictureTest : public KestrelTfTest, public ::testing::WithParamInterface<PictureCase> {};

TEST_P(SamePictureTest, PngIsTheWindowsExportAtTheSameSize) {
    const PictureCase p = GetParam();
    std::vector<std::string> args = Args("cw", kTones);
    // The width, range and colours given here have to be the ones set on the panel below. The
    // images are compared as files, so a single pixel more in width would make them differ.
    args.insert(args.end(), {"--width", "900", "--range", ExactNumber(p.range), "--colours",
                             p.colours, "-o", (WorkDir() / "tf.png").string()});
    if (p.decibel) args.push_back("--db");
    if (p.negative != nullptr) args.insert(args.end(), {"--negative", p.negative});
    ASSERT_EQ(Tf(args).status, 0) << ReadWholeFile(WorkDir() / "stderr.txt");
    if (p.negative != nullptr) {
        // The ring holds 1 for magnitude and 0 otherwise. A case without negative leaves both
        // sides at their defaults.
        SetCtrlVal(panelHandle, PANEL_NEGATIVE, std::string(p.negative) == "magnitude" ? 1 : 0);
    }
    // The display controls are set before WindowComputes, so that the image is drawn with them.
    // Setting the colours is asserted to succeed: a name that the panel doesn't know then fails
    // here, not later as an unexplained difference between two pictures.
    SetCtrlVal(panelHandle, PANEL_DB_RANGE, p.range);
    ASSERT_EQ(SetCtrlVal(panelHandle, PANEL_COLORS, p.colours), 0);
    WindowComputes(4, kTones, p.decibel);
    WindowExports(PANEL_TF_GRAPH, VAL_EXPORT_PNG, WorkDir() / "window.png", 0, 900);
    const std::string tf = ReadWholeFile(WorkDir() / "tf.png");
    // Two empty strings would also be equal, so the size check makes sure that there is a picture
    // to compare. The comparison stands inside EXPECT_TRUE to keep the bytes of two PNGs out of
    // the failure message.
    ASSERT_GT(tf.size(), 1000u);
    EXPECT_TRUE(tf == ReadWholeFile(WorkDir() / "window.png"));
}

// The picture needs no panel: started in an empty folder, with a data folder
// that holds the colour tables and nothing of the window, kestrel-tf draws
// the PNG the window exports.
TEST_F(KestrelTfTest, APictureNeedsNoPanelFile) {
    // Of the data folder only KolorPal is copied. If drawing came to need another file of it, the
    // run would fail here, though it would go unnoticed in the other tests, which use the full
    // folder.
    const fs::path data = WorkDir() / "data-without-panel";
    const fs::path empty = WorkDir() / "empty";
    fs::create_directories(data);
    fs::create_directories(empty);
    fs::copy(fs::path(KESTREL_DATA_DIR) / "KolorPal", data / "KolorPal");
    std::vector<std::string> args = Args("cw", kTones);
    args.insert(args.end(), {"--width", "900", "--db", "-o", (WorkDir() / "tf.png").string()});
    // The shell gets cd 'empty' && KESTREL_DATA='data' 'program' ..., and the variable holds for
    // that one command. The redirection of stderr is done after the cd, so a relative path for it
    // would put a file into the empty folder and break the check below.
    const TfProcess run = KestrelTf(args, WorkDir() / "stderr.txt",
                                    "cd " + Quoted(empty.string()) + " && KESTREL_DATA=" +
                                        Quoted(data.string()) + " ");
    ASSERT_EQ(run.status, 0) << run.err;
    // The folder that the program was started in has to stay empty: the PNG goes to the path given
    // with -o, and nothing else is dropped beside it.
    EXPECT_TRUE(fs::is_empty(empty));
    WindowComputes(4, kTones, 1);
    WindowExports(PANEL_TF_GRAPH, VAL_EXPORT_PNG, WorkDir() / "window.png", 0, 900);
    const std::string tf = ReadWholeFile(WorkDir() / "tf.png");
    ASSERT_GT(tf.size(), 1000u);
    EXPECT_TRUE(tf == ReadWholeFile(WorkDir() / "window.png"));
}

INSTANTIATE_TEST_SUITE_P(Display, SamePictureTest,
                         ::testing::Values(PictureCase{0, 80, "rainbow"},
                                           PictureCase{1, 80, "rainbow"},
                                           PictureCase{1, 30, "viridis"},
                                           PictureCase{1, 150, "grey"},
                                           PictureCase{0, 30, "magma"},
                                           PictureCase{1, 80, "rainbow", "magnitude"},
                                           PictureCase{0, 80, "diverging", "magnitude"}),
                         [](const ::testing::TestParamInfo<PictureCase>& info) {
                             // Builds names such as dB_80_rainbow_magnitude. The last part is
                             // needed because decibels at 80 in rainbow come twice, once with and
                             // once without --negative, and gtest refuses duplicate names.
                             return std::string(info.param.decibel ? "dB_" : "linear_") +
                                    std::to_string(static_cast<int>(info.param.range)) + "_" +
                                    info.param.colours +
                                    (info.param.negative ? std::string("_") + info.param.negative
                                                         : std::string());
                         });

// Values of 0 or below by magnitude: the decibels are the window's to the
// last bit, and differ from those at the floor.
TEST_F(KestrelTfTest, NegativeByMagnitudeGivesTheWindowsDecibels) {
    // The Wigner-Ville distribution of two tones has negative values between them, from the
    // interference of the tones. They are what --negative acts on, so a method whose values are
    // all positive would show nothing here.
    std::vector<std::string> args = Args("wv", kTones);
    args.insert(args.end(), {"--db", "--negative", "magnitude", "-o",
                             (WorkDir() / "magnitude.csv").string()});
    ASSERT_EQ(Tf(args).status, 0) << ReadWholeFile(WorkDir() / "stderr.txt");
    args = Args("wv", kTones);
    args.insert(args.end(), {"--db", "-o", (WorkDir() / "floor.csv").string()});
    ASSERT_EQ(Tf(args).status, 0) << ReadWholeFile(WorkDir() / "stderr.txt");
    // The program's two runs take the choice from the command line, the window from this control,
    // which has to be set before the result is computed and shown.
    SetCtrlVal(panelHandle, PANEL_NEGATIVE, 1);
    WindowComputes(3, kTones, 1);
    const ReadResult magnitude = ReadResultCsv(WorkDir() / "magnitude.csv");
    const ReadResult floor = ReadResultCsv(WorkDir() / "floor.csv");
    ASSERT_TRUE(magnitude.ok && floor.ok);
    ASSERT_EQ(magnitude.values.size(), static_cast<std::size_t>(rows) * columns);
    int differ = 0;
    for (std::size_t k = 0; k < magnitude.values.size(); k++) {
        ASSERT_TRUE(SameBits(magnitude.values[k], ShownValue(k / columns, k % columns))) << k;
        // Counts the values that the option changes. Without this count the test would also pass
        // if both the program and the window ignored the setting and gave the floor for each
        // negative value.
        differ += magnitude.values[k] != floor.values[k];
    }
    EXPECT_GT(differ, 0);
}

// The program prints the note once and computes with the raised size.
TEST_F(KestrelTfTest, LongerWindowRaisesTheFftSizeWithOneLineOnStderr) {
    std::vector<std::string> args = Args("stft", kChirp);
    // The window of 512 samples doesn't fit into a transform of 128, so the program has to raise
    // the size. The run still succeeds, and the note appears although -q is given.
    args.insert(args.end(), {"--window-length", "512", "--fft-size", "128", "-o",
                             (WorkDir() / "raised.csv").string()});
    const TfProcess run = Tf(args);
    ASSERT_EQ(run.status, 0) << run.err;
    // The whole of stderr is compared, not searched, so a second copy of the note or any other
    // line would fail the test.
    EXPECT_EQ(run.err,
              "kestrel-tf: --fft-size: FFT size raised from 128 to 512, the window length, so "
              "that the window is not folded\n");
    const ReadResult raised = ReadResultCsv(WorkDir() / "raised.csv");
    ASSERT_TRUE(raised.ok) << raised.why;
    // The columns are half the transform: 256 for the raised size of 512. The size asked for, 128,
    // would have given 64, so this shows that the raised size was used and not merely announced.
    EXPECT_EQ(raised.columns, 256);
}

// The range and the colours reach the picture: each changes the PNG.
TEST_F(KestrelTfTest, RangeAndColoursChangeThePng) {
    // Each picture gets its own file name, and the extra options come last. The lambda checks with
    // EXPECT because it returns a string, and an ASSERT in it would not compile.
    const auto png = [&](const char* name, std::vector<std::string> extra) {
        std::vector<std::string> args = Args("cw", kTones);
        args.insert(args.end(), {"--width", "600", "--db", "-o", (WorkDir() / name).string()});
        args.insert(args.end(), extra.begin(), extra.end());
        EXPECT_EQ(Tf(args).status, 0) << ReadWholeFile(WorkDir() / "stderr.txt");
        return ReadWholeFile(WorkDir() / name);
    };
    const std::string defaults = png("defaults.png", {});
    // Ties the defaults to named values. The two comparisons below then show that a change of
    // either one reaches the image, which an option that was parsed and then dropped would not do.
    EXPECT_EQ(defaults, png("named.png", {"--range", "80", "--colours", "rainbow"}))
        << "the defaults are not a range of 80 dB in rainbow";
    EXPECT_NE(defaults, png("narrow.png", {"--range", "20"}));
    EXPECT_NE(defaults, png("grey.png", {"--colours", "grey"}));
}

// Qt's own remarks (here that XDG_RUNTIME_DIR is not set) are not
// kestrel-tf's to print: a picture is drawn without a word on stderr.
TEST_F(KestrelTfTest, APictureIsDrawnWithoutQtsRemarks) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // The value is copied before unsetenv, because the pointer from getenv may no longer be valid
    // after it. Later the pointer is only compared with null, to know whether there was a value to
    // put back.
    const std::string kept = runtime != nullptr ? runtime : "";
    unsetenv("XDG_RUNTIME_DIR");
    std::vector<std::string> args = Args("stft", kChirp);
    args.insert(args.end(), {"--width", "300", "-o", (WorkDir() / "quiet.png").string()});
    const TfProcess r = Tf(args);
    // The variable is restored right after the run, before the checks, since the environment
    // belongs to the whole test process and later tests start programs with it.
    if (runtime != nullptr) setenv("XDG_RUNTIME_DIR", kept.c_str(), 1);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
}

TEST_F(KestrelTfTest, ABatchWithOneBadFileWritesTheOthersAndExitsOne) {
    // The third line is no number. The file stands between two good ones in the list, so the
    // output for the second good one shows that the batch went on after the failure.
    const fs::path bad = WriteFile("in/broken.txt", "1\n2\nthree\n");
    // The slash at the end of out/ makes it a folder: each output takes its input's name with the
    // ending of the format, so chirp_1024_1000Hz.txt gives chirp_1024_1000Hz.csv.
    std::vector<std::string> args = {"stft", Sample(kChirp).string(), bad.string(),
                                     Sample(kTones).string(), "--rate", "1000", "--format", "csv",
                                     "-o", (WorkDir() / "out/").string()};
    const TfProcess r = Tf(args);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(fs::exists(WorkDir() / "out/chirp_1024_1000Hz.csv"));
    EXPECT_TRUE(fs::exists(WorkDir() / "out/two_tones_1024_1000Hz.csv"));
    EXPECT_FALSE(fs::exists(WorkDir() / "out/broken.csv"));
    int lines = 0;
    // One newline stands for one message: the failed file is named once, and the good files add no
    // line of their own.
    for (char c : r.err) lines += c == '\n';
    EXPECT_EQ(lines, 1) << r.err;
    EXPECT_NE(r.err.find(bad.string() + ": "), std::string::npos) << r.err;
    int entries = 0;
    // Two CSV files and nothing else: this format has no sidecar, and whatever the failed file had
    // begun would show up as a third entry. The cast to void only keeps the compiler from warning
    // of an unused variable.
    for (const auto& e : fs::directory_iterator(WorkDir() / "out")) entries++, (void)e;
    EXPECT_EQ(entries, 2) << "no temporary or partial file";
}

// gabor takes --analytic and --real: two different results, the default the
// analytic signal's, and the sidecar says which.
TEST_F(KestrelTfTest, GaborRealAndAnalyticDifferAndTheDefaultIsAnalytic) {
    std::vector<ReadResult> results;
    std::vector<std::string> sidecars;
    // The results are kept in this order: index 0 without an option, 1 with --analytic, 2 with
    // --real. The empty choice adds no word to the command at all.
    for (const char* choice : {"", "--analytic", "--real"}) {
        std::vector<std::string> args = Args("gabor", kChirp);
        if (*choice != '\0') args.push_back(choice);
        const std::string name = std::string("gabor") + choice;
        args.insert(args.end(), {"-o", (WorkDir() / (name + ".npy")).string()});
        ASSERT_EQ(Tf(args).status, 0) << choice << ReadWholeFile(WorkDir() / "stderr.txt");
        results.push_back(ReadResultNpy(WorkDir() / (name + ".npy"), WorkDir() / (name + ".json")));
        ASSERT_TRUE(results.back().ok) << choice << ": " << results.back().why;
        sidecars.push_back(ReadWholeFile(WorkDir() / (name + ".json")));
    }
    // The default equals --analytic, and --real differs from it. The second comparison gives the
    // first its meaning: if the option were ignored, all three results would be equal.
    EXPECT_EQ(results[0].values, results[1].values);
    EXPECT_NE(results[1].values, results[2].values);
    EXPECT_NE(sidecars[0].find("\"analytic\": true"), std::string::npos) << sidecars[0];
    EXPECT_NE(sidecars[2].find("\"analytic\": false"), std::string::npos) << sidecars[2];
}

TEST_F(KestrelTfTest, BadOptionsExitTwoWithTheUsageLine) {
    const std::string chirp = Sample(kChirp).string();
    const std::string out = (WorkDir() / "r.npy").string();
    // Each row has its own reason to be refused, from an empty command line to values out of range
    // and options that exclude each other. Two inputs can't share one output file, and the same
    // input given twice can't go to one folder, where both results would have the same name.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"stft"},
        {"stft", chirp},
        {"fourier", chirp, "-o", out},
        {"stft", chirp, "-o", out, "--no-such-option"},
        {"wv", chirp, "-o", out, "--bins", "many"},
        {"wv", chirp, "-o", out, "--bins", "0"},
        {"stft", chirp, "-o", out, "--window", "triangle"},
        {"cw", chirp, "-o", out, "--analytic", "--real"},
        {"stft", chirp, "-o", out, "--level", "0.3"},
        {"stft", chirp, "-o", out, "--format", "tiff"},
        {"stft", chirp, "-o", out, "-j", "0"},
        {"stft", chirp, "-o", (WorkDir() / "r.txt").string()},
        {"stft", chirp, chirp, "-o", out},
        {"stft", chirp, chirp, "-o", (WorkDir() / "twice/").string()},
        {"stft", chirp, "--rate", "1000", "-o", (WorkDir() / "r.png").string(), "--colours",
         "no-such-map"},
    };
    for (const auto& args : cases) {
        std::string shown;
        for (const auto& a : args) shown += a + " ";
        const TfProcess r = Tf(args);
        // Exit status 2 is kept for a wrong command line, 1 for a file that failed. The usage line
        // goes with the first kind, as the user has to change what was typed.
        EXPECT_EQ(r.status, 2) << shown;
        EXPECT_NE(r.err.find("Usage: kestrel-tf METHOD"), std::string::npos) << shown << r.err;
    }
    // The rows that name r.npy share this one check: a usage error has to be found before any
    // output is written.
    EXPECT_FALSE(fs::exists(out));
}

TEST_F(KestrelTfTest, TwoJobsWriteTheSameFilesAsOne) {
    // The lambda is called on the spot and makes a signal that looks like noise but is the same in
    // each run: k = 1 gives 919 / 1000 - 0.5 = 0.419. The values stay from -0.5 to 0.499.
    const fs::path other = WriteFile("in/noise.txt", [] {
        std::string t;
        for (int k = 0; k < 1024; k++) t += std::to_string((k * 7919 % 1000) / 1000.0 - 0.5) + "\n";
        return t;
    }());
    std::vector<std::string> inputs = {Sample(kChirp).string(), Sample(kTones).string(),
                                       other.string(), Sample(kAtoms).string()};
    for (const char* jobs : {"1", "2"}) {
        std::vector<std::string> args = {"cone"};
        args.insert(args.end(), inputs.begin(), inputs.end());
        // 512 samples are what the shortest of the four files holds, so no input is too short. The
        // number of jobs also names the folder, j1/ or j2/, which keeps the two sets of files
        // apart.
        args.insert(args.end(), {"--samples", "512", "--rate", "1000", "-j", jobs, "-o",
                                 (WorkDir() / ("j" + std::string(jobs) + "/")).string()});
        ASSERT_EQ(Tf(args).status, 0) << ReadWholeFile(WorkDir() / "stderr.txt");
    }
    int compared = 0;
    for (const auto& e : fs::directory_iterator(WorkDir() / "j1")) {
        // Files are paired by name, not by the order of the listing, which directory_iterator
        // leaves open. The sidecars are compared too, so nothing in them may depend on the number
        // of jobs.
        const fs::path twin = WorkDir() / "j2" / e.path().filename();
        EXPECT_TRUE(ReadWholeFile(e.path()) == ReadWholeFile(twin)) << e.path().filename();
        compared++;
    }
    // Without the count, an empty j1 folder would pass the loop above without a single comparison.
    EXPECT_EQ(compared, 8);  // four arrays and their sidecars
}

TEST(KestrelTfOptions, DefaultsAreThePanelsAndHelpListsThem) {
    // The parser is called directly, without a process. The same o goes through each parse, so the
    // checks also show that a method's defaults replace those of the method before: the window
    // length goes from 64 for stft to 128 for gabor.
    TfOptions o;
    std::string out, err;
    const char* stft[] = {"kestrel-tf", "stft", "a.txt", "-o", "a.npy"};
    ASSERT_EQ(ParseTfOptions(5, stft, &o, &out, &err), kOptionsRun) << err;
    EXPECT_EQ(o.request.method, 2);
    EXPECT_EQ(o.request.winLength, 64);
    EXPECT_EQ(o.request.winType, 1);
    EXPECT_EQ(o.request.fftSize, 256);
    EXPECT_EQ(o.request.timeStep, 2);
    const char* gabor[] = {"kestrel-tf", "gabor", "a.txt", "-o", "a.npy"};
    ASSERT_EQ(ParseTfOptions(5, gabor, &o, &out, &err), kOptionsRun) << err;
    EXPECT_EQ(o.request.winLength, 128);
    EXPECT_EQ(o.request.order, 2);
    EXPECT_EQ(o.request.variance, 166.5);
    EXPECT_EQ(o.request.analytic, 1);
    // Here --real changes the one value it is meant to change: bins and alpha stay at the method's
    // defaults, and analytic goes to 0. The count passed to the parser is 6 for the extra word.
    const char* cw[] = {"kestrel-tf", "cw", "a.txt", "-o", "a.npy", "--real"};
    ASSERT_EQ(ParseTfOptions(6, cw, &o, &out, &err), kOptionsRun) << err;
    EXPECT_EQ(o.request.bins, 256);
    EXPECT_EQ(o.request.alpha, 0.000001);
    EXPECT_EQ(o.request.analytic, 0);
    const char* help[] = {"kestrel-tf", "--help"};
    // Asking for help is a result of its own, neither a run nor an error: the text comes back in
    // out, and the caller can tell from kOptionsShown that there is nothing to compute.
    ASSERT_EQ(ParseTfOptions(2, help, &o, &out, &err), kOptionsShown);
    for (const char* listed : {"--bins INT:INT in [2 - 8192]=256", "--variance", "samples^2",
                               "--rate", "Hz", "--width", "pixels", "=1600", "--range", "=80"}) {
        EXPECT_NE(out.find(listed), std::string::npos) << listed;
    }
}


// ---- Options: every value checked against the panel's ranges ----------------

struct OptionCase {
    // The first word is the method and the rest are the options. ParseWith puts the input and the
    // output between them.
    std::vector<std::string> args;  // after "kestrel-tf METHOD a.txt -o a.npy"
    const char* says;               // in the message
};

// Lets gtest print the case as the words typed. These cases have no name function, so without it a
// failure would show a test number and the bytes of the struct.
std::ostream& operator<<(std::ostream& os, const OptionCase& c) {
    for (const std::string& a : c.args) os << a << ' ';
    return os;
}

// "kestrel-tf METHOD a.txt -o a.npy OPTIONS..." for args = {METHOD, OPTIONS...}.
int ParseWith(const std::vector<std::string>& args, TfOptions* o, std::string* err) {
    // args has to hold at least the method: the first word is taken as it is, and the options are
    // copied from the second on.
    std::vector<std::string> words = {"kestrel-tf", args[0], "a.txt", "-o", "a.npy"};
    words.insert(words.end(), args.begin() + 1, args.end());
    // The pointers point into the strings of words, so they are taken after its last insert. A
    // word added later could move the strings and leave argv pointing at freed memory.
    std::vector<const char*> argv;
    for (const std::string& w : words) argv.push_back(w.c_str());
    std::string out;
    return ParseTfOptions(static_cast<int>(argv.size()), argv.data(), o, &out, err);
}

class RefusedOptionTest : public ::testing::TestWithParam<OptionCase> {};

// Refused with the usage line, the value shown as typed (quoted, cut, its
// unprintable bytes as \xNN) and the limit written compactly.
TEST_P(RefusedOptionTest, IsAUsageErrorThatNamesTheLimit) {
    // The value is refused while the options are parsed, so a.txt need not exist and no process is
    // started.
    const OptionCase& c = GetParam();
    TfOptions o;
    std::string err;
    ASSERT_EQ(ParseWith(c.args, &o, &err), kOptionsBad);
    EXPECT_NE(err.find(c.says), std::string::npos) << err;
    EXPECT_NE(err.find("Usage: kestrel-tf METHOD"), std::string::npos) << err;
    // Keeps a long value from flooding the terminal: the case with 300 nines and an x would pass
    // 300 characters by the value alone, so it has to be cut.
    EXPECT_LT(err.size(), 400u) << err;
    for (char ch : err) {
        // Only the newline is allowed among the control bytes. The cast is needed because char may
        // be signed: a byte such as 0xFF would then be negative and count as less than 0x20.
        EXPECT_TRUE(ch == '\n' || static_cast<unsigned char>(ch) >= 0x20) << err;
    }
}

// Some limits depend on another option. The variance for gabor is at most the window length
// squared: the default length 128 gives 16384, so 16385 is refused, and a length of 64 lowers the
// limit to 4096, so 4097 is. A number such as 1e999 doesn't fit a double and is refused as not
// finite, not as out of range.
INSTANTIATE_TEST_SUITE_P(
    Values, RefusedOptionTest,
    ::testing::Values(
        OptionCase{{"stft", "--rate", "nan"}, "--rate: 'nan' is not a finite number"},
        OptionCase{{"stft", "--rate", "-inf"}, "--rate: '-inf' is not a finite number"},
        OptionCase{{"stft", "--rate", "1e-300"}, "'1e-300' is outside [0.001 - 1e+09]"},
        OptionCase{{"stft", "--rate", "5e9"}, "'5e9' is outside [0.001 - 1e+09]"},
        OptionCase{{"stft", "--rate", "0"}, "outside [0.001 - 1e+09]"},
        OptionCase{{"stft", "--rate", "1\x01\xff"}, "--rate: '1\\x01\\xFF' is not a number"},
        OptionCase{{"stft", "--rate", std::string(300, '9') + "x"}, "...' is not a number"},
        OptionCase{{"gabor", "--variance", "nan"}, "--variance: 'nan' is not a finite number"},
        OptionCase{{"gabor", "--variance", "0"}, "outside [0.01 - 1000000]"},
        OptionCase{{"cw", "--alpha", "nan"}, "--alpha: 'nan' is not a finite number"},
        OptionCase{{"cw", "--alpha", "-1"}, "outside [0 - 1000000]"},
        OptionCase{{"stft", "--detrend", "db4", "--level", "nan"}, "--level: 'nan'"},
        OptionCase{{"stft", "--range", "nan"}, "--range: 'nan' is not a finite number"},
        OptionCase{{"stft", "--range", "1e999"}, "--range: '1e999' is not a finite number"},
        OptionCase{{"stft", "--range", "401"}, "outside [1 - 400]"},
        OptionCase{{"wv", "--bins", "8193"}, "--bins: '8193' is outside [2 - 8192]"},
        OptionCase{{"wv", "--bins", "2.5"}, "'2.5' is not a whole number"},
        OptionCase{{"stft", "--window-length", "65537"}, "outside [1 - 65536]"},
        OptionCase{{"gabor", "--window-length", "512"}, "at most 256"},
        OptionCase{{"gabor", "--order", "9"}, "--order: '9' is outside [0 - 8]"},
        OptionCase{{"gabor", "--variance", "16385"}, "at most its length squared, 16384"},
        OptionCase{{"gabor", "--window-length", "64", "--variance", "4097"}, "4096"},
        OptionCase{{"wv", "--time-step", "65537"}, "outside [1 - 65536]"},
        OptionCase{{"wv", "--time-step", "fast"}, "--time-step: 'fast' is not a whole number"},
        OptionCase{{"stft", "--fft-size", "100"}, "not a power of two from 64 to 65536"},
        OptionCase{{"stft", "--fft-size", "32"}, "not a power of two from 64 to 65536"},
        OptionCase{{"stft", "--fft-size", "131072"}, "not a power of two from 64 to 65536"},
        OptionCase{{"stft", "--samples", "1"}, "outside [2 - 4194304]"},
        OptionCase{{"stft", "--samples", "4194305"}, "outside [2 - 4194304]"},
        OptionCase{{"stft", "--channel", "64"}, "outside [0 - 63]"},
        OptionCase{{"four\x02ier"}, "'four\\x02ier' is not one of gabor, stft"}));

// The other edge of each range is taken.
TEST(KestrelTfOptions, EveryRangeIsTakenToItsEdges) {
    // The counterpart of the refused values: 8192 bins are taken here where 8193 were refused. A
    // check written with < in place of <= would pass those cases and fail here. The variance of
    // 16384 is at its limit with the default window length of 128.
    const std::vector<std::vector<std::string>> cases = {
        {"stft", "--rate", "0.001"},        {"stft", "--rate", "1e9"},
        {"stft", "--samples", "2"},         {"stft", "--samples", "4194304"},
        {"wv", "--bins", "2"},              {"wv", "--bins", "8192"},
        {"stft", "--window-length", "65536"}, {"gabor", "--window-length", "256"},
        {"gabor", "--order", "8"},          {"gabor", "--variance", "16384"},
        {"gabor", "--window-length", "2", "--variance", "0.01"},
        {"cw", "--alpha", "0"},             {"cw", "--alpha", "1e6"},
        {"wv", "--time-step", "65536"},     {"stft", "--fft-size", "64"},
        {"stft", "--fft-size", "65536"},    {"stft", "--range", "1"},
        {"stft", "--range", "400"},         {"stft", "--channel", "63"},
        {"wv", "--time-step", "auto"},
    };
    TfOptions o;
    std::string err;
    for (const auto& c : cases) {
        // The message shows the second and third word, so each case needs an option with its
        // value.
        EXPECT_EQ(ParseWith(c, &o, &err), kOptionsRun) << c[1] << " " << c[2] << ": " << err;
    }
    // A parse without options comes after the ones that gave samples and a rate. Both read 0
    // again, which stands for not given, so nothing is carried over in o from an earlier parse.
    ASSERT_EQ(ParseWith({"stft"}, &o, &err), kOptionsRun) << err;
    EXPECT_EQ(o.samples, 0) << "a text file is read whole";
    EXPECT_EQ(o.rate, 0) << "a text file's rate is the user's to give";
}

// The method table is the one list of methods: each is in the panel's ring,
// shows its parameters there at the table's defaults, is in kestrel-tf's
// help with each of its options and defaults, and is recorded in the
// sidecar with them.
TEST_F(KestrelTfTest, EveryMethodOfTheTableIsInTheRingTheHelpAndTheSidecar) {
    // The labels and codes in the table's order. The vectors are compared as a whole, so a method
    // that is missing, added or moved in the ring fails the test.
    std::vector<std::pair<int, std::string>> listed;
    for (const TfMethod& m : TfMethods()) listed.emplace_back(m.code, m.label);
    EXPECT_EQ(seam::RingItems(panelHandle, PANEL_METHOD), listed) << "the panel file's own list";
    // The ring is compared before and after this call: first as it came with the panel file, then
    // as the program fills it. The second check is an ASSERT, since the rest of the test selects
    // methods through this ring.
    ListMethods();
    ASSERT_EQ(seam::RingItems(panelHandle, PANEL_METHOD), listed);

    // What a new panel holds for the parameters every method keeps.
    for (const TfMethod& m : TfMethods()) {
        // Read before the first SelectMethod, while the controls still hold what a new panel has.
        // Parameters that are not kept are checked further down, after their method has been
        // selected.
        for (const TfMethodParameter& p : m.parameters) {
            if (TfParameterOf(p.id).kept) {
                EXPECT_EQ(ReadParameterControl(p.id), p.byDefault) << m.key << " " << TfParameterOf(p.id).name;
            }
        }
    }

    std::string help, err;
    TfOptions options;
    const char* askHelp[] = {"kestrel-tf", "--help"};
    ASSERT_EQ(ParseTfOptions(2, askHelp, &options, &help, &err), kOptionsShown);
    // The help's entry of an option: its line and the description under it.
    auto entryOf = [&help](const std::string& option) {
        // The space after the option is part of the search, so that --window doesn't stop at
        // --window-length. The entry runs to the next line that begins with two spaces and a dash,
        // or to the end of the text. An option that isn't listed gives an empty string, which is
        // asserted against below.
        const std::size_t at = help.find("  " + option + " ");
        if (at == std::string::npos) return std::string();
        const std::size_t next = help.find("\n  -", at + 1);
        return help.substr(at, next == std::string::npos ? std::string::npos : next - at);
    };

    for (const TfMethod& m : TfMethods()) {
        SCOPED_TRACE(m.key);
        SelectMethod(m.code);
        // Goes through the parameters of the whole table, not just the method's own, so that it
        // also catches a control left visible under a method that doesn't take it.
        for (int k = 0; k < kTfParameterCount; k++) {
            const auto id = static_cast<TfParameterId>(k);
            EXPECT_EQ(seam::Visible(panelHandle, ParameterControl(id)), TfTakes(m, id) != nullptr)
                << TfParameterOf(id).name;
        }
        EXPECT_NE(help.find(std::string(m.key) + " (" + m.name + ")"), std::string::npos);

        // No parameter is given on the command line, so whatever the sidecar records has to come
        // from the table's defaults.
        std::vector<std::string> args = Args(m.key, kChirp);
        args.insert(args.end(), {"-o", (WorkDir() / (std::string(m.key) + ".npy")).string()});
        ASSERT_EQ(Tf(args).status, 0) << ReadWholeFile(WorkDir() / "stderr.txt");
        const std::string sidecar = ReadWholeFile(WorkDir() / (std::string(m.key) + ".json"));
        EXPECT_EQ(JsonToken(sidecar, "method"), "\"" + std::string(m.key) + "\"");
        EXPECT_EQ(JsonToken(sidecar, "method_name"), "\"" + std::string(m.name) + "\"");
        // The lookups of the parameters start from this place, so that a key of the same name
        // earlier in the sidecar isn't taken for the parameter.
        const std::size_t recorded = sidecar.find("\"parameters\": {");
        ASSERT_NE(recorded, std::string::npos);

        for (const TfMethodParameter& p : m.parameters) {
            const TfParameter& parameter = TfParameterOf(p.id);
            SCOPED_TRACE(parameter.name);
            // A parameter that isn't kept takes the method's own default when the method is
            // selected, as SelectMethod did above. A kept one was compared earlier, on the new
            // panel.
            if (!parameter.kept) {
                EXPECT_EQ(ReadParameterControl(p.id), p.byDefault);
            }
            const std::string value = JsonToken(sidecar, parameter.name, recorded);
            const std::string entry = entryOf(std::string("--") + parameter.name);
            ASSERT_FALSE(entry.empty());
            switch (parameter.kind) {
                case TfValueKind::Switch:
                    EXPECT_EQ(value, p.byDefault != 0 ? "true" : "false");
                    // A switch has two options, one for on and one for off. The word (default) has
                    // to stand in the entry of the one that applies: that of name for a default
                    // other than 0, that of offName for 0.
                    EXPECT_NE(entryOf(std::string("--") + (p.byDefault != 0 ? parameter.name : parameter.offName))
                                  .find("(default)"),
                              std::string::npos);
                    break;
                case TfValueKind::Choice: {
                    const std::string word = TfWordOf(parameter, static_cast<int>(p.byDefault));
                    EXPECT_EQ(value, "\"" + word + "\"");
                    EXPECT_NE(entry.find("=" + word), std::string::npos) << entry;
                    break;
                }
                default: {
                    double recordedValue = 0;
                    // The sidecar's number has to read back as exactly the same double, so that a
                    // result can be computed again from it. The help is held to the shorter form
                    // of %g.
                    EXPECT_TRUE(ParseExact(value, &recordedValue) && recordedValue == p.byDefault)
                        << value;
                    char number[32];
                    std::snprintf(number, sizeof number, "%g", p.byDefault);
                    // The help gives a default in one of two ways: after an equals sign, as in
                    // =256, or after the method's key, as in gabor 128, where methods differ. %g
                    // writes 0.000001 as 1e-06, so the help has to use that form too.
                    EXPECT_TRUE(entry.find(std::string("=") + number) != std::string::npos ||
                                entry.find(std::string(m.key) + " " + number) != std::string::npos)
                        << entry;
                    break;
                }
            }
        }
    }
}

// The limits kestrel-tf checks are the panel's: each control, asked for a
// value beyond either end, holds its own limit; a parameter's control holds
// the method table's range, and under each method the method's own.
TEST_F(KestrelTfTest, TheLimitsAreThePanelsControls) {
    // One control and the range it has to hold. The entries with -1 belong to no method and are
    // checked under each of them; the others only where the method takes the parameter.
    struct Limit {
        int control;
        double lowest, highest;
        int parameter;  // its TfParameterId, or -1
    };
    std::vector<Limit> limits = {
        {PANEL_NUM_SAMPLES, kFewestSamples, kLargestSampleCount, -1},
        {PANEL_SAMPLE_RATE, kLowestSampleRate, kHighestSampleRate, -1},
        {PANEL_CHANNEL, 0, kHighestChannel, -1},
        {PANEL_DB_RANGE, kNarrowestRange, kWidestRange, -1},
    };
    // The rest of the list comes from the parameter table, so a parameter added there is checked
    // here without a change to this test.
    for (int k = 0; k < kTfParameterCount; k++) {
        const TfParameter& p = TfParameterOf(static_cast<TfParameterId>(k));
        limits.push_back({ParameterControl(p.id), p.lowest, p.highest, k});
    }
    for (const TfMethod& m : TfMethods()) {
        SelectMethod(m.code);
        for (const Limit& l : limits) {
            const TfMethodParameter* taken =
                l.parameter >= 0 ? TfTakes(m, static_cast<TfParameterId>(l.parameter)) : nullptr;
            if (l.parameter >= 0 && taken == nullptr) continue;  // hidden under this method
            // A method may have a lower top than the table's general one: the window length goes
            // up to 65536 for stft but only to 256 for gabor. The lower end is the same for each
            // method.
            const double highest = taken != nullptr ? TfHighestOf(*taken) : l.highest;
            const auto [low, high] = seam::Range(panelHandle, l.control);
            EXPECT_EQ(low, l.lowest) << m.key << " control " << l.control;
            EXPECT_EQ(high, highest) << m.key << " control " << l.control;
            // Rings and switches have a range as well, but take no arbitrary number, so the writes
            // below are for numeric controls.
            if (seam::Kind(panelHandle, l.control) != "numeric") continue;
            double value = 0;
            // The value lies far outside each range in the list. The control is expected to take
            // its nearest limit, not to refuse the value or keep the old one, and the value read
            // back shows which limit that is.
            SetCtrlVal(panelHandle, l.control, -1e12);
            GetCtrlVal(panelHandle, l.control, &value);
            EXPECT_EQ(value, l.lowest) << m.key << " control " << l.control;
            SetCtrlVal(panelHandle, l.control, 1e12);
            GetCtrlVal(panelHandle, l.control, &value);
            EXPECT_EQ(value, highest) << m.key << " control " << l.control;
        }
    }
}

// ---- What is read: the whole text file, or as much as asked --------------

// n numbers of a slow sine, one a line.
std::string Numbers(int n) {
    std::string text;
    // std::to_string writes six decimals, so the numbers in the file are rounded sines. A test
    // that needs the same signal in memory has to read it back from the text, as the streaming
    // test below does.
    for (int k = 0; k < n; k++) text += std::to_string(std::sin(k / 9.0)) + "\n";
    return text;
}

// A 16-bit mono WAV of frames samples at rate, written by hand.
std::string Wav(long long frames, int rate) {
    std::string w;
    const auto put = [&w](unsigned long long v, int bytes) {
        // WAV numbers are little-endian, so the lowest byte goes first: 8000 is 0x1F40 and becomes
        // 40 1F 00 00. Written this way, the result doesn't depend on the byte order of the
        // machine.
        for (int b = 0; b < bytes; b++) w += static_cast<char>((v >> (8 * b)) & 0xFF);
    };
    w += "RIFF";
    // The RIFF size counts what follows it: 4 bytes for WAVE, 24 for the fmt chunk and 8 for the
    // head of the data chunk make 36, and each frame adds 2.
    put(36 + 2 * frames, 4);
    w += "WAVEfmt ";
    // The fmt chunk: its length 16, format 1 for PCM, one channel, the rate, the bytes per second
    // (two per frame), the bytes per frame and the bits per sample. The rate and the width have to
    // agree with the data, as a reader works out the frame count from them.
    put(16, 4), put(1, 2), put(1, 2), put(rate, 4), put(2 * rate, 4), put(2, 2), put(16, 2);
    w += "data";
    put(2 * frames, 4);
    // A sawtooth from 0 to 1999, well inside 16 bits and never negative, so the cast to unsigned
    // changes nothing.
    for (long long k = 0; k < frames; k++) put(static_cast<unsigned>((k * 37) % 2000), 2);
    return w;
}

struct ReadCase {
    const char* name;
    const char* file;               // "text3000", "wav4096", "wav1"
    std::vector<std::string> args;  // after "wv FILE -o OUT.npy -q"
    // 0 when the result is written, 1 when the file can't be used, 2 when the command line is
    // wrong for this kind of file. The rows and dx of a case are looked at only for 0.
    int status;
    int rows;                       // of the result when written
    double dx;                      // seconds per row
    std::vector<std::string> says;  // on stderr ({} : nothing at all)
};

// Prints the case by its name, since gtest would otherwise dump the bytes of the struct.
std::ostream& operator<<(std::ostream& os, const ReadCase& c) { return os << c.name; }

class ReadRuleTest : public KestrelTfTest, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(ReadRuleTest, ReadsWhatTheRulesSay) {
    const ReadCase& c = GetParam();
    const std::string name = c.file;
    // The file is made inside the test because WorkDir() isn't there yet when the cases are built.
    // A name that is neither of the first two gives the WAV of one sample.
    const fs::path input =
        name == "text3000" ? WriteFile("in/ecg.txt", Numbers(3000))
        : name == "wav4096" ? WriteFile("in/tone.wav", Wav(4096, 8000))
                            : WriteFile("in/one.wav", Wav(1, 8000));
    const fs::path out = WorkDir() / "out.npy";
    std::vector<std::string> args = {"wv", input.string(), "-o", out.string(), "-q"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const TfProcess r = Tf(args);
    EXPECT_EQ(r.status, c.status) << r.err;
    // An empty list is a claim of its own: the program has nothing to say, and stderr has to be
    // empty. Otherwise each part has to be found somewhere in the text.
    if (c.says.empty()) {
        EXPECT_EQ(r.err, "");
    }
    for (const std::string& part : c.says) EXPECT_NE(r.err.find(part), std::string::npos) << r.err;
    int lines = 0;
    for (char ch : r.err) lines += ch == '\n';
    // A usage error may take two lines, the message and the usage; anything else has to fit on
    // one.
    EXPECT_LE(lines, c.status == 2 ? 2 : 1) << r.err;
    // A failed run leaves no output, so there is nothing to read and the test ends here.
    if (c.status != 0) {
        EXPECT_FALSE(fs::exists(out));
        return;
    }
    const ReadResult got = ReadResultNpy(out, WorkDir() / "out.json");
    ASSERT_TRUE(got.ok) << got.why;
    EXPECT_EQ(got.rows, c.rows);
    // The step is taken from the first two times, so at least two have to be there before they are
    // indexed.
    ASSERT_GE(got.times.size(), 2u);
    EXPECT_DOUBLE_EQ(got.times[1] - got.times[0], c.dx);
}

// At the default step of 2, the 3000 numbers give 1500 rows, and at 100 Hz a row every 0.02 s.
// Asking for 3001 of them fails and is not filled up; asking for 1000 works, with a note that
// there were more. The WAV brings its own rate: 4096 frames at 8000 Hz give 2048 rows, 0.00025 s
// apart.
INSTANTIATE_TEST_SUITE_P(
    Inputs, ReadRuleTest,
    ::testing::Values(
        ReadCase{"TextIsReadWhole", "text3000", {"--rate", "100"}, 0, 1500, 0.02, {}},
        ReadCase{"SamplesStopEarlyAndSaySo", "text3000", {"--rate", "100", "--samples", "1000"},
                 0, 500, 0.02, {"in/ecg.txt: read 1000 of 3000 numbers"}},
        ReadCase{"SamplesToTheEndSayNothing", "text3000", {"--rate", "100", "--samples", "3000"},
                 0, 1500, 0.02, {}},
        ReadCase{"TooFewNumbersFail", "text3000", {"--rate", "100", "--samples", "3001"}, 1, 0, 0,
                 {"holds 3000 numbers; 3001 numbers were asked for"}},
        ReadCase{"TextWithoutRateIsAUsageError", "text3000", {}, 2, 0, 0,
                 {"ecg.txt is a text file, which carries no sample rate: give it with --rate",
                  "Usage: kestrel-tf"}},
        ReadCase{"AudioGivesItsOwnRate", "wav4096", {}, 0, 2048, 2.0 / 8000, {}},
        ReadCase{"AudioWithRateIsAUsageError", "wav4096", {"--rate", "8000"}, 2, 0, 0,
                 {"--rate: ", "tone.wav is an audio file", "leave --rate out", "Usage: kestrel-tf"}},
        ReadCase{"OneSampleIsNoSignal", "wav1", {}, 1, 0, 0,
                 {"one.wav' holds 1 sample; a signal needs at least 2!"}}),
    [](const ::testing::TestParamInfo<ReadCase>& info) { return std::string(info.param.name); });

// The STFT of a recording at 48 kHz takes a window of 25-50 ms and an FFT
// as long unless the options give them; a given one wins, and the other
// follows it.
TEST_F(KestrelTfTest, TheStftsResolutionFollowsTheRateUnlessGiven) {
    const fs::path wav = WriteFile("in/speech.wav", Wav(9600, 48000));
    struct Case {
        std::vector<std::string> args;
        const char* window;
        const char* fft;
    };
    // At 48000 Hz, 2048 samples last 42.7 ms, while 1024 would last 21.3 ms, below the range
    // wanted. An FFT size of 512 given alone pulls the window down to 512, since a longer one
    // would not fit; 8192 leaves it at 2048. A window given alone sets the FFT to its own length.
    const Case cases[] = {
        {{}, "2048", "2048"},
        {{"--window-length", "256"}, "256", "256"},
        {{"--fft-size", "512"}, "512", "512"},
        {{"--fft-size", "8192"}, "2048", "8192"},
        {{"--window-length", "128", "--fft-size", "1024"}, "128", "1024"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"stft", wav.string(), "-q", "-o",
                                         (WorkDir() / "r.npy").string()};
        args.insert(args.end(), c.args.begin(), c.args.end());
        // The first five words are fixed, so index 5 is the case's first option, if it has one.
        SCOPED_TRACE(args.size() > 5 ? args[5] : "defaults");
        const TfProcess r = Tf(args);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        const std::string sidecar = ReadWholeFile(WorkDir() / "r.json");
        const std::size_t recorded = sidecar.find("\"parameters\": {");
        // The sidecar's number is compared as text, which is why the cases hold strings. Both
        // values are looked up from the start of the parameters.
        EXPECT_EQ(JsonToken(sidecar, "window-length", recorded), c.window) << sidecar;
        EXPECT_EQ(JsonToken(sidecar, "fft-size", recorded), c.fft) << sidecar;
    }
}

// kestrel-tf reads an audio file whole, however long, as memory allows, and
// so does the window, beyond its longest text signal.
TEST_F(KestrelTfTest, AudioIsReadWholeByBothPrograms) {
    // With the limit of 4194304 samples for text, this makes 4259840 frames: too many for a text
    // signal, and a multiple of the time step used below, so the division into rows leaves no
    // remainder.
    const long long frames = kLargestSampleCount + 65536;
    const fs::path wav = WriteFile("in/long.wav", Wav(frames, 8000));
    const fs::path out = WorkDir() / "long.npy";
    // The longest step and the fewest bins keep the result tiny while the whole file still has to
    // be read: 4259840 / 65536 gives 65 rows. Had reading stopped at the text limit, there would
    // be 64.
    const TfProcess r = Tf({"wv", wav.string(), "--bins", "2", "--time-step", "65536", "-q", "-o",
                        out.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const ReadResult got = ReadResultNpy(out, WorkDir() / "long.json");
    ASSERT_TRUE(got.ok) << got.why;
    EXPECT_EQ(got.rows, frames / 65536);

    seam::QueueFileDialog(1, wav.string());
    seam::SendEvent(panelHandle, PANEL_READ, EVENT_COMMIT);
    // The sample count was never set on the panel, so the window too has to take the length from
    // the audio file.
    EXPECT_EQ(NrSignalSamples, frames) << "the window reads as much";
}

// A picture's time step, unless given, is the grid of its width: at least
// a row per pixel column, never finer than the method's own step; "auto"
// asks the same of numbers.
TEST_F(KestrelTfTest, APictureTakesARowPerPixelColumnUnlessTheStepIsGiven) {
    struct Case {
        int samples;
        const char* step;  // the step the grid of 800 pixels gives
    };
    // 65536 samples over 800 pixels are 81.92 per pixel. Rounding down to 81 gives 809 rows,
    // enough for each column; 82 would give 799. For 1000 samples the same division gives 1, finer
    // than the method's own step of 2, so 2 is used.
    for (const Case& c : {Case{65536, "81"}, Case{1000, "2"}}) {
        SCOPED_TRACE(c.samples);
        const fs::path input = WriteFile("in/signal.txt", Numbers(c.samples));
        // Each run has the same input, rate and width; what differs is the output name and the
        // step. The width is passed for the NPY runs too, where auto has to take its grid from it.
        const auto run = [&](const std::string& name, std::vector<std::string> extra) {
            std::vector<std::string> args = {"wv", input.string(), "--rate", "1000", "-q",
                                             "--width", "800", "-o", (WorkDir() / name).string()};
            args.insert(args.end(), extra.begin(), extra.end());
            const TfProcess r = Tf(args);
            EXPECT_EQ(r.status, 0) << r.err;
            return ReadWholeFile(WorkDir() / name);
        };
        const std::string byDefault = run("default.png", {});
        EXPECT_TRUE(byDefault == run("grid.png", {"--time-step", c.step}));
        // A step of 2 must give a different picture when the grid chose 81. For the short signal
        // the grid's step already is 2, and the two pictures would be the same.
        if (std::string(c.step) != "2") {
            EXPECT_FALSE(byDefault == run("fine.png", {"--time-step", "2"}));
        }
        run("auto.npy", {"--time-step", "auto"});
        const ReadResult numbers = ReadResultNpy(WorkDir() / "auto.npy", WorkDir() / "auto.json");
        ASSERT_TRUE(numbers.ok) << numbers.why;
        // The rows follow from the step in whole numbers: 65536 / 81 = 809, and 1000 / 2 = 500.
        EXPECT_EQ(numbers.rows, c.samples / std::stoi(c.step));
        run("default.npy", {});
        EXPECT_EQ(ReadResultNpy(WorkDir() / "default.npy", WorkDir() / "default.json").rows,
                  c.samples / 2) << "numbers keep the method's step";
    }
}

// --dtype float32 halves an NPY: each value, raw or in decibels, is the
// float64 file's rounded to single precision; other formats refuse it.
TEST_F(KestrelTfTest, SinglePrecisionNumbersAreTheDoublesRounded) {
    const fs::path input = WriteFile("in/signal.txt", Numbers(4096));
    for (const bool decibels : {false, true}) {
        SCOPED_TRACE(decibels ? "dB" : "raw");
        const auto run = [&](const std::string& name, std::vector<std::string> extra) {
            std::vector<std::string> args = {"cw", input.string(), "--rate", "1000", "-q", "-o",
                                             (WorkDir() / name).string()};
            if (decibels) args.push_back("--db");
            args.insert(args.end(), extra.begin(), extra.end());
            const TfProcess r = Tf(args);
            EXPECT_EQ(r.status, 0) << r.err;
            // Takes off the four characters of .npy to find the sidecar beside the array, so the
            // names passed in have to end that way.
            const std::string stem = name.substr(0, name.size() - 4);
            return ReadResultNpy(WorkDir() / name, WorkDir() / (stem + ".json"));
        };
        const ReadResult doubles = run("r64.npy", {});
        const ReadResult singles = run("r32.npy", {"--dtype", "float32"});
        ASSERT_TRUE(doubles.ok && singles.ok) << doubles.why << singles.why;
        // Shows that the two files really differ in type. If --dtype were ignored, the values
        // would fail below as well, but this says why.
        EXPECT_FALSE(doubles.singlePrecision);
        EXPECT_TRUE(singles.singlePrecision);
        ASSERT_EQ(singles.values.size(), doubles.values.size());
        std::size_t differ = 0;
        for (std::size_t k = 0; k < doubles.values.size(); k++) {
            // The double is rounded to float, and as each float fits a double exactly, the
            // comparison sees the rounding and nothing else. In decibels this also fixes the order
            // of steps: the logarithm is taken in double precision and rounded after it.
            differ += !SameBits(singles.values[k], static_cast<float>(doubles.values[k]));
        }
        EXPECT_EQ(differ, 0u);
    }
    // The format follows from the ending of the output, so this is a contradiction inside the
    // command line: status 2, and no file.
    const TfProcess csv = Tf({"cw", input.string(), "--rate", "1000", "--dtype", "float32", "-o",
                              (WorkDir() / "r.csv").string()});
    EXPECT_EQ(csv.status, 2);
    EXPECT_NE(csv.err.find("--dtype float32: only NPY outputs take it"), std::string::npos) << csv.err;
    EXPECT_FALSE(fs::exists(WorkDir() / "r.csv"));
}

// ---- Failures: each names its reason ----------------------------------------

struct FailureCase {
    const char* name;
    std::string text;               // the input signal, one number a line
    std::vector<std::string> args;  // after "INPUT --rate 1000 -q"
    std::string says;               // the whole line after "kestrel-tf: INPUT: "
};

// Names the case in gtest's output, which would otherwise hold the bytes of the struct.
std::ostream& operator<<(std::ostream& os, const FailureCase& c) { return os << c.name; }

class FailureMessageTest : public KestrelTfTest,
                           public ::testing::WithParamInterface<FailureCase> {};

TEST_P(FailureMessageTest, SaysWhyInOneLine) {
    const FailureCase& c = GetParam();
    const fs::path input = WriteFile("in/signal.txt", c.text);
    // An output that is already there and can't be written to. It is made for each case, also for
    // those that don't use it, so that the cases need no set-up of their own.
    WriteFile("out/taken.npy", "old");
    fs::permissions(WorkDir() / "out/taken.npy", fs::perms::owner_read | fs::perms::group_read);
    const auto inWorkDir = [this](std::string text) {
        // The cases are built before any test has a folder, so they write WORK/ for it, and the
        // folder is put in here. The search starts over after each replacement, so it relies on
        // the folder's own path not containing WORK/.
        for (std::size_t at; (at = text.find("WORK/")) != std::string::npos;) {
            text.replace(at, 5, WorkDir().string() + "/");
        }
        return text;
    };
    std::vector<std::string> args = {input.string(), "--rate", "1000", "-q"};
    // The case's words go in front of the input, the last one first, because each insert is at the
    // very beginning. From wv, -o, X comes wv -o X INPUT --rate 1000 -q, with the method in the
    // first place, where the program looks for it.
    for (auto a = c.args.rbegin(); a != c.args.rend(); ++a) args.insert(args.begin(), inWorkDir(*a));
    const TfProcess r = Tf(args);
    EXPECT_EQ(r.status, 1);
    // The whole output is compared, so the reason has to come in one line with the input's name
    // and without the usage text.
    EXPECT_EQ(r.err, "kestrel-tf: " + input.string() + ": " + inWorkDir(c.says) + "\n");
}

std::string Repeated(const char* line, int times) {
    std::string text;
    for (int k = 0; k < times; k++) text += line;
    return text;
}

// The window begins a sentence with the reason, while here it follows a colon. The reason must not
// be empty, as its first character is replaced. The cast is there because std::tolower is
// undefined for a negative char.
std::string Lowered(std::string reason) {
    reason[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(reason[0])));
    return reason;
}

// The values of 1e300 are fine as input, but a product of two of them is beyond a double, so the
// result isn't finite. The large result is 20000 rows of 4096 columns, 81 920 000 values; a step
// of 2 halves that to 40 960 000, below the limit of 67 108 864. In the last case a file stands
// where a folder is needed, so the path can't be reached.
INSTANTIATE_TEST_SUITE_P(
    Reasons, FailureMessageTest,
    ::testing::Values(
        // The window's words for the same status (its second line).
        FailureCase{"ResultTooLargeToRepresent", Repeated("1e300\n-1e300\n", 32),
                    {"wv", "-o", "WORK/r.npy"},
                    "the Wigner-Ville distribution failed: " +
                        Lowered(SptStatusReason(SptResultNotFinite))},
        FailureCase{"TimeStepLongerThanTheSignal", Repeated("1\n", 64),
                    {"cone", "--time-step", "65", "-o", "WORK/r.npy"},
                    "the time step of 65 samples is longer than the signal's 64 samples: "
                    "lower --time-step"},
        FailureCase{"ResultTooLarge", Repeated("1\n", 20000),
                    {"wv", "--bins", "8192", "--time-step", "1", "-o", "WORK/r.npy"},
                    "The result would hold 81 920 000 values, more than 67 108 864: raise the "
                    "time step to 2 or more, or lower the sample count."},
        FailureCase{"ReadOnlyOutput", Repeated("1\n", 64), {"wv", "-o", "WORK/out/taken.npy"},
                    "cannot write WORK/out/taken.npy: it is read-only; taken.npy is left as it was"},
        FailureCase{"OutputIsAFolder", Repeated("1\n", 64), {"wv", "-o", "WORK/out/taken.npy/x.csv"},
                    "cannot write WORK/out/taken.npy/x.csv: it can not be reached: the folder does "
                    "not exist; nothing was written"}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

// ---- Under limits: one line and exit 1, never an abort -------------------


// Runs kestrel-tf with args under a limit of the resource to bytes (the
// limit set in the child between fork and exec), stderr to errFile.
TfProcess KestrelTfLimited(const std::vector<std::string>& args, int resource, rlim_t bytes,
                       const fs::path& errFile) {
    // The argument list is built before the fork: between fork and exec the child should do little
    // more than make system calls. The casts are for execv, which takes char* but doesn't change
    // the text, and the list has to end with a null pointer.
    const std::string program = KESTREL_TF_PROGRAM;
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // O_CLOEXEC closes this descriptor when the program starts. The copy that dup2 makes at number
    // 2 doesn't inherit the flag, so stderr stays open for it.
    const int err = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    TfProcess r;
    if (err < 0) return r;
    const pid_t child = fork();
    if (child == 0) {
        dup2(err, 2);
        const int null = open("/dev/null", O_WRONLY);
        if (null >= 0) dup2(null, 1);
        // A file grown past RLIMIT_FSIZE raises SIGXFSZ; ignored, the write
        // fails with EFBIG instead, as a full disk fails with ENOSPC.
        signal(SIGXFSZ, SIG_IGN);
        // Both the soft and the hard limit are set, so the program can't raise it again. Because
        // it is done in the child, the test process keeps its own limits.
        struct rlimit limit {bytes, bytes};
        // 120 and 121 are statuses that the tests don't expect from the program, so a failure to
        // set the limit or to start it can be told from a failure of the program. _exit leaves at
        // once, without running the test process's exit handlers or flushing its copied buffers in
        // the child.
        if (setrlimit(resource, &limit) != 0) _exit(120);
        execv(program.c_str(), argv.data());
        _exit(121);
    }
    close(err);
    int status = 0;
    // A failed fork is ruled out first, because waitpid with -1 would wait for any child at all.
    // In either case r keeps its status of -1.
    if (child < 0 || waitpid(child, &status, 0) != child) return r;
    // An abort on Linux is signal 6 and reads 1006, so a test that expects 1 shows at once that
    // the program was killed and did not exit by itself.
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
    r.err = ReadWholeFile(errFile);
    return r;
}

// Raw numbers are written as their rows are made, a few megabytes at a
// time: the file is the one the whole result gives, to the byte, for every
// method, over many blocks.
TEST_F(KestrelTfTest, StreamedNumbersAreTheWholeResultsToTheByte) {
    const int n = 65536;
    const fs::path input = WriteFile("in/long.txt", Numbers(n));
    std::vector<double> signal;
    // The signal is read back from the file and not computed again, because the text holds six
    // decimals and the program sees those rounded values. The empty piece after the last newline
    // is skipped.
    for (const std::string& line : SplitOn(ReadWholeFile(input), '\n')) {
        double v;
        if (!line.empty() && ParseExact(line, &v)) signal.push_back(v);
    }
    ASSERT_EQ(signal.size(), static_cast<std::size_t>(n));
    for (const TfMethod& m : TfMethods()) {
        SCOPED_TRACE(m.key);
        const fs::path streamed = WorkDir() / (std::string(m.key) + "-streamed.npy");
        // No parameter is given, so the program uses the method's defaults; the request built
        // below starts from the same defaults and adds the rate.
        ASSERT_EQ(Tf({m.key, input.string(), "--rate", "1000", "-q", "-o", streamed.string()}).status, 0)
            << ReadWholeFile(WorkDir() / "stderr.txt");

        TfRequest r = TfDefaultRequest(m.code);
        r.sampleRate = 1000;
        TfResult whole;
        ASSERT_NO_FATAL_FAILURE(MakeWholeResult(signal, r, &whole));
        const TfGeometry& g = whole.geometry;
        // Makes sure that the test tests something: the result has to be over 12 MiB, three times
        // 4 MiB, so that it is written in several blocks. For wv, 32768 rows of 128 doubles make
        // 32 MiB.
        ASSERT_GT(static_cast<long long>(g.rows) * g.columns * 8, 3 * (4LL << 20)) << "one block";
        const fs::path held = WorkDir() / (std::string(m.key) + "-held.npy");
        const ResultGrid grid{whole.values.get(), g.rows, g.columns, g.dx, g.dy};
        // The same values are written in one go from memory. The comparison after it covers the
        // file's header as well as the numbers, so the streaming writer has to know the final
        // shape before its first row.
        ASSERT_EQ(WriteResultNpy(held.c_str(), grid, DescribeResult(whole.request, "", "raw")), 0);
        EXPECT_TRUE(ReadWholeFile(streamed) == ReadWholeFile(held));
    }
}

// A result of 512 MiB (16 384 rows of 4 096 columns) under an address space
// of 400 MB: the program starts; in decibels, which need the whole result's
// maximum, the result cannot be had, and in a batch the file that does not
// fit fails while the others are written. The raw numbers are made a block
// of rows at a time as they are written: they fit.
TEST_F(KestrelTfTest, WithoutMemoryForTheResultAFileFailsWithItsReason) {
    // AddressSanitizer reserves far more address space than the limit allows, so the program could
    // not even start under it.
    if (kAddressSanitizer) GTEST_SKIP() << "no address-space limit under AddressSanitizer";
    const fs::path big = WriteFile("in/big.txt", Numbers(16384));
    const fs::path small = WriteFile("in/small.txt", Numbers(256));
    // 8192 bins give 4096 columns and a step of 1 gives a row per sample: 16384 x 4096 x 8 bytes
    // are 512 MiB. The small file makes 256 rows, 8 MiB, which fits. The big one comes first, so
    // the small one also shows that the program recovers from the failed allocation.
    const std::vector<std::string> args = {"wv", big.string(), small.string(), "--rate", "1000",
                                           "--bins", "8192", "--time-step", "1", "-q"};
    std::vector<std::string> decibels = args;
    decibels.insert(decibels.end(), {"--db", "-o", (WorkDir() / "out/").string()});
    // 400000 x 1024 bytes is enough for the program and its libraries to load, but less than the
    // result alone needs.
    const TfProcess r = KestrelTfLimited(decibels, RLIMIT_AS, 400000LL * 1024, WorkDir() / "stderr.txt");
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.err, "kestrel-tf: " + big.string() +
                         ": there is not enough memory for the result of 16384 x 4096 values "
                         "(512 MiB): raise --time-step, or lower --samples or --bins\n");
    EXPECT_TRUE(fs::exists(WorkDir() / "out/small.npy"));
    EXPECT_FALSE(fs::exists(WorkDir() / "out/big.npy"));

    std::vector<std::string> raw = args;
    raw.insert(raw.end(), {"-o", (WorkDir() / "raw/").string()});
    // The same two inputs under the same limit, this time without --db: no maximum is needed
    // before the first row is written, so the status is 0 for the batch as a whole.
    const TfProcess streamed = KestrelTfLimited(raw, RLIMIT_AS, 400000LL * 1024, WorkDir() / "stderr.txt");
    EXPECT_EQ(streamed.status, 0) << streamed.err;
    std::error_code ec;
    EXPECT_GT(fs::file_size(WorkDir() / "raw/big.npy", ec), 16384ull * 4096 * 8);
}

// A write that fails on its way (here at a limit on the file size, as on a
// full disk) says why in the system's words.
TEST_F(KestrelTfTest, AWriteThatFailsOnItsWaySaysWhy) {
    const fs::path input = WriteFile("in/signal.txt", Numbers(4096));
    const fs::path out = WorkDir() / "r.csv";
    // 4096 bytes are far less than the CSV of 2048 rows needs, so the write starts and fails part
    // of the way. The limit holds for stderr.txt as well, where the one line of the message fits
    // easily.
    const TfProcess r = KestrelTfLimited({"wv", input.string(), "--rate", "1000", "-q", "-o", out.string()},
                                     RLIMIT_FSIZE, 4096, WorkDir() / "stderr.txt");
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.err, "kestrel-tf: " + input.string() + ": cannot write " + out.string() +
                         ": it could not be written: the file is larger than this program may "
                         "write; nothing was written\n");
    // What was written before the limit has to be gone too: a cut file under the output's name
    // could be taken for a result.
    EXPECT_FALSE(fs::exists(out));
}

// The window's rule for a window longer than the transform, with one note.
TEST(KestrelTfOptions, FftSizeIsRaisedToALongerWindowWithANote) {
    TfOptions o;
    std::string out, err;
    const char* longer[] = {"kestrel-tf", "stft", "a.txt", "-o", "a.npy", "--window-length",
                            "1024", "--fft-size", "256"};
    ASSERT_EQ(ParseTfOptions(9, longer, &o, &out, &err), kOptionsRun);
    EXPECT_EQ(o.request.fftSize, 1024);
    EXPECT_EQ(err,
              "kestrel-tf: --fft-size: FFT size raised from 256 to 1024, the window length, so "
              "that the window is not folded\n");
    const char* shorter[] = {"kestrel-tf", "stft", "a.txt", "-o", "a.npy", "--window-length",
                             "128", "--fft-size", "256"};
    // err still holds the note from the first parse. It is emptied here so that the comparison
    // below shows whether the second parse wrote anything.
    err.clear();
    ASSERT_EQ(ParseTfOptions(9, shorter, &o, &out, &err), kOptionsRun);
    // A window shorter than the transform is no reason for a change: 128 fits into 256, and the
    // size stays as given without a note.
    EXPECT_EQ(o.request.fftSize, 256);
    EXPECT_EQ(err, "");
}

TEST(KestrelTfProgress, BarShowsDoneTotalFileAndTimeLeft) {
    EXPECT_EQ(TfProgress::Line(0, 4, "/d/a.txt", 0, 8), "[--------] 0/4  a.txt  0:00");
    // One of four files done fills 2 of the 8 places. It took 5 seconds, so the three that are
    // left are estimated at 15. With nothing done, as in the line before, there is nothing to
    // estimate from, and no time left is shown.
    EXPECT_EQ(TfProgress::Line(1, 4, "/d/b.txt", 5, 8),
              "[##------] 1/4  b.txt  0:05, about 0:15 left");
    // 3725 seconds are 1 hour, 2 minutes and 5 seconds; the hours appear only when there are some.
    // With the last file done, the file name and the estimate are dropped.
    EXPECT_EQ(TfProgress::Line(4, 4, "/d/d.txt", 3725, 8), "[########] 4/4  1:02:05");
}

// One long file moves the bar by its kernel's rows, and the estimate with it.
TEST(KestrelTfProgress, AFileUnderWayFillsTheBarByItsRows) {
    EXPECT_EQ(TfProgress::Line(0, 1, "/d/long.wav", 10, 8, 0.25),
              "[##------] 0/1  long.wav 25%  0:10, about 0:30 left");
    // The last argument is the share of the current file, but the percentage shown is that of the
    // whole batch: one file and a half out of two make 75 %, or 6 of 8 places. 30 seconds for
    // three quarters leave 10 for the rest.
    EXPECT_EQ(TfProgress::Line(1, 2, "/d/b.txt", 30, 8, 0.5),
              "[######--] 1/2  b.txt 75%  0:30, about 0:10 left");
    EXPECT_EQ(TfProgress::Line(0, 1, "/d/a.txt", 0, 8, 0), "[--------] 0/1  a.txt  0:00");
}

// Outputs that would replace an input, by its own name, through a link or a
// hard link, or as an NPY's sidecar, are refused for that input (exit 1, the
// input as it was); the others of the batch are written.
class KestrelTfOutputTest : public KestrelTfTest {
protected:
    void SetUp() override {
        // The base class goes first, as the folders and files below are made inside the WorkDir()
        // it provides.
        KestrelTfTest::SetUp();
        fs::create_directories(WorkDir() / "rec");
        fs::copy_file(Sample(kChirp), WorkDir() / "rec/sig.csv");
        // A signal under the name that the sidecar of sig.npy would get. Its ending doesn't matter
        // to the reader: the content is the same list of numbers as in sig.csv.
        fs::copy_file(Sample(kChirp), WorkDir() / "rec/sig.json");
        fs::copy_file(Sample(kTones), WorkDir() / "rec/other.txt");
        // A symbolic link's target is resolved from the folder that the link is in, so it is
        // sig.csv and not rec/sig.csv. The hard link below is made from the full path and is the
        // same file under a second name, with nothing in the name to show it.
        fs::create_symlink("sig.csv", WorkDir() / "rec/link.csv");
        fs::create_hard_link(WorkDir() / "rec/sig.csv", WorkDir() / "rec/hard.csv");
        original_ = ReadWholeFile(Sample(kChirp));
    }
    std::string At(const std::string& name) { return (WorkDir() / name).string(); }
    std::string original_;
};

struct SameFileCase {
    const char* name;
    std::vector<const char*> args;  // after the method; paths (with a '/') under WorkDir()
    const char* refused;            // the message's "will not write X: ..." tail
    // Files that have to exist after the run, for the inputs of the batch that were not refused.
    std::vector<const char*> written;
};

// A case is named by its name in test listings.
void PrintTo(const SameFileCase& c, std::ostream* os) { *os << c.name; }

class KestrelTfInputAsOutput : public KestrelTfOutputTest,
                               public ::testing::WithParamInterface<SameFileCase> {};

TEST_P(KestrelTfInputAsOutput, IsRefusedAndTheInputLeftAsItWas) {
    const SameFileCase& c = GetParam();
    std::vector<std::string> args{"stft", "--samples", "1024", "--rate", "1000", "-q"};
    // A word with a slash is taken as a path and put under WorkDir(); options and plain words such
    // as csv go through as they are. A path in a case therefore needs its slash, even if it is
    // only the one at the end of rec/.
    for (const char* a : c.args) args.push_back(std::strchr(a, '/') ? At(a) : a);
    const TfProcess r = Tf(args);
    EXPECT_EQ(r.status, 1) << r.err;
    std::string refused = c.refused;
    // Each @ in the expected text stands for WorkDir() and a slash, since the folder isn't known
    // when the cases are built. The search starts over each time, so the folder's path must not
    // contain an @ itself.
    for (std::size_t at; (at = refused.find('@')) != std::string::npos;) {
        refused.replace(at, 1, WorkDir().string() + "/");
    }
    EXPECT_NE(r.err.find(refused), std::string::npos) << r.err << "\nwanted: " << refused;
    for (const char* input : {"rec/sig.csv", "rec/sig.json", "rec/other.txt"}) {
        // sig.csv and sig.json hold the chirp and other.txt the two tones, so a result or a
        // sidecar written over one of them matches neither text.
        EXPECT_TRUE(ReadWholeFile(WorkDir() / input) == original_ ||
                    ReadWholeFile(WorkDir() / input) == ReadWholeFile(Sample(kTones)))
            << input << " was replaced";
    }
    // The link must still be a link: a program that writes a new file and renames it onto the
    // output's name would leave the input as it was but turn the link into a plain file.
    EXPECT_TRUE(fs::is_symlink(WorkDir() / "rec/link.csv"));
    for (const char* name : c.written) EXPECT_TRUE(fs::exists(WorkDir() / name)) << name;
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, KestrelTfInputAsOutput,
    ::testing::Values(
        SameFileCase{"ItsOwnName", {"rec/sig.csv", "-o", "rec/sig.csv"},
                     "will not write @rec/sig.csv: it is the input @rec/sig.csv (the same file), "
                     "which is left as it was",
                     {}},
        SameFileCase{"ALink", {"rec/sig.csv", "-o", "rec/link.csv"},
                     "will not write @rec/link.csv: it is the input @rec/sig.csv",
                     {}},
        SameFileCase{"AHardLink", {"rec/sig.csv", "-o", "rec/hard.csv"},
                     "will not write @rec/hard.csv: it is the input @rec/sig.csv",
                     {}},
        SameFileCase{"TheSidecar", {"rec/sig.json", "-o", "rec/sig.npy"},
                     "will not write @rec/sig.npy: its sidecar @rec/sig.json is the input "
                     "@rec/sig.json",
                     {}},
        // rec/other.txt goes on to rec/other.csv.
        SameFileCase{"InABatch",
                     {"--format", "csv", "rec/sig.csv", "rec/other.txt", "-o", "rec/"},
                     "@rec/sig.csv: will not write @rec/sig.csv: it is the input @rec/sig.csv",
                     {"rec/other.csv"}}),
    [](const ::testing::TestParamInfo<SameFileCase>& info) { return info.param.name; });

// The sidecar records the detrending, or that there was none.
TEST_F(KestrelTfOutputTest, TheSidecarRecordsTheDetrending) {
    const std::vector<std::string> base{"stft", At("rec/sig.csv"), "--samples", "1024",
                                        "--rate", "1000", "-q"};
    std::vector<std::string> plain = base, detrended = base;
    // The two runs differ in the detrending options alone, so the difference between their
    // sidecars comes from these.
    plain.insert(plain.end(), {"-o", At("plain.npy")});
    detrended.insert(detrended.end(), {"--detrend", "db4", "--level", "0.25", "--extension",
                                       "periodic", "-o", At("detrended.npy")});
    ASSERT_EQ(Tf(plain).status, 0) << ReadWholeFile(WorkDir() / "stderr.txt");
    ASSERT_EQ(Tf(detrended).status, 0) << ReadWholeFile(WorkDir() / "stderr.txt");
    // Without detrending the key is there with null, so that a reader can tell a result without it
    // from a sidecar that doesn't mention it.
    EXPECT_NE(ReadWholeFile(WorkDir() / "plain.json").find("\"detrending\": null,"),
              std::string::npos);
    const std::string json = ReadWholeFile(WorkDir() / "detrended.json");
    EXPECT_NE(json.find("\"detrending\": {\"wavelet\": \"db4\", \"level\": 0.25, "
                        "\"extension\": \"periodic\"},"),
              std::string::npos)
        << json;
}

// An output that cannot be written (a read-only file) leaves every file that
// was there, the NPY's pair included, and the message says why and what was
// kept.
TEST_F(KestrelTfOutputTest, AnOutputThatCannotBeWrittenSaysWhatWasKept) {
    struct Case {
        const char* output;
        std::vector<const char*> there;  // files there before, the last one read-only
        const char* told;
    };
    const Case cases[] = {
        {"pair.npy", {"pair.npy", "pair.json"},
         "its sidecar @pair.json is read-only; pair.npy and pair.json are left as they were"},
        {"locked.png", {"locked.png"}, "it is read-only"},
    };
    for (const Case& c : cases) {
        // The stream is a temporary and closes at the end of the statement, so the text is in the
        // file before its permissions are taken away below.
        for (const char* name : c.there) std::ofstream(WorkDir() / name) << "earlier " << name;
        // For the pair this locks the sidecar and leaves the array writable. The program therefore
        // has to look at both before it replaces either, or the new array would stand beside the
        // old sidecar.
        fs::permissions(WorkDir() / c.there.back(), fs::perms::owner_read);
        const TfProcess r = Tf({"stft", At("rec/sig.csv"), "--samples", "1024", "--rate", "1000", "-q",
                            "-o", At(c.output)});
        EXPECT_EQ(r.status, 1) << c.output;
        std::string told = c.told;
        // A text has at most one @ here, so a single replacement is enough; the second case has
        // none.
        if (told.find('@') != std::string::npos) told.replace(told.find('@'), 1, WorkDir().string() + "/");
        EXPECT_NE(r.err.find("cannot write " + At(c.output) + ": " + told), std::string::npos)
            << r.err;
        for (const char* name : c.there) {
            // Compares the content, not just the presence, of each file: an output that was
            // emptied before the failure would still exist.
            EXPECT_EQ(ReadWholeFile(WorkDir() / name), std::string("earlier ") + name);
        }
    }
}

// Two kestrel-tf writing one output at once (each its own shape: a time
// step of 1 or of 2) leave the pair of one of them, never a mix.
TEST_F(KestrelTfOutputTest, TwoProgramsWritingOneOutputNeverLeaveAMixedPair) {
    const std::string out = At("same.npy");
    std::string both;
    for (const char* step : {"1", "2"}) {
        std::string command = Quoted(KESTREL_TF_PROGRAM);
        for (const std::string& a : {std::string("stft"), At("rec/sig.csv"), std::string("--samples"),
                                     std::string("1024"), std::string("--rate"), std::string("1000"),
                                     std::string("-q"), std::string("--time-step"), std::string(step),
                                     std::string("-o"), out}) {
            command += " " + Quoted(a);
        }
        // The & puts each program in the background, so the shell starts the second without
        // waiting for the first.
        both += command + " 2>/dev/null & ";
    }
    // Waits for both programs before the shell returns. Without operands, wait gives 0 whatever
    // the programs' own statuses are, so the outcome is judged from the files below.
    both += "wait";
    // Which program comes last is a matter of chance, so one round would prove little. From the
    // second round on, both also replace a pair that is already there.
    for (int round = 0; round < 12; round++) {
        ASSERT_EQ(std::system(both.c_str()), 0);
        const ReadResult r = ReadResultNpy(out, At("same.json"));
        ASSERT_TRUE(r.ok) << "round " << round << ": " << r.why;
        const std::string json = ReadWholeFile(At("same.json"));
        // The steps of 1 and 2 give 1024 samples different numbers of rows, so an array from one
        // program beside the sidecar of the other shows as a shape that doesn't match.
        ASSERT_NE(json.find("\"shape\": [" + std::to_string(r.rows) + ", " +
                            std::to_string(r.columns) + "]"),
                  std::string::npos)
            << "round " << round << ": an array of " << r.rows << " rows with the sidecar\n"
            << json.substr(0, 300);
    }
}

}  // namespace
