// The picture of a time-frequency result without a window: the image with its
// axes, title and colour bar, drawn as the window's Export draws it, to PNG,
// SVG or PDF. The window's Export and kestrel-tf both come here, so that the
// same result with the same settings gives the same file. Plain C++ types:
// whoever calls it needs no panel and no Qt.
#pragma once

#include <string>

#include "ui/intensity_image.h"
#include "ui/userint.h"

struct ResultPicture {
    // rows × columns values, row-major (row i at time i·dx s, column j at
    // frequency j·dy Hz), read in place; scale shows each one.
    const double* values = nullptr;
    int rows = 0, columns = 0;
    double dx = 0, dy = 0;
    IntensityValueScale scale;
    // The colour map over the shown values, as PlotScaledIntensity takes it.
    const ColorMapEntry* colors = nullptr;
    int numColors = 0;
    int hiColor = 0;
    // The colour bar: 256 levels (two columns each) from its bottom to its
    // top, drawn through the same map, on an axis from barFrom to barTo
    // named barName.
    const double (*barLevels)[2] = nullptr;
    double barFrom = 0, barTo = 1;
    std::string barName;
    // The time (s) and frequency (Hz) ranges the picture shows.
    double timeFrom = 0, timeTo = 1, frequencyFrom = 0, frequencyTo = 1;
    std::string title;
    // The values' peaks under scale's key rule (IntensityPeaks), or null: the
    // same picture, drawn reading fewer values.
    const IntensityPeaks* peaks = nullptr;
};

// Starts what drawing needs (Qt's offscreen platform) when no window runs;
// 0, or UIEBadArgument when it cannot start. A program with a window need not.
int StartPictureDrawing(void);

// Writes the picture to fileName (its extension names the format) at width
// pixels, height 0 for the usual proportions, as SaveGraphPicture writes a
// graph: 0, UIEIOFileWrite (TakeWriteFailure says why) or UIEBadArgument.
int SaveResultPicture(const ResultPicture& picture, const char* fileName, int width,
                      int height = 0);
