// Switching between the linear and the decibel scale.
#pragma once

int scale(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
