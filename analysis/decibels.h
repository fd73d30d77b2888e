// Powers on the decibel scale. Every value Kestrel shows in decibels is a
// power (|STFT|², a quadratic distribution, a power spectrum), so one decibel
// is a tenth of a decade of the power ratio: 10·log10, not the 20·log10 of an
// amplitude ratio.
#pragma once

#include <cmath>

// The smallest power ratio a result is shown at: a value of zero or below is
// raised to it before the logarithm, so the decibel floor is -180 dB.
inline constexpr double kPowerFloor = 1e-18;

// A power ratio (a power over the reference power) in decibels.
inline double PowerRatioDecibels(double ratio) { return 10.0 * std::log10(ratio); }
