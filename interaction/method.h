// Choosing the time-frequency method.
#pragma once

#include "analysis/tf_methods.h"

int method(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);

// Fills the method ring with the methods Kestrel computes, keeping the one
// chosen: the panel file's own list only stands in for the designer.
void ListMethods(void);

// The panel control of a parameter, and its value as the control holds it
// (a whole number for every kind but Real); writing sets the control.
int ParameterControl(TfParameterId id);
double ReadParameterControl(TfParameterId id);
void WriteParameterControl(TfParameterId id, double value);

// A new signal at sampleRate: the STFT's window length and FFT size become
// the rate's (TfStftResolutionFor), each only where its control still holds
// what Kestrel last chose (suitedWinLength, suitedFftSize), so that a value
// the user set by hand stays. The window length control shows the STFT's
// only while the STFT is chosen; otherwise choosing it later gives the
// rate's. An FFT size chosen here is never below the STFT's window.
void SuitStftToRate(double sampleRate);
