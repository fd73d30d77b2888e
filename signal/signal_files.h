// Reading a signal from a text file and saving one.
#pragma once

int Read(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int save(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
