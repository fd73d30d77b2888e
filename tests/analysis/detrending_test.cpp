// detrend: trend and detrended signal from the chosen wavelet, what the
// signal graph shows, and the failures that must leave the result as it was.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/detrending.h"
#include "analysis/failure_reasons.h"
#include "analysis/toolkit/spt_types.h"
#include "app/state.h"
#include "tests/signal/loaded_signal.h"
#include "tests/support/panel_fixture.h"
#include "ui/panel.h"
#include "ui/test_seam.h"
#include "ui/userint.h"

namespace fs = std::filesystem;
using loaded_signal::Snapshot;
using loaded_signal::Values;

namespace {

// Presses the panel's Detrend button on a loaded 2048-sample signal and checks the arrays, graphs,
// messages and files around it. The fixture loads the signal and reads the wavelet ring before
// each test, so a test body starts from an undetrended signal with no messages. Success is judged
// by the global sample arrays and the plots drawn from them. Failure is judged by a Snapshot taken
// just before the press, which must still match afterwards, and by the exact messages shown. Tests
// that damage a coefficient file or the panel file work in WorkDir().
class DetrendingTest : public PanelTest {
protected:
    void SetUp() override {
        PanelTest::SetUp();
        items_ = seam::RingItems(panelHandle, PANEL_WAVELET);
        // Tests index items_[0] and items_[1]. A fatal failure here makes GoogleTest skip the test
        // body, so neither index is reached on a shorter ring.
        ASSERT_GE(items_.size(), 2u) << "the wavelet ring lists too few wavelets";
        loaded_signal::Load(WorkDir() / "Data" / "trend_chirp_2048_1000Hz.txt", 2048, 1000.0);
        ASSERT_TRUE(seam::Messages().empty());
        ASSERT_EQ(NrSignalSamples, 2048);
    }
    // item is an index into items_, not the ring's own value: the control is set to the pair's
    // first member. The index is not checked.
    void Detrend(int item) {
        SetCtrlVal(panelHandle, PANEL_WAVELET, items_[item].first);
        seam::SendEvent(panelHandle, PANEL_DETREND, EVENT_COMMIT);
    }
    // Ring value first, label second. The label is also the coefficient file's name, as in
    // ./wavelets/<label>.txt.
    std::vector<std::pair<int, std::string>> items_;
};

TEST_F(DetrendingTest, TrendAndDetrendedSignalAddUpToTheSignal) {
    const std::vector<double> signal = Values(signalData, NrSignalSamples);
    const auto spectrumBefore = seam::Plots(panelHandle, PANEL_SPECTRUM_GRAPH);
    Detrend(0);

    EXPECT_TRUE(seam::Messages().empty());
    EXPECT_EQ(is_detrend, 1);
    EXPECT_EQ(std::string(prjDirPath), "./wavelets/" + items_[0].second + ".txt");
    // Detrending writes its results to the other two arrays; the loaded samples must stay exactly
    // equal.
    EXPECT_EQ(Values(signalData, NrSignalSamples), signal);
    double trendEnergy = 0;
    for (int k = 0; k < NrSignalSamples; ++k) {
        ASSERT_NEAR(detrendsignalData[k] + trendData[k], signal[k], 1e-9) << k;
        trendEnergy += trendData[k] * trendData[k];
    }
    // A trend of all zeros would pass the sum check above, since the detrended copy would then
    // equal the signal.
    EXPECT_GT(trendEnergy, 0.0);

    const auto plots = seam::Plots(panelHandle, PANEL_SIGNAL_GRAPH);
    ASSERT_EQ(plots.size(), 2u);
    EXPECT_EQ(plots[0].color, VAL_BLACK);
    EXPECT_EQ(plots[0].y, signal);
    EXPECT_EQ(plots[1].color, VAL_RED);
    EXPECT_EQ(plots[1].y, Values(trendData, NrSignalSamples));
    // Time starts at 0, so the last of 2048 samples lies at 2047 / 1000 = 2.047 s, not 2.048.
    EXPECT_DOUBLE_EQ(plots[1].x.back(), 2047 / 1000.0);
    // The spectrum graph keeps what it showed until it is drawn again.
    const auto spectrumAfter = seam::Plots(panelHandle, PANEL_SPECTRUM_GRAPH);
    ASSERT_EQ(spectrumAfter.size(), spectrumBefore.size());
    EXPECT_EQ(spectrumAfter[0].x, spectrumBefore[0].x);
}

TEST_F(DetrendingTest, RunsDoNotAccumulateAndAnotherWaveletGivesAnotherTrend) {
    Detrend(0);
    const std::vector<double> first = Values(detrendsignalData, NrSignalSamples);
    Detrend(0);
    // Exact equality holds only if the second run starts again from signalData; starting from the
    // first run's output would take a trend off twice.
    EXPECT_EQ(Values(detrendsignalData, NrSignalSamples), first);

    Detrend(1);
    EXPECT_TRUE(seam::Messages().empty());
    EXPECT_EQ(std::string(prjDirPath), "./wavelets/" + items_[1].second + ".txt");
    EXPECT_NE(Values(detrendsignalData, NrSignalSamples), first);
    EXPECT_NE(analysisFilterBank, nullptr);
    EXPECT_NE(synthesisFilterBank, nullptr);
}

TEST_F(DetrendingTest, MissingCoefficientFileGivesTwoMessagesAndChangesNothing) {
    DetachFolder("wavelets");
    fs::remove(WorkDir() / "wavelets" / (items_[0].second + ".txt"));
    // Taken after the file is gone, so the comparison covers only what the press itself does.
    const Snapshot before = Snapshot::Take();

    Detrend(0);
    const auto messages = seam::Messages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].title, "Error!");
    EXPECT_EQ(messages[0].text, "Can not open the wavelets file!");
    EXPECT_EQ(messages[1].title, "Error!");
    EXPECT_EQ(messages[1].text, "While call to function 'SptReadCoeffWFBD'!\n" +
                                    SptStatusReason(SptFileError));
    loaded_signal::ExpectUnchanged(before);

    // The next wavelet still works, and a success after a failure is silent.
    seam::ClearMessages();
    // Only the file of item 0 was removed, so item 1 can still be read.
    Detrend(1);
    EXPECT_TRUE(seam::Messages().empty());
    EXPECT_EQ(is_detrend, 1);
}

TEST_F(DetrendingTest, LabelThatWouldLeaveTheWaveletsFolderIsRefusedBeforeAnythingIsRead) {
    std::stringstream panelFile;
    panelFile << std::ifstream(WorkDir() / "kestrel.uir").rdbuf();
    const std::string original = panelFile.str();
    const std::string first = "<string>" + items_[0].second + "</string>";
    // Without a match, the replace below would get npos as its position and throw.
    ASSERT_NE(original.find(first), std::string::npos);

    // "../wavelets/db4" names a file that exists: only the refusal keeps it unread.
    for (const std::string& label : {"../wavelets/" + items_[1].second, std::string("..\\x"),
                                    std::string("sub/x"), std::string("")}) {
        SCOPED_TRACE(label);
        // Each round edits a fresh copy, because the text searched for is gone once a label has
        // been replaced.
        std::string edited = original;
        edited.replace(edited.find(first), first.size(), "<string>" + label + "</string>");
        DiscardPanel(panelHandle);
        fs::remove(WorkDir() / "kestrel.uir");
        WriteFile("kestrel.uir", edited);
        panelHandle = LoadPanel(0, "kestrel.uir", PANEL);
        ASSERT_GT(panelHandle, 0);
        loaded_signal::Load(WorkDir() / "Data" / "trend_chirp_2048_1000Hz.txt", 2048, 1000.0);
        seam::ClearMessages();
        const Snapshot before = Snapshot::Take();

        // items_ still holds the original labels, but only the ring value is used here, and the
        // edit changed just the label text.
        Detrend(0);
        const auto messages = seam::Messages();
        // One message, against two for a file that fails to open: the label is turned down before
        // the reader is called.
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].title, "Error!");
        EXPECT_NE(messages[0].text.find("'" + label + "'"), std::string::npos) << messages[0].text;
        EXPECT_EQ(analysisFilterBank, nullptr);
        loaded_signal::ExpectUnchanged(before);
    }
}

// A coefficient file that cannot serve says why on the report's second line;
// a FIFO in its place is refused at once rather than waited on.
TEST_F(DetrendingTest, UnusableCoefficientFileSaysWhy) {
    DetachFolder("wavelets");
    const fs::path file = WorkDir() / "wavelets" / (items_[0].second + ".txt");
    struct Case {
        const char* name;
        void (*make)(const fs::path&);
        int status;
    };
    const Case cases[] = {
        {"malformed", [](const fs::path& p) { std::ofstream(p) << "kestrel-wavelet 1\nnonsense"; },
         SptFormatError},
        {"fifo", [](const fs::path& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); }, SptFileError},
        {"folder", [](const fs::path& p) { fs::create_directory(p); }, SptFileError},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The previous round may have left a file, a FIFO or a folder here; remove_all clears each
        // of them.
        fs::remove_all(file);
        c.make(file);
        const Snapshot before = Snapshot::Take();
        seam::ClearMessages();
        Detrend(0);
        const auto messages = seam::Messages();
        ASSERT_EQ(messages.size(), 2u);
        EXPECT_EQ(messages[0].text, "Can not open the wavelets file!");
        // The first message is the same in all three cases; only this reason separates bad
        // contents from a path that cannot be read as a file.
        EXPECT_EQ(messages[1].text,
                  "While call to function 'SptReadCoeffWFBD'!\n" + SptStatusReason(c.status));
        loaded_signal::ExpectUnchanged(before);
    }
}

TEST_F(DetrendingTest, SuccessAfterAnEarlierFailureShowsNoMessage) {
    // Stands for a status left by an earlier call; a successful run must reset it to 0 rather than
    // report it.
    error = 3;
    Detrend(0);
    EXPECT_TRUE(seam::Messages().empty());
    EXPECT_EQ(error, 0);
}

TEST_F(DetrendingTest, NextPowerSpectrumIsThatOfTheDetrendedSignal) {
    const auto loaded = seam::Plots(panelHandle, PANEL_SPECTRUM_GRAPH)[0].x;
    Detrend(0);
    // Detrending alone leaves the old spectrum on show, so Power has to be pressed before the
    // plots can be compared.
    seam::SendEvent(panelHandle, PANEL_POWER, EVENT_COMMIT);
    const auto detrended = seam::Plots(panelHandle, PANEL_SPECTRUM_GRAPH)[0].x;
    ASSERT_EQ(detrended.size(), loaded.size());
    // The trend's power sits at the lowest frequencies.
    EXPECT_LT(detrended[0], loaded[0]);
}

TEST_F(DetrendingTest, OnlyTheCommitEventActs) {
    for (int event : {EVENT_VAL_CHANGED, EVENT_LEFT_CLICK}) {
        // Calls the handler directly, so its own event check is tested whatever the panel would
        // deliver.
        EXPECT_EQ(detrend(panelHandle, PANEL_DETREND, event, nullptr, 0, 0), 0);
    }
    EXPECT_EQ(is_detrend, 0);
    EXPECT_EQ(analysisFilterBank, nullptr);
}

}  // namespace
