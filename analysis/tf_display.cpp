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
#include "analysis/time_frequency.h"
#include "analysis/toolkit/toolkit.h"
#include "app/panel_states.h"
#include "app/state.h"
#include "ui/panel.h"
#include "ui/userint.h"

namespace {

const char* const kColorTableFolder = "./KolorPal/";
const int kHiColor = 0xFF00FA;
const int kColorsDrawn = 255;  // the 256th colour is read but never drawn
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

// The values the colour map spans: the image's own extremes on the linear
// scale; on the decibel scale the range below the maximum, whatever lies
// lower (it is drawn in the lowest colour). Linear values below zero (kept
// by the magnitude rule) centre the span on zero, so that zero takes the
// middle colour of the table and a diverging table tells the signs apart.
void DisplaySpan(double top, double bottom, double* low, double* high) {
    *high = top;
    *low = dB == 1 ? top - dBRange : bottom;
    if (dB != 1 && bottom < 0) {
        const double reach = std::fmax(std::fabs(top), -bottom);
        *low = -reach;
        *high = reach;
    }
}

void DrawColorBar(double low, double high) {
    for (int i = 0; i < 256; i++) {
        const double level = low + (high - low) * i / 255.0;
        zArray[i][0] = level;
        zArray[i][1] = level;
    }
    // A flat result (a silent signal) has no range to label; a unit margin
    // round its one value keeps the bar's labels true instead of leaving the
    // axis on a range the graph cannot show.
    const double margin = high > low ? 0.0 : 1.0;
    SetAxisScalingMode(panelHandle, PANEL_COLOR_BAR, VAL_RIGHT_YAXIS, VAL_MANUAL,
                       low - margin, high + margin);
    SetCtrlAttribute(panelHandle, PANEL_COLOR_BAR, ATTR_Y2NAME,
                     dB == 1 ? "dB re maximum" : "linear, re maximum");
    DeleteGraphPlot(panelHandle, PANEL_COLOR_BAR, VAL_ALL_PLOTS, VAL_DELAYED_DRAW);
    PlotIntensity(panelHandle, PANEL_COLOR_BAR, zArray, 2, 256, VAL_DOUBLE, colorMapArray,
                  kHiColor, kColorsDrawn, 1, 0);
}

double ShownOnImage(double value, const double* parameters) {
    TfDisplayScale s;
    s.divisor = parameters[0];
    s.decibel = static_cast<int>(parameters[1]);
    s.negative = static_cast<int>(parameters[2]);
    return TfShownValue(s, value);
}

void RedrawSignalOnImageTime(void) {
    SetAxisScalingMode(panelHandle, PANEL_SIGNAL_GRAPH, VAL_XAXIS, VAL_MANUAL, 0.0,
                       rows * dx - dx);
    DeleteGraphPlot(panelHandle, PANEL_SIGNAL_GRAPH, VAL_ALL_PLOTS, VAL_DELAYED_DRAW);
    PlotSignalWaveform(detrendsignalData, NrSignalSamples, is_detrend ? VAL_BLUE : VAL_BLACK);
}

// The image through the colour map as it now stands; the axes are left as
// they are. The graph reads Spectrogram where it lies (no transposed copy) and
// draws only the pixels it shows, so whoever replaces Spectrogram deletes this
// plot first.
void PlotImage(void) {
    DeleteGraphPlot(panelHandle, PANEL_TF_GRAPH, VAL_ALL_PLOTS, VAL_DELAYED_DRAW);
    const IntensityValueScale scale = ImageValueScale(ShownDisplayScale());
    PlotScaledIntensityInPlace(panelHandle, PANEL_TF_GRAPH, Spectrogram, rows, columns,
                               VAL_DOUBLE, dy, 0.0, dx, 0.0, colorMapArray, kHiColor,
                               kColorsDrawn, 1, 1, &scale);
}

// Time along x in seconds and frequency along y in hertz; the axes are fixed
// to the image's extent so that the image fills the graph.
void DrawImage(void) {
    SetAxisScalingMode(panelHandle, PANEL_TF_GRAPH, VAL_XAXIS, VAL_MANUAL, 0.0,
                       (rows - 1) * dx);
    SetAxisScalingMode(panelHandle, PANEL_TF_GRAPH, VAL_LEFT_YAXIS, VAL_MANUAL, 0.0,
                       (columns - 1) * dy);
    PlotImage();
    SetCtrlAttribute(panelHandle, PANEL_TF_GRAPH, ATTR_GRAPH_TITLE, TimeFrequencyTitle().c_str());
}

const char* WindowName(int type) {
    switch (type) {
        case 1: return "Hanning";
        case 2: return "Hamming";
        case 3: return "Blackman-Harris";
        case 4: return "Blackman";
        default: return "no window";
    }
}

}  // namespace

std::string TimeFrequencyTitle(void) {
    char title[240] = "";
    const char* signal = analytical_sig ? "analytic" : "real signal";
    switch (Method) {
        case 1:
            std::snprintf(title, sizeof title,
                          "Gabor spectrogram · window %d · order %d · variance %g · step %d · %s",
                          winLength, order, var, timeInterval, signal);
            break;
        case 2:
            std::snprintf(title, sizeof title, "STFT spectrogram · window %d · %s · FFT %d · step %d",
                          winLength, WindowName(winType), analysisWindowInfo.N, timeInterval);
            break;
        case 3:
            std::snprintf(title, sizeof title, "Wigner-Ville · %d bins · step %d · %s",
                          Num_of_Frequency_Bins, timeInterval, signal);
            break;
        case 4:
        case 5:
            std::snprintf(title, sizeof title, "%s · %d bins · α = %g · step %d · %s",
                          Method == 4 ? "Choi-Williams" : "Cone-shaped", Num_of_Frequency_Bins,
                          Alpha, timeInterval, signal);
            break;
        default: break;
    }
    std::string text = title;
    if (!text.empty() && is_detrend) {
        char detrending[120];
        std::snprintf(detrending, sizeof detrending, " · detrended: %s, level %g, %s",
                      detrendedWavelet, detrendedLevel, ExtensionKey(detrendedExtension));
        text += detrending;
    }
    return text;
}

int getColorTable(ColorMapEntry colors[256], double maxInput, double minInput) {
    // The name comes from the Colours ring; one that is not a plain file name
    // is treated as a missing table.
    const std::string name = colorTableName;
    const bool plain = !name.empty() && name.find_first_of("/\\") == std::string::npos &&
                       name != "." && name != "..";
    const std::string path = std::string(kColorTableFolder) + name + ".txt";
    int read[256];
    int count = 0;
    const int status = plain ? ReadColorTable(path.c_str(), read, &count) : kColorTableMissing;
    if (status != kColorTableRead) {
        char message[400];
        if (status == kColorTableMissing) {
            std::snprintf(message, sizeof message, "Cannot find color table file!");
        } else if (status == kColorTableNotAFile) {
            std::snprintf(message, sizeof message, "The color table '%s' is not a regular file!",
                          path.c_str());
        } else {
            std::snprintf(message, sizeof message, "The color table '%s' cannot be read!",
                          path.c_str());
        }
        MessagePopup("Error!", message);
        return -1;
    }
    // Entries past the last colour read keep the colours they had.
    const double dataInc = (maxInput - minInput) / 256;
    for (int i = 0; i < 256; i++) {
        if (i < count) colors[i].color = read[i];
        colors[i].dataValue.valDouble = minInput + dataInc * i;
    }
    return 0;
}

IntensityValueScale ImageValueScale(const TfDisplayScale& s) {
    IntensityValueScale scale;
    scale.shown = ShownOnImage;
    scale.parameters[0] = s.divisor;
    scale.parameters[1] = s.decibel;
    scale.parameters[2] = s.negative;
    scale.ordered = TfShownInOrder(s);
    return scale;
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
