// kestrel-tf against the window: the same numbers to the last bit and the
// same picture for every method; batches, failures, exit statuses, -j.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "analysis/result_export.h"
#include "app/kestrel_tf/options.h"
#include "app/kestrel_tf/tf_progress.h"
#include "tests/analysis/tf_fixture.h"
#include "tests/support/result_readers.h"

namespace fs = std::filesystem;

namespace {

struct TfRun {
    int status = -1;
    std::string err;
};

std::string Quoted(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// Runs kestrel-tf with args; its exit status and what it wrote on stderr.
TfRun KestrelTf(const std::vector<std::string>& args, const fs::path& errFile) {
    std::string command = Quoted(KESTREL_TF_PROGRAM);
    for (const std::string& a : args) command += " " + Quoted(a);
    command += " 2>" + Quoted(errFile.string()) + " >/dev/null";
    TfRun r;
    const int raw = std::system(command.c_str());
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.err = ReadWholeFile(errFile);
    return r;
}

struct SampleFile {
    const char* name;
    int samples;
    double rate;
};
const SampleFile kChirp{"chirp_1024_1000Hz.txt", 1024, 1000};
const SampleFile kTones{"two_tones_1024_1000Hz.txt", 1024, 1000};
const SampleFile kAtoms{"gauss_atoms_512_500Hz.txt", 512, 500};

class KestrelTfTest : public TfTest {
protected:
    fs::path Sample(const SampleFile& f) { return fs::path(KESTREL_DATA_DIR) / "Data" / f.name; }
    TfRun Tf(std::vector<std::string> args) { return KestrelTf(args, WorkDir() / "stderr.txt"); }
    std::vector<std::string> Args(const char* method, const SampleFile& f) {
        return {method, Sample(f).string(), "--samples", std::to_string(f.samples), "--rate",
                std::to_string(static_cast<int>(f.rate)), "-q"};
    }
    // The window reads the file and computes the method with its defaults.
    void WindowComputes(int method, const SampleFile& f, int decibel) {
        SetCtrlVal(panelHandle, PANEL_NUM_SAMPLES, f.samples);
        SetCtrlVal(panelHandle, PANEL_SAMPLE_RATE, f.rate);
        seam::QueueFileDialog(1, Sample(f).string());
        seam::SendEvent(panelHandle, PANEL_READ, EVENT_COMMIT);
        SetCtrlVal(panelHandle, PANEL_DB_SWITCH, decibel);
        seam::SendEvent(panelHandle, PANEL_DB_SWITCH, EVENT_COMMIT);
        Compute(method);
        ASSERT_TRUE(seam::Messages().empty()) << seam::Messages()[0].text;
    }
    void WindowExports(int graph, int format, const fs::path& path, int raw, int width = 1600) {
        seam::QueueExportDialog(ExportChoiceOf(graph, format, path, raw, width));
        seam::SendEvent(panelHandle, PANEL_EXPORT, EVENT_COMMIT);
        seam::WaitForJobs();  // a raw export runs off the event loop
    }
    static void ExpectSame(const ReadResult& a, const ReadResult& b, const char* what) {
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
    std::vector<std::string> raw = Args(p.key, p.file);
    raw.insert(raw.end(), {"-o", (WorkDir() / "tf-raw.npy").string()});
    ASSERT_EQ(Tf(raw).status, 0) << ReadWholeFile(WorkDir() / "stderr.txt");
    std::vector<std::string> db = Args(p.key, p.file);
    db.insert(db.end(), {"--db", "-o", (WorkDir() / "tf-db.csv").string()});
    ASSERT_EQ(Tf(db).status, 0) << ReadWholeFile(WorkDir() / "stderr.txt");

    WindowComputes(p.method, p.file, 1);
    WindowExports(0, VAL_EXPORT_NPY, WorkDir() / "window-raw.npy", 1);
    WindowExports(0, VAL_EXPORT_CSV, WorkDir() / "window-db.csv", 0);
    ASSERT_TRUE(seam::Messages().empty());

    ExpectSame(ReadResultNpy(WorkDir() / "tf-raw.npy", WorkDir() / "tf-raw.json"),
               ReadResultNpy(WorkDir() / "window-raw.npy", WorkDir() / "window-raw.json"), "raw");
    const ReadResult shown = ReadResultCsv(WorkDir() / "tf-db.csv");
    ExpectSame(shown, ReadResultCsv(WorkDir() / "window-db.csv"), "dB");
    ASSERT_EQ(shown.values.size(), static_cast<std::size_t>(rows) * columns);
    for (std::size_t k = 0; k < shown.values.size(); k++) {
        ASSERT_TRUE(SameBits(shown.values[k], Spectrogram[k])) << k;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Methods, SameNumbersTest,
    ::testing::Values(MethodOnFile{1, "gabor", kChirp}, MethodOnFile{2, "stft", kChirp},
                      MethodOnFile{2, "stft", kAtoms}, MethodOnFile{3, "wv", kTones},
                      MethodOnFile{4, "cw", kTones}, MethodOnFile{5, "cone", kChirp},
                      MethodOnFile{5, "cone", kAtoms}),
    [](const ::testing::TestParamInfo<MethodOnFile>& info) {
        return std::string(info.param.key) + "_" + std::to_string(info.param.file.samples) + "_" +
               std::to_string(static_cast<int>(info.param.file.rate)) + "Hz";
    });

// The scale, the decibel range and the colour map as the window's Range (dB)
// and Colours hold them: the PNG is the window's export byte for byte.
struct PictureCase {
    int decibel;
    double range;
    const char* colours;
    const char* negative = nullptr;  // --negative, and the panel's ring to match
};

class SamePictureTest : public KestrelTfTest, public ::testing::WithParamInterface<PictureCase> {};

TEST_P(SamePictureTest, PngIsTheWindowsExportAtTheSameSize) {
    const PictureCase p = GetParam();
    std::vector<std::string> args = Args("cw", kTones);
    args.insert(args.end(), {"--width", "900", "--range", ExactNumber(p.range), "--colours",
                             p.colours, "-o", (WorkDir() / "tf.png").string()});
    if (p.decibel) args.push_back("--db");
    if (p.negative != nullptr) args.insert(args.end(), {"--negative", p.negative});
    ASSERT_EQ(Tf(args).status, 0) << ReadWholeFile(WorkDir() / "stderr.txt");
    if (p.negative != nullptr) {
        SetCtrlVal(panelHandle, PANEL_NEGATIVE, std::string(p.negative) == "magnitude" ? 1 : 0);
    }
    SetCtrlVal(panelHandle, PANEL_DB_RANGE, p.range);
    ASSERT_EQ(SetCtrlVal(panelHandle, PANEL_COLORS, p.colours), 0);
    WindowComputes(4, kTones, p.decibel);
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
                             return std::string(info.param.decibel ? "dB_" : "linear_") +
                                    std::to_string(static_cast<int>(info.param.range)) + "_" +
                                    info.param.colours +
                                    (info.param.negative ? std::string("_") + info.param.negative
                                                         : std::string());
                         });

// Values of 0 or below by magnitude: the decibels are the window's to the
// last bit, and differ from those at the floor.
TEST_F(KestrelTfTest, NegativeByMagnitudeGivesTheWindowsDecibels) {
    std::vector<std::string> args = Args("wv", kTones);
    args.insert(args.end(), {"--db", "--negative", "magnitude", "-o",
                             (WorkDir() / "magnitude.csv").string()});
    ASSERT_EQ(Tf(args).status, 0) << ReadWholeFile(WorkDir() / "stderr.txt");
    args = Args("wv", kTones);
    args.insert(args.end(), {"--db", "-o", (WorkDir() / "floor.csv").string()});
    ASSERT_EQ(Tf(args).status, 0) << ReadWholeFile(WorkDir() / "stderr.txt");
    SetCtrlVal(panelHandle, PANEL_NEGATIVE, 1);
    WindowComputes(3, kTones, 1);
    const ReadResult magnitude = ReadResultCsv(WorkDir() / "magnitude.csv");
    const ReadResult floor = ReadResultCsv(WorkDir() / "floor.csv");
    ASSERT_TRUE(magnitude.ok && floor.ok);
    ASSERT_EQ(magnitude.values.size(), static_cast<std::size_t>(rows) * columns);
    int differ = 0;
    for (std::size_t k = 0; k < magnitude.values.size(); k++) {
        ASSERT_TRUE(SameBits(magnitude.values[k], Spectrogram[k])) << k;
        differ += magnitude.values[k] != floor.values[k];
    }
    EXPECT_GT(differ, 0);
}

// The program prints the note once and computes with the raised size.
TEST_F(KestrelTfTest, LongerWindowRaisesTheFftSizeWithOneLineOnStderr) {
    std::vector<std::string> args = Args("stft", kChirp);
    args.insert(args.end(), {"--window-length", "512", "--fft-size", "128", "-o",
                             (WorkDir() / "raised.csv").string()});
    const TfRun run = Tf(args);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err,
              "kestrel-tf: --fft-size: FFT size raised from 128 to 512, the window length, so "
              "that the window is not folded\n");
    const ReadResult raised = ReadResultCsv(WorkDir() / "raised.csv");
    ASSERT_TRUE(raised.ok) << raised.why;
    EXPECT_EQ(raised.columns, 256);
}

// The range and the colours reach the picture: each changes the PNG.
TEST_F(KestrelTfTest, RangeAndColoursChangeThePng) {
    const auto png = [&](const char* name, std::vector<std::string> extra) {
        std::vector<std::string> args = Args("cw", kTones);
        args.insert(args.end(), {"--width", "600", "--db", "-o", (WorkDir() / name).string()});
        args.insert(args.end(), extra.begin(), extra.end());
        EXPECT_EQ(Tf(args).status, 0) << ReadWholeFile(WorkDir() / "stderr.txt");
        return ReadWholeFile(WorkDir() / name);
    };
    const std::string defaults = png("defaults.png", {});
    EXPECT_EQ(defaults, png("named.png", {"--range", "80", "--colours", "rainbow"}))
        << "the defaults are not a range of 80 dB in rainbow";
    EXPECT_NE(defaults, png("narrow.png", {"--range", "20"}));
    EXPECT_NE(defaults, png("grey.png", {"--colours", "grey"}));
}

TEST_F(KestrelTfTest, ABatchWithOneBadFileWritesTheOthersAndExitsOne) {
    const fs::path bad = WriteFile("in/broken.txt", "1\n2\nthree\n");
    std::vector<std::string> args = {"stft", Sample(kChirp).string(), bad.string(),
                                     Sample(kTones).string(), "--format", "csv", "-o",
                                     (WorkDir() / "out/").string()};
    const TfRun r = Tf(args);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(fs::exists(WorkDir() / "out/chirp_1024_1000Hz.csv"));
    EXPECT_TRUE(fs::exists(WorkDir() / "out/two_tones_1024_1000Hz.csv"));
    EXPECT_FALSE(fs::exists(WorkDir() / "out/broken.csv"));
    int lines = 0;
    for (char c : r.err) lines += c == '\n';
    EXPECT_EQ(lines, 1) << r.err;
    EXPECT_NE(r.err.find(bad.string() + ": "), std::string::npos) << r.err;
    int entries = 0;
    for (const auto& e : fs::directory_iterator(WorkDir() / "out")) entries++, (void)e;
    EXPECT_EQ(entries, 2) << "no temporary or partial file";
}

TEST_F(KestrelTfTest, BadOptionsExitTwoWithTheUsageLine) {
    const std::string chirp = Sample(kChirp).string();
    const std::string out = (WorkDir() / "r.npy").string();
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
        {"stft", chirp, "-o", (WorkDir() / "r.png").string(), "--colours", "no-such-map"},
    };
    for (const auto& args : cases) {
        std::string shown;
        for (const auto& a : args) shown += a + " ";
        const TfRun r = Tf(args);
        EXPECT_EQ(r.status, 2) << shown;
        EXPECT_NE(r.err.find("Usage: kestrel-tf METHOD"), std::string::npos) << shown << r.err;
    }
    EXPECT_FALSE(fs::exists(out));
}

TEST_F(KestrelTfTest, TwoJobsWriteTheSameFilesAsOne) {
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
        args.insert(args.end(), {"--samples", "512", "-j", jobs, "-o",
                                 (WorkDir() / ("j" + std::string(jobs) + "/")).string()});
        ASSERT_EQ(Tf(args).status, 0) << ReadWholeFile(WorkDir() / "stderr.txt");
    }
    int compared = 0;
    for (const auto& e : fs::directory_iterator(WorkDir() / "j1")) {
        const fs::path twin = WorkDir() / "j2" / e.path().filename();
        EXPECT_TRUE(ReadWholeFile(e.path()) == ReadWholeFile(twin)) << e.path().filename();
        compared++;
    }
    EXPECT_EQ(compared, 8);  // four arrays and their sidecars
}

TEST(KestrelTfOptions, DefaultsAreThePanelsAndHelpListsThem) {
    TfOptions o;
    std::string out, err;
    const char* stft[] = {"kestrel-tf", "stft", "a.txt", "-o", "a.npy"};
    ASSERT_EQ(ParseTfOptions(5, stft, &o, &out, &err), kOptionsRun) << err;
    EXPECT_EQ(o.method, 2);
    EXPECT_EQ(o.winLength, 64);
    EXPECT_EQ(o.winType, 1);
    EXPECT_EQ(o.fftSize, 256);
    EXPECT_EQ(o.timeStep, 2);
    const char* gabor[] = {"kestrel-tf", "gabor", "a.txt", "-o", "a.npy"};
    ASSERT_EQ(ParseTfOptions(5, gabor, &o, &out, &err), kOptionsRun) << err;
    EXPECT_EQ(o.winLength, 128);
    EXPECT_EQ(o.order, 2);
    EXPECT_EQ(o.variance, 166.5);
    const char* cw[] = {"kestrel-tf", "cw", "a.txt", "-o", "a.npy", "--real"};
    ASSERT_EQ(ParseTfOptions(6, cw, &o, &out, &err), kOptionsRun) << err;
    EXPECT_EQ(o.bins, 256);
    EXPECT_EQ(o.alpha, 0.000001);
    EXPECT_EQ(o.analytic, 0);
    const char* help[] = {"kestrel-tf", "--help"};
    ASSERT_EQ(ParseTfOptions(2, help, &o, &out, &err), kOptionsShown);
    for (const char* listed : {"--bins INT:INT in [2 - 1048576]=256", "--variance", "samples^2",
                               "--rate", "Hz", "--width", "pixels", "=1600", "--range", "=80"}) {
        EXPECT_NE(out.find(listed), std::string::npos) << listed;
    }
}

// The window's rule for a window longer than the transform, with one note.
TEST(KestrelTfOptions, FftSizeIsRaisedToALongerWindowWithANote) {
    TfOptions o;
    std::string out, err;
    const char* longer[] = {"kestrel-tf", "stft", "a.txt", "-o", "a.npy", "--window-length",
                            "1024", "--fft-size", "256"};
    ASSERT_EQ(ParseTfOptions(9, longer, &o, &out, &err), kOptionsRun);
    EXPECT_EQ(o.fftSize, 1024);
    EXPECT_EQ(err,
              "kestrel-tf: --fft-size: FFT size raised from 256 to 1024, the window length, so "
              "that the window is not folded\n");
    const char* shorter[] = {"kestrel-tf", "stft", "a.txt", "-o", "a.npy", "--window-length",
                             "128", "--fft-size", "256"};
    err.clear();
    ASSERT_EQ(ParseTfOptions(9, shorter, &o, &out, &err), kOptionsRun);
    EXPECT_EQ(o.fftSize, 256);
    EXPECT_EQ(err, "");
}

TEST(KestrelTfProgress, BarShowsDoneTotalFileAndTimeLeft) {
    EXPECT_EQ(TfProgress::Line(0, 4, "/d/a.txt", 0, 8), "[--------] 0/4  a.txt  0:00");
    EXPECT_EQ(TfProgress::Line(1, 4, "/d/b.txt", 5, 8),
              "[##------] 1/4  b.txt  0:05, about 0:15 left");
    EXPECT_EQ(TfProgress::Line(4, 4, "/d/d.txt", 3725, 8), "[########] 4/4  1:02:05");
}

// Outputs that would replace an input, by its own name, through a link or a
// hard link, or as an NPY's sidecar, are refused for that input (exit 1, the
// input as it was); the others of the batch are written.
class KestrelTfOutputTest : public KestrelTfTest {
protected:
    void SetUp() override {
        KestrelTfTest::SetUp();
        fs::create_directories(WorkDir() / "rec");
        fs::copy_file(Sample(kChirp), WorkDir() / "rec/sig.csv");
        fs::copy_file(Sample(kChirp), WorkDir() / "rec/sig.json");
        fs::copy_file(Sample(kTones), WorkDir() / "rec/other.txt");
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
    std::vector<const char*> written;
};

// A case is named by its name in test listings.
void PrintTo(const SameFileCase& c, std::ostream* os) { *os << c.name; }

class KestrelTfInputAsOutput : public KestrelTfOutputTest,
                               public ::testing::WithParamInterface<SameFileCase> {};

TEST_P(KestrelTfInputAsOutput, IsRefusedAndTheInputLeftAsItWas) {
    const SameFileCase& c = GetParam();
    std::vector<std::string> args{"stft", "--samples", "1024", "--rate", "1000", "-q"};
    for (const char* a : c.args) args.push_back(std::strchr(a, '/') ? At(a) : a);
    const TfRun r = Tf(args);
    EXPECT_EQ(r.status, 1) << r.err;
    std::string refused = c.refused;
    for (std::size_t at; (at = refused.find('@')) != std::string::npos;) {
        refused.replace(at, 1, WorkDir().string() + "/");
    }
    EXPECT_NE(r.err.find(refused), std::string::npos) << r.err << "\nwanted: " << refused;
    for (const char* input : {"rec/sig.csv", "rec/sig.json", "rec/other.txt"}) {
        EXPECT_TRUE(ReadWholeFile(WorkDir() / input) == original_ ||
                    ReadWholeFile(WorkDir() / input) == ReadWholeFile(Sample(kTones)))
            << input << " was replaced";
    }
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
    plain.insert(plain.end(), {"-o", At("plain.npy")});
    detrended.insert(detrended.end(), {"--detrend", "db4", "--level", "0.25", "--extension",
                                       "periodic", "-o", At("detrended.npy")});
    ASSERT_EQ(Tf(plain).status, 0) << ReadWholeFile(WorkDir() / "stderr.txt");
    ASSERT_EQ(Tf(detrended).status, 0) << ReadWholeFile(WorkDir() / "stderr.txt");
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
         "pair.json is read-only; pair.npy and pair.json are left as they were"},
        {"locked.png", {"locked.png"},
         "locked.png is read-only; a file that was there is left as it was"},
    };
    for (const Case& c : cases) {
        for (const char* name : c.there) std::ofstream(WorkDir() / name) << "earlier " << name;
        fs::permissions(WorkDir() / c.there.back(), fs::perms::owner_read);
        const TfRun r = Tf({"stft", At("rec/sig.csv"), "--samples", "1024", "--rate", "1000", "-q",
                            "-o", At(c.output)});
        EXPECT_EQ(r.status, 1) << c.output;
        EXPECT_NE(r.err.find("cannot write " + At(c.output) + ": " + c.told), std::string::npos)
            << r.err;
        for (const char* name : c.there) {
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
        both += command + " 2>/dev/null & ";
    }
    both += "wait";
    for (int round = 0; round < 12; round++) {
        ASSERT_EQ(std::system(both.c_str()), 0);
        const ReadResult r = ReadResultNpy(out, At("same.json"));
        ASSERT_TRUE(r.ok) << "round " << round << ": " << r.why;
        const std::string json = ReadWholeFile(At("same.json"));
        ASSERT_NE(json.find("\"shape\": [" + std::to_string(r.rows) + ", " +
                            std::to_string(r.columns) + "]"),
                  std::string::npos)
            << "round " << round << ": an array of " << r.rows << " rows with the sidecar\n"
            << json.substr(0, 300);
    }
}

}  // namespace
