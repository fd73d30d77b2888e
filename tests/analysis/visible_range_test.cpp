// The image computes what it shows: a result too large to wait for is drawn
// at the plot's grid first and refined in the background; a zoom computes the
// range shown (and only it), cancels a refinement under way, and a range
// already computed is drawn again without the kernel. Counted through the
// kernel's row hook.
#include "analysis/visible_range.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

#include "analysis/time_frequency.h"
#include "tests/analysis/tf_fixture.h"
#include "tests/support/result_readers.h"
#include "tests/support/whole_result.h"

namespace {

const double kRate = 1000.0;

class VisibleRangeTest : public TfTest {
protected:
    void TearDown() override {
        ObserveViewProgress(nullptr, nullptr);
        SetWholeResultValues(0);
        SetRefinedValues(0);
        TfTest::TearDown();
    }
    // 40 000 samples of a chirp, Wigner-Ville at step 2: 20 000 rows of 128
    // values, shown through views above 100 000 values.
    void Load() {
        signal = Chirp(40000, kRate);
        ASSERT_NO_FATAL_FAILURE(LoadSignal(signal, kRate));
        SetWholeResultValues(100000);
        SelectMethod(3);
    }
    // The whole record at the finest step, as a result computed whole has it.
    void MakeWhole(TfResult* whole) {
        ASSERT_NO_FATAL_FAILURE(MakeWholeResult(signal, TimeFrequencyResultRequest(), whole));
    }
    // Every row of piece equals the whole result's row at its time.
    static void ExpectRowsOf(const TfViewPiece& piece, const TfResult& whole) {
        const int k = piece.grid.step / whole.request.timeStep;
        const long long columns = whole.geometry.columns;
        ASSERT_EQ(piece.geometry.columns, columns);
        for (int i = 0; i < piece.grid.rowCount; i++) {
            const long long at = static_cast<long long>(piece.grid.firstRow + i) * k;
            ASSERT_EQ(std::memcmp(piece.values.get() + i * columns, whole.values.get() + at * columns,
                                  sizeof(double) * columns),
                      0)
                << "row " << i;
        }
    }
    double End() const { return ShownView()->Finest().dx * (ShownView()->Finest().rows - 1); }
    std::vector<double> signal;
};

TEST_F(VisibleRangeTest, AResultTooLargeToWaitForIsDrawnAtThePlotsGridThenRefinedToEveryRow) {
    ASSERT_NO_FATAL_FAILURE(Load());
    const long long before = TfKernelRows();
    Start();
    ASSERT_TRUE(seam::Messages().empty());
    ASSERT_NE(ShownView(), nullptr);
    const int pixels = ImagePixelColumns();
    // The base: a row per pixel column (or a little more) over the record.
    EXPECT_GE(rows, pixels);
    EXPECT_LT(rows, 2 * pixels);
    EXPECT_EQ(timeInterval, 2) << "the step the user set stays the finest";
    // The refinement: every row at step 2, drawn over the base.
    const TfViewPiece* refined = DrawnDetail();
    ASSERT_NE(refined, nullptr);
    EXPECT_EQ(refined->grid.step, 2);
    EXPECT_EQ(refined->grid.rowCount, 20000);
    EXPECT_EQ(TfKernelRows() - before, rows + 20000LL);
    TfResult whole;
    ASSERT_NO_FATAL_FAILURE(MakeWhole(&whole));
    ExpectRowsOf(*refined, whole);
    const auto plots = Plots(PANEL_TF_GRAPH);
    ASSERT_EQ(plots.size(), 2u);
    EXPECT_EQ(plots[1].nx, 20000);
    EXPECT_DOUBLE_EQ(plots[1].xGain, 0.002);
    // The scale is the whole result's: its largest value was among the rows.
    EXPECT_EQ(KeptTimeFrequencyResult().statistics.maximum, whole.statistics.maximum);
}

TEST_F(VisibleRangeTest, AZoomComputesOnlyTheRangeShownAndPanningBackComputesNothing) {
    ASSERT_NO_FATAL_FAILURE(Load());
    SetRefinedValues(1000);  // no refinement within reach: what is drawn is the grid's
    Start();
    ASSERT_NE(ShownView(), nullptr);
    EXPECT_EQ(DrawnDetail(), nullptr) << "the base serves the whole record";
    TfResult whole;
    ASSERT_NO_FATAL_FAILURE(MakeWhole(&whole));

    struct Zoom {
        double from, to;
        bool computes;
    };
    const Zoom zooms[] = {{10, 11, true}, {25, 27.5, true}, {10, 11, false}, {10.2, 10.8, false},
                          {0, 40, false}};
    for (const Zoom& z : zooms) {
        SCOPED_TRACE(std::to_string(z.from) + " .. " + std::to_string(z.to));
        const long long before = TfKernelRows();
        seam::ShowXRange(panelHandle, PANEL_TF_GRAPH, z.from, z.to);
        const TfViewGrid grid = ImageGridOf(TimeFrequencyResultRequest(), z.from, z.to);
        EXPECT_EQ(TfKernelRows() - before, z.computes ? grid.rowCount : 0);
        const TfViewPiece* d = DrawnDetail();
        if (z.to - z.from > 30) {
            EXPECT_EQ(d, nullptr) << "zoomed out, the base serves again";
            continue;
        }
        ASSERT_NE(d, nullptr);
        EXPECT_TRUE(d->Serves(z.from, z.to, grid.step));
        EXPECT_LT(d->grid.rowCount, 20000 / 8) << "only the range shown, not the record";
        ExpectRowsOf(*d, whole);
    }
    EXPECT_LE(ShownView()->KeptBytes(), kKeptPieceBytes);
    EXPECT_EQ(ShownView()->KeptCount(), 2u);

    // The cursor reads the row at its time at the finest step, whatever is drawn.
    SetCtrlVal(panelHandle, PANEL_CURSOR_SWITCH, 1);
    seam::SendEvent(panelHandle, PANEL_CURSOR_SWITCH, EVENT_COMMIT);
    SetGraphCursor(panelHandle, PANEL_TF_GRAPH, 1, 33.337, 200);
    const long long before = TfKernelRows();
    seam::SendEvent(panelHandle, PANEL_TF_GRAPH, EVENT_COMMIT);
    EXPECT_EQ(TfKernelRows() - before, 1) << "one row, on demand";
    const int row = static_cast<int>(33.337 / 0.002);
    const double* want = whole.values.get() + static_cast<long long>(row) * whole.geometry.columns;
    const TfDisplayScale scale = ShownDisplayScale();
    for (int j = 0; j < whole.geometry.columns; j++) {
        ASSERT_EQ(pspectr[j], TfShownValue(scale, want[j])) << j;
    }
}

// The worker, inside the refinement's rows, waits until a zoom has asked it
// to give up, so that the zoom surely comes while it runs.
struct ZoomProbe {
    std::atomic<bool> zoomed{false};
    std::atomic<bool> waited{false};
};

void ZoomWhileRefining(void* data) {
    auto* probe = static_cast<ZoomProbe*>(data);
    if (probe->waited.exchange(true)) return;
    seam::Post([probe] {
        probe->zoomed = true;
        seam::ShowXRange(panelHandle, PANEL_TF_GRAPH, 12, 13);
    });
    // The time-out only keeps a broken build from hanging.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!ViewWorkStopping() && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

TEST_F(VisibleRangeTest, AZoomCancelsTheRefinementUnderWay) {
    ASSERT_NO_FATAL_FAILURE(Load());
    ZoomProbe probe;
    ObserveViewProgress(ZoomWhileRefining, &probe);
    Start();
    ASSERT_TRUE(probe.zoomed);
    ASSERT_NE(ShownView(), nullptr);
    // The whole record at the finest step was never finished, nor kept.
    EXPECT_EQ(ShownView()->Find(0, End(), 2), nullptr);
    const TfViewPiece* d = DrawnDetail();
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(d->Serves(12, 13, 2));
    EXPECT_LT(d->grid.rowCount, 1000);
    TfResult whole;
    ASSERT_NO_FATAL_FAILURE(MakeWhole(&whole));
    ExpectRowsOf(*d, whole);
}

// Numbers are written at the finest step, whatever the image holds: the same
// bits as a result computed whole, block by block. Cancel leaves the file
// that was there; a file over 1 GB is announced and written only on Yes.
TEST_F(VisibleRangeTest, NumbersAreWrittenAtTheFinestStepAsTheWholeResultHasThem) {
    ASSERT_NO_FATAL_FAILURE(Load());
    SetRefinedValues(1000);
    Start();
    ASSERT_NE(ShownView(), nullptr);
    TfResult whole;
    ASSERT_NO_FATAL_FAILURE(MakeWhole(&whole));
    const auto path = WorkDir() / "streamed.npy";
    seam::QueueExportDialog(ExportChoiceOf(PANEL_TF_GRAPH, VAL_EXPORT_NPY, path, 1));
    seam::SendEvent(panelHandle, PANEL_EXPORT, EVENT_COMMIT);
    seam::WaitForJobs();
    ASSERT_TRUE(seam::Messages().empty()) << seam::Messages()[0].text;
    const ReadResult written = ReadResultNpy(path.string(), path.string().substr(0, path.string().size() - 4) + ".json");
    ASSERT_TRUE(written.ok) << written.why;
    ASSERT_EQ(written.rows, 20000);
    ASSERT_EQ(written.columns, whole.geometry.columns);
    EXPECT_EQ(std::memcmp(written.values.data(), whole.values.get(), sizeof(double) * written.values.size()), 0);

    // Cancelled from its first block on: the earlier file stays as it was.
    const std::string before = ReadWholeFile(path.string());
    struct Canceller {
        static void Press(void*) {
            seam::Post([] { seam::SendEvent(panelHandle, PANEL_CANCEL, EVENT_COMMIT); });
        }
    };
    ObserveViewProgress(Canceller::Press, nullptr);
    seam::QueueExportDialog(ExportChoiceOf(PANEL_TF_GRAPH, VAL_EXPORT_NPY, path, 0));
    seam::SendEvent(panelHandle, PANEL_EXPORT, EVENT_COMMIT);
    seam::WaitForJobs();
    ObserveViewProgress(nullptr, nullptr);
    EXPECT_EQ(ReadWholeFile(path.string()), before);
    EXPECT_EQ(seam::TextValue(panelHandle, PANEL_STATUS),
              "Export cancelled: a file that was there is left as it was.");
}

// A new signal stops the view: nothing goes on reading the old one.
TEST_F(VisibleRangeTest, ReadingASignalLetsTheViewGo) {
    ASSERT_NO_FATAL_FAILURE(Load());
    Start();
    ASSERT_NE(ShownView(), nullptr);
    ASSERT_NO_FATAL_FAILURE(LoadSignal(Chirp(2000, kRate), kRate));
    EXPECT_EQ(ShownView(), nullptr);
    EXPECT_EQ(ViewWorkRunning(), 0);
    seam::ShowXRange(panelHandle, PANEL_TF_GRAPH, 1, 2);
    EXPECT_EQ(ViewWorkRunning(), 0);
}

// No result is too large any more: one of 81 920 000 values, refused before,
// is shown at the plot's grid.
TEST_F(VisibleRangeTest, AResultLargerThanTheWindowEverHeldIsShownAtThePlotsGrid) {
    ASSERT_NO_FATAL_FAILURE(LoadSignal(Chirp(40000, kRate), kRate));
    SelectMethod(3);
    SetCtrlVal(panelHandle, PANEL_FREQ_BINS, 8192);
    Start();
    EXPECT_TRUE(seam::Messages().empty());
    ASSERT_NE(ShownView(), nullptr);
    EXPECT_EQ(ShownView()->Finest().rows, 20000);
    EXPECT_EQ(columns, 4096);
    EXPECT_LT(rows, 2 * ImagePixelColumns() + 4);
    EXPECT_EQ(DrawnDetail(), nullptr) << "every row is beyond a refinement's reach";

    // Its numbers in CSV would take about 2 GB: the window says so, and
    // writes nothing on No.
    const auto path = WorkDir() / "large.csv";
    seam::QueueExportDialog(ExportChoiceOf(PANEL_TF_GRAPH, VAL_EXPORT_CSV, path, 1));
    seam::QueueConfirmation(0);
    seam::SendEvent(panelHandle, PANEL_EXPORT, EVENT_COMMIT);
    seam::WaitForJobs();
    const auto messages = seam::Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].title, "Export");
    EXPECT_EQ(messages[0].text, "'" + path.string() +
                                    "' will be about 2.0 GB (20000 rows of 4096 values). Write it?");
    EXPECT_FALSE(std::filesystem::exists(path));
}

}  // namespace
