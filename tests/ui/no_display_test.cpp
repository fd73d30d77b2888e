// Without a display the run-time reports failure instead of aborting the
// process, and every operation then fails politely; offscreen works.
#include <gtest/gtest.h>

#include <cstdlib>

#include "ui/callbacks.h"
#include "ui/panel.h"
#include "ui/userint.h"

// Walks InitUserInterface through environments without a usable display, expecting 0 from each,
// then checks that other calls return a negative value, and at last starts on the offscreen
// platform. The tests share one process and its environment, so each start is preceded by
// NoDisplay, and the successful one has to come last. The resolver here answers null to any name,
// and the panel is still expected to load.
CtrlCallbackPtr ResolveCtrlCallback(const char*) { return nullptr; }

namespace {

void NoDisplay() {
    unsetenv("QT_QPA_PLATFORM");
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
}

// These run in order within one process: the last one creates the application.
TEST(NoDisplayTest, NothingSetGivesZero) {
    NoDisplay();
    char name[] = "kestrel";
    char* argv[] = {name, nullptr};
    EXPECT_EQ(InitUserInterface(0, argv, 0), 0);
}

TEST(NoDisplayTest, DisplayWithoutServerGivesZero) {
    NoDisplay();
    setenv("DISPLAY", ":97", 1);
    EXPECT_EQ(InitUserInterface(0, nullptr, 0), 0);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    EXPECT_EQ(InitUserInterface(0, nullptr, 0), 0);
}

TEST(NoDisplayTest, WaylandWithoutCompositorGivesZero) {
    NoDisplay();
    setenv("QT_QPA_PLATFORM", "wayland", 1);
    setenv("WAYLAND_DISPLAY", "kestrel-no-such-compositor", 1);
    EXPECT_EQ(InitUserInterface(0, nullptr, 0), 0);
}

TEST(NoDisplayTest, OperationsFailWithoutTheRunTime) {
    EXPECT_LT(LoadPanel(0, KESTREL_DATA_DIR "/kestrel.uir", PANEL), 0);
    EXPECT_LT(DisplayPanel(1), 0);
    EXPECT_LT(RunUserInterface(), 0);
    EXPECT_LT(MessagePopup("Error!", "x"), 0);
    char path[16] = "";
    EXPECT_LT(FileSelectPopup("", "", "", "", 1, 0, 0, 1, 0, path), 0);
    int v = 0;
    EXPECT_LT(GetCtrlVal(1, PANEL_GAIN, &v), 0);
}

TEST(NoDisplayTest, OffscreenWorks) {
    NoDisplay();
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    EXPECT_EQ(InitUserInterface(0, nullptr, 0), 1);
    EXPECT_EQ(InitUserInterface(0, nullptr, 0), 1);  // once is enough
    const int panel = LoadPanel(0, KESTREL_DATA_DIR "/kestrel.uir", PANEL);
    EXPECT_GT(panel, 0);
    EXPECT_EQ(DiscardPanel(panel), 0);
}

}  // namespace

// The flag is set after InitGoogleTest has read the command line, so a shuffle asked for there
// cannot put the offscreen start ahead of the tests that expect failure.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::GTEST_FLAG(shuffle) = false;
    return RUN_ALL_TESTS();
}
