// The picture of an intensity plot for the pixels of a view: peaks where a
// pixel covers several cells, interpolation or blocks where it covers less.
#include "ui/intensity_image.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "analysis/toolkit/processor_dispatch.h"

namespace {

// How one pixel column (or row) reads the cells along its axis: the largest
// of cells first..last, or the blend (1 - t)·cell first + t·cell last.
struct Reach {
    bool inside = false;
    bool blend = false;
    int first = 0, last = 0;
    double t = 0;
};

// The reach of each of count pixels along one axis, from edge `from` (pixel
// 0's outer edge) to edge `to`, for n points at offset + i·gain.
std::vector<Reach> Reaches(int count, double from, double to, int n, double offset, double gain,
                           bool smooth) {
    std::vector<Reach> reaches(count > 0 ? count : 0);
    if (n < 1 || gain == 0 || !std::isfinite(gain)) return reaches;
    // A single point has no span to interpolate over: it is a block.
    smooth = smooth && n > 1;
    const double lowest = smooth ? 0.0 : -0.5;
    const double highest = smooth ? n - 1.0 : n - 0.5;
    const double step = (to - from) / count;
    for (int p = 0; p < count; p++) {
        double f0 = (from + p * step - offset) / gain;
        double f1 = (from + (p + 1) * step - offset) / gain;
        if (f0 > f1) std::swap(f0, f1);
        const double centre = (f0 + f1) / 2;
        Reach& r = reaches[p];
        if (!(centre >= lowest && centre <= highest)) continue;
        r.inside = true;
        if (f1 - f0 >= 1) {
            // Every cell whose block [i - 0.5, i + 0.5) meets the pixel.
            r.first = std::clamp(static_cast<int>(std::floor(f0 - 0.5)) + 1, 0, n - 1);
            r.last = std::clamp(static_cast<int>(std::ceil(f1 + 0.5)) - 1, 0, n - 1);
            if (r.last < r.first) r.last = r.first;
        } else if (smooth) {
            r.blend = true;
            r.first = std::clamp(static_cast<int>(std::floor(centre)), 0, n - 1);
            r.last = std::min(r.first + 1, n - 1);
            r.t = std::clamp(centre - r.first, 0.0, 1.0);
        } else {
            r.first = r.last = std::clamp(static_cast<int>(std::floor(centre + 0.5)), 0, n - 1);
        }
    }
    return reaches;
}

// NaN never wins a comparison, so it never hides a number.
[[gnu::always_inline]] inline double Larger(double a, double b) { return b > a ? b : a; }

// Raises column[0..span) to the keys (IntensityKey, the rule fixed here so
// that the loop carries no branch) of rows first..last of a matrix whose
// points along y lie next to each other, from row's entry 0 on. The pass that
// reads every cell under the picture, in vectors: on two doubles at a time it
// waits on the processor, on four (AVX2) about on the memory. The largest of
// a set is the same whichever build finds it.
template <bool Magnitude, bool RaiseToFloor>
[[gnu::always_inline]] inline void RaiseToRowPeaks(const double* row, long long rowStride, int rows,
                                                   int span, double floor, double* column) {
    for (int r = 0; r < rows; r++, row += rowStride) {
#pragma omp simd
        for (int k = 0; k < span; k++) {
            double v = row[k];
            if constexpr (Magnitude) v = v < 0 ? -v : v;
            if constexpr (RaiseToFloor) v = v > 0 ? v : floor;
            column[k] = Larger(column[k], v);
        }
    }
}

using RowPeaks = void (*)(const double*, long long, int, int, double, double*);

template <bool Magnitude, bool RaiseToFloor>
void RowPeaksBaseline(const double* row, long long rowStride, int rows, int span, double floor,
                      double* column) {
    RaiseToRowPeaks<Magnitude, RaiseToFloor>(row, rowStride, rows, span, floor, column);
}
template <bool Magnitude, bool RaiseToFloor>
KESTREL_AVX2 void RowPeaksAvx2(const double* row, long long rowStride, int rows, int span,
                               double floor, double* column) {
    RaiseToRowPeaks<Magnitude, RaiseToFloor>(row, rowStride, rows, span, floor, column);
}

// The build for this processor of the loop for one key rule.
template <bool Magnitude, bool RaiseToFloor>
RowPeaks RowPeaksFor() {
    static const RowPeaks peaks = spt_detail::ForProcessor(&RowPeaksBaseline<Magnitude, RaiseToFloor>,
                                                           &RowPeaksAvx2<Magnitude, RaiseToFloor>);
    return peaks;
}

thread_local const IntensityPeaks* offeredPeaks = nullptr;

// The peaks offered, when they summarise this grid under its key rule.
const IntensityPeaks* PeaksFor(const IntensityGrid& grid) {
    const IntensityPeaks* p = offeredPeaks;
    const IntensityValueScale& s = grid.scale;
    if (p == nullptr || p->peaks == nullptr || p->blockRows < 1 || p->values != grid.values ||
        p->nx != grid.nx || p->ny != grid.ny || grid.xStride != grid.ny || grid.yStride != 1 ||
        s.shown == nullptr || p->magnitude != s.magnitude || p->raiseToFloor != s.raiseToFloor ||
        (p->raiseToFloor && p->floor != s.floor)) {
        return nullptr;
    }
    return p;
}

}  // namespace

IntensityPeaksScope::IntensityPeaksScope(const IntensityPeaks* peaks) : previous_(offeredPeaks) {
    offeredPeaks = peaks;
}
IntensityPeaksScope::~IntensityPeaksScope() { offeredPeaks = previous_; }

void BuildIntensityImage(const IntensityGrid& grid, const IntensityView& view,
                         const IntensityColors& colors, int interpolatePixels,
                         std::uint32_t* pixels) {
    const int width = view.width, height = view.height;
    if (width < 1 || height < 1 || pixels == nullptr) return;
    const auto clear = [&] { std::fill(pixels, pixels + static_cast<long long>(width) * height, 0u); };
    if (grid.values == nullptr || grid.nx < 1 || grid.ny < 1) return clear();
    const bool smooth = interpolatePixels != 0;
    const std::vector<Reach> across =
        Reaches(width, view.xLeft, view.xRight, grid.nx, grid.xOffset, grid.xGain, smooth);
    const std::vector<Reach> down =
        Reaches(height, view.yTop, view.yBottom, grid.ny, grid.yOffset, grid.yGain, smooth);

    // Only the cells some pixel row reads are gathered per pixel column.
    int yFirst = grid.ny, yLast = -1;
    for (const Reach& r : down) {
        if (!r.inside) continue;
        yFirst = std::min(yFirst, r.first);
        yLast = std::max(yLast, r.last);
    }
    if (yLast < yFirst) return clear();
    const int span = yLast - yFirst + 1;
    const double lowestValue = -std::numeric_limits<double>::infinity();
    const IntensityValueScale& scale = grid.scale;
    const bool scaled = scale.shown != nullptr;
    auto key = [&scale, scaled](double v) { return scaled ? IntensityKey(scale, v) : v; };
    auto show = [&scale, scaled](double k) { return scaled ? scale.shown(k, scale.parameters) : k; };

    const bool magnitude = scaled && scale.magnitude, raise = scaled && scale.raiseToFloor;
    const RowPeaks peaks = magnitude ? (raise ? RowPeaksFor<true, true>() : RowPeaksFor<true, false>())
                                     : (raise ? RowPeaksFor<false, true>() : RowPeaksFor<false, false>());
    // Keys already: the largest of them is taken as it is.
    const RowPeaks largest = RowPeaksFor<false, false>();
    const IntensityPeaks* summary = PeaksFor(grid);

#pragma omp parallel
    {
        std::vector<double> column(span);
#pragma omp for schedule(dynamic, 16)
        for (int px = 0; px < width; px++) {
            const Reach& x = across[px];
            // Each pixel is written once, here: a picture in fresh memory
            // is then first touched by every worker at once, not cleared by
            // one beforehand.
            if (!x.inside) {
                for (int py = 0; py < height; py++) pixels[static_cast<long long>(py) * width + px] = 0;
                continue;
            }
            // The pixel column's values along y: the peak of its cells along x,
            // or the blend of the two cells around it.
            auto held = [&](int ix, int iy) {
                return grid.values[ix * grid.xStride + iy * grid.yStride];
            };
            auto shown = [&](int ix, int iy) { return show(key(held(ix, iy))); };
            if (x.blend) {
                for (int iy = yFirst; iy <= yLast; iy++) {
                    column[iy - yFirst] = (1 - x.t) * shown(x.first, iy) + x.t * shown(x.last, iy);
                }
            } else {
                // The largest key of the cells, shown once.
                std::fill(column.begin(), column.end(), lowestValue);
                if (grid.yStride == 1) {
                    // The whole blocks inside the pixel from the summary, the
                    // cells of the part blocks at its two ends one by one.
                    int from = x.last + 1, to = x.last + 1;
                    if (summary != nullptr) {
                        const int b = summary->blockRows;
                        const int firstBlock = (x.first + b - 1) / b;
                        const int endBlock = std::min((x.last + 1) / b, summary->nx / b);
                        if (firstBlock < endBlock) {
                            largest(summary->peaks + static_cast<long long>(firstBlock) * grid.ny + yFirst,
                                    grid.ny, endBlock - firstBlock, span, 0, column.data());
                            from = firstBlock * b;
                            to = endBlock * b;
                        }
                    }
                    const auto cells = [&](int first, int end) {
                        if (end > first) {
                            peaks(grid.values + first * grid.xStride + yFirst, grid.xStride,
                                  end - first, span, scale.floor, column.data());
                        }
                    };
                    cells(x.first, std::min(from, x.last + 1));
                    cells(std::max(to, x.first), x.last + 1);
                } else {
                    for (int ix = x.first; ix <= x.last; ix++) {
                        for (int iy = yFirst; iy <= yLast; iy++) {
                            column[iy - yFirst] = Larger(column[iy - yFirst], key(held(ix, iy)));
                        }
                    }
                }
                // A column whose cells are all not a number stays the lowest.
                if (scaled) {
                    for (double& v : column) v = v == lowestValue ? v : show(v);
                }
            }
            for (int py = 0; py < height; py++) {
                const Reach& y = down[py];
                if (!y.inside) {
                    pixels[static_cast<long long>(py) * width + px] = 0;
                    continue;
                }
                double v;
                if (y.blend) {
                    v = (1 - y.t) * column[y.first - yFirst] + y.t * column[y.last - yFirst];
                } else {
                    v = lowestValue;
                    for (int iy = y.first; iy <= y.last; iy++) v = Larger(v, column[iy - yFirst]);
                }
                const int rgb = IntensityColor(v, colors.colors, colors.numColors, colors.hiColor,
                                               colors.interpolateColors);
                pixels[static_cast<long long>(py) * width + px] =
                    0xFF000000u | static_cast<std::uint32_t>(rgb & 0xFFFFFF);
            }
        }
    }
}
