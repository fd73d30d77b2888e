// Compute off the event loop: the loop keeps running while the kernel works,
// Cancel leaves everything as it was, a second Compute does nothing, Quit ends
// the run cleanly; the time step and FFT size controls.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "analysis/time_frequency.h"
#include "analysis/toolkit/toolkit.h"
#include "signal/signal_files.h"
#include "tests/analysis/tf_fixture.h"

namespace {

const double kRate = 1000.0;

class BackgroundTest : public TfTest {
protected:
    void TearDown() override {
        ObserveComputationProgress(nullptr, nullptr);
        TfTest::TearDown();
    }
    // Compute pressed, without waiting for the computation's end.
    void PressCompute() { seam::SendEvent(panelHandle, PANEL_START, EVENT_COMMIT); }
    void CursorOnAt(double x, double y) {
        SetCtrlVal(panelHandle, PANEL_CURSOR_SWITCH, 1);
        seam::SendEvent(panelHandle, PANEL_CURSOR_SWITCH, EVENT_COMMIT);
        SetGraphCursor(panelHandle, PANEL_TF_GRAPH, 1, x, y);
        seam::SendEvent(panelHandle, PANEL_TF_GRAPH, EVENT_COMMIT);
    }

    // What the user and the handlers can see: the state variables a
    // computation writes, the result, the image and the panel around it.
    using Snapshot = std::map<std::string, std::vector<double>>;
    Snapshot Take() {
        Snapshot s;
        s["geometry"] = {double(rows), double(columns), dx, dy, maxValue, minValue};
        s["method"] = {double(Method), double(order), double(winLength), double(winType), var,
                       double(Num_of_Frequency_Bins), double(analytical_sig), Alpha,
                       double(timeInterval), signalSampleRate, double(error)};
        s["window"] = {double(analysisWindowInfo.w_len), double(analysisWindowInfo.dM),
                       double(analysisWindowInfo.N)};
        s["flags"] = {double(first_spectrog), double(first_pspect), double(first_method),
                      double(is_detrend), double(dB)};
        s["cursor"] = {double(is_cursor), c1x, c1y, double(c1xi), double(c1yi), c1z,
                       double(seam::CursorCount(panelHandle, PANEL_TF_GRAPH)),
                       double(seam::IntValue(panelHandle, PANEL_CURSOR_SWITCH)),
                       double(Dimmed(PANEL_CURSOR_SWITCH)), double(Dimmed(PANEL_CURSOR_VALUE))};
        s["result"] = Spectrogram ? std::vector<double>(Spectrogram, Spectrogram + rows * columns)
                                  : std::vector<double>{};
        for (int graph : {PANEL_TF_GRAPH, PANEL_COLOR_BAR, PANEL_SIGNAL_GRAPH, PANEL_SPECTRUM_GRAPH}) {
            for (const seam::Plot& p : Plots(graph)) {
                auto& v = s["plot " + std::to_string(graph)];
                v.insert(v.end(), p.z.begin(), p.z.end());
                v.insert(v.end(), p.x.begin(), p.x.end());
                v.insert(v.end(), p.y.begin(), p.y.end());
            }
        }
        std::vector<double>& panel = s["panel"];
        for (int id : {PANEL_START, PANEL_READ, PANEL_ACQUIRE, PANEL_DETREND, PANEL_METHOD,
                       PANEL_DB_SWITCH, PANEL_POWER, PANEL_SAVE}) {
            panel.push_back(Dimmed(id));
        }
        panel.push_back(seam::IntValue(panelHandle, PANEL_BUSY_LED));
        panel.push_back(seam::Visible(panelHandle, PANEL_PROGRESS));
        panel.push_back(seam::Visible(panelHandle, PANEL_CANCEL));
        s["status " + seam::TextValue(panelHandle, PANEL_STATUS)] = {};
        return s;
    }
};

// The hook runs on the worker while the kernel is inside its rows. It asks
// the event loop for something and waits for the answer: only a loop that
// runs during the computation can give it. (The time-out only keeps a broken
// build from hanging; it is not what is checked.)
struct LoopProbe {
    std::mutex m;
    std::condition_variable answered;
    bool asked = false, delivered = false, deliveredInsideKernel = false;
};

void AskTheEventLoop(void* data) {
    auto* probe = static_cast<LoopProbe*>(data);
    std::unique_lock<std::mutex> lock(probe->m);
    if (probe->asked) return;
    probe->asked = true;
    seam::Post([probe] {
        std::lock_guard<std::mutex> guard(probe->m);
        probe->delivered = true;
        probe->answered.notify_all();
    });
    probe->answered.wait_for(lock, std::chrono::seconds(120), [probe] { return probe->delivered; });
    probe->deliveredInsideKernel = probe->delivered;
}

TEST_F(BackgroundTest, EventLoopDeliversWhileTheKernelRuns) {
    LoadSignal(Chirp(16384, kRate), kRate);
    SelectMethod(4);
    LoopProbe probe;
    ObserveComputationProgress(AskTheEventLoop, &probe);
    PressCompute();
    ASSERT_EQ(BackgroundJobRunning(), 1) << "Compute returned with the computation done";
    // An event posted now reaches its receiver before the computation is shown.
    int runningWhenDelivered = -1;
    seam::Post([&] { runningWhenDelivered = BackgroundJobRunning(); });
    seam::WaitForJobs();
    EXPECT_EQ(runningWhenDelivered, 1);
    EXPECT_TRUE(seam::Messages().empty());
    EXPECT_EQ(Plots(PANEL_TF_GRAPH).size(), 1u);
    if (!probe.asked) GTEST_SKIP() << "the kernel reports no progress through its hook";
    EXPECT_TRUE(probe.deliveredInsideKernel);
}

TEST_F(BackgroundTest, WhileComputingTheInputsAreDimmedAndCancelIsOffered) {
    LoadSignal(Chirp(4096, kRate), kRate);
    SelectMethod(3);
    PressCompute();
    ASSERT_EQ(BackgroundJobRunning(), 1);
    for (int id : {PANEL_START, PANEL_READ, PANEL_ACQUIRE, PANEL_DETREND, PANEL_METHOD,
                   PANEL_DB_SWITCH, PANEL_NEGATIVE}) {
        EXPECT_TRUE(Dimmed(id)) << id;
    }
    EXPECT_TRUE(seam::Visible(panelHandle, PANEL_PROGRESS));
    EXPECT_TRUE(seam::Visible(panelHandle, PANEL_CANCEL));
    EXPECT_FALSE(Dimmed(PANEL_CANCEL));
    EXPECT_FALSE(Dimmed(PANEL_QUIT));
    EXPECT_EQ(seam::IntValue(panelHandle, PANEL_BUSY_LED), 1);
    EXPECT_EQ(seam::TextValue(panelHandle, PANEL_STATUS), "Working...");
    // The computation reads the signal: a file dropped on the window now is
    // not read into it.
    ASSERT_EQ(InstallFileDropCallback(panelHandle, SignalFileDropped), 0);
    const double* signal = detrendsignalData;
    seam::DropFile(panelHandle, std::string(KESTREL_DATA_DIR) + "/Data/chirp_1024_1000Hz.txt");
    EXPECT_EQ(detrendsignalData, signal);
    EXPECT_EQ(NrSignalSamples, 4096);
    seam::WaitForJobs();
    for (int id : {PANEL_START, PANEL_READ, PANEL_ACQUIRE, PANEL_DETREND, PANEL_METHOD,
                   PANEL_DB_SWITCH, PANEL_NEGATIVE}) {
        EXPECT_FALSE(Dimmed(id)) << id;
    }
    EXPECT_FALSE(seam::Visible(panelHandle, PANEL_PROGRESS));
    EXPECT_FALSE(seam::Visible(panelHandle, PANEL_CANCEL));
    EXPECT_EQ(seam::IntValue(panelHandle, PANEL_BUSY_LED), 0);
}

// A result on the panel with the cursor on it; Compute with other parameters,
// then Cancel: nothing may differ from before Compute.
TEST_F(BackgroundTest, CancelLeavesEverythingAsBeforeCompute) {
    for (int method = 1; method <= 5; method++) {
        LoadSignal(Chirp(2048, kRate), kRate);
        Compute(method);
        ASSERT_TRUE(seam::Messages().empty());
        CursorOnAt(0.3, 100);
        const Snapshot before = Take();
        SetCtrlVal(panelHandle, PANEL_TIME_STEP, 4);
        SetCtrlVal(panelHandle, PANEL_FREQ_BINS, 64);
        SetCtrlVal(panelHandle, PANEL_WIN_LENGTH, 32);

        PressCompute();
        ASSERT_EQ(BackgroundJobRunning(), 1);
        EXPECT_EQ(seam::SendEvent(panelHandle, PANEL_CANCEL, EVENT_COMMIT), 0);
        seam::WaitForJobs();

        EXPECT_EQ(Take(), before) << "method " << method;
        EXPECT_TRUE(seam::Messages().empty()) << "method " << method;
        SetCtrlVal(panelHandle, PANEL_TIME_STEP, 2);
    }
}

// The scale switch computes nothing: no job starts, and the image is on show
// in the new scale at once, from the values kept.
TEST_F(BackgroundTest, TheScaleSwitchStartsNoJob) {
    LoadSignal(Chirp(2048, kRate), kRate);
    Compute(2);
    ASSERT_EQ(TimeFrequencyImageShown(), 1);
    const double* kept = Spectrogram;
    SetCtrlVal(panelHandle, PANEL_DB_SWITCH, 1);
    seam::SendEvent(panelHandle, PANEL_DB_SWITCH, EVENT_COMMIT);
    EXPECT_EQ(BackgroundJobRunning(), 0);
    EXPECT_EQ(TimeFrequencyImageShown(), 1);
    EXPECT_EQ(Spectrogram, kept);
    const auto image = Plots(PANEL_TF_GRAPH);
    ASSERT_EQ(image.size(), 1u);
    const std::vector<double>& z = image[0].z;
    EXPECT_DOUBLE_EQ(*std::max_element(z.begin(), z.end()), 0.0);  // decibels re maximum
    EXPECT_TRUE(seam::Messages().empty());
}

TEST_F(BackgroundTest, SecondComputeWhileBusyDoesNothing) {
    LoadSignal(Chirp(4096, kRate), kRate);
    SelectMethod(3);
    PressCompute();
    ASSERT_EQ(BackgroundJobRunning(), 1);
    // The button takes no press, and a direct call (as the scale switch makes)
    // starts nothing: the first computation's parameters are the ones shown.
    SetCtrlVal(panelHandle, PANEL_FREQ_BINS, 64);
    EXPECT_LT(seam::SendEvent(panelHandle, PANEL_START, EVENT_COMMIT), 0);
    EXPECT_EQ(start(panelHandle, PANEL_START, EVENT_COMMIT, nullptr, 0, 0), 0);
    seam::WaitForJobs();
    EXPECT_EQ(BackgroundJobRunning(), 0);
    EXPECT_EQ(columns, 128);
    EXPECT_EQ(Plots(PANEL_TF_GRAPH).size(), 1u);
    EXPECT_EQ(Plots(PANEL_TF_GRAPH)[0].ny, 128);
    EXPECT_TRUE(seam::Messages().empty());
}

// Quit stops the computation before it releases what the computation reads,
// and the event loop ends with 0.
TEST_F(BackgroundTest, QuitWhileComputingEndsTheRunWithZero) {
    LoadSignal(Chirp(16384, kRate), kRate);
    SelectMethod(4);
    int runningAtQuit = -1;
    seam::Post([&] {
        seam::SendEvent(panelHandle, PANEL_START, EVENT_COMMIT);
        runningAtQuit = BackgroundJobRunning();
        seam::SendEvent(panelHandle, PANEL_QUIT, EVENT_COMMIT);
    });
    EXPECT_EQ(RunUserInterface(), 0);
    EXPECT_EQ(runningAtQuit, 1);
    EXPECT_EQ(BackgroundJobRunning(), 0);
    EXPECT_EQ(detrendsignalData, nullptr);
    EXPECT_EQ(Spectrogram, nullptr);
    EXPECT_TRUE(seam::Messages().empty());
}

// ---- Time step and FFT size ----

struct StepCase {
    const char* name;
    int method, samples, timeStep, fftSize;
    int rows, columns;  // -1: as the Gabor dimension query gives them
};

class StepTest : public BackgroundTest, public ::testing::WithParamInterface<StepCase> {};

TEST_P(StepTest, TimeStepAndFftSizeShapeTheResult) {
    const StepCase& c = GetParam();
    LoadSignal(Chirp(c.samples, kRate), kRate);
    SelectMethod(c.method);
    SetCtrlVal(panelHandle, PANEL_TIME_STEP, c.timeStep);
    if (c.fftSize != 0) {
        ASSERT_EQ(SetCtrlVal(panelHandle, PANEL_FFT_SIZE, c.fftSize), 0);
    }
    Start();
    ASSERT_TRUE(seam::Messages().empty()) << seam::Messages().front().text;
    int expectRows = c.rows, expectColumns = c.columns;
    if (expectRows < 0) {
        SptGetEasyGaborSpDimSize(c.samples, 0, winLength, var, c.timeStep, &expectRows,
                                 &expectColumns);
    }
    EXPECT_EQ(rows, expectRows);
    EXPECT_EQ(columns, expectColumns);
    EXPECT_DOUBLE_EQ(dx, c.timeStep / kRate);
    EXPECT_DOUBLE_EQ(dy, kRate / (2 * expectColumns));
    if (c.method == 2) {
        EXPECT_EQ(analysisWindowInfo.dM, c.timeStep);
        EXPECT_EQ(analysisWindowInfo.N, c.fftSize);
    } else {
        EXPECT_EQ(timeInterval, c.timeStep);
    }
    const auto image = Plots(PANEL_TF_GRAPH);
    ASSERT_EQ(image.size(), 1u);
    EXPECT_EQ(image[0].nx, rows);
    EXPECT_EQ(image[0].ny, columns);
}

INSTANTIATE_TEST_SUITE_P(
    Methods, StepTest,
    ::testing::Values(StepCase{"Gabor", 1, 1000, 8, 0, -1, -1},
                      StepCase{"Stft", 2, 1000, 4, 1024, 251, 512},
                      StepCase{"StftSmallestFft", 2, 1000, 1, 64, 1001, 32},
                      StepCase{"WignerVille", 3, 1000, 3, 0, 333, 128},
                      StepCase{"ChoiWilliams", 4, 1000, 5, 0, 200, 128},
                      StepCase{"ConeShaped", 5, 1000, 7, 0, 142, 128}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
