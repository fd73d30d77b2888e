// The window computes a result once and keeps it as the kernel left it:
// looking at it (scale, rule, range, colours, cursor) and writing it (raw or
// as displayed) run no kernel, and what is drawn and written is the kept
// values passed through the display's scale.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "analysis/result_export.h"
#include "analysis/tf_compute.h"
#include "analysis/tf_result.h"
#include "analysis/time_frequency.h"
#include "app/state.h"
#include "tests/analysis/tf_fixture.h"
#include "tests/support/result_readers.h"

namespace {

const double kRate = 1000.0;

bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

class HeldResultTest : public TfTest {
protected:
    void Send(int control) { seam::SendEvent(panelHandle, control, EVENT_COMMIT); }
    void Export(const ExportChoice& choice) {
        seam::QueueExportDialog(choice);
        Send(PANEL_EXPORT);
        seam::WaitForJobs();
    }
    // The image's values as the graph shows them equal the kernel's through
    // the display's scale as the panel now sets it.
    void ExpectImageShows(const std::vector<double>& raw, const char* what) {
        const std::vector<seam::Plot> plots = Plots(PANEL_TF_GRAPH);
        ASSERT_EQ(plots.size(), 1u) << what;
        const seam::Plot& image = plots[0];
        ASSERT_EQ(image.z.size(), raw.size()) << what;
        const TfDisplayScale scale = ShownDisplayScale();
        // The seam gives z with x fastest: z[iy * nx + ix] is row ix, column iy.
        for (int ix = 0; ix < image.nx; ix++) {
            for (int iy = 0; iy < image.ny; iy++) {
                const double expected = TfShownValue(scale, raw[ix * image.ny + iy]);
                ASSERT_TRUE(SameBits(image.z[iy * image.nx + ix], expected))
                    << what << ": row " << ix << ", column " << iy;
            }
        }
    }
};

TEST_F(HeldResultTest, LookingAndExportingRunNoKernelAndShowTheKernelsValues) {
    LoadSignal(Chirp(512, kRate), kRate);
    Compute(3);
    ASSERT_TRUE(seam::Messages().empty());
    // The kernel's own values for the same request, computed apart.
    TfResult apart;
    int status = 0;
    ASSERT_EQ(TfMake(detrendsignalData, TimeFrequencyResultRequest(), &apart, &status, nullptr, 0),
              kTfGeometryOk);
    ASSERT_EQ(status, 0);
    const std::vector<double> raw(apart.values.get(), apart.values.get() + apart.Count());
    ASSERT_EQ(static_cast<long long>(raw.size()), static_cast<long long>(rows) * columns);
    for (std::size_t k = 0; k < raw.size(); k++) ASSERT_TRUE(SameBits(Spectrogram[k], raw[k])) << k;
    ExpectImageShows(raw, "linear");
    const long long calls = TfKernelCalls();

    SetCtrlVal(panelHandle, PANEL_DB_SWITCH, 1);
    Send(PANEL_DB_SWITCH);
    ExpectImageShows(raw, "decibels");
    SetCtrlVal(panelHandle, PANEL_NEGATIVE, kTfNegativeMagnitude);
    Send(PANEL_NEGATIVE);
    ExpectImageShows(raw, "decibels by magnitude");
    SetCtrlVal(panelHandle, PANEL_DB_RANGE, 40.0);
    Send(PANEL_DB_RANGE);
    ASSERT_EQ(SetCtrlVal(panelHandle, PANEL_COLORS, "grey"), 0);
    Send(PANEL_COLORS);
    SetCtrlVal(panelHandle, PANEL_CURSOR_SWITCH, 1);
    Send(PANEL_CURSOR_SWITCH);
    SetGraphCursor(panelHandle, PANEL_TF_GRAPH, 1, 5 * dx, 7 * dy);
    Send(PANEL_TF_GRAPH);
    // The cursor reads the kept value through the scale; the instantaneous
    // spectrum is the row so shown.
    const TfDisplayScale scale = ShownDisplayScale();
    EXPECT_TRUE(SameBits(c1z, TfShownValue(scale, raw[5 * columns + 7])));
    for (int j = 0; j < columns; j++) {
        ASSERT_TRUE(SameBits(pspectr[j], TfShownValue(scale, raw[5 * columns + j]))) << j;
    }
    Export(ExportChoiceOf(0, VAL_EXPORT_NPY, WorkDir() / "raw.npy", 1));
    Export(ExportChoiceOf(0, VAL_EXPORT_NPY, WorkDir() / "shown.npy", 0));
    ASSERT_TRUE(seam::Messages().empty()) << seam::Messages()[0].text;
    EXPECT_EQ(TfKernelCalls(), calls);

    const ReadResult rawFile = ReadResultNpy(WorkDir() / "raw.npy", WorkDir() / "raw.json");
    const ReadResult shownFile = ReadResultNpy(WorkDir() / "shown.npy", WorkDir() / "shown.json");
    ASSERT_TRUE(rawFile.ok && shownFile.ok);
    ASSERT_EQ(rawFile.values.size(), raw.size());
    ASSERT_EQ(shownFile.values.size(), raw.size());
    for (std::size_t k = 0; k < raw.size(); k++) {
        ASSERT_TRUE(SameBits(rawFile.values[k], raw[k])) << k;
        ASSERT_TRUE(SameBits(shownFile.values[k], TfShownValue(scale, raw[k]))) << k;
    }
}

// The kept result is the one computed, whatever happens to the signal since:
// its raw export is its own values, described by their own source.
TEST_F(HeldResultTest, TheRawExportOfAChangedSignalIsTheResultsOwn) {
    LoadSignal(Chirp(256, kRate), kRate);
    Compute(2);
    const std::vector<double> kept(Spectrogram, Spectrogram + static_cast<long long>(rows) * columns);
    detrendsignalData[7] += 0.5;
    Export(ExportChoiceOf(0, VAL_EXPORT_NPY, WorkDir() / "raw.npy", 1));
    ASSERT_TRUE(seam::Messages().empty()) << seam::Messages()[0].text;
    const ReadResult file = ReadResultNpy(WorkDir() / "raw.npy", WorkDir() / "raw.json");
    ASSERT_TRUE(file.ok) << file.why;
    ASSERT_EQ(file.values.size(), kept.size());
    for (std::size_t k = 0; k < kept.size(); k++) ASSERT_TRUE(SameBits(file.values[k], kept[k])) << k;
    EXPECT_NE(ReadWholeFile(WorkDir() / "raw.json").find("signal.txt\""), std::string::npos);
}

}  // namespace
