// acq_signal with the simulated board: counts to volts, the panel after an
// acquisition, no board, and a failed acquisition that keeps the old signal.
// Then the acquisition interface itself: the simulated board, the arguments
// it refuses, and the real interface on a host without a board.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/state.h"
#include "signal/acquisition.h"
#include "signal/daq.h"
#include "signal/daq_simulation.h"
#include "signal/signal_detail.h"
#include "tests/signal/loaded_signal.h"
#include "tests/support/panel_fixture.h"
#include "ui/panel.h"
#include "ui/test_seam.h"
#include "ui/userint.h"

using loaded_signal::Snapshot;
using loaded_signal::Values;

namespace {

// Drives acquisitions through the panel the way a user does. A test installs a simulated board,
// Acquire fills in the count and rate and commits the button, and the checks then read both the
// program's globals and the panel's controls. LoadOldSignal supplies an earlier signal where a
// test must show what an acquisition replaces or leaves alone.
class AcquisitionTest : public PanelTest {
protected:
    // The simulated board is not part of the fixture object, so it is removed here; otherwise the
    // next test would start with this one's board.
    void TearDown() override {
        daq_simulation::Uninstall();
        PanelTest::TearDown();
    }
    void Acquire(int n, double fs) {
        SetCtrlVal(panelHandle, PANEL_NUM_SAMPLES, n);
        SetCtrlVal(panelHandle, PANEL_SAMPLE_RATE, fs);
        seam::SendEvent(panelHandle, PANEL_ACQUIRE, EVENT_COMMIT);
    }
    // 64 samples at 500 Hz, unlike the counts and rates the tests then acquire with, so that a
    // kept signal can be told from a replaced one.
    void LoadOldSignal() {
        loaded_signal::WriteNumbers(WorkDir() / "old.txt", loaded_signal::TestSignal(64));
        loaded_signal::Load(WorkDir() / "old.txt", 64, 500.0);
        ASSERT_TRUE(seam::Messages().empty());
    }
};

TEST_F(AcquisitionTest, CountsBecomeVoltsWhateverTheGain) {
    const std::vector<std::int16_t> counts = {2047, 1024, -1024, -2048, 0, 1, -1, 2048};
    // Each count times 5/2048: 1024 gives 2.5 and 2047 gives 4.99755859375. Dividing by a power of
    // two is exact in a double, which is why the vectors can be compared with EXPECT_EQ. The last
    // count, 2048, must give 5.0: the conversion does not clip at 2047.
    const std::vector<double> volts = {4.99755859375, 2.5, -2.5, -5.0, 0.0,
                                       5.0 / 2048,    -5.0 / 2048, 5.0};
    // The gain is handed to the board and must not enter the conversion: the same counts give the
    // same volts for each setting.
    for (int gainValue : {0, 1, 3}) {
        SCOPED_TRACE(gainValue);
        // The three fields are whether a board is present, the counts it delivers, and whether the
        // acquisition fails.
        daq_simulation::Install({true, counts, false});
        SetCtrlVal(panelHandle, PANEL_GAIN, gainValue);
        SetCtrlVal(panelHandle, PANEL_CHANNEL, 2);
        Acquire(8, 2000.0);
        EXPECT_TRUE(seam::Messages().empty());
        EXPECT_EQ(Values(signalData, 8), volts);
        EXPECT_EQ(Values(detrendsignalData, 8), volts);
        EXPECT_EQ(std::vector<std::int16_t>(signalAcq, signalAcq + 8), counts);
        const daq_simulation::Request asked = daq_simulation::LastRequest();
        EXPECT_EQ(asked.device, 1);
        EXPECT_EQ(asked.channel, 2);
        EXPECT_EQ(asked.gain, gainValue);
        EXPECT_EQ(asked.count, 8);
        EXPECT_EQ(asked.sampleRate, 2000.0);
    }
}

TEST_F(AcquisitionTest, AcquiredSignalIsShownAndCanBeSaved) {
    LoadOldSignal();
    SetCtrlVal(panelHandle, PANEL_FILE_NAME, "old.txt");
    // Set by hand as if a spectrogram and a detrending had been done, so that the zeros expected
    // below show a reset and not just the starting state.
    first_spectrog = 1;
    is_detrend = 1;
    // Four counts for 256 samples: the board repeats them 64 times.
    daq_simulation::Install({true, {100, -200, 300, -400}, false});
    Acquire(256, 1000.0);

    EXPECT_TRUE(seam::Messages().empty());
    EXPECT_EQ(board, 1);
    EXPECT_EQ(NrSignalSamples, 256);
    EXPECT_GE(pspectrCapacity, 257);
    EXPECT_EQ(first_spectrog, 0);
    EXPECT_EQ(first_pspect, 1);
    EXPECT_EQ(is_detrend, 0);
    EXPECT_EQ(seam::TextValue(panelHandle, PANEL_FILE_NAME), "");
    EXPECT_FALSE(seam::Dimmed(panelHandle, PANEL_SAVE));
    for (int control : {PANEL_START, PANEL_POWER, PANEL_DETREND}) {
        EXPECT_FALSE(seam::Dimmed(panelHandle, control)) << control;
    }
    EXPECT_TRUE(seam::Dimmed(panelHandle, PANEL_CURSOR_SWITCH));
    EXPECT_EQ(seam::IntValue(panelHandle, PANEL_BUSY_LED), 0);
    EXPECT_EQ(seam::TextValue(panelHandle, PANEL_STATUS), "");

    const auto waves = seam::Plots(panelHandle, PANEL_SIGNAL_GRAPH);
    ASSERT_EQ(waves.size(), 1u);
    EXPECT_EQ(waves[0].y, Values(signalData, 256));
    // 256 samples at 1000 Hz last 0.256 s.
    EXPECT_DOUBLE_EQ(seam::Axis(panelHandle, PANEL_SIGNAL_GRAPH, VAL_XAXIS).max, 0.256);
    const auto spectrum = seam::Plots(panelHandle, PANEL_SPECTRUM_GRAPH);
    ASSERT_EQ(spectrum.size(), 1u);
    EXPECT_EQ(spectrum[0].x.size(), 128u);
    EXPECT_EQ(seam::AxisName(panelHandle, PANEL_SPECTRUM_GRAPH, VAL_XAXIS), "Power");
    EXPECT_TRUE(seam::Plots(panelHandle, PANEL_TF_GRAPH).empty());

    // Saving writes the acquired volts, also once a detrended signal exists.
    const std::vector<double> volts = Values(signalData, 256);
    // Takes whatever wavelet the ring lists first, so the test depends on no particular one.
    const auto wavelets = seam::RingItems(panelHandle, PANEL_WAVELET);
    ASSERT_FALSE(wavelets.empty());
    SetCtrlVal(panelHandle, PANEL_WAVELET, wavelets[0].first);
    seam::SendEvent(panelHandle, PANEL_DETREND, EVENT_COMMIT);
    ASSERT_EQ(is_detrend, 1);
    // If detrending left the samples as they were, the saved file could not show which of the two
    // buffers was written.
    ASSERT_NE(Values(detrendsignalData, 256), volts);
    // The answer is queued before the commit, because the dialog is asked for while the save event
    // is being handled.
    seam::QueueFileDialog(2, (WorkDir() / "acquired.txt").string());
    seam::SendEvent(panelHandle, PANEL_SAVE, EVENT_COMMIT);
    EXPECT_TRUE(seam::Messages().empty());
    std::ifstream in(WorkDir() / "acquired.txt");
    std::vector<double> saved;
    for (double v; in >> v;) saved.push_back(v);
    // Exact equality also demands enough digits in the file: 100 counts are 0.244140625 V, nine
    // decimals.
    EXPECT_EQ(saved, volts);

    // A later read dims saving again.
    loaded_signal::Load(WorkDir() / "old.txt", 64, 500.0);
    EXPECT_TRUE(seam::Dimmed(panelHandle, PANEL_SAVE));
    EXPECT_EQ(seam::TextValue(panelHandle, PANEL_FILE_NAME), "old.txt");
}

TEST_F(AcquisitionTest, WithoutABoardOnlyTheInfoMessageIsShown) {
    LoadOldSignal();
    daq_simulation::Install({false, {}, false});
    // A leftover error code: a missing board must clear it to 0, as it counts as information and
    // not as an error.
    error = 5;
    const Snapshot before = Snapshot::Take();

    Acquire(128, 1000.0);
    const auto messages = seam::Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].title, "Info!");
    EXPECT_EQ(messages[0].text,
              "Data Acquisition board must be installed to perform this operation!");
    // The value is 1 after a successful acquisition too; the absence shows in board_type, which is
    // -1.
    EXPECT_EQ(board, 1);
    EXPECT_EQ(board_type, -1);
    EXPECT_EQ(error, 0);
    // The missing board is noticed before any samples are requested.
    EXPECT_EQ(daq_simulation::LastRequest().calls, 0);
    // Acquire left 128 and 1000 in the controls; the snapshot was taken with the old signal's
    // values there.
    SetCtrlVal(panelHandle, PANEL_NUM_SAMPLES, 64);
    SetCtrlVal(panelHandle, PANEL_SAMPLE_RATE, 500.0);
    loaded_signal::ExpectUnchanged(before);
}

TEST_F(AcquisitionTest, FailedAcquisitionReportsAfterTheBusyIndicatorAndKeepsTheOldSignal) {
    LoadOldSignal();
    SetCtrlVal(panelHandle, PANEL_FILE_NAME, "old.txt");
    daq_simulation::Install({true, {}, true});
    const Snapshot before = Snapshot::Take();
    // Starting values the panel should not show, so the test also fails if the hook never runs.
    int ledAtMessage = -1;
    std::string statusAtMessage = "unseen";
    // Runs at the moment the message appears, so it sees the panel as the user would with the
    // message open.
    seam::OnMessage([&](const seam::Message&) {
        ledAtMessage = seam::IntValue(panelHandle, PANEL_BUSY_LED);
        statusAtMessage = seam::TextValue(panelHandle, PANEL_STATUS);
    });

    Acquire(128, 1000.0);
    // The hook refers to local variables of this test and must be gone before they are.
    seam::OnMessage(nullptr);
    const auto messages = seam::Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].title, "Error!");
    EXPECT_EQ(messages[0].text, "While call to function 'DAQ_Op'!");
    EXPECT_EQ(ledAtMessage, 0);
    EXPECT_EQ(statusAtMessage, "");
    EXPECT_EQ(daq_simulation::LastRequest().calls, 1);
    EXPECT_EQ(error, 1);

    // The panel's new count is not the loaded signal's: put it back to compare.
    SetCtrlVal(panelHandle, PANEL_NUM_SAMPLES, 64);
    SetCtrlVal(panelHandle, PANEL_SAMPLE_RATE, 500.0);
    loaded_signal::ExpectUnchanged(before);
}

TEST_F(AcquisitionTest, SuccessAfterAnEarlierFailureShowsNoMessage) {
    daq_simulation::Install({true, {7}, false});
    // A stale code from before; were it not cleared, the successful acquisition would be reported
    // as failed.
    error = 2;
    Acquire(16, 100.0);
    EXPECT_TRUE(seam::Messages().empty());
    EXPECT_EQ(error, 0);
    EXPECT_EQ(NrSignalSamples, 16);
}

TEST_F(AcquisitionTest, OnlyTheCommitEventActs) {
    daq_simulation::Install({true, {7}, false});
    // Calls the callback directly, since only the event code is to differ from a real commit.
    for (int event : {EVENT_VAL_CHANGED, EVENT_LEFT_CLICK}) {
        EXPECT_EQ(acq_signal(panelHandle, PANEL_ACQUIRE, event, nullptr, 0, 0), 0);
    }
    EXPECT_EQ(daq_simulation::LastRequest().calls, 0);
    EXPECT_EQ(board, 0);
    EXPECT_EQ(signalData, nullptr);
}

// Needs no panel: these tests call the DAQ functions directly, with the simulated board installed
// or, after Uninstall, through the real interface.
class DaqTest : public ::testing::Test {
protected:
    void TearDown() override { daq_simulation::Uninstall(); }
};

TEST_F(DaqTest, SimulatedBoardIsPresentOrAbsent) {
    std::int16_t type = 99;
    daq_simulation::Install({true, {}, false});
    EXPECT_EQ(DAQ_BoardType(1, &type), 0);
    EXPECT_GE(type, 0);
    daq_simulation::Install({false, {}, false});
    DAQ_BoardType(1, &type);
    EXPECT_EQ(type, -1);
}

TEST_F(DaqTest, SimulatedBoardRepeatsItsCountsAndNeverWritesPastTheCount) {
    daq_simulation::Install({true, {1, -2, 3}, false});
    // Nine cells for seven samples: the three counts run twice and once more from the start, and
    // the last two cells must keep their 77.
    std::vector<std::int16_t> buffer(9, 77);
    EXPECT_EQ(DAQ_Op(1, 0, 0, buffer.data(), 7, 1000.0), 0);
    EXPECT_EQ(buffer, (std::vector<std::int16_t>{1, -2, 3, 1, -2, 3, 1, 77, 77}));
}

TEST_F(DaqTest, BadArgumentsAreRefused) {
    std::int16_t buffer[4] = {};
    struct Case {
        std::int16_t* buffer;
        int count;
        double rate;
    };
    // Both implementations must refuse the same arguments, so code tried on the simulation meets
    // the same rules on the real interface.
    for (bool simulated : {true, false}) {
        if (simulated) daq_simulation::Install({true, {1}, false});
        else daq_simulation::Uninstall();
        // One argument is bad in each case. The last rate is infinite: it is positive, so a test
        // for greater than zero alone would let it through.
        for (const Case c : {Case{nullptr, 4, 1000.0}, Case{buffer, 0, 1000.0},
                             Case{buffer, -3, 1000.0}, Case{buffer, 4, 0.0},
                             Case{buffer, 4, -5.0}, Case{buffer, 4, 1.0 / 0.0}}) {
            EXPECT_NE(DAQ_Op(1, 0, 0, c.buffer, c.count, c.rate), 0)
                << simulated << " " << c.count << " " << c.rate;
        }
    }
    EXPECT_NE(DAQ_BoardType(1, nullptr), 0);
}

TEST_F(DaqTest, SimulatedFailureIsReported) {
    // The arguments are all valid, so the refusal can only come from the failure flag.
    daq_simulation::Install({true, {5}, true});
    std::int16_t buffer[4] = {};
    EXPECT_NE(DAQ_Op(1, 0, 0, buffer, 4, 1000.0), 0);
}

TEST_F(DaqTest, HostWithoutABoardHasNone) {
    if (std::filesystem::exists("/dev/comedi0")) GTEST_SKIP() << "this host has a comedi device";
    std::int16_t type = 99;
    // Finding no board is a successful query: the call returns 0 and the answer, -1, is in the
    // type.
    EXPECT_EQ(DAQ_BoardType(1, &type), 0);
    EXPECT_EQ(type, -1);
    // Reset so that the -1 expected next must have been written by the second call.
    type = 99;
    DAQ_BoardType(0, &type);  // there is no device 0: boards count from 1
    EXPECT_EQ(type, -1);
    std::int16_t buffer[4] = {};
    EXPECT_NE(DAQ_Op(1, 0, 0, buffer, 4, 1000.0), 0);
}

}  // namespace

namespace {

// The check that stands between a reading and the analyses: the first sample
// that is not finite, wherever it lies, or -1.
TEST(NonFiniteSamples, FirstOneIsFoundWhereverItLies) {
    const double nan = std::nan(""), inf = HUGE_VAL;
    struct Case {
        std::vector<double> samples;
        int first;
    };
    // With an infinity at 1 and a NaN at 2 the answer is 1, whichever kind comes first. Values of
    // 1e308 are near the largest double but finite, so they pass, and an empty signal has nothing
    // to find.
    const Case cases[] = {
        {{0.0, 1.0, -2.5}, -1}, {{nan, 1.0, 2.0}, 0},   {{1.0, inf, nan}, 1},
        {{1.0, 2.0, -inf}, 2},  {{1e308, -1e308}, -1}, {{}, -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FirstNonFiniteSample(c.samples.data(), static_cast<int>(c.samples.size())),
                  c.first);
    }
}

}  // namespace
