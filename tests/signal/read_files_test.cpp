// Read and Save with the files people have: audio files and their channels,
// text with a header, columns or more numbers than asked, long paths, what is
// not a regular file, values that are not finite, and saving to WAV, through
// links and onto files that may not be written.
#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "app/state.h"
#include "signal/files/signal_writer.h"
#include "signal/signal_files.h"
#include "tests/signal/files/audio_test_file.h"
#include "tests/signal/loaded_signal.h"
#include "tests/support/panel_fixture.h"
#include "ui/panel.h"
#include "ui/test_seam.h"
#include "ui/userint.h"

namespace fs = std::filesystem;
using loaded_signal::Load;
using loaded_signal::Snapshot;

namespace {

// Frame k of channel c.
double Sample(int k, int c) { return 0.5 * std::sin(0.02 * (c + 1) * k) + 0.1 * c; }

// The leading :: picks the helper from audio_test_file.h, which this function's own name hides
// inside the namespace. Passing Sample as the generator lets a test work out the expected value of
// a frame with the same formula that filled the file.
void WriteAudio(const fs::path& path, int format, int channels, int frames, int rate) {
    ::WriteAudio(path.string(), format, channels, frames, rate, Sample);
}

// Tests go through the panel as a user would: a helper sets the controls, queues the dialog's
// answer and commits Read, and the test then looks at the globals, the controls and the recorded
// messages. A refusal is checked by taking a Snapshot beforehand and handing it to ExpectRefused.
class ReadFilesTest : public PanelTest {
protected:
    // Loads a plain signal first, so that refusals have something to keep.
    Snapshot LoadSomething() {
        loaded_signal::WriteNumbers(WorkDir() / "good.txt", loaded_signal::TestSignal(64));
        Load(WorkDir() / "good.txt", 64, 500.0);
        // EXPECT rather than ASSERT, because ASSERT returns without a value and so does not
        // compile in a function that returns a Snapshot.
        EXPECT_TRUE(seam::Messages().empty());
        return Snapshot::Take();
    }
    void ReadWithChannel(const fs::path& path, int channel, int n = 64, double fs = 500.0) {
        // The channel has to be on the panel before Load, which commits Read itself. It also stays
        // there, so a later plain Load in the same test reads with it.
        SetCtrlVal(panelHandle, PANEL_CHANNEL, channel);
        Load(path, n, fs);
    }
    // One "Error!" message naming the file and holding each part; nothing changed.
    void ExpectRefused(const Snapshot& before, const std::string& named,
                       const std::vector<std::string>& parts) {
        const auto messages = seam::Messages();
        // ASSERT leaves this helper and not the calling test. It keeps messages[0] from being read
        // out of an empty list.
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].title, "Error!");
        EXPECT_NE(messages[0].text.find(named), std::string::npos) << messages[0].text;
        for (const std::string& part : parts) {
            EXPECT_NE(messages[0].text.find(part), std::string::npos) << messages[0].text;
        }
        // The Snapshot does not hold the sample count and rate controls, which Load changes before
        // the read. A caller that cares about them checks them itself.
        loaded_signal::ExpectUnchanged(before);
        // Clearing here lets the next refusal in the same test count its own single message.
        seam::ClearMessages();
    }
};

TEST_F(ReadFilesTest, AnAudioFileGivesItsRateLengthAndChosenChannel) {
    WriteAudio(WorkDir() / "stereo.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 2, 3000, 8000);
    for (int channel : {0, 1}) {
        SCOPED_TRACE(channel);
        seam::ClearMessages();
        // The panel asks for 1024 samples at 1000 Hz while the file holds 3000 at 8000 Hz, so the
        // values expected below can come from the file alone.
        ReadWithChannel(WorkDir() / "stereo.wav", channel, 1024, 1000.0);
        ASSERT_TRUE(seam::Messages().empty()) << seam::Messages()[0].text;
        EXPECT_EQ(NrSignalSamples, 3000);
        EXPECT_EQ(signalSampleRate, 8000.0);
        EXPECT_EQ(seam::IntValue(panelHandle, PANEL_NUM_SAMPLES), 3000);
        EXPECT_EQ(seam::DoubleValue(panelHandle, PANEL_SAMPLE_RATE), 8000.0);
        for (int k = 0; k < 3000; k += 7) {
            // 8388608 is 2^23, the full scale of 24-bit samples, so the tolerance is two steps,
            // about 2.4e-7. A mixed-up channel is far outside it: at k = 0 channel 0 holds 0 and
            // channel 1 holds 0.1.
            ASSERT_NEAR(signalData[k], Sample(k, channel), 2.0 / 8388608) << k;
            // No detrending has run yet, so the analysed buffer must be an exact copy of the
            // samples.
            ASSERT_EQ(detrendsignalData[k], signalData[k]);
        }
        // The time axis ends at the signal's length in seconds: 3000 / 8000 = 0.375.
        EXPECT_DOUBLE_EQ(seam::Axis(panelHandle, PANEL_SIGNAL_GRAPH, VAL_XAXIS).max, 3000 / 8000.0);
        EXPECT_EQ(seam::TextValue(panelHandle, PANEL_STATUS),
                  "channel " + std::to_string(channel) + " of 2");
        EXPECT_EQ(seam::TextValue(panelHandle, PANEL_FILE_NAME), "stereo.wav");
    }
}

TEST_F(ReadFilesTest, DamagedOrUnfitFilesAreRefusedAndChangeNothing) {
    WriteAudio(WorkDir() / "stereo.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 2, 500, 8000);
    WriteAudio(WorkDir() / "cut.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 1000, 8000);
    WriteAudio(WorkDir() / "one.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 1, 8000);
    // The 1000 mono 16-bit frames need 2000 bytes, so a file of 600 bytes still has its header but
    // lacks most of the samples the header announces.
    ASSERT_EQ(truncate((WorkDir() / "cut.wav").c_str(), 600), 0);
    WriteFile("empty.wav", "");
    WriteFile("commas.txt", "0,587785\n-0,309017\n");
    WriteFile("nan.txt", "1\n2\n3\nnan\n");
    WriteFile("inf.csv", "a,b\n1,2\n3,inf\n");
    fs::create_directory(WorkDir() / "folder.txt");
    // Nothing ever writes to this pipe, so a reader that opened it in the ordinary way would wait
    // for a writer and hang the test.
    ASSERT_EQ(mkfifo((WorkDir() / "pipe.txt").c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", WorkDir() / "zero.txt");
    struct Case {
        const char* name;
        int channel;
        std::vector<std::string> told;
    };
    const std::vector<Case> cases = {
        {"stereo.flac", 2, {"has 2 channels; there is no channel 2"}},
        {"cut.wav", 0, {"cut short"}},
        {"one.wav", 0, {"holds 1 sample; a signal needs at least 2"}},
        {"empty.wav", 0, {"not an audio file"}},
        {"commas.txt", 0, {"uses decimal commas: write 0.5, not 0,5"}},
        {"nan.txt", 0, {"'nan'", "line 4"}},
        {"inf.csv", 1, {"'inf'", "line 3"}},
        {"folder.txt", 0, {"is a folder"}},
        {"pipe.txt", 0, {"not a regular file"}},
        {"zero.txt", 0, {"not a regular file"}},
    };
    // One Snapshot serves all the cases, since each refusal has to leave the state exactly as the
    // one before it did.
    const Snapshot before = LoadSomething();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReadWithChannel(WorkDir() / c.name, c.channel, 4);
        ExpectRefused(before, c.name, c.told);
        EXPECT_EQ(seam::IntValue(panelHandle, PANEL_NUM_SAMPLES), 4);
        EXPECT_EQ(seam::DoubleValue(panelHandle, PANEL_SAMPLE_RATE), 500.0);
    }
}

TEST_F(ReadFilesTest, TheStatusLineSaysWhatTheTextReaderSkippedOrLeft) {
    struct Case {
        const char* text;
        int n, channel;
        std::vector<double> read;
        std::string status;
    };
    // Column 2 counts from 0 as well, so the last case reads "right" and gets 10, 20, 30.
    const std::vector<Case> cases = {
        {"# a comment\n1\n2\n", 2, 0, {1, 2}, ""},
        {"value\n1\n2\n3\n", 3, 0, {1, 2, 3}, "header line skipped"},
        {"1 2 3 4 5 6 7 8\n", 4, 0, {1, 2, 3, 4}, "read 4 of 8 numbers"},
        {"t,left,right\n0,1,10\n1,2,20\n2,3,30\n", 3, 2, {10, 20, 30},
         "header line skipped; column 2 of 3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The old note makes the first case meaningful: its expected empty status is reached only
        // if Read clears the line.
        SetCtrlVal(panelHandle, PANEL_STATUS, "an old note");
        ReadWithChannel(WriteFile("in.csv", c.text), c.channel, c.n, 100.0);
        ASSERT_TRUE(seam::Messages().empty()) << seam::Messages()[0].text;
        EXPECT_EQ(loaded_signal::Values(signalData, NrSignalSamples), c.read);
        EXPECT_EQ(seam::TextValue(panelHandle, PANEL_STATUS), c.status);
        EXPECT_EQ(signalSampleRate, 100.0);
    }
}

// An audio file is the signal whole, as far as memory holds it: Samples,
// which stops at kLargestSampleCount, neither limits it nor is changed to a
// count it cannot show. A text file still stops at Samples.
TEST_F(ReadFilesTest, AnAudioFileIsReadWholeBeyondTheLargestCountATextFileIsNot) {
    EXPECT_EQ(seam::Range(panelHandle, PANEL_NUM_SAMPLES).second, kLargestSampleCount);
    const int frames = 5000000;
    WriteAudio(WorkDir() / "long.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, frames, 2000);
    Load(WorkDir() / "long.wav", 1024, 1000.0);
    ASSERT_TRUE(seam::Messages().empty()) << seam::Messages()[0].text;
    EXPECT_EQ(NrSignalSamples, frames);
    // The last frame shows that the data was read to its end. The tolerance is two steps of 16-bit
    // audio, whose full scale is 32768.
    EXPECT_NEAR(signalData[frames - 1], Sample(frames - 1, 0), 2.0 / 32768);
    // The count control keeps the 1024 it was given, unlike with the 3000-sample file above, whose
    // length it can show.
    EXPECT_EQ(seam::IntValue(panelHandle, PANEL_NUM_SAMPLES), 1024);
    EXPECT_EQ(seam::TextValue(panelHandle, PANEL_STATUS), "the whole file, 5000000 samples");
    // 5000000 frames at 2000 Hz make an axis of 2500 seconds.
    EXPECT_DOUBLE_EQ(seam::Axis(panelHandle, PANEL_SIGNAL_GRAPH, VAL_XAXIS).max, frames / 2000.0);

    std::string numbers;
    // Ten numbers more than the largest count, alternating from -1 at k = 0, so the reader has to
    // stop early and the status line has a remainder to report.
    for (int k = 0; k < kLargestSampleCount + 10; k++) numbers += k % 2 ? "1\n" : "-1\n";
    WriteFile("long.txt", numbers);
    Load(WorkDir() / "long.txt", kLargestSampleCount, 1000.0);
    ASSERT_TRUE(seam::Messages().empty()) << seam::Messages()[0].text;
    EXPECT_EQ(NrSignalSamples, kLargestSampleCount);
    EXPECT_EQ(seam::TextValue(panelHandle, PANEL_STATUS),
              "read " + std::to_string(kLargestSampleCount) + " of " +
                  std::to_string(kLargestSampleCount + 10) + " numbers");
}

// A path longer than 259 characters once read the file at its cut prefix;
// now every path the system allows is read whole, and a longer one is refused.
TEST_F(ReadFilesTest, LongPathsAreReadWholeAndTooLongOnesRefused) {
    fs::path deep = WorkDir();
    while (deep.string().size() < 300) deep /= std::string(60, 'd');
    fs::create_directories(deep);
    const fs::path file = deep / (std::string(40, 'f') + ".txt");
    loaded_signal::WriteNumbers(file, {4, 5, 6});
    Load(file, 3, 10.0);
    ASSERT_TRUE(seam::Messages().empty()) << seam::Messages()[0].text;
    EXPECT_EQ(loaded_signal::Values(signalData, 3), (std::vector<double>{4, 5, 6}));
    EXPECT_EQ(std::string(file_name), file.string());

    const Snapshot before = Snapshot::Take();
    // With its slash this path is sizeof file_name + 1 characters long, while the array holds at
    // most sizeof file_name - 1 and the closing null.
    const std::string tooLong = "/" + std::string(sizeof file_name, 'x');
    Load(tooLong, 3, 10.0);
    // ExpectRefused merely searches the message for its second argument, so a piece of the wording
    // can stand where other tests pass the file's name.
    ExpectRefused(before, "longer than", {std::to_string(sizeof file_name - 1) + " characters"});
    // The Snapshot covers the name shown on the panel but not this global, so it is compared
    // separately.
    EXPECT_EQ(std::string(file_name), file.string());

    SetCtrlAttribute(panelHandle, PANEL_SAVE, ATTR_DIMMED, 0);
    const fs::path saved = deep / (std::string(40, 's') + ".txt");
    seam::QueueFileDialog(VAL_NEW_FILE_SELECTED, saved.string());
    seam::SendEvent(panelHandle, PANEL_SAVE, EVENT_COMMIT);
    ASSERT_TRUE(seam::Messages().empty()) << seam::Messages()[0].text;
    Load(saved, 3, 10.0);
    EXPECT_EQ(loaded_signal::Values(signalData, 3), (std::vector<double>{4, 5, 6}));
}

TEST_F(ReadFilesTest, TheDialogsOfferSignalFilesAndReopenWhereTheLastFileWas) {
    fs::create_directory(WorkDir() / "elsewhere");
    loaded_signal::WriteNumbers(WorkDir() / "elsewhere" / "x.txt", {1, 2});
    Load(WorkDir() / "elsewhere" / "x.txt", 2, 10.0);
    // An answer of 0 stands for a cancelled dialog. Nothing is read, but the call is still
    // recorded with the folder it was opened in.
    seam::QueueFileDialog(0);
    seam::SendEvent(panelHandle, PANEL_READ, EVENT_COMMIT);
    SetCtrlAttribute(panelHandle, PANEL_SAVE, ATTR_DIMMED, 0);
    seam::QueueFileDialog(0);
    seam::SendEvent(panelHandle, PANEL_SAVE, EVENT_COMMIT);

    const auto calls = seam::FileDialogCalls();
    // The three calls are the Read inside Load, the cancelled Read and the cancelled Save, in that
    // order. The first opens in ./Data, the later two in the folder of the file just read.
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].defaultDirectory, "./Data");
    EXPECT_EQ(calls[1].defaultDirectory, (WorkDir() / "elsewhere").string());
    EXPECT_EQ(calls[2].defaultDirectory, (WorkDir() / "elsewhere").string());
    for (const auto& call : calls) {
        EXPECT_EQ(call.fileTypeList,
                  "Signals (*.txt *.csv *.dat *.wav *.flac *.ogg *.aiff);All files (*)");
    }
    EXPECT_EQ(calls[0].buttonLabel, VAL_OK_BUTTON);
    // The dialog for saving asks before it lets an existing file be replaced.
    EXPECT_EQ(calls[2].buttonLabel, VAL_SAVE_BUTTON);
}

class SaveFilesTest : public ReadFilesTest {
protected:
    void Save(const fs::path& path) {
        SetCtrlAttribute(panelHandle, PANEL_SAVE, ATTR_DIMMED, 0);
        // The queued answer has to match the disk, as a real dialog's would. fs::exists follows
        // links, so a link to an existing file counts as existing.
        seam::QueueFileDialog(fs::exists(path) ? VAL_EXISTING_FILE_SELECTED : VAL_NEW_FILE_SELECTED,
                              path.string());
        seam::SendEvent(panelHandle, PANEL_SAVE, EVENT_COMMIT);
    }
};

TEST_F(SaveFilesTest, ANameEndingInWavSavesAudioAtThePanelsRateThatReadsBack) {
    const std::vector<double> values = loaded_signal::TestSignal(500);
    loaded_signal::WriteNumbers(WorkDir() / "in.txt", values);
    Load(WorkDir() / "in.txt", 500, 11025.0);
    Save(WorkDir() / "out.wav");
    ASSERT_TRUE(seam::Messages().empty()) << seam::Messages()[0].text;
    EXPECT_EQ(seam::TextValue(panelHandle, PANEL_FILE_NAME), "out.wav");

    // The count of 7 and the rate of 1.0 are wrong on purpose: 500 samples at 11025 Hz can then
    // come only from the saved file.
    Load(WorkDir() / "out.wav", 7, 1.0);
    ASSERT_TRUE(seam::Messages().empty()) << seam::Messages()[0].text;
    EXPECT_EQ(NrSignalSamples, 500);
    EXPECT_EQ(signalSampleRate, 11025.0);
    for (int k = 0; k < 500; ++k) {
        // Equality is exact after rounding to float, so the samples must be stored as floating
        // point. The slope takes them to nearly 6, and a format that clips at full scale would
        // fail here.
        ASSERT_EQ(signalData[k], static_cast<double>(static_cast<float>(values[k]))) << k;
    }
}

// Save once replaced a read-only file, replaced a link by a file, and left
// "*.tmpXXXXXX" litter; now it refuses, writes through, and leaves nothing.
TEST_F(SaveFilesTest, SavingRespectsReadOnlyFilesWritesThroughLinksAndLeavesNoLitter) {
    Load(WriteFile("in.txt", "1 2 3"), 3, 10.0);
    WriteFile("locked.txt", "old\n");
    fs::permissions(WorkDir() / "locked.txt", fs::perms::owner_read);
    WriteFile("target.txt", "old\n");
    // The link's target is relative, so it is resolved from the folder that holds the link and not
    // from the process's working directory.
    fs::create_symlink("target.txt", WorkDir() / "link.txt");

    const Snapshot before = Snapshot::Take();
    Save(WorkDir() / "locked.txt");
    const auto messages = seam::Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].title, "Error!");
    EXPECT_NE(messages[0].text.find("locked.txt"), std::string::npos);
    EXPECT_NE(messages[0].text.find("read-only"), std::string::npos);
    seam::ClearMessages();
    fs::permissions(WorkDir() / "locked.txt", fs::perms::owner_all);
    EXPECT_EQ(loaded_signal::Values(signalData, 3), before.signal);

    Save(WorkDir() / "link.txt");
    EXPECT_TRUE(seam::Messages().empty());
    EXPECT_TRUE(fs::is_symlink(WorkDir() / "link.txt"));
    Load(WorkDir() / "target.txt", 3, 10.0);
    EXPECT_EQ(loaded_signal::Values(signalData, 3), (std::vector<double>{1, 2, 3}));

    for (const auto& entry : fs::directory_iterator(WorkDir())) {
        const std::string name = entry.path().filename().string();
        EXPECT_EQ(name.find(".kestrel-save-"), std::string::npos) << name;
        EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
    }
}

}  // namespace

namespace {

TEST_F(ReadFilesTest, ADroppedFileIsReadAsReadReadsIt) {
    // The handler has to be attached to the panel before DropFile can reach it.
    ASSERT_EQ(InstallFileDropCallback(panelHandle, SignalFileDropped), 0);
    WriteAudio(WorkDir() / "dropped.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 1, 700, 16000);
    ASSERT_EQ(seam::DropFile(panelHandle, (WorkDir() / "dropped.wav").string()), 0);
    ASSERT_TRUE(seam::Messages().empty()) << seam::Messages()[0].text;
    EXPECT_EQ(NrSignalSamples, 700);
    EXPECT_EQ(signalSampleRate, 16000.0);
    EXPECT_EQ(seam::TextValue(panelHandle, PANEL_FILE_NAME), "dropped.wav");
    // A drop already names its file, so no dialog may open.
    EXPECT_TRUE(seam::FileDialogCalls().empty());

    // A refused drop says why and keeps the signal; while Read is dimmed a
    // drop does nothing at all.
    const Snapshot before = Snapshot::Take();
    seam::DropFile(panelHandle, (WorkDir() / "missing.wav").string());
    ExpectRefused(before, "missing.wav", {"Can not open"});
    // Dimming Read after the Snapshot was taken does not upset the comparison below, because
    // PANEL_READ is not among the controls whose dimming it records.
    SetCtrlAttribute(panelHandle, PANEL_READ, ATTR_DIMMED, 1);
    WriteAudio(WorkDir() / "other.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 1, 300, 8000);
    seam::DropFile(panelHandle, (WorkDir() / "other.wav").string());
    EXPECT_TRUE(seam::Messages().empty());
    loaded_signal::ExpectUnchanged(before);
}

}  // namespace

// A recording's rate sets the STFT's window (25-50 ms) and FFT size, where
// the controls still hold what the last signal set: a value set by hand
// stays, and the window of another method waits until the STFT is chosen.
TEST_F(ReadFilesTest, TheRateSetsTheStftResolutionUnlessSetByHand) {
    WriteAudio(WorkDir() / "speech.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 4800, 48000);
    loaded_signal::WriteNumbers(WorkDir() / "slow.txt", loaded_signal::TestSignal(64));
    const auto expectResolution = [](int window, int fft) {
        EXPECT_EQ(seam::IntValue(panelHandle, PANEL_WIN_LENGTH), window);
        EXPECT_EQ(seam::IntValue(panelHandle, PANEL_FFT_SIZE), fft);
    };
    ASSERT_EQ(seam::IntValue(panelHandle, PANEL_METHOD), 2);
    Load(WorkDir() / "speech.wav", 64, 1000.0);
    ASSERT_TRUE(seam::Messages().empty()) << seam::Messages()[0].text;
    // At 48000 Hz, 2048 samples last 42.7 ms. The next lower power of two, 1024, lasts 21.3 ms and
    // falls below the 25 ms.
    expectResolution(2048, 2048);
    Load(WorkDir() / "slow.txt", 64, 1000.0);
    // Nothing was set by hand yet, so the second file's rate may replace both values the first one
    // chose.
    expectResolution(64, 256);

    // 512 differs from the 64 the last load set, which is what marks the window as the user's. The
    // 48000 Hz file would otherwise bring back 2048.
    SetCtrlVal(panelHandle, PANEL_WIN_LENGTH, 512);
    Load(WorkDir() / "speech.wav", 64, 1000.0);
    expectResolution(512, 512);  // the FFT size follows the window kept
    SetCtrlVal(panelHandle, PANEL_FFT_SIZE, 8192);
    Load(WorkDir() / "slow.txt", 64, 1000.0);
    expectResolution(512, 8192);

    // Another method's window is its own; choosing the STFT gives the rate's.
    SetCtrlVal(panelHandle, PANEL_METHOD, 1);
    // SetCtrlVal changes the control without running its handler; the commit event does that, and
    // the handler gives method 1 its own window.
    seam::SendEvent(panelHandle, PANEL_METHOD, EVENT_COMMIT);
    Load(WorkDir() / "speech.wav", 64, 1000.0);
    expectResolution(128, 8192);
    SetCtrlVal(panelHandle, PANEL_METHOD, 2);
    seam::SendEvent(panelHandle, PANEL_METHOD, EVENT_COMMIT);
    // The window is the one for the 48000 Hz file loaded under the other method, not the 512 set
    // by hand before the switch. The FFT size of 8192 is still the user's and survives both
    // switches.
    expectResolution(2048, 8192);
    EXPECT_TRUE(seam::Messages().empty());
}
