// quit gives every buffer back in one fixed order, and only what is held.
#include <gtest/gtest.h>

#include <vector>

#include "app/shutdown.h"
#include "app/state.h"
#include "tests/support/panel_fixture.h"
#include "ui/panel.h"

namespace {

// Kept outside the fixture because Record is a plain function with no fixture object to reach; the
// list therefore outlives each test.
std::vector<const void*> released;
void Record(const void* block) { released.push_back(block); }

class QuitTest : public PanelTest {
protected:
    void SetUp() override {
        PanelTest::SetUp();
        released.clear();
        // Installed after the base set-up and the clearing, so the list starts empty and holds
        // only releases made from here on.
        ObserveReleases(Record);
    }
    void TearDown() override {
        // Detached before the base tear-down, so that releases made there are not recorded.
        ObserveReleases(nullptr);
        PanelTest::TearDown();
    }
};

TEST_F(QuitTest, BeforeAnySignalReleasesNothing) {
    EXPECT_EQ(quit(panelHandle, PANEL_QUIT, EVENT_COMMIT, nullptr, 0, 0), 0);
    EXPECT_TRUE(released.empty());
}

TEST_F(QuitTest, ReleasesEveryHeldBufferInTheFixedOrder) {
    // As after an acquisition and an STFT computation: every buffer is held.
    ASSERT_TRUE(ObtainBuffer(signalAcq, 16));
    ASSERT_TRUE(ObtainBuffer(signalData, 16));
    ASSERT_TRUE(ObtainBuffer(detrendsignalData, 16));
    ASSERT_TRUE(ObtainBuffer(trendData, 16));
    ASSERT_TRUE(ObtainBuffer(pspectr, 17));
    ASSERT_TRUE(ObtainBuffer(xx, 17));
    ASSERT_TRUE(ObtainBuffer(Spectrogram, 9 * 128));
    ASSERT_TRUE(ObtainBuffer(analysisWindowInfo.win, 64));
    // The addresses are copied before quit runs and are only compared, never read through. The
    // order differs from that of obtaining: xx, obtained sixth, is expected first, so releasing in
    // order of acquisition would fail.
    const std::vector<const void*> expected = {xx,        pspectr,     signalAcq,
                                               signalData, detrendsignalData, trendData,
                                               Spectrogram, analysisWindowInfo.win};

    EXPECT_EQ(quit(panelHandle, PANEL_QUIT, EVENT_COMMIT, nullptr, 0, 0), 0);

    EXPECT_EQ(released, expected);
}

TEST_F(QuitTest, SkipsBuffersNeverObtained) {
    // After a Read and no computation: no raw counts, no result, no window.
    ASSERT_TRUE(ObtainBuffer(signalData, 8));
    ASSERT_TRUE(ObtainBuffer(detrendsignalData, 8));
    ASSERT_TRUE(ObtainBuffer(trendData, 8));
    ASSERT_TRUE(ObtainBuffer(pspectr, 9));
    ASSERT_TRUE(ObtainBuffer(xx, 9));
    // The same sequence with the three unobtained buffers left out; comparing whole vectors also
    // fails on an extra entry, such as a null reported for one of them.
    const std::vector<const void*> expected = {xx, pspectr, signalData, detrendsignalData,
                                               trendData};

    quit(panelHandle, PANEL_QUIT, EVENT_COMMIT, nullptr, 0, 0);

    EXPECT_EQ(released, expected);
}

TEST_F(QuitTest, IgnoresEventsOtherThanCommit) {
    // One buffer is held so that a release on a wrong event would show up in the list.
    ASSERT_TRUE(ObtainBuffer(signalData, 8));
    for (int event : {EVENT_VAL_CHANGED, EVENT_LEFT_CLICK, EVENT_GOT_FOCUS, EVENT_LOST_FOCUS}) {
        EXPECT_EQ(quit(panelHandle, PANEL_QUIT, event, nullptr, 0, 0), 0);
    }
    EXPECT_TRUE(released.empty());
    EXPECT_NE(signalData, nullptr);
}

}  // namespace
