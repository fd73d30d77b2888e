// Graph operations: plots, axis scaling and the graph cursor.
#include <cmath>

#include "ui/runtime.h"
#include "ui/widgets.h"

namespace kui {

// Null covers both an unknown control and one whose widget is not a graph, so the functions below
// need a single test to refuse either.
KGraph* GraphOf(int panel, int control) {
    Control* c = FindControl(panel, control);
    return c ? qobject_cast<KGraph*>(c->widget) : nullptr;
}

namespace {

// inPlace: zArray holds nx rows of ny values and is read where it lies;
// otherwise it holds ny rows of nx values and is copied.
int AddIntensity(seam::PlotKind kind, int panel, int control, const void* zArray, int nx, int ny,
                 int zDataType, double yGain, double yOffset, double xGain, double xOffset,
                 const ColorMapEntry* colors, int hiColor, int numColors, int interpolateColors,
                 int interpolatePixels, bool inPlace = false,
                 const IntensityValueScale* scale = nullptr) {
    KGraph* g = GraphOf(panel, control);
    // Everything is checked before the graph is touched, so a refused call adds no plot. The
    // colour table may be null when numColors is 0.
    if (g == nullptr || zArray == nullptr || zDataType != VAL_DOUBLE || nx < 1 || ny < 1 ||
        numColors < 0 || (numColors > 0 && colors == nullptr) || !std::isfinite(xGain) ||
        !std::isfinite(yGain) || !std::isfinite(xOffset) || !std::isfinite(yOffset)) {
        return UIEBadArgument;
    }
    seam::Plot p;
    p.kind = kind;
    const auto* z = static_cast<const double*>(zArray);
    // The counts are widened before multiplying, since 50000 by 50000 values would overflow an
    // int.
    if (!inPlace) p.z.assign(z, z + static_cast<std::size_t>(nx) * static_cast<std::size_t>(ny));
    p.nx = nx;
    p.ny = ny;
    p.xGain = xGain;
    p.xOffset = xOffset;
    p.yGain = yGain;
    p.yOffset = yOffset;
    // The colour table is copied in both modes, so the caller may free it after the call even when
    // the values are read in place.
    if (numColors > 0) p.colors.assign(colors, colors + numColors);
    p.hiColor = hiColor & 0xFFFFFF;
    p.interpolateColors = interpolateColors;
    p.interpolatePixels = interpolatePixels;
    if (scale != nullptr) p.valueScale = *scale;
    // The strides are ny along x and 1 along y: with nx 3 and ny 4, column 2 of row 1 is z[2 * 4 +
    // 1] = z[9]. In the copied layout the same point is z[1 * 3 + 2] = z[5]. The caller must keep
    // zArray valid until the plot is deleted.
    if (inPlace) return g->AddIntensity(p, z, ny, 1);
    return g->AddIntensity(p);
}

}  // namespace

}  // namespace kui

using namespace kui;

// The last argument is ignored, as the redraw is queued in any case. VAL_ALL_PLOTS as the handle
// empties the graph.
int DeleteGraphPlot(int panel, int control, int plotHandle, int) {
    KGraph* g = GraphOf(panel, control);
    if (g == nullptr) return UIEBadArgument;
    return g->DeletePlot(plotHandle);
}

// The axis, the mode and the limits are checked by SetScaling, whose result is passed on.
int SetAxisScalingMode(int panel, int control, int axis, int mode, double min, double max) {
    KGraph* g = GraphOf(panel, control);
    if (g == nullptr) return UIEBadArgument;
    return g->SetScaling(axis, mode, min, max);
}

// The values are read where they lie and not copied, so the array must outlive the plot. PlotXY,
// in contrast, takes copies, and its arrays may be freed on return.
int PlotWaveform(int panel, int control, const void* values, int numPoints, int dataType,
                 double yGain, double yOffset, double initialX, double xIncrement, int lineStyle,
                 int color) {
    KGraph* g = GraphOf(panel, control);
    if (g == nullptr || values == nullptr || dataType != VAL_DOUBLE || numPoints < 1) {
        return UIEBadArgument;
    }
    seam::Plot p;
    p.kind = seam::PlotKind::Waveform;
    p.lineStyle = lineStyle;
    p.color = color & 0xFFFFFF;
    return g->AddWaveform(p, static_cast<const double*>(values), numPoints, yGain, yOffset,
                          initialX, xIncrement);
}

int PlotXY(int panel, int control, const void* xArray, const void* yArray, int numPoints,
           int xDataType, int yDataType, int lineStyle, int color) {
    KGraph* g = GraphOf(panel, control);
    if (g == nullptr || xArray == nullptr || yArray == nullptr || xDataType != VAL_DOUBLE ||
        yDataType != VAL_DOUBLE || numPoints < 1) {
        return UIEBadArgument;
    }
    const auto* x = static_cast<const double*>(xArray);
    const auto* y = static_cast<const double*>(yArray);
    seam::Plot p;
    p.kind = seam::PlotKind::XY;
    p.x.assign(x, x + numPoints);
    p.y.assign(y, y + numPoints);
    p.lineStyle = lineStyle;
    p.color = color & 0xFFFFFF;
    return g->AddLine(p);
}

// Gains of 1 and offsets of 0 make the axes count in array indexes. The values are copied.
int PlotIntensity(int panel, int control, const void* zArray, int nx, int ny, int zDataType,
                  const ColorMapEntry* colors, int hiColor, int numColors, int interpolateColors,
                  int interpolatePixels) {
    return AddIntensity(seam::PlotKind::Intensity, panel, control, zArray, nx, ny, zDataType, 1.0,
                        0.0, 1.0, 0.0, colors, hiColor, numColors, interpolateColors,
                        interpolatePixels);
}

int PlotScaledIntensity(int panel, int control, const void* zArray, int nx, int ny,
                        int zDataType, double yGain, double yOffset, double xGain, double xOffset,
                        const ColorMapEntry* colors, int hiColor, int numColors,
                        int interpolateColors, int interpolatePixels) {
    return AddIntensity(seam::PlotKind::ScaledIntensity, panel, control, zArray, nx, ny, zDataType,
                        yGain, yOffset, xGain, xOffset, colors, hiColor, numColors,
                        interpolateColors, interpolatePixels);
}

// A result of -1 means that the pointer is outside the plot area, and x and y are then left as
// they were; UIEBadArgument means that there is no such graph.
int GetGraphPointer(int panel, int control, double* x, double* y) {
    KGraph* g = GraphOf(panel, control);
    if (g == nullptr) return UIEBadArgument;
    return g->Pointer(x, y) ? 0 : -1;
}

// The values are expected as nx rows of ny, the other way round from PlotScaledIntensity, so the
// same array cannot simply be passed to either. A null scale leaves the plot's default value
// scale.
int PlotScaledIntensityInPlace(int panel, int control, const void* zArray, int nx, int ny,
                               int zDataType, double yGain, double yOffset, double xGain,
                               double xOffset, const ColorMapEntry* colors, int hiColor,
                               int numColors, int interpolateColors, int interpolatePixels,
                               const IntensityValueScale* scale) {
    return AddIntensity(seam::PlotKind::ScaledIntensity, panel, control, zArray, nx, ny, zDataType,
                        yGain, yOffset, xGain, xOffset, colors, hiColor, numColors,
                        interpolateColors, interpolatePixels, true, scale);
}

// Reports the range shown now, including the user's zoom and pan, and not the limits given to
// SetAxisScalingMode.
int GetAxisRange(int panel, int control, int axis, double* min, double* max) {
    KGraph* g = GraphOf(panel, control);
    QCPAxis* a = g != nullptr ? g->AxisOf(axis) : nullptr;
    if (a == nullptr || min == nullptr || max == nullptr) return UIEBadArgument;
    *min = a->range().lower;
    *max = a->range().upper;
    return 0;
}

// Cursors are numbered from 1 and a graph has one at most, so any other number is refused, as is a
// graph whose cursor is off. Either pointer may be null.
int GetGraphCursor(int panel, int control, int cursor, double* x, double* y) {
    KGraph* g = GraphOf(panel, control);
    if (g == nullptr || cursor != 1 || g->NumCursors() < 1) return UIEBadArgument;
    g->Cursor(x, y);
    return 0;
}

// The position is not held within the axes, so the cursor can be put outside the view. No cursor
// event is raised, which lets a handler of such events call this without setting off another.
int SetGraphCursor(int panel, int control, int cursor, double x, double y) {
    KGraph* g = GraphOf(panel, control);
    if (g == nullptr || cursor != 1 || g->NumCursors() < 1 || !std::isfinite(x) ||
        !std::isfinite(y)) {
        return UIEBadArgument;
    }
    g->SetCursor(x, y);
    return 0;
}

// The cursor need not be shown: the colour is kept and used once it is turned on.
int SetCursorAttribute(int panel, int control, int cursor, int attribute, int value) {
    KGraph* g = GraphOf(panel, control);
    if (g == nullptr || cursor != 1 || attribute != ATTR_CURSOR_COLOR) return UIEBadArgument;
    g->SetCursorColor(value);
    return 0;
}
