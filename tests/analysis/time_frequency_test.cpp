// start: dimensions and axis steps of each method, the STFT window, failures
// and their messages, and the buffers it leaves for the cursor.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "analysis/failure_reasons.h"
#include "analysis/power_spectrum.h"
#include "app/panel_states.h"
#include "analysis/time_frequency.h"
#include "analysis/time_frequency.h"
#include "analysis/toolkit/toolkit.h"
#include "tests/analysis/tf_fixture.h"

namespace {

const double kRate = 1000.0;

struct DimensionCase {
    const char* name;
    int method;
    int samples;
    int winLength;   // written after the method's defaults; 0 keeps them
    int bins;        // likewise
    int rows;        // -1: as the Gabor dimension query gives them
    int columns;
    int dyDivisor;   // dy = fs / dyDivisor; 0: fs / (2 columns)
};

class DimensionTest : public TfTest, public ::testing::WithParamInterface<DimensionCase> {};

TEST_P(DimensionTest, RowsColumnsAndStepsFollowTheMethod) {
    const DimensionCase& c = GetParam();
    LoadSignal(Chirp(c.samples, kRate), kRate);
    SelectMethod(c.method);
    if (c.winLength != 0) SetCtrlVal(panelHandle, PANEL_WIN_LENGTH, c.winLength);
    if (c.bins != 0) SetCtrlVal(panelHandle, PANEL_FREQ_BINS, c.bins);
    Start();

    ASSERT_TRUE(seam::Messages().empty()) << seam::Messages().front().text;
    int expectRows = c.rows, expectColumns = c.columns;
    if (expectRows < 0) {
        SptGetEasyGaborSpDimSize(c.samples, 0, winLength, var, 2, &expectRows, &expectColumns);
    }
    EXPECT_EQ(rows, expectRows);
    EXPECT_EQ(columns, expectColumns);
    EXPECT_DOUBLE_EQ(dx, 2 / kRate);
    EXPECT_DOUBLE_EQ(dy, kRate / (c.dyDivisor != 0 ? c.dyDivisor : 2 * expectColumns));

    // The image is the whole result, time along x and frequency along y, and
    // the axes are fixed to its extent.
    const auto image = Plots(PANEL_TF_GRAPH);
    ASSERT_EQ(image.size(), 1u);
    EXPECT_EQ(image[0].kind, seam::PlotKind::ScaledIntensity);
    EXPECT_EQ(image[0].nx, rows);
    EXPECT_EQ(image[0].ny, columns);
    EXPECT_DOUBLE_EQ(image[0].xGain, dx);
    EXPECT_DOUBLE_EQ(image[0].yGain, dy);
    const auto x = seam::Axis(panelHandle, PANEL_TF_GRAPH, VAL_XAXIS);
    const auto y = seam::Axis(panelHandle, PANEL_TF_GRAPH, VAL_LEFT_YAXIS);
    EXPECT_EQ(x.mode, VAL_MANUAL);
    EXPECT_DOUBLE_EQ(x.max, (rows - 1) * dx);
    EXPECT_EQ(y.mode, VAL_MANUAL);
    EXPECT_DOUBLE_EQ(y.max, (columns - 1) * dy);
}

INSTANTIATE_TEST_SUITE_P(
    Methods, DimensionTest,
    ::testing::Values(
        DimensionCase{"Gabor", 1, 1000, 0, 0, -1, -1, 0},
        DimensionCase{"GaborWindow100", 1, 1000, 100, 0, -1, -1, 0},
        DimensionCase{"Stft", 2, 1000, 0, 0, 501, 128, 256},
        DimensionCase{"StftWindow100", 2, 1000, 100, 0, 501, 128, 256},
        DimensionCase{"WignerVille255Bins", 3, 1001, 0, 255, 500, 127, 254},
        DimensionCase{"ChoiWilliams", 4, 1000, 0, 0, 500, 128, 256},
        DimensionCase{"ConeShaped", 5, 1000, 0, 64, 500, 32, 64}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TfTest, WindowLengthIsRoundedDownWhileThePanelKeepsTheEntry) {
    LoadSignal(Chirp(512, kRate), kRate);
    for (int method : {1, 2}) {
        SelectMethod(method);
        for (const auto& [entered, used] : {std::pair{100, 64}, {128, 128}, {255, 128}}) {
            SetCtrlVal(panelHandle, PANEL_WIN_LENGTH, entered);
            Start();
            EXPECT_EQ(winLength, used) << "method " << method << ", entered " << entered;
            EXPECT_EQ(seam::IntValue(panelHandle, PANEL_WIN_LENGTH), entered);
            if (method == 2) {
                EXPECT_EQ(analysisWindowInfo.w_len, used);
            }
        }
    }
    EXPECT_TRUE(seam::Messages().empty());
}

// A window longer than the FFT size raises the FFT size to hold it: the
// ring shows the size used and the status line says why; a shorter window
// changes nothing.
TEST_F(TfTest, FftSizeFollowsALongerWindow) {
    struct Case {
        int winLength, fftSize, used;
        const char* status;
    };
    const Case cases[] = {
        {1024, 256, 1024,
         "FFT size raised from 256 to 1024, the window length, so that the window is not "
         "folded."},
        {1000, 128, 512,
         "FFT size raised from 128 to 512, the window length, so that the window is not "
         "folded."},
        {64, 256, 256, ""},
    };
    LoadSignal(Chirp(2048, kRate), kRate);
    for (const Case& c : cases) {
        SelectMethod(2);
        SetCtrlVal(panelHandle, PANEL_WIN_LENGTH, c.winLength);
        SetCtrlVal(panelHandle, PANEL_FFT_SIZE, c.fftSize);
        Start();
        ASSERT_TRUE(seam::Messages().empty()) << seam::Messages().front().text;
        EXPECT_EQ(columns, c.used / 2) << c.winLength;
        EXPECT_EQ(seam::IntValue(panelHandle, PANEL_FFT_SIZE), c.used) << c.winLength;
        EXPECT_EQ(seam::TextValue(panelHandle, PANEL_STATUS), c.status) << c.winLength;
        EXPECT_EQ(TimeFrequencyResultRequest().fftSize, c.used);
        const std::string title = seam::GraphTitle(panelHandle, PANEL_TF_GRAPH);
        EXPECT_NE(title.find(" · FFT " + std::to_string(c.used) + " · "), std::string::npos)
            << title;
    }
}

TEST_F(TfTest, StftWindowFollowsItsType) {
    LoadSignal(Chirp(512, kRate), kRate);
    SelectMethod(2);
    SetCtrlVal(panelHandle, PANEL_WIN_LENGTH, 64);
    int (*const shapes[])(double*, int) = {nullptr, HanWin, HamWin, BlkHarrisWin, BkmanWin};
    for (int type = 0; type <= 4; type++) {
        ASSERT_EQ(SetCtrlVal(panelHandle, PANEL_WIN_TYPE, type), 0);
        Start();
        std::vector<double> expected(64, 1.0);
        if (shapes[type] != nullptr) shapes[type](expected.data(), 64);
        ASSERT_EQ(analysisWindowInfo.w_len, 64);
        EXPECT_EQ(std::vector<double>(analysisWindowInfo.win, analysisWindowInfo.win + 64),
                  expected)
            << "window type " << type;
        EXPECT_EQ(analysisWindowInfo.dM, 2);
        EXPECT_EQ(analysisWindowInfo.N, 256);
    }
}

TEST_F(TfTest, UnknownWindowTypeIsRectangular) {
    LoadSignal(Chirp(512, kRate), kRate);
    SelectMethod(2);
    for (int type : {-1, 5, 99}) {
        if (SetCtrlVal(panelHandle, PANEL_WIN_TYPE, type) != 0) {
            // The ring offers only 0..4, so start never sees another type.
            EXPECT_GE(seam::IntValue(panelHandle, PANEL_WIN_TYPE), 0);
            EXPECT_LE(seam::IntValue(panelHandle, PANEL_WIN_TYPE), 4);
            continue;
        }
        Start();
        EXPECT_TRUE(std::all_of(analysisWindowInfo.win, analysisWindowInfo.win + winLength,
                                [](double w) { return w == 1.0; }));
    }
}

// The analytic-signal switch reaches the Gabor spectrogram: on (its default)
// and off, the image is the kernel's result for that choice, and the request
// the result keeps (for the raw export and its sidecar) says which.
TEST_F(TfTest, GaborComputesWhatTheAnalyticSwitchSays) {
    const std::vector<double> x = Chirp(512, kRate);
    LoadSignal(x, kRate);
    SelectMethod(1);
    ASSERT_EQ(seam::IntValue(panelHandle, PANEL_ANALYTIC), 1);
    std::vector<std::vector<double>> shown;
    for (const int analytic : {1, 0}) {
        SetCtrlVal(panelHandle, PANEL_ANALYTIC, analytic);
        Start();
        ASSERT_TRUE(seam::Messages().empty());
        EXPECT_EQ(analytical_sig, analytic);
        EXPECT_EQ(TimeFrequencyResultRequest().analytic, analytic);
        const long long count = static_cast<long long>(rows) * columns;
        std::vector<double> expected(static_cast<std::size_t>(count));
        ASSERT_EQ(SptRealEasyGaborSpectrogram(x.data(), 512, 128, 166.5, 2, 2, analytic, expected.data()),
                  SptSuccess);
        shown.emplace_back(Spectrogram, Spectrogram + count);
        EXPECT_EQ(shown.back(), expected) << "analytic " << analytic;
    }
    EXPECT_NE(shown[0], shown[1]);
}

TEST_F(TfTest, SampleCountIsTheLoadedSignalsNotThePanels) {
    LoadSignal(Chirp(1000, kRate), kRate);
    SetCtrlVal(panelHandle, PANEL_NUM_SAMPLES, 4000);
    Compute(2);
    EXPECT_EQ(NrSignalSamples, 1000);
    EXPECT_EQ(rows, 501);
}

TEST_F(TfTest, BusyIndicatorIsOnWhileComputingAndOffAfter) {
    LoadSignal(Chirp(256, kRate), kRate);
    Compute(3);
    EXPECT_EQ(seam::IntValue(panelHandle, PANEL_BUSY_LED), 0);
    EXPECT_EQ(seam::TextValue(panelHandle, PANEL_STATUS), "");
    EXPECT_FALSE(Dimmed(PANEL_CURSOR_SWITCH));
    EXPECT_EQ(seam::IntValue(panelHandle, PANEL_CURSOR_SWITCH), 0);
    EXPECT_EQ(seam::AxisName(panelHandle, PANEL_SPECTRUM_GRAPH, VAL_XAXIS), "Power");
    EXPECT_EQ(first_spectrog, 1);
    EXPECT_EQ(first_method, 1);
}

// A result with more columns than the signal has samples still fits the
// spectrum buffers that the cursor writes.
TEST_F(TfTest, SpectrumBuffersHoldTheWiderOfSignalAndResult) {
    LoadSignal(Chirp(256, kRate), kRate);
    SelectMethod(3);
    SetCtrlVal(panelHandle, PANEL_FREQ_BINS, 2048);
    Start();
    ASSERT_TRUE(seam::Messages().empty());
    ASSERT_EQ(columns, 1024);
    EXPECT_GE(pspectrCapacity, columns + 1);
    EXPECT_GE(pspectrCapacity, NrSignalSamples + 1);
}

// ---- Failures ----

// No memory for one of Compute's buffers: the out-of-memory message under the
// method's line. Refused before the computation (its result), the previous
// result stays in use, cursor and all; refused after
// it (the spectrum buffers the cursor needs), the new image is on show but
// cannot be read, and the cursor is off.
struct MemoryCase {
    const char* name;
    int method;
    int decibel;
    int negative;
    int bins;     // 0: the method's default
    int refused;  // the buffer refused, counted from the next
    bool previousStays;
};

class OutOfMemoryTest : public TfTest, public ::testing::WithParamInterface<MemoryCase> {};

TEST_P(OutOfMemoryTest, SaysSoAndLeavesAUsableOrACleanState) {
    const MemoryCase& c = GetParam();
    LoadSignal(Chirp(256, kRate), kRate);
    SetCtrlVal(panelHandle, PANEL_DB_SWITCH, c.decibel);
    SetCtrlVal(panelHandle, PANEL_NEGATIVE, c.negative);
    seam::SendEvent(panelHandle, PANEL_DB_SWITCH, EVENT_COMMIT);
    Compute(3);
    ASSERT_TRUE(seam::Messages().empty());
    const double* previous = Spectrogram;
    const int previousColumns = columns;

    // A change of method takes the image away by itself.
    if (c.method != 3) SelectMethod(c.method);
    if (c.bins != 0) SetCtrlVal(panelHandle, PANEL_FREQ_BINS, c.bins);
    RefuseComputationBuffer(c.refused);
    Start();
    RefuseComputationBuffer(0);

    const auto messages = seam::Messages();
    ASSERT_EQ(messages.size(), 1u);
    const char* const failed[] = {"", "The Gabor spectrogram", "The STFT spectrogram",
                                  "The Wigner-Ville distribution"};
    EXPECT_EQ(messages[0].text,
              std::string(failed[c.method]) +
                  " could not be computed.\nThere is not enough memory: lower the number of "
                  "samples or of frequency bins.");
    EXPECT_EQ(seam::IntValue(panelHandle, PANEL_BUSY_LED), 0);
    EXPECT_EQ(BackgroundJobRunning(), 0);
    if (c.previousStays) {
        EXPECT_EQ(Spectrogram, previous);
        EXPECT_EQ(columns, previousColumns);
        EXPECT_EQ(TimeFrequencyResultReady(), 1);
        if (c.method == 3) EXPECT_FALSE(Dimmed(PANEL_CURSOR_SWITCH));
    } else {
        EXPECT_EQ(TimeFrequencyResultReady(), 0);
        EXPECT_TRUE(Dimmed(PANEL_CURSOR_SWITCH));
        EXPECT_GE(pspectrCapacity, NrSignalSamples + 1);  // the old blocks stay
    }
    // With memory again, Compute works.
    seam::ClearMessages();
    Start();
    EXPECT_TRUE(seam::Messages().empty());
    EXPECT_EQ(TimeFrequencyResultReady(), 1);
    EXPECT_GE(pspectrCapacity, columns + 1);
}

INSTANTIATE_TEST_SUITE_P(
    Buffers, OutOfMemoryTest,
    ::testing::Values(MemoryCase{"Result", 3, 0, 0, 0, 1, true},
                      MemoryCase{"StftResult", 2, 1, 1, 0, 1, true},
                      MemoryCase{"GaborResult", 1, 1, 0, 0, 1, true},
                      MemoryCase{"SpectrumBuffers", 3, 0, 0, 2048, 2, false},
                      MemoryCase{"SecondSpectrumBuffer", 3, 0, 0, 2048, 3, false}),
    [](const auto& info) { return std::string(info.param.name); });

struct FailureCase {
    int method;
    const char* message;
};

class FailureTest : public TfTest, public ::testing::WithParamInterface<FailureCase> {};

// A sample that is not a number is refused by every kernel.
TEST_P(FailureTest, ReportsWithTheIndicatorOffAndKeepsThePreviousImage) {
    const FailureCase& c = GetParam();
    LoadSignal(Chirp(256, kRate), kRate);
    Compute(c.method);
    ASSERT_TRUE(seam::Messages().empty());
    const auto before = Plots(PANEL_TF_GRAPH);
    ASSERT_EQ(before.size(), 1u);
    SetCtrlVal(panelHandle, PANEL_CURSOR_SWITCH, 1);
    seam::SendEvent(panelHandle, PANEL_CURSOR_SWITCH, EVENT_COMMIT);
    ASSERT_EQ(seam::CursorCount(panelHandle, PANEL_TF_GRAPH), 1);

    detrendsignalData[100] = std::nan("");
    std::vector<std::pair<int, std::string>> atMessage;
    seam::OnMessage([&](const seam::Message&) {
        atMessage.emplace_back(seam::IntValue(panelHandle, PANEL_BUSY_LED),
                               seam::TextValue(panelHandle, PANEL_STATUS));
    });
    Start();
    seam::OnMessage(nullptr);

    const auto messages = seam::Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].title, "Error!");
    // The first line names the call as it always did; the second says why:
    // the NaN in the signal, not a parameter the user could mend.
    const std::string first = std::string(c.message) + "\n";
    ASSERT_EQ(messages[0].text.rfind(first, 0), 0u) << messages[0].text;
    EXPECT_EQ(messages[0].text.substr(first.size()), SptStatusReason(SptNonFiniteInput));
    EXPECT_EQ(error, c.method);
    ASSERT_EQ(atMessage.size(), 1u);
    EXPECT_EQ(atMessage[0].first, 0);
    EXPECT_EQ(atMessage[0].second, "");

    const auto after = Plots(PANEL_TF_GRAPH);
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(after[0].z, before[0].z);
    EXPECT_EQ(seam::CursorCount(panelHandle, PANEL_TF_GRAPH), 0);
    // Nothing may read what the failed run left in Spectrogram.
    EXPECT_EQ(seam::IntValue(panelHandle, PANEL_CURSOR_SWITCH), 0);
    EXPECT_TRUE(Dimmed(PANEL_CURSOR_SWITCH));
    EXPECT_EQ(first_spectrog, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Methods, FailureTest,
    ::testing::Values(
        FailureCase{1, "The Gabor spectrogram could not be computed."},
        FailureCase{2, "The STFT spectrogram could not be computed."},
        FailureCase{3, "The Wigner-Ville distribution could not be computed."},
        FailureCase{4, "The Choi-Williams distribution could not be computed."},
        FailureCase{5, "The cone-shaped distribution could not be computed."}),
    [](const auto& info) { return "Method" + std::to_string(info.param.method); });

TEST_F(TfTest, LaterSuccessReportsNoEarlierFailure) {
    LoadSignal(Chirp(256, kRate), kRate);
    SelectMethod(4);
    const double sample = detrendsignalData[9];
    detrendsignalData[9] = std::nan("");
    Start();
    ASSERT_EQ(seam::Messages().size(), 1u);
    seam::ClearMessages();
    detrendsignalData[9] = sample;
    Start();
    EXPECT_TRUE(seam::Messages().empty());
    EXPECT_EQ(error, 0);
    EXPECT_FALSE(Dimmed(PANEL_CURSOR_SWITCH));
    EXPECT_EQ(Plots(PANEL_TF_GRAPH).size(), 1u);
}

TEST_F(TfTest, UnknownMethodIsRefusedAndNothingIsComputed) {
    LoadSignal(Chirp(256, kRate), kRate);
    Compute(2);
    const auto before = Plots(PANEL_TF_GRAPH);
    const double* result = Spectrogram;
    if (SetCtrlVal(panelHandle, PANEL_METHOD, 6) != 0) {
        // The ring offers only the five methods.
        EXPECT_EQ(seam::IntValue(panelHandle, PANEL_METHOD), 2);
        return;
    }
    Start();
    ASSERT_EQ(seam::Messages().size(), 1u);
    EXPECT_EQ(seam::Messages()[0].title, "Error!");
    EXPECT_EQ(seam::Messages()[0].text,
              "Unknown time-frequency method: choose one of the five methods.");
    EXPECT_EQ(Spectrogram, result);
    EXPECT_EQ(Plots(PANEL_TF_GRAPH)[0].z, before[0].z);
    EXPECT_TRUE(Dimmed(PANEL_CURSOR_SWITCH));
}

TEST_F(TfTest, StartActsOnlyOnCommit) {
    LoadSignal(Chirp(256, kRate), kRate);
    for (int event : {EVENT_VAL_CHANGED, EVENT_LEFT_CLICK, EVENT_GOT_FOCUS}) {
        EXPECT_EQ(start(panelHandle, PANEL_START, event, nullptr, 0, 0), 0);
    }
    EXPECT_TRUE(Plots(PANEL_TF_GRAPH).empty());
    EXPECT_EQ(first_spectrog, 0);
}

}  // namespace

// Compute changes the image, not the signal: the signal graph and the power
// spectrum are made again when the signal changes (a read, a detrending), and
// neither a second Compute, another method nor the scale redoes them.
TEST_F(TfTest, ComputeRedrawsNeitherTheSignalNorItsSpectrumUnlessTheSignalChanged) {
    LoadSignal(Chirp(1024, 1000), 1000);
    const long long spectra = PowerSpectrumComputations();
    const long long plots = SignalPlots();
    ASSERT_GT(spectra, 0) << "reading draws the spectrum";
    const std::vector<seam::Plot> spectrumAfterRead = Plots(PANEL_SPECTRUM_GRAPH);

    Compute(2);
    Compute(2);
    Compute(3);
    SetCtrlVal(panelHandle, PANEL_DB_SWITCH, 1);
    seam::SendEvent(panelHandle, PANEL_DB_SWITCH, EVENT_COMMIT);
    SetCtrlVal(panelHandle, PANEL_DB_SWITCH, 0);
    seam::SendEvent(panelHandle, PANEL_DB_SWITCH, EVENT_COMMIT);
    ASSERT_TRUE(seam::Messages().empty()) << seam::Messages()[0].text;
    EXPECT_EQ(PowerSpectrumComputations(), spectra);
    EXPECT_EQ(SignalPlots(), plots);
    ASSERT_EQ(Plots(PANEL_SIGNAL_GRAPH).size(), 1u);
    EXPECT_EQ(Plots(PANEL_SIGNAL_GRAPH)[0].y, std::vector<double>(detrendsignalData, detrendsignalData + 1024));
    // The spectrum redrawn from what was kept is the one drawn at first.
    ASSERT_EQ(Plots(PANEL_SPECTRUM_GRAPH).size(), 1u);
    EXPECT_EQ(Plots(PANEL_SPECTRUM_GRAPH)[0].x, spectrumAfterRead.at(0).x);

    // A detrended signal is a new one: its spectrum once, and the graph
    // shows it alone (in place of the signal and its trend) once.
    seam::SendEvent(panelHandle, PANEL_DETREND, EVENT_COMMIT);
    ASSERT_TRUE(seam::Messages().empty()) << seam::Messages()[0].text;
    Compute(2);
    const long long spectraDetrended = PowerSpectrumComputations();
    const long long plotsDetrended = SignalPlots();
    EXPECT_EQ(spectraDetrended, spectra + 1);
    ASSERT_EQ(Plots(PANEL_SIGNAL_GRAPH).size(), 1u);
    EXPECT_EQ(Plots(PANEL_SIGNAL_GRAPH)[0].y, std::vector<double>(detrendsignalData, detrendsignalData + 1024));
    Compute(4);
    EXPECT_EQ(PowerSpectrumComputations(), spectraDetrended);
    EXPECT_EQ(SignalPlots(), plotsDetrended);

    // Another signal of the same length: both again.
    std::vector<double> other = Chirp(1024, 1000);
    for (double& v : other) v = -v;
    LoadSignal(other, 1000);
    EXPECT_GT(PowerSpectrumComputations(), spectraDetrended);
    EXPECT_GT(SignalPlots(), plotsDetrended);
}
