// The graph cursor on the image and the instantaneous spectrum.
#pragma once

int cursor(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int spectrog(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
