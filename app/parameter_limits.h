// The ranges of the panel's controls other than the methods' parameters (the
// method table has those), for what checks them without a panel: kestrel-tf's
// options and kestrel's start options. The window takes them from its panel
// file (data/kestrel.uir); the kestrel-tf tests hold the two equal.
#pragma once

#include "signal/files/signal_reader.h"  // kFewestSignalSamples
#include "signal/signal_files.h"  // kLargestSampleCount: the most Samples takes

inline constexpr int kFewestSamples = kFewestSignalSamples;  // Samples
inline constexpr double kLowestSampleRate = 0.001;  // Sample rate, Hz
inline constexpr double kHighestSampleRate = 1e9;
inline constexpr int kHighestChannel = 63;          // Channel
inline constexpr double kNarrowestRange = 1;        // Range (dB)
inline constexpr double kWidestRange = 400;
