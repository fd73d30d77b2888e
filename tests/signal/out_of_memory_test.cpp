// A signal, or its detrending, without memory for one of its buffers: a
// message that says so, and the signal on show stays as it was (no write
// through a null block).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/state.h"
#include "tests/analysis/tf_fixture.h"

namespace {

const double kRate = 1000.0;

class SignalMemoryTest : public TfTest, public ::testing::WithParamInterface<int> {
protected:
    void TearDown() override {
        RefuseBuffer(0);
        TfTest::TearDown();
    }
};

// Read obtains the samples, then the analysed signal, the trend, and the two
// spectrum buffers: each refused in turn.
TEST_P(SignalMemoryTest, ReadWithoutMemoryKeepsTheSignalOnShow) {
    const std::vector<double> first = Chirp(256, kRate);
    LoadSignal(first, kRate);
    const double* shown = signalData;
    seam::ClearMessages();

    std::string text;
    for (int k = 0; k < 512; k++) text += "0.25\n";
    const auto path = WriteFile("signals/longer.txt", text);
    SetCtrlVal(panelHandle, PANEL_NUM_SAMPLES, 512);
    seam::QueueFileDialog(1, path.string());
    RefuseBuffer(GetParam());
    seam::SendEvent(panelHandle, PANEL_READ, EVENT_COMMIT);
    RefuseBuffer(0);

    const auto messages = seam::Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text,
              "There is not enough memory for a signal of 512 samples: the signal on show stays.");
    EXPECT_EQ(NrSignalSamples, 256);
    EXPECT_EQ(signalData, shown);
    ASSERT_NE(detrendsignalData, nullptr);
    EXPECT_EQ(std::vector<double>(detrendsignalData, detrendsignalData + 256), first);
    EXPECT_GE(pspectrCapacity, 257);
}

INSTANTIATE_TEST_SUITE_P(EachBuffer, SignalMemoryTest, ::testing::Values(1, 2, 3, 4, 5));

class DetrendMemoryTest : public SignalMemoryTest {};

TEST_P(DetrendMemoryTest, DetrendWithoutMemorySaysSoAndKeepsTheSignal) {
    const std::vector<double> x = Chirp(256, kRate);
    LoadSignal(x, kRate);
    seam::ClearMessages();
    RefuseBuffer(GetParam());
    seam::SendEvent(panelHandle, PANEL_DETREND, EVENT_COMMIT);
    RefuseBuffer(0);
    const auto messages = seam::Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text,
              "While call to function 'SptDetrend'!\nThere is not enough memory: lower the number "
              "of samples or of frequency bins.");
    EXPECT_EQ(is_detrend, 0);
    EXPECT_EQ(std::vector<double>(detrendsignalData, detrendsignalData + 256), x);
}

// The detrended signal, then the trend.
INSTANTIATE_TEST_SUITE_P(EachBuffer, DetrendMemoryTest, ::testing::Values(1, 2));

}  // namespace
