// The picture of an intensity plot at the resolution of the screen: what the
// image graph draws, and what an export draws at another size, range or
// colour map. Plain C++, no toolkit type: a picture costs its pixels, not the
// size of the matrix behind it.
#pragma once

#include <cstdint>

#include "ui/userint.h"

// A matrix as an intensity plot places it: point (ix, iy), ix < nx, iy < ny,
// holds values[ix * xStride + iy * yStride] and stands at the axis coordinates
// (xOffset + ix * xGain, yOffset + iy * yGain). A time-frequency result of
// rows × columns (row-major, time along x) has xStride columns and yStride 1.
struct IntensityGrid {
    const double* values = nullptr;
    int nx = 0, ny = 0;
    long long xStride = 0, yStride = 0;
    double xOffset = 0, xGain = 1, yOffset = 0, yGain = 1;
    IntensityValueScale scale;  // how a value held is shown
};

// What the picture shows: x from xLeft (left edge of the first pixel column)
// to xRight (right edge of the last), y from yBottom (bottom edge of the last
// pixel row) to yTop (top edge of the first), over width × height pixels.
// A reversed axis (xLeft > xRight) mirrors the picture.
struct IntensityView {
    double xLeft = 0, xRight = 1, yBottom = 0, yTop = 1;
    int width = 0, height = 0;
};

// How values become colours: IntensityColor with these arguments.
struct IntensityColors {
    const ColorMapEntry* colors = nullptr;
    int numColors = 0;
    int hiColor = 0;
    int interpolateColors = 0;
};

// A summary of a matrix whose points along y lie next to each other (yStride
// 1, xStride ny): the largest key (IntensityKey under the rule given) of each
// block of blockRows consecutive points along x, for each point along y;
// peaks[b·ny + iy] for the points b·blockRows .. b·blockRows + blockRows - 1
// (nx / blockRows whole blocks; -inf where a block holds no number). A pixel
// over many blocks reads one key a block instead of every cell.
struct IntensityPeaks {
    const double* values = nullptr;  // the matrix summarised
    int nx = 0, ny = 0;
    bool magnitude = false, raiseToFloor = false;  // the key rule
    double floor = 0;
    int blockRows = 0;
    const double* peaks = nullptr;
};

// Offers peaks to every BuildIntensityImage on the calling thread until the
// scope ends; a picture takes them only for the matrix and the key rule they
// were made from, and draws the same pixels with them as without.
class IntensityPeaksScope {
public:
    explicit IntensityPeaksScope(const IntensityPeaks* peaks);
    ~IntensityPeaksScope();
    IntensityPeaksScope(const IntensityPeaksScope&) = delete;
    IntensityPeaksScope& operator=(const IntensityPeaksScope&) = delete;

private:
    const IntensityPeaks* previous_;
};

// Builds the view's width × height pixels into pixels (row 0 at the top), each
// 0xFFRRGGBB, or 0 (transparent) where the matrix does not reach. A pixel that
// covers one cell or more takes the largest value among the cells it touches,
// so a ridge one row or one column wide never vanishes however many cells
// share a pixel. A pixel smaller than a cell takes, with interpolatePixels,
// the value interpolated bilinearly between the points (the image then spans
// the first to the last point), and without it the value of the cell around
// it (each point a block centred on its coordinates). Reads each cell under
// the view about once; the columns are spread over the cores.
void BuildIntensityImage(const IntensityGrid& grid, const IntensityView& view,
                         const IntensityColors& colors, int interpolatePixels,
                         std::uint32_t* pixels);
