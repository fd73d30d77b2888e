// Ending a run.
#pragma once

int quit(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
