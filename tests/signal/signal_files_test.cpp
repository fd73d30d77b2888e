// Read and save: the signal file, the file-name display, the panel after a
// read, and the reads and writes that must change nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/state.h"
#include "signal/signal_files.h"
#include "tests/signal/loaded_signal.h"
#include "tests/support/panel_fixture.h"
#include "ui/panel.h"
#include "ui/test_seam.h"
#include "ui/userint.h"

namespace fs = std::filesystem;
using loaded_signal::Load;
using loaded_signal::Snapshot;
using loaded_signal::WriteNumbers;

namespace {

// PANEL_SAVE is enabled only for an acquired signal; these tests save a read
// one, so they enable it as an acquisition would.
void Save(int dialogResult, const std::string& path = "") {
    SetCtrlAttribute(panelHandle, PANEL_SAVE, ATTR_DIMMED, 0);
    // The answer has to be queued before the event, because the handler asks for the file while it
    // handles the commit. In these tests 0 stands for a cancelled dialog, while 1 and 2 come with
    // a path.
    seam::QueueFileDialog(dialogResult, path);
    seam::SendEvent(panelHandle, PANEL_SAVE, EVENT_COMMIT);
}

// Parses with plain stream extraction instead of the program's reader, so a mistake shared by the
// program's writing and reading code would still show. Extraction ends at the first token that is
// not a number, and a file that cannot be opened gives an empty vector.
std::vector<double> ReadBack(const fs::path& path) {
    std::ifstream in(path);
    std::vector<double> values;
    for (double v; in >> v;) values.push_back(v);
    return values;
}

// Binary mode keeps the bytes as they are on disk, so that two calls can be compared to see
// whether a file was touched. An empty or unreadable file gives an empty string.
std::string Slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Adds nothing to PanelTest except a suite name; the inherited SetUp and TearDown give each test
// its own panel and folder.
class SignalFilesTest : public PanelTest {};

TEST_F(SignalFilesTest, ReadShowsTheSignalAndEntersTheSignalLoadedState) {
    const std::vector<double> values = loaded_signal::TestSignal(256);
    WriteNumbers(WorkDir() / "in.txt", values);
    // An earlier acquisition left saving enabled and an image with a cursor.
    SetCtrlAttribute(panelHandle, PANEL_SAVE, ATTR_DIMMED, 0);
    // Four values make a 2 by 2 image. Together with the cursor and the switch set to 1 it gives
    // the read something to clear, so the checks at the end cannot pass merely because the panel
    // was new.
    const double z[4] = {1, 2, 3, 4};
    PlotIntensity(panelHandle, PANEL_TF_GRAPH, z, 2, 2, VAL_DOUBLE, colorMapArray, 0, 2, 0, 0);
    SetCtrlAttribute(panelHandle, PANEL_TF_GRAPH, ATTR_NUM_CURSORS, 1);
    SetCtrlVal(panelHandle, PANEL_CURSOR_SWITCH, 1);

    Load(WorkDir() / "in.txt", 256, 1000.0);

    const auto dialogs = seam::FileDialogCalls();
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].title, "Name of File to Read");
    EXPECT_EQ(dialogs[0].defaultDirectory, "./Data");
    EXPECT_EQ(dialogs[0].defaultFileSpec, "*.txt");
    EXPECT_TRUE(seam::Messages().empty());

    EXPECT_EQ(NrSignalSamples, 256);
    EXPECT_EQ(signalSampleRate, 1000.0);
    EXPECT_EQ(loaded_signal::Values(signalData, 256), values);
    EXPECT_EQ(loaded_signal::Values(detrendsignalData, 256), values);
    // The capacity must exceed the sample count by at least one: 256 + 1 = 257.
    EXPECT_GE(pspectrCapacity, 257);
    EXPECT_EQ(first_spectrog, 0);
    EXPECT_EQ(first_pspect, 1);
    EXPECT_EQ(is_detrend, 0);

    const auto waves = seam::Plots(panelHandle, PANEL_SIGNAL_GRAPH);
    ASSERT_EQ(waves.size(), 1u);
    EXPECT_EQ(waves[0].color, VAL_BLACK);
    EXPECT_EQ(waves[0].y, values);
    ASSERT_EQ(waves[0].x.size(), 256u);
    // Sample k is drawn at k / rate, so the last one, k = 255, lies at 255 / 1000 = 0.255. The
    // axis checked below runs to 256 / 1000 = 0.256, one sample period further.
    EXPECT_DOUBLE_EQ(waves[0].x[255], 0.255);
    const seam::AxisScaling time = seam::Axis(panelHandle, PANEL_SIGNAL_GRAPH, VAL_XAXIS);
    EXPECT_EQ(time.mode, VAL_MANUAL);
    EXPECT_DOUBLE_EQ(time.min, 0.0);
    EXPECT_DOUBLE_EQ(time.max, 0.256);

    const auto spectrum = seam::Plots(panelHandle, PANEL_SPECTRUM_GRAPH);
    ASSERT_EQ(spectrum.size(), 1u);
    // Half as many points as samples: 256 / 2 = 128. The power runs along the X axis of this
    // graph, which is why the name is read from there.
    EXPECT_EQ(spectrum[0].x.size(), 128u);
    EXPECT_EQ(seam::AxisName(panelHandle, PANEL_SPECTRUM_GRAPH, VAL_XAXIS), "Power");

    EXPECT_TRUE(seam::Plots(panelHandle, PANEL_TF_GRAPH).empty());
    EXPECT_EQ(seam::CursorCount(panelHandle, PANEL_TF_GRAPH), 0);
    for (int control : {PANEL_START, PANEL_POWER, PANEL_DETREND}) {
        EXPECT_FALSE(seam::Dimmed(panelHandle, control)) << control;
    }
    // PANEL_SAVE was enabled at the start of the test, so finding it dimmed shows that the read
    // itself did it.
    for (int control : {PANEL_SAVE, PANEL_CURSOR_SWITCH, PANEL_CURSOR_TIME, PANEL_CURSOR_FREQ,
                        PANEL_CURSOR_VALUE}) {
        EXPECT_TRUE(seam::Dimmed(panelHandle, control)) << control;
    }
    EXPECT_EQ(seam::IntValue(panelHandle, PANEL_CURSOR_SWITCH), 0);
    EXPECT_EQ(seam::TextValue(panelHandle, PANEL_FILE_NAME), "in.txt");
}

TEST_F(SignalFilesTest, ReaderAcceptsEveryLayoutAndTakesTheFirstNNumbers) {
    // Spaces, tabs, both kinds of line ending, blank lines and several number notations must all
    // give 1, 2, 3, 4. Since only four numbers are asked for, neither the surplus 5 and 6 nor the
    // word after the fourth number may cause a message.
    const std::vector<std::string> layouts = {
        "1 2 3 4\n",
        "1\t2\r\n3   4\r\n",
        "  1\n\n2\n3\n4",
        "1\n2\n3\n4\n5\n6\n",
        "1.0e0 2.000 +3 4e0 oops\n",
    };
    for (const std::string& text : layouts) {
        SCOPED_TRACE(text);
        seam::ClearMessages();
        Load(WriteFile("layout.txt", text), 4, 100.0);
        EXPECT_TRUE(seam::Messages().empty());
        EXPECT_EQ(loaded_signal::Values(signalData, NrSignalSamples),
                  (std::vector<double>{1, 2, 3, 4}));
    }
}

TEST_F(SignalFilesTest, FileNameIsThePartAfterTheLastSlashCutTo99Characters) {
    // 120 + 4 = 124 characters, so the cut at 99 falls among the n's and the extension is lost
    // from the display.
    const std::string longName = std::string(120, 'n') + ".txt";
    struct Case {
        std::string path, shown;
        int index;
    };
    // The index is that of the last forward slash, or -1 without one, and the name starts one
    // place after it. In sub/x\y.txt the slash is at 3, so the name starts at 4 and keeps its
    // backslash. For the absolute path the slash directly follows the working folder's name, so
    // the index equals that name's length.
    const std::vector<Case> cases = {
        {(WorkDir() / "plain.txt").string(), "plain.txt",
         static_cast<int>(WorkDir().string().size())},
        {"bare.txt", "bare.txt", -1},
        {"back\\slash.txt", "back\\slash.txt", -1},
        {"sub/x\\y.txt", "x\\y.txt", 3},
        {"a\\b/c.txt", "c.txt", 3},
        {longName, longName.substr(0, 99), -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        seam::ClearMessages();
        // A backslash is part of the file's name on disk.
        fs::create_directories((WorkDir() / c.path).parent_path());
        // Joining an absolute path to the folder gives the absolute path itself, so the first case
        // is not doubled. The relative ones land in the working folder, which is also the current
        // one, where Load finds them by the bare path.
        WriteNumbers(WorkDir() / c.path, {1, 2});
        Load(c.path, 2, 10.0);
        EXPECT_TRUE(seam::Messages().empty());
        EXPECT_EQ(ind_str, c.index);
        EXPECT_EQ(std::string(FileName), c.shown);
        EXPECT_EQ(seam::TextValue(panelHandle, PANEL_FILE_NAME), c.shown);
    }
}

TEST_F(SignalFilesTest, CancelledReadChangesNothing) {
    WriteNumbers(WorkDir() / "in.txt", loaded_signal::TestSignal(256));
    Load(WorkDir() / "in.txt", 256, 1000.0);
    // A read leaves both flags at 0. Setting them to 1 before the snapshot lets a cancelled read
    // that resets them be told apart from one that does nothing.
    first_spectrog = 1;
    is_detrend = 1;
    const Snapshot before = Snapshot::Take();

    // 512 differs from the 256 samples held, so a handler that took over the panel's settings
    // before looking at the dialog's answer would be noticed.
    SetCtrlVal(panelHandle, PANEL_NUM_SAMPLES, 512);
    SetCtrlVal(panelHandle, PANEL_DB_SWITCH, 1);
    seam::QueueFileDialog(0);
    seam::SendEvent(panelHandle, PANEL_READ, EVENT_COMMIT);

    // One dialog comes from the successful Load and one from the cancelled read, which shows that
    // the second commit did reach the dialog.
    EXPECT_EQ(seam::FileDialogCalls().size(), 2u);
    EXPECT_TRUE(seam::Messages().empty());
    loaded_signal::ExpectUnchanged(before);
}

TEST_F(SignalFilesTest, RefusedFileSaysWhyAndChangesNothing) {
    struct Case {
        const char* name;
        const char* text;  // null: no such file
        // Pieces the message must contain, so the wording around them may change freely.
        std::vector<std::string> told;
    };
    // Each case asks for 7 numbers. In words.txt the count stops at the word, so 3 numbers are
    // reported although 5, 6 and 7 follow it.
    const std::vector<Case> cases = {
        {"missing.txt", nullptr, {"missing.txt"}},
        {"words.txt", "1 2 3 four 5 6 7\n", {"words.txt", "not a number", "3 numbers", "7 numbers"}},
        {"short.txt", "1\n2\n3\n", {"short.txt", "3 numbers", "7 numbers"}},
    };
    WriteNumbers(WorkDir() / "good.txt", loaded_signal::TestSignal(64));
    Load(WorkDir() / "good.txt", 64, 500.0);
    const Snapshot before = Snapshot::Take();

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        seam::ClearMessages();
        if (c.text != nullptr) WriteFile(c.name, c.text);
        Load(WorkDir() / c.name, 7, 500.0);
        const auto messages = seam::Messages();
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].title, "Error!");
        for (const std::string& part : c.told) {
            EXPECT_NE(messages[0].text.find(part), std::string::npos) << messages[0].text;
        }
        // The refused read asked for 7 samples; the control goes back to the good signal's 64
        // before the comparison.
        SetCtrlVal(panelHandle, PANEL_NUM_SAMPLES, 64);
        loaded_signal::ExpectUnchanged(before);
    }
}

TEST_F(SignalFilesTest, SaveWritesValuesThatReadBackExactly) {
    // Values that lose bits when written with too few digits, such as 1/3, beside extremes of
    // size: 5e-324 is the smallest positive double. The comparisons are exact, with no tolerance.
    const std::vector<double> values = {1.0 / 3.0, -2.0 / 7.0, 1e-300,     -123456789.123456789,
                                        0.1,       5e-324,     6.02214076e23, 0.0};
    WriteNumbers(WorkDir() / "exact.txt", values);
    Load(WorkDir() / "exact.txt", 8, 10.0);
    // Checked before saving, so that a later difference can only come from the save or from
    // reading its result.
    ASSERT_EQ(loaded_signal::Values(signalData, 8), values);

    Save(2, (WorkDir() / "saved.txt").string());
    EXPECT_TRUE(seam::Messages().empty());
    EXPECT_EQ(seam::FileDialogCalls().back().title, "Name of File to Save");
    EXPECT_EQ(seam::TextValue(panelHandle, PANEL_FILE_NAME), "saved.txt");
    EXPECT_EQ(ReadBack(WorkDir() / "saved.txt"), values);

    // And the program's own reader gives them back too.
    Load(WorkDir() / "saved.txt", 8, 10.0);
    EXPECT_EQ(loaded_signal::Values(signalData, 8), values);
}

TEST_F(SignalFilesTest, SaveWritesTheSignalAsReadNotTheAnalysedOne) {
    const std::vector<double> values = loaded_signal::TestSignal(32);
    WriteNumbers(WorkDir() / "in.txt", values);
    Load(WorkDir() / "in.txt", 32, 10.0);
    // After a read both buffers hold the same values, so a save from the wrong one would go
    // unseen. Now it would write -1 throughout.
    for (int k = 0; k < 32; ++k) detrendsignalData[k] = -1.0;

    Save(2, (WorkDir() / "saved.txt").string());
    EXPECT_EQ(ReadBack(WorkDir() / "saved.txt"), values);
}

TEST_F(SignalFilesTest, FailedWriteIsReportedAndLeavesAnExistingFileIntact) {
    Load(WriteFile("in.txt", "1 2 3 4"), 4, 10.0);
    // A folder that does not exist, and a file in a folder nobody may write in
    // (the latter even for root).
    for (const std::string& target : {(WorkDir() / "missing" / "out.txt").string(),
                                     std::string("/proc/version")}) {
        SCOPED_TRACE(target);
        // The two targets differ here: the first must still be absent after the failed save, the
        // second must still be there with its old contents.
        const bool existed = fs::exists(target);
        const std::string old = existed ? Slurp(target) : "";
        seam::ClearMessages();
        Save(1, target);
        const auto messages = seam::Messages();
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].title, "Error!");
        EXPECT_NE(messages[0].text.find(target), std::string::npos);
        EXPECT_EQ(fs::exists(target), existed);
        if (existed) {
            EXPECT_EQ(Slurp(target), old);
        }
    }
}

TEST_F(SignalFilesTest, CancelledSaveWritesNothingButRefreshesTheName) {
    Load(WriteFile("in.txt", "1 2 3 4"), 4, 10.0);
    // Replaces the displayed name, so that seeing in.txt again proves the save handler wrote it
    // even though the dialog was cancelled.
    SetCtrlVal(panelHandle, PANEL_FILE_NAME, "something else");
    const auto before = fs::directory_iterator(WorkDir());
    // A directory iterator is good for one pass and its copies share their position, so the count
    // after the save starts from a new iterator.
    const std::size_t files = std::distance(before, fs::directory_iterator());

    Save(0);
    EXPECT_TRUE(seam::Messages().empty());
    EXPECT_EQ(std::distance(fs::directory_iterator(WorkDir()), fs::directory_iterator()),
              static_cast<std::ptrdiff_t>(files));
    EXPECT_EQ(seam::TextValue(panelHandle, PANEL_FILE_NAME), "in.txt");
}

TEST_F(SignalFilesTest, SampleSignalsHoldTheCountTheirNamesGive) {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(WorkDir() / "Data")) {
        if (entry.path().extension() == ".txt") files.push_back(entry.path());
    }
    // Directory order is unspecified; sorting makes files[0] the alphabetically first name.
    std::sort(files.begin(), files.end());
    ASSERT_GE(files.size(), 4u);
    // The first one opens with the panel's initial count and rate.
    EXPECT_EQ(files[0].filename(), "chirp_1024_1000Hz.txt");
    EXPECT_EQ(seam::IntValue(panelHandle, PANEL_NUM_SAMPLES), 1024);
    EXPECT_EQ(seam::DoubleValue(panelHandle, PANEL_SAMPLE_RATE), 1000.0);

    for (const fs::path& file : files) {
        SCOPED_TRACE(file.filename().string());
        int count = 0;
        double rate = 0;
        const std::string stem = file.stem().string();
        // Works from the end of the name, so the leading part may contain underscores itself. In
        // chirp_1024_1000Hz the last underscore is at 10 and the one before at 5: the count is the
        // 10 - 5 - 1 = 4 characters from 6, 1024, and the rate is parsed from 1000Hz, where stod
        // stops at the H.
        const std::size_t rateAt = stem.rfind('_');
        const std::size_t countAt = stem.rfind('_', rateAt - 1);
        ASSERT_NE(countAt, std::string::npos);
        ASSERT_EQ(stem.substr(stem.size() - 2), "Hz");
        count = std::stoi(stem.substr(countAt + 1, rateAt - countAt - 1));
        rate = std::stod(stem.substr(rateAt + 1));
        // The program's reader accepts a file with more numbers than asked for, so only this
        // separate count shows that the file holds exactly as many as its name says.
        EXPECT_EQ(ReadBack(file).size(), static_cast<std::size_t>(count));
        seam::ClearMessages();
        Load(file, count, rate);
        EXPECT_TRUE(seam::Messages().empty());
        EXPECT_EQ(NrSignalSamples, count);
        EXPECT_EQ(seam::TextValue(panelHandle, PANEL_FILE_NAME), file.filename().string());
    }
}

TEST_F(SignalFilesTest, OnlyTheCommitEventActs) {
    for (int event : {EVENT_VAL_CHANGED, EVENT_LEFT_CLICK, EVENT_GOT_FOCUS}) {
        // An answer is waiting in case a handler does open the dialog, but the checks after the
        // loop require that none was opened and no signal was loaded.
        seam::QueueFileDialog(1, (WorkDir() / "in.txt").string());
        EXPECT_EQ(Read(panelHandle, PANEL_READ, event, nullptr, 0, 0), 0);
        EXPECT_EQ(save(panelHandle, PANEL_SAVE, event, nullptr, 0, 0), 0);
    }
    EXPECT_TRUE(seam::FileDialogCalls().empty());
    EXPECT_EQ(signalData, nullptr);
}

}  // namespace
