// Colouring a result and drawing its picture without a panel.
#include "analysis/tf_picture.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "analysis/color_table.h"
#include "analysis/result_description.h"
#include "analysis/tf_methods.h"
#include "analysis/toolkit/huge_pages.h"
#include "signal/files/file_replace.h"
#include "ui/result_picture.h"

namespace {

TfDisplayScale ScaleOf(const double* parameters) {
    TfDisplayScale s;
    s.divisor = parameters[0];
    s.decibel = static_cast<int>(parameters[1]);
    s.negative = static_cast<int>(parameters[2]);
    return s;
}
double ShownOnImage(double key, const double* parameters) {
    return TfShownKey(ScaleOf(parameters), key);
}

// Rows a block of the picture's peaks: a pixel over a result of half a
// million rows spans hundreds, so it reads about one in ten of its values
// itself, and the peaks take a sixteenth of the result's memory.
constexpr int kPeakRows = 32;

std::shared_ptr<double[]> FreshStorage(std::size_t count) {
    auto* block = static_cast<double*>(HugePageBlock(count * sizeof(double)));
    if (block == nullptr) return nullptr;
    return std::shared_ptr<double[]>(block, [](double* p) { std::free(p); });
}

}  // namespace

int TfPictureTimeStep(int samples, int width, int finest) {
    if (width < 1) return finest;
    // Rounded down, so that rows outnumber the picture's pixel columns (its
    // plot is narrower than the picture) and every pixel has one of its own.
    return std::max(finest, samples / width);
}

std::shared_ptr<TfPicturePeaks> TfMeasureForPicture(TfResult* result, int decibel, int negative) {
    const TfGeometry& g = result->geometry;
    const double* values = result->values.get();
    // The kind of key, and the key rule the image applies (TfImageValueScale).
    const TfDisplayScale scale = TfDisplayScaleOf(1, decibel, negative);
    const IntensityValueScale rule = TfImageValueScale(scale);
    std::shared_ptr<TfPicturePeaks> peaks;
    const long long blocks = g.rows / kPeakRows;
    if (blocks > 0 && g.columns > 0) {
        auto storage = FreshStorage(static_cast<std::size_t>(blocks) * g.columns);
        if (storage) {
            peaks = std::make_shared<TfPicturePeaks>();
            peaks->storage = std::move(storage);
        }
    }
    if (!peaks) {
        result->statistics = TfMeasureValues(values, result->Count());
        return nullptr;
    }
    result->statistics = TfMeasureValuesAndPeaks(values, g.rows, g.columns, TfKeyKindOf(scale),
                                                 kPeakRows, peaks->storage.get());
    IntensityPeaks& s = peaks->summary;
    s.values = values;
    s.nx = g.rows;
    s.ny = g.columns;
    s.magnitude = rule.magnitude;
    s.raiseToFloor = rule.raiseToFloor;
    s.floor = rule.floor;
    s.blockRows = kPeakRows;
    s.peaks = peaks->storage.get();
    return peaks;
}

void TfDisplaySpan(double top, double bottom, int decibel, double range, double* low,
                   double* high) {
    *high = top;
    *low = decibel == 1 ? top - range : bottom;
    if (decibel != 1 && bottom < 0) {
        const double reach = std::fmax(std::fabs(top), -bottom);
        *low = -reach;
        *high = reach;
    }
}

void TfColorBarLevels(double low, double high, double levels[256][2], double* axisFrom,
                      double* axisTo) {
    for (int i = 0; i < 256; i++) {
        const double level = low + (high - low) * i / 255.0;
        levels[i][0] = level;
        levels[i][1] = level;
    }
    // A flat result (a silent signal) has no range to label; a unit margin
    // round its one value keeps the bar's labels true instead of leaving the
    // axis on a range the graph cannot show.
    const double margin = high > low ? 0.0 : 1.0;
    *axisFrom = low - margin;
    *axisTo = high + margin;
}

const char* TfColorBarName(int decibel) {
    return decibel == 1 ? "dB re maximum" : "linear, re maximum";
}

int TfColorMap(const std::string& folder, const std::string& name, double low, double high,
               ColorMapEntry colors[256]) {
    const bool plain = !name.empty() && name.find_first_of("/\\") == std::string::npos &&
                       name != "." && name != "..";
    if (!plain) return kColorTableMissing;
    const std::string path = folder + name + ".txt";
    int read[256];
    int count = 0;
    const int status = ReadColorTable(path.c_str(), read, &count);
    if (status != kColorTableRead) return status;
    const double dataInc = (high - low) / 256;
    for (int i = 0; i < 256; i++) {
        if (i < count) colors[i].color = read[i];
        colors[i].dataValue.valDouble = low + dataInc * i;
    }
    return 0;
}

IntensityValueScale TfImageValueScale(const TfDisplayScale& s) {
    IntensityValueScale scale;
    // The key as TfDisplayKey takes it, in the graph's own terms.
    scale.shown = ShownOnImage;
    const bool keep = s.negative == kTfNegativeMagnitude;
    scale.magnitude = keep && s.decibel == 1;
    scale.raiseToFloor = !(keep && s.decibel != 1);
    scale.floor = kPowerFloor;
    scale.parameters[0] = s.divisor;
    scale.parameters[1] = s.decibel;
    scale.parameters[2] = s.negative;
    return scale;
}

std::string TfTitle(const TfRequest& r, const TfSource& source) {
    std::string text = TfRequestTitle(r);
    if (!text.empty() && !source.wavelet.empty()) {
        char detrending[120];
        std::snprintf(detrending, sizeof detrending, " · detrended: %s, level %g, %s",
                      source.wavelet.c_str(), source.level, ExtensionKey(source.extension));
        text += detrending;
    }
    return text;
}

std::string SaveTfPicture(const TfResult& result, const TfPictureStyle& style,
                          const TfPictureView& view, const std::string& title, const char* path,
                          int width, const TfPicturePeaks* peaks) {
    const TfGeometry& g = result.geometry;
    const TfDisplayScale scale = result.Scale(style.decibel, style.negative);
    double top = 0, bottom = 0;
    result.ShownExtremes(scale, &top, &bottom);
    double low = 0, high = 0;
    TfDisplaySpan(top, bottom, style.decibel, style.range, &low, &high);
    ColorMapEntry colors[256] = {};
    if (TfColorMap(style.colorFolder, style.colorTable, low, high, colors) != 0) {
        return "has no colour map named " + style.colorTable;
    }
    double levels[256][2];
    ResultPicture p;
    TfColorBarLevels(low, high, levels, &p.barFrom, &p.barTo);
    p.values = result.values.get();
    p.rows = g.rows;
    p.columns = g.columns;
    p.dx = g.dx;
    p.dy = g.dy;
    p.scale = TfImageValueScale(scale);
    p.colors = colors;
    p.numColors = kTfColorsDrawn;
    p.hiColor = kTfHiColor;
    p.barLevels = levels;
    p.barName = TfColorBarName(style.decibel);
    const bool time = view.timeTo > view.timeFrom, frequency = view.frequencyTo > view.frequencyFrom;
    p.timeFrom = time ? view.timeFrom : 0.0;
    p.timeTo = time ? view.timeTo : (g.rows - 1) * g.dx;
    p.frequencyFrom = frequency ? view.frequencyFrom : 0.0;
    p.frequencyTo = frequency ? view.frequencyTo : (g.columns - 1) * g.dy;
    p.title = title;
    p.peaks = peaks != nullptr ? &peaks->summary : nullptr;
    TakeWriteFailure();
    const int status = SaveResultPicture(p, path, width);
    if (status == 0) return "";
    const std::string why = TakeWriteFailure();
    return why.empty() ? "could not be drawn" : why;
}
