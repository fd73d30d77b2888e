// Showing a computed time-frequency result: normalisation, colour map, colour
// bar, image and the signal on the image's time range.
#pragma once

#include <string>

#include "analysis/tf_compute.h"
#include "ui/userint.h"

// Reads the colour table "./KolorPal/<colorTableName>.txt" into the colours
// of colors[0..255] and spreads their data values over [minInput, maxInput). 0, or -1 with a message when the file
// cannot be opened, is not a regular file or fails to read.
int getColorTable(ColorMapEntry colors[256], double maxInput, double minInput);

// The display steps at once, for the result the window keeps (its values in
// Spectrogram as the kernel left them): coloured through the display's scale
// (ShownDisplayScale) and drawn. 0, or -1 when getColorTable failed (the
// steps after the colour map are then skipped).
// Values of 0 or below follow negativeRule (TfShownValue). On the decibel
// scale the colour map and the colour bar span the dBRange decibels below the
// maximum; on the linear scale the values' own range, or, when some are below
// zero, the range from -m to m (m the largest magnitude), centred on zero.
int ShowTimeFrequencyResult(void);

// The same steps in two, as start runs them for a result whose shown
// extremes (top, bottom) were found off the event loop:
// ColorTimeFrequencyResult builds the colour map with the panel's display
// range and colour table (0, or -1 when getColorTable failed);
// DrawTimeFrequencyResult then draws the colour bar, the signal and the
// image of the result the window keeps.
int ColorTimeFrequencyResult(double top, double bottom);
void DrawTimeFrequencyResult(void);

// Draws the image and the colour bar of the result on show again with the
// panel's display range and colour table, without computing anything and
// leaving the image's visible range as it is. 0 (also when there is no
// result to draw), or -1 when getColorTable failed (the picture stays).
int RedrawTimeFrequencyImage(void);

// The title of the result the window keeps (TfTitle); "" without one.
std::string TimeFrequencyTitle(void);
