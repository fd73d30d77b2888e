// A computed result as a picture: how the display colours it (shared by the
// window's image graph and every picture file), its title, and the picture
// file itself, drawn without a panel. The window's Export and kestrel-tf both
// write their pictures through SaveTfPicture.
#pragma once

#include <memory>
#include <string>

#include "analysis/tf_result.h"
#include "ui/intensity_image.h"
#include "ui/userint.h"

// The display settings a picture is drawn with: the window's dB switch, rule
// for values of 0 or below, Range (dB) and Colours.
struct TfPictureStyle {
    int decibel = 0;
    int negative = kTfNegativeFloor;
    double range = 80;                     // dB below the maximum the colours span
    std::string colorTable = "rainbow";    // colorFolder/<colorTable>.txt
    std::string colorFolder = "./KolorPal/";
};

// The time (s) and frequency (Hz) ranges a picture shows; an empty range
// (to not above from) shows the result's whole extent along that axis.
struct TfPictureView {
    double timeFrom = 0, timeTo = 0, frequencyFrom = 0, frequencyTo = 0;
};

// The colour the image draws above the top of the map, and how many of the
// 256 colours it draws (the 256th is read but never drawn).
inline constexpr int kTfHiColor = 0xFF00FA;
inline constexpr int kTfColorsDrawn = 255;

// The values the colour map spans, from the extremes of the shown values:
// the extremes themselves on the linear scale; on the decibel scale range
// below the maximum, whatever lies lower (drawn in the lowest colour).
// Linear values below zero (kept by the magnitude rule) centre the span on
// zero, so that zero takes the middle colour and a diverging table tells the
// signs apart.
void TfDisplaySpan(double top, double bottom, int decibel, double range, double* low,
                   double* high);

// The colour bar from low to high: 256 levels of two columns, and the axis
// range that labels them (a unit margin round a flat result's one value).
void TfColorBarLevels(double low, double high, double levels[256][2], double* axisFrom,
                      double* axisTo);
// The colour bar's axis name on each scale.
const char* TfColorBarName(int decibel);

// Reads the colour table folder/<name>.txt into colors[0..count) (entries
// past them keep their colours) and spreads their data values over
// [low, high). 0, or a ColorTableStatus (color_table.h); a name that is not
// a plain file name is kColorTableMissing.
int TfColorMap(const std::string& folder, const std::string& name, double low, double high,
               ColorMapEntry colors[256]);

// The display's scale as the image graph applies it to each value it draws.
IntensityValueScale TfImageValueScale(const TfDisplayScale& scale);

// The time step that gives a picture width pixels wide at least a row per
// pixel column over a signal of samples values, never finer than finest: a
// picture shows the peak of the rows under each pixel, so rows beyond its
// pixels cost time and change little of what it shows.
int TfPictureTimeStep(int samples, int width, int finest);

// A result's peaks for its picture (IntensityPeaks), in storage of their own.
struct TfPicturePeaks {
    IntensityPeaks summary;
    std::shared_ptr<double[]> storage;
};

// Measures result->values into result->statistics (as TfRun does) and, in the
// same pass, the peaks a picture drawn with decibel and negative (the style's)
// reads instead of most of the values: a result to be drawn once is then read
// once before it is drawn, not twice. Null peaks (the statistics still
// measured) when there is no memory for them.
std::shared_ptr<TfPicturePeaks> TfMeasureForPicture(TfResult* result, int decibel, int negative);

// The method and every parameter that shaped the result, as the image's
// title names them, for example "Choi-Williams · 256 bins · α = 1e-06 ·
// step 2 · analytic", "STFT spectrogram · window 64 · Hanning · FFT 256 ·
// step 2", with " · detrended: db4, level 0.5, symmetric" when the signal was.
std::string TfTitle(const TfRequest& request, const TfSource& source);

// The picture of result with style over view, titled title (TfTitle for the
// result's own), to path (PNG, SVG or PDF by its extension) at width pixels.
// "" on success, else what went wrong in words that follow the file's name
// ("could not be written: the disk is full", "has no colour map named x").
// peaks: the result's from TfMeasureForPicture for this style, or null.
std::string SaveTfPicture(const TfResult& result, const TfPictureStyle& style,
                          const TfPictureView& view, const std::string& title, const char* path,
                          int width, const TfPicturePeaks* peaks = nullptr);
