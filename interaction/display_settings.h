// display_settings: the decibel range and the colour table of the picture.
#pragma once

int display_settings(int panel, int control, int event, void* callbackData, int eventData1,
                     int eventData2);
