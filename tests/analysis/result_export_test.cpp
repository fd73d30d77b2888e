// Export through the handler: the numbers of a computed result (as displayed
// and raw) and pictures of the image and the graphs, through the export
// dialog; refusals and failed writes.
#include "analysis/result_export.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <chrono>
#include <string>
#include <vector>

#include "analysis/tf_compute.h"
#include "analysis/tf_display.h"
#include "analysis/time_frequency.h"
#include "tests/analysis/tf_fixture.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/result_readers.h"

namespace fs = std::filesystem;

namespace {

// Computes a result from a 256-sample chirp, answers the export dialog from a queue, presses
// Export and reads the written files back. The numbers are compared with the matrix in
// Spectrogram, whose size is rows by columns, either as it stands or passed through the display's
// scale. Pictures are checked by their headers, sizes and a few words of text. The remaining tests
// cover what the dialog is offered, exports that are refused or cut short, and an export made
// during a computation. The answer has to be queued before the button event, because a dialog that
// finds none counts as unexpected.
const double kRate = 1000.0;

class ExportTest : public TfTest {
protected:
    // The base fixture has to be set up before the signal can be loaded. No result is computed
    // here, so a test that needs one calls Compute itself.
    void SetUp() override {
        TfTest::SetUp();
        LoadSignal(Chirp(256, kRate), kRate);
    }
    // Export, as chosen in the dialog, and the end of a raw export (it runs
    // off the event loop).
    void Export(const ExportChoice& choice) {
        seam::QueueExportDialog(choice);
        seam::SendEvent(panelHandle, PANEL_EXPORT, EVENT_COMMIT);
        // Without this wait a test could read a raw export before it is completely written.
        seam::WaitForJobs();
    }
    // The values the window keeps, as the kernel left them.
    std::vector<double> Kept() const {
        // The cast comes before the product, so that it is formed in 64 bits. The vector is a copy
        // and keeps its values when the window's matrix changes later.
        return {Spectrogram, Spectrogram + static_cast<long long>(rows) * columns};
    }
    // The same as the display shows them.
    std::vector<double> Shown() const {
        // Uses the scale the panel has at the moment of the call, so take it before touching the
        // scale controls again.
        std::vector<double> shown = Kept();
        const TfDisplayScale scale = ShownDisplayScale();
        for (double& v : shown) v = TfShownValue(scale, v);
        return shown;
    }
    void ExpectOnTheImageAxes(const ReadResult& r) {
        ASSERT_TRUE(r.ok) << r.why;
        // The sizes are checked before the loops, which index the file's axes by the window's rows
        // and columns.
        ASSERT_EQ(r.rows, rows);
        ASSERT_EQ(r.columns, columns);
        // The image places row i at i·dx and column j at j·dy.
        const seam::Plot image = Plots(PANEL_TF_GRAPH).at(0);
        for (int i = 0; i < rows; i++) ASSERT_TRUE(SameBits(r.times[i], i * image.xGain)) << i;
        for (int j = 0; j < columns; j++) {
            ASSERT_TRUE(SameBits(r.frequencies[j], j * image.yGain)) << j;
        }
    }
    static bool SameValues(const std::vector<double>& a, const std::vector<double>& b) {
        // The lengths must be compared first, as the loop indexes b by the length of a.
        if (a.size() != b.size()) return false;
        for (std::size_t k = 0; k < a.size(); k++) {
            if (!SameBits(a[k], b[k])) return false;
        }
        return true;
    }
};

// Each method, on the linear and the decibel scale: what the CSV and the NPY
// hold is the image's matrix to the last bit, on the image's axes; the raw
// numbers are the matrix before scaling (scaling them again gives the image).
struct MethodScale {
    // dB is the value given to the decibel switch: 0 for linear, 1 for decibels.
    int method, dB;
};

class ExportNumbersTest : public ExportTest, public ::testing::WithParamInterface<MethodScale> {};

TEST_P(ExportNumbersTest, CsvAndNpyHoldTheResultToTheLastBit) {
    const MethodScale p = GetParam();
    SetCtrlVal(panelHandle, PANEL_DB_SWITCH, p.dB);
    seam::SendEvent(panelHandle, PANEL_DB_SWITCH, EVENT_COMMIT);
    Compute(p.method);
    ASSERT_TRUE(TimeFrequencyResultReady());
    const std::vector<double> shown = Shown();

    Export(ExportChoiceOf(0, VAL_EXPORT_CSV, WorkDir() / "shown.csv"));
    Export(ExportChoiceOf(0, VAL_EXPORT_NPY, WorkDir() / "shown.npy"));
    // The trailing 1 asks for raw numbers; the two calls above leave it out and get the numbers as
    // displayed.
    Export(ExportChoiceOf(0, VAL_EXPORT_CSV, WorkDir() / "raw.csv", 1));
    Export(ExportChoiceOf(0, VAL_EXPORT_NPY, WorkDir() / "raw.npy", 1));
    EXPECT_TRUE(seam::Messages().empty()) << seam::Messages()[0].text;

    const ReadResult csv = ReadResultCsv(WorkDir() / "shown.csv");
    const ReadResult npy = ReadResultNpy(WorkDir() / "shown.npy", WorkDir() / "shown.json");
    ExpectOnTheImageAxes(csv);
    ExpectOnTheImageAxes(npy);
    EXPECT_TRUE(SameValues(csv.values, shown));
    EXPECT_TRUE(SameValues(npy.values, shown));

    const ReadResult rawCsv = ReadResultCsv(WorkDir() / "raw.csv");
    const ReadResult rawNpy = ReadResultNpy(WorkDir() / "raw.npy", WorkDir() / "raw.json");
    ExpectOnTheImageAxes(rawCsv);
    ASSERT_TRUE(SameValues(rawCsv.values, rawNpy.values));
    std::vector<double> rescaled = rawCsv.values;
    // The scale is rebuilt from the maximum of the values in the file, which shows that the raw
    // file alone is enough to reproduce the image. The rule for negative values must match the
    // panel's, which this test leaves as it found it.
    const TfDisplayScale scale = TfDisplayScaleOf(
        TfMeasureValues(rescaled.data(), static_cast<long long>(rescaled.size())).maximum, p.dB,
        kTfNegativeFloor);
    for (double& v : rescaled) v = TfShownValue(scale, v);
    EXPECT_TRUE(SameValues(rescaled, shown));
    // The check above is not enough by itself on the linear scale: values already divided by their
    // maximum have a maximum of 1, and scaling them again changes nothing. This one catches a raw
    // export that wrote the displayed values.
    EXPECT_FALSE(SameValues(rawCsv.values, shown));

    const std::string json = ReadWholeFile(WorkDir() / "raw.json");
    EXPECT_NE(json.find(std::string("\"method\": \"") + MethodKey(p.method) + "\""),
              std::string::npos) << json;
    EXPECT_NE(json.find("\"values\": \"raw\""), std::string::npos);
    EXPECT_NE(json.find("signal.txt\""), std::string::npos) << "the source file";
    EXPECT_NE(ReadWholeFile(WorkDir() / "shown.json")
                  .find(p.dB ? "\"values\": \"dB re maximum\"" : "\"values\": \"linear, re maximum\""),
              std::string::npos);
}

// The generated names must be unique and fit for a test name, so each joins the method's key and
// the scale with an underscore.
INSTANTIATE_TEST_SUITE_P(Methods, ExportNumbersTest,
                         ::testing::Values(MethodScale{1, 0}, MethodScale{2, 0}, MethodScale{3, 1},
                                           MethodScale{4, 0}, MethodScale{5, 1}),
                         [](const ::testing::TestParamInfo<MethodScale>& info) {
                             return std::string(MethodKey(info.param.method)) +
                                    (info.param.dB ? "_dB" : "_linear");
                         });

TEST_F(ExportTest, NumbersNeedAResult) {
    Export(ExportChoiceOf(0, VAL_EXPORT_CSV, WorkDir() / "none.csv"));
    // The dialog opens even without a result, and is told that numbers are not available. Choosing
    // numbers all the same gives an error and no file.
    ASSERT_EQ(seam::ExportDialogCalls().size(), 1u);
    EXPECT_FALSE(seam::ExportDialogCalls()[0].numbersAvailable);
    ASSERT_EQ(seam::Messages().size(), 1u);
    EXPECT_EQ(seam::Messages()[0].title, "Error!");
    EXPECT_FALSE(fs::exists(WorkDir() / "none.csv"));

    Compute(2);
    Export(ExportChoiceOf(0, VAL_EXPORT_CSV, WorkDir() / "one.csv"));
    // The recorded calls add up over the test, so index 1 is the second dialog.
    EXPECT_TRUE(seam::ExportDialogCalls()[1].numbersAvailable);
    EXPECT_TRUE(fs::exists(WorkDir() / "one.csv"));
}

TEST_F(ExportTest, TheDialogOffersTheImageAndBothGraphs) {
    Export(ExportChoiceOf(0, VAL_EXPORT_CSV, WorkDir() / "x.csv"));
    ASSERT_EQ(seam::ExportDialogCalls().size(), 1u);
    // The comparison covers the order as well: the image first, then the signal and the spectrum.
    EXPECT_EQ(seam::ExportDialogCalls()[0].graphs,
              (std::vector<int>{PANEL_TF_GRAPH, PANEL_SIGNAL_GRAPH, PANEL_SPECTRUM_GRAPH}));
}

// Export proposes the signal file's stem and the method, in the folder of the
// last export.
TEST_F(ExportTest, ProposesTheSignalsStemAndMethodWhereTheLastExportWent) {
    Compute(4);
    // The folder must exist for the first export to succeed; the second dialog is then expected to
    // propose it.
    fs::create_directories(WorkDir() / "exports");
    Export(ExportChoiceOf(0, VAL_EXPORT_CSV, WorkDir() / "exports/first.csv"));
    // Changes the method on the panel without computing, so the panel and the kept result now
    // disagree.
    SelectMethod(2);
    Export(ExportChoiceOf(PANEL_SIGNAL_GRAPH, VAL_EXPORT_PNG, WorkDir() / "second.png"));
    Export(ExportChoiceOf(PANEL_SIGNAL_GRAPH, VAL_EXPORT_PNG, WorkDir() / "third.png"));
    ASSERT_TRUE(seam::Messages().empty()) << seam::Messages()[0].text;
    const auto calls = seam::ExportDialogCalls();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].name, "signal_cw");
    EXPECT_EQ(calls[1].folder, (WorkDir() / "exports").string());
    // Another method chosen: the result is still Choi-Williams's until Compute.
    EXPECT_EQ(calls[1].name, "signal_cw");
    // The second export went to WorkDir(), so the proposed folder moved with it. The third export
    // is there only to open this dialog.
    EXPECT_EQ(calls[2].folder, WorkDir().string());
}

TEST_F(ExportTest, CancellingWritesNothing) {
    // Nothing was queued, so the seam counts the dialog as unexpected and the export ends as if it
    // had been cancelled.
    seam::SendEvent(panelHandle, PANEL_EXPORT, EVENT_COMMIT);
    EXPECT_EQ(seam::UnexpectedExportDialogs(), 1);
    EXPECT_TRUE(seam::Messages().empty());
}

// The PNG header holds the picture's size.
bool PngSize(const fs::path& path, int* width, int* height) {
    const std::string bytes = ReadWholeFile(path);
    // The header is an 8-byte signature, a 4-byte length, the letters IHDR, then width and height
    // at bytes 16 and 20. The length check comes first because the reads below go up to byte 23.
    if (bytes.size() < 24 || bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0 ||
        bytes.compare(12, 4, "IHDR") != 0) {
        return false;
    }
    // PNG stores its integers with the high byte first. The casts matter for bytes of 0x80 and
    // above: 1234 is 00 00 04 D2, and D2 taken as a signed char would be negative and fill the
    // upper bits with ones.
    auto be32 = [&](int at) {
        return (static_cast<unsigned char>(bytes[at]) << 24) |
               (static_cast<unsigned char>(bytes[at + 1]) << 16) |
               (static_cast<unsigned char>(bytes[at + 2]) << 8) |
               static_cast<unsigned char>(bytes[at + 3]);
    };
    *width = be32(16);
    *height = be32(20);
    return true;
}

TEST_F(ExportTest, PicturesOfTheImageAndTheGraphs) {
    Compute(4);
    struct Case {
        int graph, format, width;
        const char* name;
    };
    // The widths differ between the PNG cases, so a picture written at some fixed size would fail.
    const Case cases[] = {
        {PANEL_TF_GRAPH, VAL_EXPORT_PNG, 1234, "image.png"},
        {PANEL_TF_GRAPH, VAL_EXPORT_SVG, 1000, "image.svg"},
        {PANEL_TF_GRAPH, VAL_EXPORT_PDF, 1000, "image.pdf"},
        {PANEL_SIGNAL_GRAPH, VAL_EXPORT_PNG, 640, "signal.png"},
        {PANEL_SPECTRUM_GRAPH, VAL_EXPORT_PNG, 300, "spectrum.png"},
    };
    for (const Case& c : cases) Export(ExportChoiceOf(c.graph, c.format, WorkDir() / c.name, 0, c.width));
    EXPECT_TRUE(seam::Messages().empty()) << seam::Messages()[0].text;
    for (const Case& c : cases) {
        // Only the PNG files have their size read back; the SVG and the PDF are checked by their
        // text further down.
        if (c.format != VAL_EXPORT_PNG) continue;
        int w = 0, h = 0;
        ASSERT_TRUE(PngSize(WorkDir() / c.name, &w, &h)) << c.name;
        EXPECT_EQ(w, c.width) << c.name;
        // The height is three fifths of the width, rounded to the nearest whole number by the
        // added 2: for 1234 it is (3702 + 2) / 5 = 740, where the exact value is 740.4.
        EXPECT_EQ(h, (c.width * 3 + 2) / 5) << c.name;
    }
    for (const char* name : {"image.png", "signal.png"}) {
        // Overwriting is allowed because an earlier run may have left the same artifact behind.
        fs::copy_file(WorkDir() / name, ArtifactDir() / (std::string("export-") + name),
                      fs::copy_options::overwrite_existing);
    }
    const std::string svg = ReadWholeFile(WorkDir() / "image.svg");
    EXPECT_NE(svg.find("<svg"), std::string::npos);
    EXPECT_NE(svg.find("Choi-Williams ·"), std::string::npos) << "the title";
    const std::string pdf = ReadWholeFile(WorkDir() / "image.pdf");
    EXPECT_EQ(pdf.compare(0, 5, "%PDF-"), 0);
    // The end marker stands at the close of a PDF, so finding it shows that the file was written
    // through to its end.
    EXPECT_NE(pdf.find("%%EOF"), std::string::npos);
}

// A write cut short (the file-size limit stops it, as a full disk would)
// gives a message and leaves the file that was there.
class FailedExportTest : public ExportTest {
protected:
    void LimitFileSize(rlim_t bytes) { ASSERT_TRUE(limit_.Set(bytes)); }
    // A member and not a local of LimitFileSize, so that the object lives on through the exports
    // that follow.
    FileSizeLimit limit_;
};

TEST_F(FailedExportTest, EveryFormatLeavesTheEarlierFile) {
    Compute(2);
    const std::pair<int, const char*> formats[] = {{VAL_EXPORT_CSV, "r.csv"},
                                                   {VAL_EXPORT_NPY, "r.npy"},
                                                   {VAL_EXPORT_PNG, "r.png"},
                                                   {VAL_EXPORT_SVG, "r.svg"},
                                                   {VAL_EXPORT_PDF, "r.pdf"}};
    // The earlier files are written before the limit is set, so the limit cannot affect them.
    for (const auto& [format, name] : formats) WriteFile(name, "earlier");
    // Each export below has to need more than these 2000 bytes, or it would succeed and give no
    // message. The pictures are asked for at a width of 2000 for the same loop.
    LimitFileSize(2000);
    for (const auto& [format, name] : formats) {
        // Relies on the order of the format constants: from VAL_EXPORT_CSV on they are numbers,
        // which take 0 as the graph, and those below are pictures.
        const int graph = format >= VAL_EXPORT_CSV ? 0 : PANEL_TF_GRAPH;
        seam::ClearMessages();
        Export(ExportChoiceOf(graph, format, WorkDir() / name, 0, 2000));
        ASSERT_EQ(seam::Messages().size(), 1u) << name;
        EXPECT_EQ(seam::Messages()[0].title, "Error!");
        EXPECT_NE(seam::Messages()[0].text.find(name), std::string::npos);
        // The message names the cause and what was kept, not a guess.
        EXPECT_NE(seam::Messages()[0].text.find("the file is larger than this program may write"),
                  std::string::npos)
            << seam::Messages()[0].text;
        // An NPY export writes two files, so its message must say by name which one was kept.
        EXPECT_NE(seam::Messages()[0].text.find(format == VAL_EXPORT_NPY
                                                    ? "r.npy is left as it was"
                                                    : "is left as it was"),
                  std::string::npos)
            << seam::Messages()[0].text;
        EXPECT_EQ(seam::Messages()[0].text.find("Check that its folder exists"), std::string::npos);
        // The old content must be there in full: neither a truncated file nor a partly written new
        // one would match.
        EXPECT_EQ(ReadWholeFile(WorkDir() / name), "earlier") << name;
    }
}

// Export never replaces the signal file the result was computed from: by its
// own name, a link, a hard link, or as an NPY's sidecar.
struct SignalFileCase {
    const char* name;
    int graph, format;
    const char* path;  // under WorkDir()
    const char* clash; // the name the message gives first
};

// A case is named by its name in test listings.
void PrintTo(const SignalFileCase& c, std::ostream* os) { *os << c.name; }

class ExportOverTheSignalFile : public ExportTest,
                                public ::testing::WithParamInterface<SignalFileCase> {};

TEST_P(ExportOverTheSignalFile, IsRefusedAndTheSignalFileKept) {
    const SignalFileCase& c = GetParam();
    Compute(2);
    const fs::path signal = WorkDir() / "signals/signal.txt";
    const std::string before = ReadWholeFile(signal);
    // The target of a symbolic link is looked up from the link's own folder, so the bare name
    // leads to signals/signal.txt.
    fs::create_symlink("signal.txt", WorkDir() / "signals/link.png");
    // A hard link is the same file under another name, with no path that leads back to the signal,
    // so comparing names or resolving links would not find it.
    fs::create_hard_link(signal, WorkDir() / "signals/hard.csv");
    // An export to result.npy writes its sidecar to result.json, which makes this link the one
    // that would be overwritten.
    fs::create_hard_link(signal, WorkDir() / "signals/result.json");
    seam::ClearMessages();
    Export(ExportChoiceOf(c.graph, c.format, WorkDir() / c.path));
    ASSERT_EQ(seam::Messages().size(), 1u);
    EXPECT_EQ(seam::Messages()[0].title, "Error!");
    // The message must begin with this text, as the position 0 below demands. For an NPY it first
    // names the sidecar and then the file the sidecar belongs to.
    const std::string wanted = "'" + (WorkDir() / c.clash).string() + "'" +
                               (c.format == VAL_EXPORT_NPY ? ", the sidecar of '" : " is the signal") ;
    EXPECT_EQ(seam::Messages()[0].text.find(wanted), 0u) << seam::Messages()[0].text;
    EXPECT_NE(seam::Messages()[0].text.find("is the signal file that was read ('" + signal.string() +
                                            "'): export to another file. The signal file is left "
                                            "as it was."),
              std::string::npos)
        << seam::Messages()[0].text;
    // Compared inside EXPECT_TRUE, so a failure prints the short line and not the contents of both
    // files.
    EXPECT_TRUE(ReadWholeFile(signal) == before) << "the signal file was replaced";
    // Matters for the sidecar case: the refusal has to come before either of the two files is
    // written.
    EXPECT_FALSE(fs::exists(WorkDir() / "signals/result.npy"));
}

INSTANTIATE_TEST_SUITE_P(
    Paths, ExportOverTheSignalFile,
    ::testing::Values(
        SignalFileCase{"ItsOwnName", 0, VAL_EXPORT_CSV, "signals/signal.txt", "signals/signal.txt"},
        SignalFileCase{"ALink", PANEL_TF_GRAPH, VAL_EXPORT_PNG, "signals/link.png",
                       "signals/link.png"},
        SignalFileCase{"AHardLink", 0, VAL_EXPORT_CSV, "signals/hard.csv", "signals/hard.csv"},
        SignalFileCase{"TheSidecar", 0, VAL_EXPORT_NPY, "signals/result.npy",
                       "signals/result.json"}),
    [](const ::testing::TestParamInfo<SignalFileCase>& info) { return info.param.name; });

// The sidecar says how the signal on show was detrended.
TEST_F(ExportTest, TheSidecarRecordsTheDetrending) {
    Compute(2);
    // Exported before any detrending, to have a sidecar in which the entry is null.
    Export(ExportChoiceOf(0, VAL_EXPORT_NPY, WorkDir() / "plain.npy"));
    const auto wavelets = seam::RingItems(panelHandle, PANEL_WAVELET);
    ASSERT_FALSE(wavelets.empty());
    // The ring's items are pairs: the control takes the first part as its value, and the sidecar
    // is expected to hold the second, the label.
    SetCtrlVal(panelHandle, PANEL_WAVELET, wavelets[0].first);
    SetCtrlVal(panelHandle, PANEL_TREND_LEVEL, 0.25);
    SetCtrlVal(panelHandle, PANEL_EXTENSION, 2);
    seam::SendEvent(panelHandle, PANEL_DETREND, EVENT_COMMIT);
    // Computed again after detrending, so that the exported result comes from the detrended
    // signal.
    Compute(2);
    Export(ExportChoiceOf(0, VAL_EXPORT_NPY, WorkDir() / "detrended.npy"));
    ASSERT_TRUE(seam::Messages().empty()) << seam::Messages()[0].text;
    EXPECT_NE(ReadWholeFile(WorkDir() / "plain.json").find("\"detrending\": null,"),
              std::string::npos);
    const std::string json = ReadWholeFile(WorkDir() / "detrended.json");
    EXPECT_NE(json.find("\"detrending\": {\"wavelet\": \"" + wavelets[0].second +
                        "\", \"level\": 0.25, \"extension\": \"periodic\"},"),
              std::string::npos)
        << json;
}

// The values written are the ones the window keeps: they can be written
// while a computation runs, and are those of the image on show.
TEST_F(ExportTest, RawNumbersAreWrittenWhileAComputationRuns) {
    Compute(4);
    // Copied before the second computation starts, so the file is compared with the result that
    // was on show when Export was pressed.
    const std::vector<double> kept = Kept();
    seam::SendEvent(panelHandle, PANEL_START, EVENT_COMMIT);
    // Makes sure the computation is still under way; otherwise the export below would prove
    // nothing about running beside it.
    ASSERT_EQ(BackgroundJobRunning(), 1);
    // The steps of Export() are written out here so that the messages can be checked before the
    // wait: an export refused because a job was running would show at once.
    seam::QueueExportDialog(ExportChoiceOf(0, VAL_EXPORT_CSV, WorkDir() / "raw.csv", 1));
    seam::SendEvent(panelHandle, PANEL_EXPORT, EVENT_COMMIT);
    EXPECT_TRUE(seam::Messages().empty()) << seam::Messages()[0].text;
    seam::WaitForJobs();
    const ReadResult raw = ReadResultCsv(WorkDir() / "raw.csv");
    ASSERT_TRUE(raw.ok) << raw.why;
    EXPECT_TRUE(SameValues(raw.values, kept));
}

}  // namespace
