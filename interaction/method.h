// Choosing the time-frequency method.
#pragma once

int method(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
