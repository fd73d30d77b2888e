// The power spectrum of the analysed signal, drawn on its side.
#pragma once

int MPowerSpectrum(void);
int power_spectr(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
