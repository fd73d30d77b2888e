// Showing a computed time-frequency result: the values are normalised in
// place, coloured through the colour table, and drawn as an image beside a
// colour bar, with the signal redrawn on the image's time range.
#include "analysis/tf_display.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "analysis/color_table.h"
#include "analysis/result_export.h"
#include "analysis/tf_compute.h"
#include "analysis/tf_picture.h"
#include "analysis/time_frequency.h"
#include "analysis/toolkit/toolkit.h"
#include "analysis/visible_range.h"
#include "app/panel_states.h"
#include "app/state.h"
#include "ui/panel.h"
#include "ui/userint.h"

namespace {

const char* const kColorTableFolder = "./KolorPal/";
const double kDefaultRange = 80;

// The display settings as the panel holds them now: the decibel range and
// the colour table's name (kept when the ring names nothing).
void ReadDisplaySettings(void) {
    GetCtrlVal(panelHandle, PANEL_DB_RANGE, &dBRange);
    if (!(dBRange > 0) || !std::isfinite(dBRange)) dBRange = kDefaultRange;
    char name[sizeof colorTableName] = "";
    if (GetCtrlVal(panelHandle, PANEL_COLORS, name) == 0 && name[0] != '\0') {
        std::strcpy(colorTableName, name);
    }
}

void DisplaySpan(double top, double bottom, double* low, double* high) {
    TfDisplaySpan(top, bottom, dB, dBRange, low, high);
}

void DrawColorBar(double low, double high) {
    double from = 0, to = 0;
    TfColorBarLevels(low, high, zArray, &from, &to);
    SetAxisScalingMode(panelHandle, PANEL_COLOR_BAR, VAL_RIGHT_YAXIS, VAL_MANUAL, from, to);
    SetCtrlAttribute(panelHandle, PANEL_COLOR_BAR, ATTR_Y2NAME, TfColorBarName(dB));
    DeleteGraphPlot(panelHandle, PANEL_COLOR_BAR, VAL_ALL_PLOTS, VAL_DELAYED_DRAW);
    PlotIntensity(panelHandle, PANEL_COLOR_BAR, zArray, 2, 256, VAL_DOUBLE, colorMapArray,
                  kTfHiColor, kTfColorsDrawn, 1, 0);
}

// The time of the image's last row: the record's at the finest step, also
// when the kept result holds it at a coarser grid.
double ImageEnd(void) {
    if (const std::shared_ptr<TfView> view = ShownView()) return (view->Finest().rows - 1) * view->Finest().dx;
    return (rows - 1) * dx;
}

void RedrawSignalOnImageTime(void) {
    SetAxisScalingMode(panelHandle, PANEL_SIGNAL_GRAPH, VAL_XAXIS, VAL_MANUAL, 0.0, ImageEnd());
    ShowAnalysedSignal(is_detrend ? VAL_BLUE : VAL_BLACK, VAL_DELAYED_DRAW);
}

// The image through the colour map as it now stands; the axes are left as
// they are. The graph reads Spectrogram where it lies (no transposed copy) and
// draws only the pixels it shows, so whoever replaces Spectrogram deletes this
// plot first. The rows computed for the range shown, when there are any, are
// drawn over it: the graph leaves clear what lies beyond them.
void PlotImage(void) {
    DeleteGraphPlot(panelHandle, PANEL_TF_GRAPH, VAL_ALL_PLOTS, VAL_DELAYED_DRAW);
    const IntensityValueScale scale = TfImageValueScale(ShownDisplayScale());
    PlotScaledIntensityInPlace(panelHandle, PANEL_TF_GRAPH, Spectrogram, rows, columns,
                               VAL_DOUBLE, dy, 0.0, dx, 0.0, colorMapArray, kTfHiColor,
                               kTfColorsDrawn, 1, 1, &scale);
    if (const TfViewPiece* d = DrawnDetail()) {
        PlotScaledIntensityInPlace(panelHandle, PANEL_TF_GRAPH, d->values.get(), d->grid.rowCount,
                                   d->geometry.columns, VAL_DOUBLE, d->geometry.dy, 0.0,
                                   d->geometry.dx, d->Start(), colorMapArray, kTfHiColor,
                                   kTfColorsDrawn, 1, 1, &scale);
    }
}

// Time along x in seconds and frequency along y in hertz; the axes are fixed
// to the image's extent so that the image fills the graph.
void DrawImage(void) {
    SetAxisScalingMode(panelHandle, PANEL_TF_GRAPH, VAL_XAXIS, VAL_MANUAL, 0.0, ImageEnd());
    SetAxisScalingMode(panelHandle, PANEL_TF_GRAPH, VAL_LEFT_YAXIS, VAL_MANUAL, 0.0,
                       (columns - 1) * dy);
    PlotImage();
    SetCtrlAttribute(panelHandle, PANEL_TF_GRAPH, ATTR_GRAPH_TITLE, TimeFrequencyTitle().c_str());
}

}  // namespace

std::string TimeFrequencyTitle(void) {
    const TfResult& result = KeptTimeFrequencyResult();
    return result.values ? TfTitle(result.request, result.source) : std::string();
}

int getColorTable(ColorMapEntry colors[256], double maxInput, double minInput) {
    const int status = TfColorMap(kColorTableFolder, colorTableName, minInput, maxInput, colors);
    if (status == 0) return 0;
    // The name comes from the Colours ring; one that is not a plain file name
    // is treated as a missing table.
    const std::string path = std::string(kColorTableFolder) + colorTableName + ".txt";
    char message[400];
    if (status == kColorTableNotAFile) {
        std::snprintf(message, sizeof message, "The color table '%s' is not a regular file!",
                      path.c_str());
    } else if (status == kColorTableReadError) {
        std::snprintf(message, sizeof message, "The color table '%s' cannot be read!",
                      path.c_str());
    } else {
        std::snprintf(message, sizeof message, "Cannot find color table file!");
    }
    MessagePopup("Error!", message);
    return -1;
}

int ShowTimeFrequencyResult(void) {
    double top = 0, bottom = 0;
    ShownExtremes(&top, &bottom);
    if (ColorTimeFrequencyResult(top, bottom) < 0) return -1;
    DrawTimeFrequencyResult();
    return 0;
}

int ColorTimeFrequencyResult(double top, double bottom) {
    ReadDisplaySettings();
    double low = 0, high = 0;
    DisplaySpan(top, bottom, &low, &high);
    return getColorTable(colorMapArray, high, low) < 0 ? -1 : 0;
}

void DrawTimeFrequencyResult(void) {
    double top = 0, bottom = 0;
    ShownExtremes(&top, &bottom);
    double low = 0, high = 0;
    DisplaySpan(top, bottom, &low, &high);
    DrawColorBar(low, high);
    RedrawSignalOnImageTime();
    DrawImage();
}

int RedrawTimeFrequencyImage(void) {
    ReadDisplaySettings();
    if (!TimeFrequencyImageShown()) return 0;
    double top = 0, bottom = 0;
    ShownExtremes(&top, &bottom);
    double low = 0, high = 0;
    DisplaySpan(top, bottom, &low, &high);
    if (getColorTable(colorMapArray, high, low) < 0) return -1;
    DrawColorBar(low, high);
    PlotImage();
    return 0;
}
