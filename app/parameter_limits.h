// The ranges of the panel's parameter controls, for what checks parameters
// without a panel: kestrel-tf's options and kestrel's start options. The
// window takes them from its panel file (data/kestrel.uir); the kestrel-tf
// tests hold the two equal. The Gabor spectrogram's longest window and highest
// order are the toolkit's (SptGaborMaxWindowLength, SptGaborMaxOrder), as the
// window's Method takes them.
#pragma once

#include "signal/files/signal_reader.h"  // kFewestSignalSamples
#include "signal/signal_files.h"  // kLargestSampleCount: the most Samples takes

inline constexpr int kFewestSamples = kFewestSignalSamples;  // Samples
inline constexpr double kLowestSampleRate = 0.001;  // Sample rate, Hz
inline constexpr double kHighestSampleRate = 1e9;
inline constexpr int kHighestChannel = 63;          // Channel
inline constexpr int kLongestWindow = 65536;        // Window length (STFT)
inline constexpr double kSmallestVariance = 0.01;   // Variance, samples²
inline constexpr double kLargestVariance = 1e6;
inline constexpr int kFewestBins = 2;               // Frequency bins
inline constexpr int kMostBins = 8192;
inline constexpr double kLargestAlpha = 1e6;        // Alpha (from 0)
inline constexpr int kLongestTimeStep = 65536;      // Time step (from 1)
inline constexpr int kSmallestFftSize = 64;         // FFT size: the ring's powers of two
inline constexpr int kLargestFftSize = 65536;
inline constexpr double kNarrowestRange = 1;        // Range (dB)
inline constexpr double kWidestRange = 400;
