// Showing a computed time-frequency result: the values are normalised in
// place, coloured through the colour table, and drawn as an image beside a
// colour bar, with the signal redrawn on the image's time range.
#include "analysis/tf_display.h"

#include <cmath>
#include <fstream>

#include "analysis/decibels.h"
#include "analysis/toolkit/toolkit.h"
#include "app/panel_states.h"
#include "app/state.h"
#include "ui/panel.h"
#include "ui/userint.h"

namespace {

const char* const kColorTablePath = "./KolorPal/rainbow.txt";
const int kHiColor = 0xFF00FA;
const int kColorsDrawn = 255;  // the 256th colour is read but never drawn

// Linear: a fraction of the maximum. Decibel: that fraction of power in
// decibels, 10·log10.
// A result whose maximum is not positive (an all-zero signal) has no scale to
// measure against; it is measured against 1 instead, so every value lands on
// the floor of its scale (1e-18, or -180 dB) rather than on infinity or NaN.
void NormaliseSpectrogram(int m) {
    int maxIndex = 0, minIndex = 0;
    MaxMin1D(Spectrogram, m, &maxValue, &maxIndex, &minValue, &minIndex);
    const double divisor = (maxValue > 0 && std::isfinite(maxValue)) ? maxValue : 1.0;
    for (int k = 0; k < m; k++) {
        double v = Spectrogram[k];
        if (!(v > 0)) v = kPowerFloor;
        Spectrogram[k] = dB == 1 ? PowerRatioDecibels(v / divisor) : v / divisor;
    }
    MaxMin1D(Spectrogram, m, &maxValue, &maxIndex, &minValue, &minIndex);
}

void DrawColorBar(void) {
    for (int i = 0; i < 256; i++) {
        const double level = minValue + (maxValue - minValue) * i / 255.0;
        zArray[i][0] = level;
        zArray[i][1] = level;
    }
    // A flat result (a silent signal) has no range to label; a unit margin
    // round its one value keeps the bar's labels true instead of leaving the
    // axis on a range the graph cannot show.
    const double margin = maxValue > minValue ? 0.0 : 1.0;
    SetAxisScalingMode(panelHandle, PANEL_COLOR_BAR, VAL_RIGHT_YAXIS, VAL_MANUAL,
                       minValue - margin, maxValue + margin);
    DeleteGraphPlot(panelHandle, PANEL_COLOR_BAR, VAL_ALL_PLOTS, VAL_DELAYED_DRAW);
    PlotIntensity(panelHandle, PANEL_COLOR_BAR, zArray, 2, 256, VAL_DOUBLE, colorMapArray,
                  kHiColor, kColorsDrawn, 1, 0);
}

void TransposeSpectrogram(void) {
    for (int i = 0; i < rows; i++) {
        for (int j = 0; j < columns; j++) {
            SpectrogramInv[static_cast<long long>(j) * rows + i] =
                Spectrogram[static_cast<long long>(i) * columns + j];
        }
    }
}

void RedrawSignalOnImageTime(void) {
    SetAxisScalingMode(panelHandle, PANEL_SIGNAL_GRAPH, VAL_XAXIS, VAL_MANUAL, 0.0,
                       rows * dx - dx);
    DeleteGraphPlot(panelHandle, PANEL_SIGNAL_GRAPH, VAL_ALL_PLOTS, VAL_DELAYED_DRAW);
    PlotSignalWaveform(detrendsignalData, NrSignalSamples, is_detrend ? VAL_BLUE : VAL_BLACK);
}

// Time along x in seconds and frequency along y in hertz; the axes are fixed
// to the image's extent so that the image fills the graph.
void DrawImage(void) {
    SetAxisScalingMode(panelHandle, PANEL_TF_GRAPH, VAL_XAXIS, VAL_MANUAL, 0.0,
                       (rows - 1) * dx);
    SetAxisScalingMode(panelHandle, PANEL_TF_GRAPH, VAL_LEFT_YAXIS, VAL_MANUAL, 0.0,
                       (columns - 1) * dy);
    DeleteGraphPlot(panelHandle, PANEL_TF_GRAPH, VAL_ALL_PLOTS, VAL_DELAYED_DRAW);
    PlotScaledIntensity(panelHandle, PANEL_TF_GRAPH, SpectrogramInv, rows, columns, VAL_DOUBLE,
                        dy, 0.0, dx, 0.0, colorMapArray, kHiColor, kColorsDrawn, 1, 1);
}

}  // namespace

int getColorTable(ColorMapEntry colors[256], double maxInput, double minInput) {
    std::ifstream file(kColorTablePath);
    if (!file.is_open()) {
        MessagePopup("Error!", "Cannot find color table file!");
        return -1;
    }
    const double dataInc = (maxInput - minInput) / 256;
    // Once a read fails (end of file, or text that is not a decimal integer)
    // the stream stays failed, so the remaining entries keep their colours.
    for (int i = 0; i < 256; i++) {
        long long color = 0;
        if (file >> color) colors[i].color = static_cast<int>(color);
        colors[i].dataValue.valDouble = minInput + dataInc * i;
    }
    return 0;
}

int ShowTimeFrequencyResult(void) {
    NormaliseSpectrogram(rows * columns);
    if (getColorTable(colorMapArray, maxValue, minValue) < 0) return -1;
    DrawColorBar();
    TransposeSpectrogram();
    RedrawSignalOnImageTime();
    DrawImage();
    return 0;
}
