// Reading a signal from a file (text or audio) and saving one.
#pragma once

// The most samples a text file or the board gives: the largest count
// PANEL_NUM_SAMPLES takes. An audio file is read whole, as far as memory
// allows.
constexpr int kLargestSampleCount = 4194304;

// Bytes the window holds per sample of its signal: the signal, the analysed
// (detrended) copy, the trend, and the power spectrum with its frequencies.
inline constexpr long long kWindowBytesPerSample = 5 * sizeof(double);

int Read(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int save(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);

// Reads the signal file at path as Read does once its dialog has chosen it,
// with the panel's Samples, Channel and (for text) Sample rate: the signal
// shown and the status line saying what was skipped or left unread, or one
// "Error!" message and nothing changed. Used for `kestrel FILE` and for a
// file dropped on the window. 0 when the signal was read, -1 when refused.
int ReadSignalFromPath(const char* path);

// The panel's drop callback: a file dropped on the window is read as
// ReadSignalFromPath reads it, unless Read is dimmed at the moment.
void SignalFileDropped(int panel, const char* path);
