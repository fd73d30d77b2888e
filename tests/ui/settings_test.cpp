// The settings file as the run-time reads and writes it: each value kept by
// one run comes back in the next (the window's place and size too), and a
// value the panel or the screens cannot take now leaves the panel's own.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <QGuiApplication>
#include <QRect>
#include <QScreen>

#include "tests/ui/ui_test_support.h"
#include "ui/runtime.h"

namespace fs = std::filesystem;

namespace {

// The panel's own values, as kestrel.uir gives them.
struct PanelValues {
    int decibels = 0;
    double range = 80;
    std::string colours = "rainbow";
    QRect geometry;
    bool maximized = false;
};

class SettingsTest : public UiPanelTest {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "kestrel-settings-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        config_ = pattern;
        setenv("XDG_CONFIG_HOME", config_.c_str(), 1);
        // The colour ring lists the tables of the working folder's KolorPal.
        previousDir_ = fs::current_path();
        fs::current_path(KESTREL_DATA_DIR);
        UiPanelTest::SetUp();
    }
    void TearDown() override {
        UiPanelTest::TearDown();
        fs::current_path(previousDir_);
        std::error_code ignored;
        fs::remove_all(config_, ignored);
    }
    void WriteSettings(const std::string& text) {
        fs::create_directories(config_ / "Kestrel");
        std::ofstream(config_ / "Kestrel" / "kestrel.conf") << text;
    }
    QWidget* Top() const { return kui::FindPanel(panel)->top; }
    PanelValues Values() const {
        PanelValues v;
        GetCtrlVal(panel, PANEL_DB_SWITCH, &v.decibels);
        GetCtrlVal(panel, PANEL_DB_RANGE, &v.range);
        char name[64] = "";
        GetCtrlVal(panel, PANEL_COLORS, name);
        v.colours = name;
        v.geometry = Top()->geometry();
        v.maximized = Top()->isMaximized();
        return v;
    }
    // The panel loaded afresh, as by the next run.
    void NextRun() {
        DiscardPanel(panel);
        seam::Enable();
        panel = LoadPanel(0, PanelFile().c_str(), PANEL);
        ASSERT_GT(panel, 0);
    }
    // The offscreen screen (800 x 600) is smaller than the panel's least
    // size; a panel that may shrink has a place on it to keep.
    void LetThePanelShrink() { Top()->setMinimumSize(QSize(200, 150)); }
    // A place and size within the first screen that the panel can take.
    QRect FittingGeometry() const {
        const QRect room = QGuiApplication::primaryScreen()->availableGeometry();
        const QSize size = Top()->minimumSize().expandedTo(QSize(300, 200));
        return QRect(room.topLeft() + QPoint(7, 9), size);
    }
    fs::path config_;
    fs::path previousDir_;
};

void ExpectSame(const PanelValues& got, const PanelValues& want) {
    EXPECT_EQ(got.decibels, want.decibels);
    EXPECT_EQ(got.range, want.range);
    EXPECT_EQ(got.colours, want.colours);
    EXPECT_EQ(got.geometry, want.geometry);
    EXPECT_EQ(got.maximized, want.maximized);
}

TEST_F(SettingsTest, WithNoFileThePanelKeepsItsOwnValues) {
    const PanelValues before = Values();
    ASSERT_EQ(RestorePanelSettings(panel), 0);
    ExpectSame(Values(), before);
    EXPECT_EQ(before.decibels, 0);
    EXPECT_EQ(before.range, 80);
    EXPECT_EQ(before.colours, "rainbow");
}

TEST_F(SettingsTest, WhatOneRunKeepsTheNextRestores) {
    ASSERT_EQ(RestorePanelSettings(panel), 0);
    LetThePanelShrink();
    const QRect place = FittingGeometry();
    ASSERT_TRUE(QGuiApplication::primaryScreen()->availableGeometry().contains(place))
        << "the panel does not fit the test screen";
    SetCtrlVal(panel, PANEL_DB_SWITCH, 1);
    SetCtrlVal(panel, PANEL_DB_RANGE, 35.0);
    ASSERT_EQ(SetCtrlVal(panel, PANEL_COLORS, "grey"), 0);
    ASSERT_EQ(DisplayPanel(panel), 0);
    Top()->setGeometry(place);
    ASSERT_EQ(SavePanelSettings(panel), 0);
    const PanelValues kept = Values();

    NextRun();
    LetThePanelShrink();
    ASSERT_EQ(RestorePanelSettings(panel), 0);

    ExpectSame(Values(), kept);
    EXPECT_EQ(Values().geometry, place);
}

// A maximized window comes back maximized, over the place it had before.
TEST_F(SettingsTest, AMaximizedWindowComesBackMaximized) {
    ASSERT_EQ(RestorePanelSettings(panel), 0);
    LetThePanelShrink();
    ASSERT_EQ(DisplayPanel(panel), 0);
    const QRect place = FittingGeometry();
    Top()->setGeometry(place);
    Top()->setWindowState(Top()->windowState() | Qt::WindowMaximized);
    ASSERT_TRUE(Top()->isMaximized());
    ASSERT_EQ(SavePanelSettings(panel), 0);

    NextRun();
    LetThePanelShrink();
    EXPECT_FALSE(Top()->isMaximized());
    ASSERT_EQ(RestorePanelSettings(panel), 0);

    EXPECT_TRUE(Top()->isMaximized());
}

// The handlers keep the settings as the program starts, before its window
// is shown: a window not yet on the screen has no place to keep.
TEST_F(SettingsTest, AWindowNotYetShownKeepsNoPlace) {
    ASSERT_EQ(RestorePanelSettings(panel), 0);
    LetThePanelShrink();
    Top()->setGeometry(FittingGeometry());
    ASSERT_EQ(SavePanelSettings(panel), 0);
    NextRun();
    LetThePanelShrink();
    const QRect before = Top()->geometry();
    ASSERT_EQ(RestorePanelSettings(panel), 0);
    EXPECT_EQ(Top()->geometry(), before);
}

TEST_F(SettingsTest, ASecondPanelOfTheSameRunIsNotRestoredWithoutAsking) {
    ASSERT_EQ(RestorePanelSettings(panel), 0);
    SetCtrlVal(panel, PANEL_DB_RANGE, 35.0);
    ASSERT_EQ(SavePanelSettings(panel), 0);
    NextRun();
    EXPECT_EQ(Values().range, 80);
}

TEST_F(SettingsTest, ABadPanelIsRefused) {
    EXPECT_EQ(RestorePanelSettings(panel + 1000), UIEBadArgument);
    EXPECT_EQ(SavePanelSettings(panel + 1000), UIEBadArgument);
}

// Each file holds values that the panel or the screens cannot take: the
// panel keeps its own values, all of them.
class OddSettingsTest : public SettingsTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(OddSettingsTest, LeaveThePanelsOwnValues) {
    WriteSettings(GetParam());
    const PanelValues before = Values();
    ASSERT_EQ(RestorePanelSettings(panel), 0);
    ExpectSame(Values(), before);
    char folder[4096] = "";
    EXPECT_EQ(GetRememberedFolder(folder), UIEBadArgument) << folder;
}

INSTANTIATE_TEST_SUITE_P(
    Settings, OddSettingsTest,
    ::testing::Values(
        // Not the kind of value each one is.
        "[display]\ndecibels=yes\nrange=wide\ncolours=\n[window]\ngeometry=large\n",
        // Out of the controls' range: the switch is 0 or 1, the range 1 to 400 dB.
        "[display]\ndecibels=2\nrange=0.5\n",
        "[display]\ndecibels=-1\nrange=401\n",
        "[display]\nrange=nan\n",
        "[display]\nrange=inf\n",
        // A colour table no longer in KolorPal; a list where a name belongs.
        "[display]\ncolours=jet\n",
        "[display]\ncolours=grey, viridis\n",
        // A folder since removed, and one given relative to nowhere.
        "[files]\nfolder=/no/such/folder/anywhere\n",
        "[files]\nfolder=Data\n",
        // Places that no screen holds whole, and a size of nothing.
        "[window]\ngeometry=@Rect(-5000 -5000 900 700)\n",
        "[window]\ngeometry=@Rect(0 0 100000 100000)\n",
        "[window]\ngeometry=@Rect(10 10 0 0)\nmaximized=perhaps\n",
        "[window]\nmaximized=1\n",
        // Not a settings file at all.
        "\x01\x02\xff garbage [[[ = =\n"));

}  // namespace
