// The colouring rule of intensity plots, and the image drawn by it: blocks
// without pixel interpolation, a smooth image with it.
#include "tests/ui/ui_test_support.h"

#include <cmath>
#include <limits>

#include <QApplication>
#include <QImage>
#include <qcustomplot.h>

namespace {

// No map in these tests has an entry of this colour, so it tells the high-colour case apart from
// an ordinary entry.
const int kHi = 0xFF00FA;

TEST(IntensityColorTest, EntriesStandForTheirDataValues) {
    const auto m = Map({{0, 0x000000}, {10, 0x0000FF}, {20, 0xFF0000}});
    EXPECT_EQ(IntensityColor(0, m.data(), 3, kHi, 1), 0x000000);
    EXPECT_EQ(IntensityColor(10, m.data(), 3, kHi, 1), 0x0000FF);
    // The value of the last entry still belongs to that entry. Only what lies above it is high.
    EXPECT_EQ(IntensityColor(20, m.data(), 3, kHi, 1), 0xFF0000);
    EXPECT_EQ(IntensityColor(10, m.data(), 3, kHi, 0), 0x0000FF);
}

// There is no low colour to match the high one: whatever is below the first entry takes the first
// entry's colour, down to minus infinity, with or without interpolation.
TEST(IntensityColorTest, BelowTheFirstEntry) {
    const auto m = Map({{0, 0x123456}, {1, 0xFFFFFF}});
    EXPECT_EQ(IntensityColor(-1e300, m.data(), 2, kHi, 1), 0x123456);
    EXPECT_EQ(IntensityColor(-std::numeric_limits<double>::infinity(), m.data(), 2, kHi, 0),
              0x123456);
}

TEST(IntensityColorTest, InterpolatedBetweenEntriesPerChannelRounded) {
    const auto m = Map({{0, 0x000000}, {10, 0x0000FF}, {20, 0xFF0000}});
    EXPECT_EQ(IntensityColor(5, m.data(), 3, kHi, 1), 0x000080);   // 127.5 rounds to 128
    EXPECT_EQ(IntensityColor(15, m.data(), 3, kHi, 1), 0x800080);  // both halves
    // A quarter of the way from blue to red: red is 63.75 and rounds to 64 (0x40), blue is 191.25
    // and rounds to 191 (0xBF).
    EXPECT_EQ(IntensityColor(12.5, m.data(), 3, kHi, 1), 0x4000BF);
    const auto g = Map({{1, 0x00FF00}, {2, 0x00FF00}});
    // Between two entries of one colour the result must be exactly that colour. An inexact
    // fraction such as 0.3 may not shift a channel by one.
    EXPECT_EQ(IntensityColor(1.3, g.data(), 2, kHi, 1), 0x00FF00);
}

TEST(IntensityColorTest, WithoutInterpolationTheLowerEntry) {
    const auto m = Map({{0, 0x000000}, {10, 0x0000FF}, {20, 0xFF0000}});
    EXPECT_EQ(IntensityColor(5, m.data(), 3, kHi, 0), 0x000000);
    // Even just short of the next entry the lower one holds, so the colour is not that of the
    // nearest entry.
    EXPECT_EQ(IntensityColor(19.999, m.data(), 3, kHi, 0), 0x0000FF);
}

TEST(IntensityColorTest, AboveTheLastEntryUsedTheHighColour) {
    const auto m = Map({{0, 0x000000}, {10, 0x0000FF}, {20, 0xFF0000}});
    EXPECT_EQ(IntensityColor(20.0000001, m.data(), 3, kHi, 1), kHi);
    // Only the entries used count: with 2 of the 3, above 10 is high.
    EXPECT_EQ(IntensityColor(15, m.data(), 2, kHi, 1), kHi);
    // NaN has no place in the order of the entries, and it must end up as the high colour instead
    // of in an interpolation.
    EXPECT_EQ(IntensityColor(std::numeric_limits<double>::quiet_NaN(), m.data(), 3, kHi, 1), kHi);
}

TEST(IntensityColorTest, NoEntries) {
    const auto m = Map({{0, 0x000000}});
    EXPECT_EQ(IntensityColor(0, m.data(), 0, kHi, 1), kHi);
    // The count claims three entries but there is no map, so the pointer has to be checked before
    // anything is read.
    EXPECT_EQ(IntensityColor(0, nullptr, 3, kHi, 1), kHi);
    // A single entry has no neighbour to interpolate with: below it its own colour applies, above
    // it the high one.
    EXPECT_EQ(IntensityColor(-5, m.data(), 1, kHi, 1), 0x000000);
    EXPECT_EQ(IntensityColor(5, m.data(), 1, kHi, 1), kHi);
}

TEST(IntensityColorTest, TheProgramsMap) {
    // 256 entries from min in steps of (max-min)/256, 255 used: the maximum is high.
    std::vector<ColorMapEntry> m(256);
    const double lo = -360, hi = 0;
    for (int i = 0; i < 256; ++i) {
        // The step is 360/256 = 1.40625, so entry 254, the last one used, stands at -2.8125.
        // Everything above that is high, not just the maximum itself.
        m[i].dataValue.valDouble = lo + (hi - lo) / 256 * i;
        m[i].color = i;  // shades of blue
    }
    EXPECT_EQ(IntensityColor(hi, m.data(), 255, kHi, 1), kHi);
    EXPECT_EQ(IntensityColor(lo, m.data(), 255, kHi, 1), 0);
    EXPECT_EQ(IntensityColor(m[254].dataValue.valDouble, m.data(), 255, kHi, 1), 254);
    EXPECT_EQ(IntensityColor(m[100].dataValue.valDouble + 360.0 / 512, m.data(), 255, kHi, 1),
              101);  // halfway from 100 to 101: 100.5 rounds up
}

// ---- The image ---------------------------------------------------------------

class IntensityImageTest : public ShownPanelTest {
protected:
    QImage Picture() {
        // The replot brings in the axis ranges set since the last drawing, so a test can change
        // them and call this directly.
        graph->replot();
        return graph->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }
    int PixelColor(const QImage& image, int px, int py) const {
        // The alpha byte is cut off so that the pixel compares directly with a colour from
        // IntensityColor.
        return static_cast<int>(image.pixel(px, py) & 0xFFFFFF);
    }
};

TEST_F(IntensityImageTest, BlocksCentredOnTheirPoints) {
    const double z[6] = {0, 5, 10, 15, 20, 25};  // 3 across, 2 up
    const auto m = Map({{0, 0x000000}, {10, 0x0000FF}, {20, 0xFF0000}});
    // Points at x = 1, 3, 5 and y = 100, 150; blocks 2 wide, 50 high.
    ASSERT_GT(PlotScaledIntensity(panel, PANEL_TF_GRAPH, z, 3, 2, VAL_DOUBLE, 50, 100, 2, 1,
                                  m.data(), kHi, 3, 1, 0),
              0);
    // The blocks cover x from 0 to 6 and y from 75 to 175. These ranges leave a margin around
    // them, so the outer blocks are seen in full too.
    SetAxisScalingMode(panel, PANEL_TF_GRAPH, VAL_XAXIS, VAL_MANUAL, -1, 7);
    SetAxisScalingMode(panel, PANEL_TF_GRAPH, VAL_LEFT_YAXIS, VAL_MANUAL, 50, 200);
    const QImage image = Picture();
    for (int iy = 0; iy < 2; ++iy) {
        for (int ix = 0; ix < 3; ++ix) {
            const double v = z[iy * 3 + ix];
            // The expected colour comes from the rule itself, so the image is held to
            // IntensityColor and not to a second list of colours.
            const int expected = IntensityColor(v, m.data(), 3, kHi, 1);
            // Anywhere inside the block, up to near its edges.
            for (double dx : {-0.8, 0.0, 0.8}) {
                for (double dy : {-20.0, 0.0, 20.0}) {
                    const int px = static_cast<int>(graph->xAxis->coordToPixel(1 + 2 * ix + dx));
                    const int py = static_cast<int>(graph->yAxis->coordToPixel(100 + 50 * iy + dy));
                    EXPECT_EQ(PixelColor(image, px, py), expected)
                        << "point " << ix << "," << iy << " offset " << dx << "," << dy;
                }
            }
        }
    }
    // 25 is above the last entry: high colour.
    const int px = static_cast<int>(graph->xAxis->coordToPixel(5));
    const int py = static_cast<int>(graph->yAxis->coordToPixel(150));
    EXPECT_EQ(PixelColor(image, px, py), kHi);
}

TEST_F(IntensityImageTest, SmoothImageInterpolatesValuesThenColours) {
    const double z[4] = {0, 10, 10, 20};  // 2 x 2
    // At the centre the value is 10, which is pure blue. Blending the colours of the four corners
    // instead would give about 0x400080 there, so this map tells the two orders of interpolation
    // apart.
    const auto m = Map({{0, 0x000000}, {10, 0x0000FF}, {20, 0xFF0000}, {30, 0xFFFFFF}});
    ASSERT_GT(PlotScaledIntensity(panel, PANEL_TF_GRAPH, z, 2, 2, VAL_DOUBLE, 1, 0, 1, 0, m.data(),
                                  kHi, 4, 1, 1),
              0);
    SetAxisScalingMode(panel, PANEL_TF_GRAPH, VAL_XAXIS, VAL_MANUAL, 0, 1);
    SetAxisScalingMode(panel, PANEL_TF_GRAPH, VAL_LEFT_YAXIS, VAL_MANUAL, 0, 1);
    const QImage image = Picture();
    const QRect r = graph->axisRect()->rect();
    int checked = 0;
    // A coarse grid of pixels is enough, and the margin of 3 keeps clear of the lines drawn along
    // the edges of the plot area.
    for (int py = r.top() + 3; py < r.bottom() - 3; py += 17) {
        for (int px = r.left() + 3; px < r.right() - 3; px += 23) {
            // The value is taken at the centre of the pixel, hence the half added to each
            // coordinate.
            const double fx = graph->xAxis->pixelToCoord(px + 0.5);
            const double fy = graph->yAxis->pixelToCoord(py + 0.5);
            const double v = 10 * fx + 10 * fy;  // bilinear through the four corners
            const int expected = IntensityColor(v, m.data(), 4, kHi, 1);
            const int got = PixelColor(image, px, py);
            // Each channel may differ by 1, which leaves room for rounding in the coordinates and
            // in the interpolation.
            for (int shift : {16, 8, 0}) {
                EXPECT_NEAR((got >> shift) & 0xFF, (expected >> shift) & 0xFF, 1)
                    << px << "," << py << " value " << v;
            }
            ++checked;
        }
    }
    // Guards against a plot area so small that the loops compare hardly anything and the test
    // passes for nothing.
    EXPECT_GT(checked, 50);
}

TEST_F(IntensityImageTest, ColorBarLevelsAlignWithTheRightAxis) {
    std::vector<double> bar(512);
    const double lo = -360, hi = 0;
    // The levels divide the range by 255 and reach both ends, while the map below divides it by
    // 256. Level 128 is therefore about -179.3, but entry 128 is -180.
    for (int i = 0; i < 256; ++i) bar[2 * i] = bar[2 * i + 1] = lo + (hi - lo) * i / 255;
    std::vector<ColorMapEntry> m(256);
    for (int i = 0; i < 256; ++i) {
        m[i].dataValue.valDouble = lo + (hi - lo) / 256 * i;
        m[i].color = (i << 16) | (255 - i);
    }
    SetAxisScalingMode(panel, PANEL_COLOR_BAR, VAL_RIGHT_YAXIS, VAL_MANUAL, lo, hi);
    ASSERT_GT(PlotIntensity(panel, PANEL_COLOR_BAR, bar.data(), 2, 256, VAL_DOUBLE, m.data(), kHi,
                            255, 1, 0),
              0);
    // The fixture's graph is another plot, so the colour bar is looked up from the window they
    // share.
    QCustomPlot* bar_ = graph->window()->findChild<QCustomPlot*>("colorBar");
    ASSERT_NE(bar_, nullptr);
    bar_->replot();
    // Level i stands where the right axis reads its value.
    for (int i : {0, 64, 128, 200, 255}) {
        // The left axis counts levels and the right one reads values. They agree only if level 0
        // sits at -360 and level 255 at 0, with no margin added to the left axis.
        EXPECT_NEAR(bar_->yAxis->coordToPixel(i), bar_->yAxis2->coordToPixel(bar[2 * i]), 0.5) << i;
    }
    const QImage image = bar_->grab().toImage();
    const int px = static_cast<int>(bar_->xAxis->coordToPixel(0.5));
    // Pixels count downwards, so one more moves from the upper end of the axis into the picture.
    // The value there is 0, above the last entry used, and so has the high colour.
    const int top = static_cast<int>(bar_->yAxis->coordToPixel(255)) + 1;
    EXPECT_EQ(static_cast<int>(image.pixel(px, top) & 0xFFFFFF), kHi);
    const int mid = static_cast<int>(bar_->yAxis->coordToPixel(128));
    EXPECT_EQ(static_cast<int>(image.pixel(px, mid) & 0xFFFFFF),
              IntensityColor(bar[256], m.data(), 255, kHi, 1));
}

}  // namespace
