// Showing a computed time-frequency result: normalisation, colour map, colour
// bar, image and the signal on the image's time range.
#pragma once

#include "ui/userint.h"

// Reads ".\KolorPal\rainbow.txt" (the separator follows the host) into the
// colours of colors[0..255] and spreads their data values over
// [minInput, maxInput). 0, or -1 with a message when the file cannot be opened.
int getColorTable(ColorMapEntry colors[256], double maxInput, double minInput);

// The display steps that start runs after a successful computation. 0, or -1
// when getColorTable failed (the steps after the colour map are then skipped).
int ShowTimeFrequencyResult(void);
