// One time-frequency computation, from its parameters to the normalised
// result, with no user interface: the window's Compute and the compute-path
// benchmark go through these functions, and so must any other front end, so
// that the numbers are the same in all of them.
//
// Steps: TfGeometryOf (dimensions, or a refusal the user can act on), then
// TfBuildWindow (STFT only), TfCompute (the toolkit's kernel into the caller's
// buffer of rows × columns values), then TfMeasureValues (the maximum and the
// extremes the display's scale is drawn from). The values stay as the kernel
// left them: the display steps below show each one as it is read.
#pragma once

#include <cmath>
#include <cstddef>
#include <string>
#include <vector>

#include "analysis/decibels.h"

// The parameters of one computation, under the panel's names.
struct TfRequest {
    int method = 3;            // 1 Gabor, 2 STFT, 3 Wigner-Ville, 4 Choi-Williams, 5 cone-shaped
    int samples = 0;           // n: samples of the signal
    double sampleRate = 1000;  // fs, samples per second
    int order = 2;             // Gabor order
    int winLength = 256;       // window length of Gabor and STFT, as entered
    int winType = 1;           // STFT window: 0 none, 1 Hanning, 2 Hamming, 3 Blackman-Harris, 4 Blackman
    double variance = 166.5;   // Gabor window variance, samples²
    int bins = 256;            // frequency bins of Wigner-Ville, Choi-Williams, cone-shaped
    int analytic = 0;          // 1: the analytic signal (methods 1, 3 to 5)
    double alpha = 0.000001;   // kernel parameter (methods 4 and 5)
    int timeStep = 2;          // samples between result rows, every method
    int fftSize = 256;         // STFT transform size, a power of two
};

// What a request gives: rows of time by columns of frequency, dx seconds per
// row and dy hertz per column; winLength is the window length used (the
// entered one rounded down to a power of two).
struct TfGeometry {
    int rows = 0;
    int columns = 0;
    double dx = 0;
    double dy = 0;
    int winLength = 0;
};

// The largest result Kestrel computes, in values (512 MiB of doubles). The
// STFT's closing frame (the row at the signal's last sample) comes on top.
constexpr long long kTfLargestResult = 1LL << 26;

// No limit on a result's size, for a front end that never holds it whole.
constexpr long long kTfAnyResultSize = 1LL << 62;

// Outcomes of TfGeometryOf.
enum {
    kTfGeometryOk = 0,
    kTfUnknownMethod = 1,    // method outside 1..5
    kTfRefused = 2,          // no result the method can fill (too few bins, rows or samples)
    kTfTooLarge = 3,         // more than kTfLargestResult values
};

// 268435456 as "268 435 456": a count as a message gives it.
std::string TfGroupedDigits(long long value);

// The largest power of two not above length (100 gives 64); a length below 1
// is returned as it is, for the toolkit to refuse.
int TfRoundDownToPowerOfTwo(int length);

// The smallest time step at which samples values give a result of columns
// columns within kTfLargestResult (the STFT's closing frame aside); above
// samples when no step fits (more columns than the limit). 1 for a count
// below 1.
long long TfSmallestFittingStep(long long samples, long long columns);

// The STFT transform size a request needs: its fftSize, or, when the window
// used (winLength rounded down to a power of two) is longer, the smallest
// power of two that holds it, so that no window is folded. Other methods
// have no transform size: their fftSize is returned as it is.
int TfFittedFftSize(const TfRequest& request);

// The note that says so, for instance "FFT size raised from 256 to 1024, the
// window length, so that the window is not folded".
std::string TfFftSizeRaisedNote(int from, int to);

// Fills geometry from the request. With kTfTooLarge, message (when given)
// receives what the user can do, for instance "The result would hold
// 268 435 456 values, more than 67 108 864: raise the time step to 8 or more,
// or lower the sample count." (the step from TfSmallestFittingStep).
// largest: the limit in values (the window, which computes what it shows
// rather than the whole result, passes kTfAnyResultSize).
int TfGeometryOf(const TfRequest& request, TfGeometry* geometry, char* message,
                 std::size_t messageSize, long long largest = kTfLargestResult);

// The STFT window of winType over length values (any type outside 1..4 is
// rectangular).
void TfBuildWindow(int winType, double* window, int length);

// The method's kernel over samples values of signal into result (rows ×
// columns of geometry). window: geometry.winLength weights (STFT only). The
// toolkit's status: 0, SptCancelled when the installed progress record asked
// it to stop, another negative status on failure.
int TfCompute(const TfRequest& request, const TfGeometry& geometry, const double* signal,
              const double* window, double* result);

// The signal as the request's kernel works on it (the analytic signal; at
// twice the rate for the Gabor spectrogram), made once for many calls of
// TfComputeRows; left empty for a method whose kernel reads the signal
// itself (the STFT). The toolkit's status (SptOutOfMemory when there is no
// memory for it).
int TfPrepareSignal(const TfRequest& request, const double* signal,
                    std::vector<double>* prepared);

// Rows firstRow .. firstRow + rowCount - 1 of what TfCompute gives for the
// same request, into result (rowCount × geometry.columns values): the same
// bits, but for the Choi-Williams distribution, whose smoothing runs along
// the record, within 1e-12 of each row's largest value. prepared: what
// TfPrepareSignal made of signal, or null to make it here (for the whole
// record, on each call). The toolkit's status; a range outside
// [0, geometry.rows) is SptInvalidParameter (rowCount < 1 SptInvalidLength).
int TfComputeRows(const TfRequest& request, const TfGeometry& geometry, const double* signal,
                  const double* window, const double* prepared, int firstRow, int rowCount,
                  double* result);

// Test hooks: how many times TfCompute or TfComputeRows has run a kernel in
// this process, and how many rows they were asked for.
long long TfKernelCalls();
long long TfKernelRows();

// How the display shows a value of 0 or below (the interference terms of the
// quadratic distributions are negative).
enum {
    kTfNegativeFloor = 0,      // raised to 1e-18 first: about 0 linear, the floor in decibels
    kTfNegativeMagnitude = 1,  // kept: signed on the linear scale, |v| in decibels
};

// How the display shows a value it holds as the kernel left it: a fraction
// of the result's maximum on the linear scale, that fraction of power in
// decibels (10·log10) on the decibel scale, values of 0 or below by the rule
// negative. The values are never rewritten: the picture, the cursor and an
// export of the values as displayed pass each one through TfShownValue, so
// that a change of scale or rule redraws without computing anything.
struct TfDisplayScale {
    double divisor = 1;  // the result's maximum, or 1 when it has no positive one
    int decibel = 0;
    int negative = kTfNegativeFloor;
};

// The scale of a result whose largest value is rawMaximum.
inline TfDisplayScale TfDisplayScaleOf(double rawMaximum, int decibel, int negative) {
    TfDisplayScale s;
    s.divisor = (rawMaximum > 0 && std::isfinite(rawMaximum)) ? rawMaximum : 1.0;
    s.decibel = decibel == 1 ? 1 : 0;
    s.negative = negative == kTfNegativeMagnitude ? kTfNegativeMagnitude : kTfNegativeFloor;
    return s;
}

// A held value as the display shows it, in two steps: its key (the value,
// or its magnitude, with what lies at or below zero raised to the floor as
// the rule says) and the key shown (a fraction of the maximum, or that
// fraction in decibels). The second step never reverses the order of two
// keys, so the largest of several values shown is the largest key shown: a
// pixel over many cells, or the extremes of a whole result, need one
// division or logarithm, not one per value.
inline double TfDisplayKey(const TfDisplayScale& s, double v) {
    const bool keep = s.negative == kTfNegativeMagnitude;
    if (keep && s.decibel == 1) v = std::fabs(v);
    if (!(v > 0) && !(keep && s.decibel != 1)) v = kPowerFloor;
    return v;
}
inline double TfShownKey(const TfDisplayScale& s, double key) {
    return s.decibel == 1 ? PowerRatioDecibels(key / s.divisor) : key / s.divisor;
}
inline double TfShownValue(const TfDisplayScale& s, double v) {
    return TfShownKey(s, TfDisplayKey(s, v));
}

// The extremes of the keys of a result under each of the three kinds of key
// (TfKeyKindOf), found with its largest value in one pass over it.
struct TfValueStatistics {
    double maximum = 0;                   // the largest value; -inf for none
    double lowestKey[3] = {0, 0, 0};
    double highestKey[3] = {0, 0, 0};
};

// The kind of key a scale takes: 0 the floor rule (either scale), 1 signed
// values (linear by magnitude), 2 magnitudes (decibels by magnitude).
inline int TfKeyKindOf(const TfDisplayScale& s) {
    if (s.negative != kTfNegativeMagnitude) return 0;
    return s.decibel == 1 ? 2 : 1;
}

// One pass over count values, spread over the cores.
TfValueStatistics TfMeasureValues(const double* values, long long count);

// TfMeasureValues over a result of rows × columns and, in the same pass, the
// largest key (TfDisplayKey under a scale of kind keyKind, TfKeyKindOf) of
// each block of blockRows rows, for each column: peaks[b·columns + j] over
// rows b·blockRows .. b·blockRows + blockRows - 1, for the rows / blockRows
// whole blocks (-inf where a block's column holds no number). A picture over
// many rows reads the blocks instead of the values, so the values are read
// once for both.
TfValueStatistics TfMeasureValuesAndPeaks(const double* values, int rows, int columns, int keyKind,
                                          int blockRows, double* peaks);

// The statistics of two sets of values taken together, as one pass over
// both would find them.
TfValueStatistics TfCombineStatistics(const TfValueStatistics& a, const TfValueStatistics& b);

// The extremes of the values as s shows them, from their statistics (0 and
// 0 for no values): the same numbers a pass over every shown value finds.
void TfShownExtremes(const TfValueStatistics& statistics, long long count,
                     const TfDisplayScale& s, double* maxValue, double* minValue);
