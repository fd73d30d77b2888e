// Analysis library: power spectrum and extrema.
#pragma once

// Replaces the n ≥ 1 values of x by their one-sided power spectrum (x's units
// squared; definition at Spectrum in spectrum.cpp): value k, k = 0 .. ⌊n/2⌋,
// belongs to the frequency k·fs/n, and values ⌊n/2⌋+1 .. n-1 become 0.
// Statuses: SptNullPointer (x null), SptInvalidLength (n < 1),
// SptNonFiniteInput (a sample not finite), SptOutOfMemory, SptResultNotFinite
// (the spectrum overflowed); on any of them x is left as it was.
int Spectrum(double* x, int n);

// The longest signal whose power spectrum is one transform of it whole: FFTW
// transforms 2^24 samples (a little over 6 minutes at 44.1 kHz) in about a
// second, and its 8 million bins are far finer than a graph shows already.
// A longer signal's spectrum is Welch's average (WelchSpectrum).
constexpr long long kWholeSpectrumLongest = 1LL << 24;
// The segment length of Welch's average beyond it: bins of fs / 65 536
// (0.7 Hz at 44.1 kHz), and thousands of segments to average for an hour.
constexpr int kWelchSegmentLength = 1 << 16;

// How a power spectrum of n samples is taken: whole (segments 1, length n)
// when n is at most longestWhole (or shorter than a segment), else Welch's
// average of segments of
// `segment` samples (length segment, segments WelchSegmentCount). Value k of
// either is at the frequency k·fs/length.
struct SpectrumShape {
    long long length = 0;
    long long segments = 0;
};
SpectrumShape PowerSpectrumShape(long long n, long long longestWhole = kWholeSpectrumLongest,
                                 int segment = kWelchSegmentLength);

// How many segments of `segment` samples, each starting segment / 2 samples
// after the one before, lie whole within n samples; 0 when n < segment or
// segment < 2.
long long WelchSegmentCount(long long n, int segment);

// Welch's power spectrum of the n samples of x: the average of the one-sided
// spectra of WelchSegmentCount(n, segment) segments, each multiplied by the
// Hann window (HanWin), half overlapping; the samples after the last whole
// segment are left out. power receives segment / 2 + 1 values, value k at
// the frequency k·fs/segment. Scaled as Spectrum is for a tone: each
// segment's transform is divided by the window's sum instead of its length,
// so a sine of amplitude A on a bin's frequency shows A²/2 at that bin. The
// window spreads each line over its main lobe, so a broadband signal's
// values add up to its mean square times the window's noise bandwidth,
// segment·Σw²/(Σw)²: 1.5 bins for the Hann window (to within 1/segment).
// The average is the same to the bit with any number of workers.
// Statuses: SptNullPointer (x or power null), SptInvalidLength (segment not a
// power of two of at least 4, or n < segment), SptNonFiniteInput (a sample
// not finite), SptOutOfMemory, SptResultNotFinite (the spectrum
// overflowed), SptCancelled (the installed progress record asked it to
// stop); power is not written on any of them.
int WelchSpectrum(const double* x, long long n, int segment, double* power);

// The largest and smallest of the n ≥ 1 values of x and their first indices;
// NaN values are passed over (all NaN: both NaN, at index 0). Statuses:
// SptNullPointer (any pointer null), SptInvalidLength (n < 1); nothing is
// written then.
int MaxMin1D(const double* x, int n, double* max, int* maxIndex, double* min, int* minIndex);
