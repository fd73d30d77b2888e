// Computing the time-frequency representation of the analysed signal.
#pragma once

int start(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
