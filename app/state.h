// Kestrel's program state: the named variables every handler shares.
//
// Everything runs on the one thread of the event loop, one handler at a time,
// so none of this needs a lock.
//
// Buffer ownership: each heap buffer is owned through its named pointer, null
// until first obtained. An owner that replaces a buffer releases the old block
// (ReleaseBuffer) and obtains a new one of the current length (ObtainBuffer);
// blocks are neither copied nor cleared. quit releases what remains.
//
// Sample count rule: NrSignalSamples is the length of the loaded signal and of
// every sample buffer. Only loading a signal (Read, acq_signal) sets it from
// PANEL_NUM_SAMPLES; the analyses (MPowerSpectrum, start, detrend, save) use it
// as it stands, so a count typed on the panel after loading takes effect with
// the next Read or acquisition and can never make an analysis run past the
// buffers.
#pragma once

#include <limits.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "analysis/toolkit/spt_types.h"
#include "ui/userint.h"

// ---- Signal and sampling ----
extern int NrSignalSamples;       // samples of the loaded signal; length of the sample buffers
extern double signalSampleRate;   // samples per second

// ---- Method parameters ----
extern int Method;                // 1 Gabor, 2 STFT, 3 Wigner-Ville, 4 Choi-Williams, 5 cone-shaped
extern int order;
extern int winLength;
extern int winType;
extern double var;
extern int Num_of_Frequency_Bins;
extern int analytical_sig;
// The analytic-signal switch as the Gabor spectrogram, and as the Wigner-Ville
// family, last had it (-1: the panel's own, not read yet).
extern int gabor_analytic;
extern int lag_analytic;
extern double Alpha;
extern int timeInterval;
// The STFT's window length and FFT size Kestrel last chose for the loaded
// signal's rate (TfStftResolutionFor; at start the table's defaults): a
// control that holds another value was set by hand, and a new signal keeps it.
extern int suitedWinLength;
extern int suitedFftSize;
extern SptWindowInfo analysisWindowInfo;

// ---- Result geometry and extrema ----
extern int rows;
extern int columns;
extern double dx;
extern double dy;
extern double maxValue;
extern double minValue;

// ---- Display flags and scale ----
extern int dB;
extern int negativeRule;        // values <= 0: kTfNegativeFloor or kTfNegativeMagnitude (tf_compute.h)
extern double eps;
extern int first_pspect;
extern int first_spectrog;
extern int first_method;
extern int is_detrend;

// ---- Cursor ----
extern int is_cursor;
extern double c1x, c1y;
extern int c1xi, c1yi;
extern double c1z;

// ---- Detrending ----
extern int analysisFilterSelect;
extern char labelText[50];
extern char prjDirPath[200];
extern int extension;
extern double trendLevel;
// The detrending that made detrendsignalData while is_detrend is 1: set only
// by a Detrend that succeeded, so that a later one that fails, whose choices
// are in labelText, trendLevel and extension, does not rename it.
extern char detrendedWavelet[50];
extern double detrendedLevel;
extern int detrendedExtension;
extern SptFilter* analysisFilterBank;
extern SptFilter* synthesisFilterBank;

// ---- Acquisition ----
extern int board;
extern std::int16_t board_type;
extern int channel;
extern int gain;

// ---- Files ----
extern char file_name[PATH_MAX];   // the path of the last file read or saved
extern char FileName[100];
extern int ind_str;

// ---- Colours ----
extern ColorMapEntry colorMapArray[256];
extern double zArray[256][2];
extern double dBRange;             // decibels the colour map spans below the maximum (dB scale)
extern char colorTableName[64];    // the colour table: KolorPal/<name>.txt

// ---- Frame and status ----
extern int panelHandle;
extern int error;
extern void* pvoid;

// ---- Heap buffers ----
extern double* signalData;          // NrSignalSamples: the signal as read or acquired (volts)
extern double* detrendsignalData;   // NrSignalSamples: the analysed signal
extern double* trendData;           // NrSignalSamples: the trend found by detrend
extern std::int16_t* signalAcq;     // NrSignalSamples: raw acquired counts
extern double* pspectr;             // pspectrCapacity: power or instantaneous spectrum
extern double* xx;                  // pspectrCapacity: frequencies of pspectr, Hz
extern int pspectrCapacity;         // doubles that pspectr and xx can each hold
extern double* Spectrogram;         // rows x columns, row-major; the image reads it in place

// Returns a block to the heap. Every buffer release goes through here so that
// tests can watch the order in which a handler gives its blocks back.
void ReleaseBlock(void* block);
// Test hook: called with each block just before ReleaseBlock frees it; null
// switches it off.
void ObserveReleases(void (*observer)(const void* block));

// Releases a block obtained by ObtainBuffer (when the pointer is not null) and
// sets the pointer to null.
template <typename T>
void ReleaseBuffer(T*& buffer) {
    if (buffer != nullptr) {
        ReleaseBlock(buffer);
        buffer = nullptr;
    }
}

// Test hook: the nth block ObtainBuffer obtains from now (1 the next) is
// refused as a system out of memory would refuse it; 0 refuses none.
void RefuseBuffer(int nth);
// True when the block about to be obtained is to be refused (and counts it).
bool BufferRefused(void);

// Obtains an uncleared block of count elements. count < 1 still obtains one
// element. False, with buffer null, when the system has no memory for it:
// every caller says so and changes nothing.
template <typename T>
[[nodiscard]] bool ObtainBuffer(T*& buffer, long long count) {
    const std::size_t n = count < 1 ? 1u : static_cast<std::size_t>(count);
    buffer = nullptr;
    if (BufferRefused() || n > static_cast<std::size_t>(-1) / sizeof(T)) return false;
    buffer = static_cast<T*>(std::malloc(n * sizeof(T)));
    return buffer != nullptr;
}

// Releases, each only when held and in this order: xx, pspectr, signalAcq,
// signalData, detrendsignalData, trendData, Spectrogram and the window of
// analysisWindowInfo.
void ReleaseProgramBuffers(void);

// Releases every buffer and filter record still held and puts every variable
// back to its start-up value (tests start each case from it).
void ResetProgramState();
