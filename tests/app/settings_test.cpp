// The user's choices carried from one run to the next: what one run leaves
// (the dB switch, the decibel range, the colour table, the folder of the
// last file chosen) comes back in the next, into the controls and the state
// variables that mirror them; a first run has the panel's defaults.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "app/state.h"
#include "app/user_settings.h"
#include "interaction/display_settings.h"
#include "interaction/scale.h"
#include "signal/signal_files.h"
#include "tests/support/panel_fixture.h"
#include "ui/panel.h"
#include "ui/test_seam.h"
#include "ui/userint.h"

namespace fs = std::filesystem;

namespace {

class UserSettingsTest : public PanelTest {
protected:
    // The end of one run and the start of the next, as app/main.cpp has them:
    // the settings kept at quit, the program and the panel started afresh.
    void NextRun() {
        SavePanelSettings(panelHandle);
        DiscardPanel(panelHandle);
        ResetProgramState();
        seam::Enable();
        panelHandle = LoadPanel(0, "kestrel.uir", PANEL);
        ASSERT_GT(panelHandle, 0);
        RestoreUserSettings();
    }
    // The folder the next Read's dialog opens in (the dialog is cancelled).
    std::string ReadDialogFolder() {
        seam::QueueFileDialog(VAL_NO_FILE_SELECTED);
        Read(panelHandle, PANEL_READ, EVENT_COMMIT, nullptr, 0, 0);
        return seam::FileDialogCalls().back().defaultDirectory;
    }
    std::string Colours() {
        char name[64] = "";
        GetCtrlVal(panelHandle, PANEL_COLORS, name);
        return name;
    }
};

TEST_F(UserSettingsTest, AFirstRunHasThePanelsDefaults) {
    RestoreUserSettings();
    int on = -1;
    GetCtrlVal(panelHandle, PANEL_DB_SWITCH, &on);
    EXPECT_EQ(on, 0);
    EXPECT_EQ(dB, 0);
    EXPECT_EQ(dBRange, 80);
    EXPECT_STREQ(colorTableName, "rainbow");
    EXPECT_EQ(Colours(), "rainbow");
    EXPECT_EQ(ReadDialogFolder(), "./Data");
    char folder[PATH_MAX] = "";
    EXPECT_EQ(GetRememberedFolder(folder), UIEBadArgument);
}

TEST_F(UserSettingsTest, TheChoicesOfOneRunComeBackInTheNext) {
    RestoreUserSettings();
    SetCtrlVal(panelHandle, PANEL_DB_SWITCH, 1);
    scale(panelHandle, PANEL_DB_SWITCH, EVENT_COMMIT, nullptr, 0, 0);
    SetCtrlVal(panelHandle, PANEL_DB_RANGE, 60.0);
    display_settings(panelHandle, PANEL_DB_RANGE, EVENT_COMMIT, nullptr, 0, 0);
    ASSERT_EQ(SetCtrlVal(panelHandle, PANEL_COLORS, "viridis"), 0);
    display_settings(panelHandle, PANEL_COLORS, EVENT_COMMIT, nullptr, 0, 0);
    const fs::path signals = WorkDir() / "signals";
    fs::create_directory(signals);
    fs::copy_file(WorkDir() / "Data" / "chirp_1024_1000Hz.txt", signals / "chirp.txt");
    seam::QueueFileDialog(VAL_EXISTING_FILE_SELECTED, (signals / "chirp.txt").string());
    Read(panelHandle, PANEL_READ, EVENT_COMMIT, nullptr, 0, 0);

    NextRun();

    int on = -1;
    GetCtrlVal(panelHandle, PANEL_DB_SWITCH, &on);
    EXPECT_EQ(on, 1);
    EXPECT_EQ(dB, 1);
    double range = 0;
    GetCtrlVal(panelHandle, PANEL_DB_RANGE, &range);
    EXPECT_EQ(range, 60);
    EXPECT_EQ(dBRange, 60);
    EXPECT_EQ(Colours(), "viridis");
    EXPECT_STREQ(colorTableName, "viridis");
    EXPECT_EQ(ReadDialogFolder(), signals.string());
}

// A folder removed between runs: the dialogs open in Data again.
TEST_F(UserSettingsTest, AFolderGoneSinceTheLastRunGivesData) {
    RestoreUserSettings();
    const fs::path gone = WorkDir() / "gone";
    fs::create_directory(gone);
    seam::QueueFileDialog(VAL_NEW_FILE_SELECTED, (gone / "new.txt").string());
    Read(panelHandle, PANEL_READ, EVENT_COMMIT, nullptr, 0, 0);
    fs::remove_all(gone);

    NextRun();

    EXPECT_EQ(ReadDialogFolder(), "./Data");
}

// kestrel-tf and the handlers' tests load the panel without restoring: what
// they change is not kept.
TEST_F(UserSettingsTest, WithoutARestoreNothingIsKept) {
    SetCtrlVal(panelHandle, PANEL_DB_SWITCH, 1);
    scale(panelHandle, PANEL_DB_SWITCH, EVENT_COMMIT, nullptr, 0, 0);
    EXPECT_EQ(SavePanelSettings(panelHandle), 0);
    EXPECT_FALSE(fs::exists(WorkDir() / "config" / "Kestrel" / "kestrel.conf"));
}

// Nor do they read what a window's run kept.
TEST_F(UserSettingsTest, WithoutARestoreNothingIsRead) {
    WriteFile("config/Kestrel/kestrel.conf", "[display]\ndecibels=1\nrange=30\ncolours=grey\n"
                                             "[files]\nfolder=" + WorkDir().string() + "\n");
    int on = -1;
    GetCtrlVal(panelHandle, PANEL_DB_SWITCH, &on);
    EXPECT_EQ(on, 0);
    double range = 0;
    GetCtrlVal(panelHandle, PANEL_DB_RANGE, &range);
    EXPECT_EQ(range, 80);
    EXPECT_EQ(Colours(), "rainbow");
    EXPECT_EQ(ReadDialogFolder(), "./Data");
}

}  // namespace
