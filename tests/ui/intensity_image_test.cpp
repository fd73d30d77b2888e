// The picture of an intensity plot at screen resolution: a narrow ridge of a
// large result survives, pixels smaller than a cell keep the block or smooth
// rule, and the graph builds the picture again only for a new size or range.
#include "tests/ui/ui_test_support.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include <QApplication>
#include <qcustomplot.h>

#include "ui/intensity_image.h"
#include "ui/widgets.h"

namespace {

const int kHi = 0xFF00FA;
const int kRidge = 0xFF0000;
const int kFloorColor = 0x0000FF;

// Two colours: 0 blue, 1 red; nothing above 1.
std::vector<ColorMapEntry> TwoColours() { return Map({{0, kFloorColor}, {1, kRidge}}); }

// A result of rows × columns, row-major with time along x, all 0.
struct Result {
    int rows, columns;
    std::vector<double> values;
    Result(int r, int c) : rows(r), columns(c), values(static_cast<std::size_t>(r) * c, 0.0) {}
    IntensityGrid Grid(double dx, double dy) const {
        IntensityGrid g;
        g.values = values.data();
        g.nx = rows;
        g.ny = columns;
        g.xStride = columns;
        g.yStride = 1;
        g.xGain = dx;
        g.yGain = dy;
        return g;
    }
};

struct Picture {
    int width, height;
    std::vector<std::uint32_t> pixels;
    int At(int px, int py) const { return static_cast<int>(pixels[py * width + px] & 0xFFFFFF); }
    bool Opaque(int px, int py) const { return (pixels[py * width + px] >> 24) == 0xFF; }
};

// Into a buffer that holds an opaque colour of neither map first, so that a
// pixel left unwritten shows.
Picture Build(const IntensityGrid& grid, const IntensityView& view, int interpolatePixels) {
    const auto map = TwoColours();
    Picture p{view.width, view.height,
              std::vector<std::uint32_t>(static_cast<std::size_t>(view.width) * view.height,
                                         0xFF123456u)};
    BuildIntensityImage(grid, view, IntensityColors{map.data(), 2, kHi, 1}, interpolatePixels,
                        p.pixels.data());
    return p;
}

struct RidgeCase {
    const char* name;
    int rows, columns;
    bool alongTime;  // true: one row (one instant), all frequencies; false: one column
    int at;
    int interpolatePixels;
};

class RidgeTest : public ::testing::TestWithParam<RidgeCase> {};

// A small plot area over a large result: thousands of cells share a pixel, and
// the one that is not zero still colours it.
TEST_P(RidgeTest, OneCellWideRidgeShowsAtEveryPixelAlongIt) {
    const RidgeCase& c = GetParam();
    Result result(c.rows, c.columns);
    for (int i = 0; i < c.rows; i++) {
        for (int j = 0; j < c.columns; j++) {
            if ((c.alongTime ? i : j) == c.at) result.values[static_cast<std::size_t>(i) * c.columns + j] = 1;
        }
    }
    const double dx = 0.002, dy = 0.5;
    IntensityView view;
    view.xLeft = 0;
    view.xRight = (c.rows - 1) * dx;
    view.yBottom = 0;
    view.yTop = (c.columns - 1) * dy;
    view.width = 200;
    view.height = 120;
    const Picture p = Build(result.Grid(dx, dy), view, c.interpolatePixels);

    const double where = c.at * (c.alongTime ? dx : dy);
    const int across = c.alongTime ? view.width : view.height;
    const double from = c.alongTime ? view.xLeft : view.yTop;
    const double to = c.alongTime ? view.xRight : view.yBottom;
    const int ridgePixel = static_cast<int>((where - from) / (to - from) * across);
    int ridgeCount = 0;
    for (int along = 0; along < (c.alongTime ? view.height : view.width); along++) {
        const int px = c.alongTime ? ridgePixel : along;
        const int py = c.alongTime ? along : ridgePixel;
        ASSERT_TRUE(p.Opaque(px, py)) << px << "," << py;
        EXPECT_EQ(p.At(px, py), kRidge) << px << "," << py;
        ridgeCount++;
    }
    EXPECT_GT(ridgeCount, 0);
    // Away from the ridge the floor colour: the peak takes nothing from afar.
    const int far = ridgePixel > across / 2 ? ridgePixel - across / 3 : ridgePixel + across / 3;
    EXPECT_EQ(c.alongTime ? p.At(far, view.height / 2) : p.At(view.width / 2, far), kFloorColor);
}

INSTANTIATE_TEST_SUITE_P(
    Results, RidgeTest,
    ::testing::Values(RidgeCase{"InstantOfAMillionSampleWignerVille", 524288, 128, true, 333333, 1},
                      RidgeCase{"InstantWithoutPixelInterpolation", 524288, 128, true, 77, 0},
                      RidgeCase{"FrequencyOf4096Columns", 2000, 4096, false, 2999, 1},
                      RidgeCase{"FrequencyOfTheLastColumn", 3000, 1024, false, 1023, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(IntensityImage, OutsideTheMatrixIsTransparentAndAReversedAxisMirrors) {
    Result result(4, 2);
    result.values = {0, 0, 0, 0, 1, 1, 1, 1};  // rows 2 and 3 red
    IntensityView view;
    view.xLeft = -2;
    view.xRight = 6;  // the points span 0..3
    view.yBottom = 0;
    view.yTop = 2;  // the points span 0..1
    view.width = 80;
    view.height = 10;
    const Picture p = Build(result.Grid(1, 1), view, 1);
    EXPECT_FALSE(p.Opaque(5, 5));   // x = -1.5
    EXPECT_FALSE(p.Opaque(75, 5));  // x = 5.5
    EXPECT_FALSE(p.Opaque(45, 2));  // y = 1.5
    EXPECT_EQ(p.At(25, 5), kFloorColor);  // x = 0.5
    EXPECT_EQ(p.At(45, 5), kRidge);       // x = 2.5
    std::swap(view.xLeft, view.xRight);
    const Picture mirrored = Build(result.Grid(1, 1), view, 1);
    EXPECT_FALSE(mirrored.Opaque(79 - 5, 5));
    EXPECT_EQ(mirrored.At(79 - 25, 5), kFloorColor);
    EXPECT_EQ(mirrored.At(79 - 45, 5), kRidge);
}

// A summary of the cells' peaks (IntensityPeaks) is read where a pixel spans
// whole blocks of it, and the picture is the same as from every cell, whatever
// the part blocks at the pixels' ends; one that disagrees with the cells shows.
TEST(IntensityImage, PeaksOfBlocksGiveThePictureOfTheCells) {
    const int rows = 5000, columns = 16, blockRows = 32;
    Result result(rows, columns);
    for (int i = 0; i < rows; i++) {
        for (int j = 0; j < columns; j++) {
            const double v = std::sin(i * 0.37 + j) * ((i * 7 + j) % 11 - 3) / 8.0;
            result.values[static_cast<std::size_t>(i) * columns + j] = (i + j) % 97 == 0 ? -v : v;
        }
    }
    IntensityGrid grid = result.Grid(1, 1);
    grid.scale.shown = [](double key, const double*) { return key; };
    grid.scale.raiseToFloor = true;
    grid.scale.floor = 1e-3;
    std::vector<double> peaks(static_cast<std::size_t>(rows / blockRows) * columns,
                              -std::numeric_limits<double>::infinity());
    for (int i = 0; i < rows / blockRows * blockRows; i++) {
        for (int j = 0; j < columns; j++) {
            double& p = peaks[static_cast<std::size_t>(i / blockRows) * columns + j];
            p = std::max(p, IntensityKey(grid.scale, result.values[static_cast<std::size_t>(i) * columns + j]));
        }
    }
    IntensityPeaks summary;
    summary.values = result.values.data();
    summary.nx = rows;
    summary.ny = columns;
    summary.raiseToFloor = true;
    summary.floor = 1e-3;
    summary.blockRows = blockRows;
    summary.peaks = peaks.data();
    struct View {
        double from, to;
        int width;
    };
    // The whole extent, a range that starts and ends inside blocks, pixels of
    // under a block, and a mirrored range.
    for (const View& v : {View{0, rows - 1, 70}, View{101.3, 3077.9, 45}, View{10, 300, 29},
                          View{4800, 17, 33}}) {
        IntensityView view;
        view.xLeft = v.from;
        view.xRight = v.to;
        view.yBottom = 0;
        view.yTop = columns - 1;
        view.width = v.width;
        view.height = 40;
        const Picture cells = Build(grid, view, 1);
        IntensityPeaksScope offered(&summary);
        EXPECT_EQ(Build(grid, view, 1).pixels, cells.pixels) << v.from << ".." << v.to;
    }
    // Read: a summary at odds with the cells changes the picture.
    for (double& p : peaks) p = 1;
    IntensityView view;
    view.xRight = rows - 1;
    view.yTop = columns - 1;
    view.width = 70;
    view.height = 40;
    const Picture cells = Build(grid, view, 1);
    IntensityPeaksScope offered(&summary);
    EXPECT_NE(Build(grid, view, 1).pixels, cells.pixels);
}

// ---- In the graph --------------------------------------------------------------

class InPlaceImageTest : public ShownPanelTest {
protected:
    kui::IntensityPlottable* Image() {
        return graph->plottableCount() == 1 ? dynamic_cast<kui::IntensityPlottable*>(graph->plottable(0))
                                            : nullptr;
    }
};

// The graph reads the caller's matrix where it lies, shows it to the seam as
// any intensity plot (ny rows of nx), and builds its picture once per size and
// visible range, not once per repaint.
TEST_F(InPlaceImageTest, ReadsTheMatrixInPlaceAndBuildsOncePerSizeAndRange) {
    Result result(3, 2);
    result.values = {1, 2, 3, 4, 5, 6};  // row i = x, column j = y
    const auto map = TwoColours();
    ASSERT_GT(PlotScaledIntensityInPlace(panel, PANEL_TF_GRAPH, result.values.data(), 3, 2,
                                         VAL_DOUBLE, 1, 0, 1, 0, map.data(), kHi, 2, 1, 1),
              0);
    const auto plots = seam::Plots(panel, PANEL_TF_GRAPH);
    ASSERT_EQ(plots.size(), 1u);
    EXPECT_EQ(plots[0].nx, 3);
    EXPECT_EQ(plots[0].ny, 2);
    EXPECT_EQ(plots[0].z, (std::vector<double>{1, 3, 5, 2, 4, 6}));
    result.values[0] = 9;  // no copy: the plot sees the change
    EXPECT_EQ(seam::Plots(panel, PANEL_TF_GRAPH)[0].z[0], 9);

    kui::IntensityPlottable* image = Image();
    ASSERT_NE(image, nullptr);
    graph->replot();
    graph->replot();
    EXPECT_EQ(image->Builds(), 1);
    SetAxisScalingMode(panel, PANEL_TF_GRAPH, VAL_XAXIS, VAL_MANUAL, 0.5, 1.5);
    graph->replot();
    graph->replot();
    EXPECT_EQ(image->Builds(), 2);
    graph->resize(graph->width() + 40, graph->height());
    graph->replot();
    EXPECT_EQ(image->Builds(), 3);
}

}  // namespace
