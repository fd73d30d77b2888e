// Decibels of power on the cursor: the 300 Hz tone of the two-tone sample is
// 6.0 dB weaker in power than its 100 Hz tone (a direct DFT of the file says
// so), and the STFT read-out must say the same. (The quadratic distributions
// have no window over the lags: their peaks fall between bins by different
// fractions for the two tones, so they are not a measure of the tones' power.)
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "tests/analysis/tf_fixture.h"

namespace {

const double kRate = 1000.0;

std::vector<double> TwoTones() {
    std::ifstream file(std::string(KESTREL_DATA_DIR) + "/Data/two_tones_1024_1000Hz.txt");
    std::vector<double> x;
    for (double v; file >> v;) x.push_back(v);
    return x;
}

// The power of the tone at f in x: |DFT|² at f exactly, not at a bin, so that
// leakage does not enter the reference.
double TonePower(const std::vector<double>& x, double f) {
    double re = 0, im = 0;
    for (std::size_t k = 0; k < x.size(); k++) {
        const double phase = 2 * M_PI * f * static_cast<double>(k) / kRate;
        re += x[k] * std::cos(phase);
        im -= x[k] * std::sin(phase);
    }
    return re * re + im * im;
}

class DecibelReadOutTest : public TfTest {
protected:
    // The cursor read-out at the strongest column within 10 Hz of f, in the
    // middle row of the image.
    double ReadPeak(double f) {
        const int row = rows / 2;
        int best = static_cast<int>(f / dy);
        for (int j = static_cast<int>((f - 10) / dy); j <= static_cast<int>((f + 10) / dy); j++) {
            if (Spectrogram[row * columns + j] > Spectrogram[row * columns + best]) best = j;
        }
        SetGraphCursor(panelHandle, PANEL_TF_GRAPH, 1, (row + 0.5) * dx, (best + 0.5) * dy);
        seam::SendEvent(panelHandle, PANEL_TF_GRAPH, EVENT_COMMIT);
        return seam::DoubleValue(panelHandle, PANEL_CURSOR_VALUE);
    }
};

TEST(TwoToneSample, TheWeakerToneIsSixDecibelsDownInPower) {
    const std::vector<double> x = TwoTones();
    ASSERT_EQ(x.size(), 1024u);
    EXPECT_NEAR(10 * std::log10(TonePower(x, 300) / TonePower(x, 100)), -6.0, 0.05);
}

TEST_F(DecibelReadOutTest, WeakerToneReadsSixDecibelsBelowTheStronger) {
    SetCtrlVal(panelHandle, PANEL_DB_SWITCH, 1);
    LoadSignal(TwoTones(), kRate);
    Compute(2);
    ASSERT_TRUE(seam::Messages().empty());
    SetCtrlVal(panelHandle, PANEL_CURSOR_SWITCH, 1);
    seam::SendEvent(panelHandle, PANEL_CURSOR_SWITCH, EVENT_COMMIT);
    const double strong = ReadPeak(100);
    const double weak = ReadPeak(300);
    // The stronger tone is the image's maximum, 0 dB, up to the ripple of a
    // row against the strongest row.
    EXPECT_NEAR(strong, 0.0, 0.1);
    EXPECT_NEAR(weak - strong, -6.0, 0.1);
}

// A silent signal has no maximum to refer to: every cell and the cursor read
// the floor, 10·log10(1e-18).
TEST_F(TfTest, SilentSignalReadsTheFloorOnTheCursor) {
    SetCtrlVal(panelHandle, PANEL_DB_SWITCH, 1);
    LoadSignal(std::vector<double>(512, 0.0), kRate);
    Compute(2);
    SetCtrlVal(panelHandle, PANEL_CURSOR_SWITCH, 1);
    seam::SendEvent(panelHandle, PANEL_CURSOR_SWITCH, EVENT_COMMIT);
    EXPECT_DOUBLE_EQ(seam::DoubleValue(panelHandle, PANEL_CURSOR_VALUE), -180.0);
}

}  // namespace
