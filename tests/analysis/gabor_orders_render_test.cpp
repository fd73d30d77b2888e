// The Gabor spectrogram of the shipped two-atom sample at orders 0, 2 and the
// largest, beside the Wigner-Ville distribution, rendered for people to look at
// (the guide's pictures): build/artifacts/gabor_order<k>.png, gabor_wv.png.
// Both of the analytic signal (the Gabor spectrogram's default).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/analysis/tf_fixture.h"

namespace {

std::vector<double> TwoAtoms() {
    std::vector<double> x;
    std::ifstream file(std::string(KESTREL_DATA_DIR) + "/Data/gauss_atoms_512_500Hz.txt");
    for (double v; file >> v;) x.push_back(v);
    return x;
}

class GaborOrders : public TfTest {
protected:
    void Render(const std::string& name) {
        ASSERT_TRUE(seam::Messages().empty()) << seam::Messages().front().text;
        ASSERT_EQ(Plots(PANEL_TF_GRAPH).size(), 1u);
        const auto path = ArtifactDir() / name;
        std::filesystem::remove(path);
        ASSERT_TRUE(seam::SavePanelImage(panelHandle, path.string()));
        EXPECT_GT(std::filesystem::file_size(path), 1000u);
    }
};

TEST_F(GaborOrders, RenderOrdersZeroTwoAndTheLargestBesideWignerVille) {
    const std::vector<double> x = TwoAtoms();
    ASSERT_EQ(x.size(), 512u);
    LoadSignal(x, 500.0);
    const auto [lowest, highest] = seam::Range(panelHandle, PANEL_ORDER);
    EXPECT_EQ(lowest, 0.0);
    for (const int order : {0, 2, static_cast<int>(highest)}) {
        SelectMethod(1);
        ASSERT_EQ(seam::IntValue(panelHandle, PANEL_ANALYTIC), 1);
        SetCtrlVal(panelHandle, PANEL_ORDER, order);
        Start();
        Render("gabor_order" + std::to_string(order) + ".png");
    }
    // Wigner-Ville with the lags the analytic Gabor spectrogram reaches, up to
    // half the window: 256 bins for the window of 128 (its columns twice as
    // fine as the Gabor spectrogram's).
    SelectMethod(3);
    SetCtrlVal(panelHandle, PANEL_FREQ_BINS, 256);
    SetCtrlVal(panelHandle, PANEL_ANALYTIC, 1);
    Start();
    Render("gabor_wv.png");
}

}  // namespace
