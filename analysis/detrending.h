// Removing a wavelet trend from the signal.
#pragma once

int detrend(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
