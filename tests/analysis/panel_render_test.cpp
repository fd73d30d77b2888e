// The whole panel rendered after each method on a sample chirp, for people to
// look at: build/artifacts/tf_method<k>.png.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/analysis/tf_fixture.h"

namespace {

// The shipped sample chirp, or one of our own when it is not there.
std::vector<double> SampleChirp(double fs) {
    std::vector<double> x;
    std::ifstream file(std::string(KESTREL_DATA_DIR) + "/Data/chirp_1024_1000Hz.txt");
    for (double v; file >> v;) x.push_back(v);
    return x.size() == 1024 ? x : Chirp(1024, fs);
}

class RenderTest : public TfTest, public ::testing::WithParamInterface<int> {};

TEST_P(RenderTest, PanelShowsTheImageOfEachMethod) {
    const int code = GetParam();
    LoadSignal(SampleChirp(1000.0), 1000.0);
    Compute(code);
    ASSERT_TRUE(seam::Messages().empty()) << seam::Messages().front().text;
    SetCtrlVal(panelHandle, PANEL_CURSOR_SWITCH, 1);
    seam::SendEvent(panelHandle, PANEL_CURSOR_SWITCH, EVENT_COMMIT);

    const auto image = Plots(PANEL_TF_GRAPH);
    ASSERT_EQ(image.size(), 1u);
    EXPECT_EQ(image[0].kind, seam::PlotKind::ScaledIntensity);
    ASSERT_EQ(Plots(PANEL_COLOR_BAR).size(), 1u);

    const auto path = ArtifactDir() / ("tf_method" + std::to_string(code) + ".png");
    std::filesystem::remove(path);
    ASSERT_TRUE(seam::SavePanelImage(panelHandle, path.string()));
    EXPECT_GT(std::filesystem::file_size(path), 1000u);
}

INSTANTIATE_TEST_SUITE_P(Methods, RenderTest, ::testing::Range(1, 6));

// A silent signal on the decibel scale: every point at the floor, -180 dB.
TEST_F(TfTest, SilentSignalRendersAtTheFloor) {
    SetCtrlVal(panelHandle, PANEL_DB_SWITCH, 1);
    LoadSignal(std::vector<double>(256, 0.0), 1000.0);
    Compute(3);
    ASSERT_TRUE(seam::Messages().empty());
    const auto image = Plots(PANEL_TF_GRAPH);
    ASSERT_EQ(image.size(), 1u);
    for (double v : image[0].z) ASSERT_EQ(v, -180.0);
    // The bar's labels still name the one value shown: the decibel range
    // below it, the value at the top.
    const auto bar = seam::Axis(panelHandle, PANEL_COLOR_BAR, VAL_RIGHT_YAXIS);
    EXPECT_DOUBLE_EQ(bar.min, -180.0 - 80.0);
    EXPECT_DOUBLE_EQ(bar.max, -180.0);
    const auto path = ArtifactDir() / "tf_silent_db.png";
    ASSERT_TRUE(seam::SavePanelImage(panelHandle, path.string()));
}

}  // namespace
