// A computed time-frequency result as a value: what was asked, what it gave,
// the numbers as the kernel left them and where the signal came from. The
// window keeps one; kestrel-tf makes one per file. Whoever shows or writes it
// reads the values in place and applies the display's scale as it goes
// (TfShownValue), so the numbers are never rewritten and never copied.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "analysis/tf_compute.h"

struct SptProgress;

// Where the analysed signal came from.
struct TfSource {
    std::string file;                    // the signal file; "" for an acquired signal
    int channel = 0;                     // its channel (audio) or column (text), from 0
    std::string wavelet;                 // the detrending applied; "" for none
    double level = 0;                    // its trend level
    int extension = 0;                   // its boundary extension (the panel's code)
    unsigned long long signalPrint = 0;  // TfSignalFingerprint of the samples analysed
};

struct TfResult {
    TfRequest request;    // as computed: the window length used, the FFT size fitted
    TfGeometry geometry;  // rows of time × columns of frequency
    // rows × columns, row-major (row i at i·dx s, column j at j·dy Hz), as
    // the kernel left them. Shared, so that a background writer or another
    // front end may hold on to them while the window moves on.
    std::shared_ptr<double[]> values;
    // Its largest value (the display's reference) and the extremes of what
    // the display can show of it, found as it was made.
    TfValueStatistics statistics;
    TfSource source;
    // The STFT window the values were computed with (TfRun builds it);
    // empty for the other methods.
    std::vector<double> window;

    long long Count() const {
        return static_cast<long long>(geometry.rows) * geometry.columns;
    }
    // The display's scale for this result.
    TfDisplayScale Scale(int decibel, int negative) const {
        return TfDisplayScaleOf(statistics.maximum, decibel, negative);
    }
    // The extremes of its values as scale shows them.
    void ShownExtremes(const TfDisplayScale& scale, double* high, double* low) const {
        TfShownExtremes(statistics, Count(), scale, high, low);
    }
};

// FNV-1a over the samples' 64-bit patterns: a signal read anew or detrended
// changes it.
unsigned long long TfSignalFingerprint(const double* samples, int n);

// Storage for count values, not cleared (the kernel writes every one); null
// when the system has no memory for it.
std::shared_ptr<double[]> TfObtainValues(long long count);

// The computation of result->request into result->values, whose geometry
// (TfGeometryOf) and storage the caller has set: builds the STFT window,
// runs the method's kernel (reporting to progress when given) and measures
// the values (TfMeasureValues; not when measure is false, for a caller that
// measures them in a pass of its own). The toolkit's status: 0, SptCancelled
// when progress asked it to stop, SptOutOfMemory, or another negative status.
// Touches nothing else, so it runs on any thread.
int TfRun(const double* signal, TfResult* result, SptProgress* progress = nullptr,
          bool measure = true);

// Records in result->request the window length its geometry uses (the
// entered one rounded down to a power of two), for a method with a window.
void TfUseWindowLength(TfResult* result);

// Every step but the kernel, for a front end that asks for rows as it needs
// them (TfComputeRows): the geometry (its refusal in message, as
// TfGeometryOf gives it), the window length used, the STFT window and the
// signal prepared (TfPrepareSignal) into *prepared; result->values stay
// empty. Outcomes as TfMake's; largest as TfGeometryOf takes it.
int TfPlan(const double* signal, const TfRequest& request, TfResult* result,
           std::vector<double>* prepared, int* status, char* message, std::size_t messageSize,
           long long largest = kTfLargestResult);

// Every step at once, for a front end without a window: the geometry (its
// refusal in message, as TfGeometryOf gives it), the storage and TfRun.
// kTfGeometryOk with status 0 on success; a TfGeometryOf outcome; or
// kTfGeometryOk with *status the toolkit's failure (SptOutOfMemory when
// there is no memory for the values).
int TfMake(const double* signal, const TfRequest& request, TfResult* result, int* status,
           char* message, std::size_t messageSize, SptProgress* progress = nullptr,
           bool measure = true);
