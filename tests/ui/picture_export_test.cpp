// Pictures of the image for other documents: the image is built for the
// pixels of the exported picture, from the full matrix, whatever the size of
// the window's own graph.
#include "tests/ui/ui_test_support.h"

#include <QImage>

#include "tests/support/temp_folder.h"

namespace {

const int kLow = 0x0000FF;
const int kHigh = 0xFFFF00;

class PictureExportTest : public ShownPanelTest {
protected:
    // nx columns of time alternating between 0 and 1, each one cell wide:
    // narrower than a screen pixel, wider than one at a large export.
    void PlotStripes(int nx, int ny) {
        std::vector<double> z(static_cast<std::size_t>(nx) * ny);
        for (int iy = 0; iy < ny; ++iy) {
            for (int ix = 0; ix < nx; ++ix) z[static_cast<std::size_t>(iy) * nx + ix] = ix % 2;
        }
        const auto map = Map({{0, kLow}, {1, kHigh}});
        ASSERT_GT(PlotScaledIntensity(panel, PANEL_TF_GRAPH, z.data(), nx, ny, VAL_DOUBLE, 1.0, 0.0,
                                      1.0, 0.0, map.data(), kHigh, 2, 0, 0),
                  0);
        SetAxisScalingMode(panel, PANEL_TF_GRAPH, VAL_XAXIS, VAL_MANUAL, -0.5, nx - 0.5);
        SetAxisScalingMode(panel, PANEL_TF_GRAPH, VAL_LEFT_YAXIS, VAL_MANUAL, -0.5, ny - 0.5);
    }
    static long long CountColour(const QImage& image, int rgb) {
        long long n = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) n += (image.pixel(x, y) & 0xFFFFFF) == QRgb(rgb);
        }
        return n;
    }
    TempFolder folder{"kestrel-picture-export"};
};

// 1500 one-cell stripes: on a plot area of a few hundred pixels each pixel
// takes the peak of the cells it covers (all high); at 4000 pixels wide each
// cell has pixels of its own, so the low stripes show in the picture.
TEST_F(PictureExportTest, ImageIsBuiltAtTheExportsOwnWidth) {
    ASSERT_TRUE(folder.Made());
    PlotStripes(1500, 4);
    const std::string small = (folder / "small.png").string();
    const std::string large = (folder / "large.png").string();
    ASSERT_EQ(SaveGraphPicture(panel, PANEL_TF_GRAPH, 0, "", small.c_str(), 800, 0), 0);
    ASSERT_EQ(SaveGraphPicture(panel, PANEL_TF_GRAPH, 0, "", large.c_str(), 4000, 0), 0);
    const QImage smallImage(QString::fromStdString(small));
    const QImage largeImage(QString::fromStdString(large));
    ASSERT_EQ(smallImage.width(), 800);
    ASSERT_EQ(largeImage.width(), 4000);
    EXPECT_GT(CountColour(smallImage, kHigh), 10000) << "the image is missing";
    EXPECT_EQ(CountColour(smallImage, kLow), 0) << "a pixel of many cells shows their peak";
    // About half the image's pixels are low stripes at the large width.
    const long long low = CountColour(largeImage, kLow), high = CountColour(largeImage, kHigh);
    EXPECT_GT(low, high / 3) << "the large picture was drawn from a smaller image";
}

}  // namespace
