// Taking a signal from the data-acquisition board.
#pragma once

int acq_signal(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
