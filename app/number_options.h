// The check of a number option that kestrel and kestrel-tf share: what CLI11
// would convert is first made sure to be a number, finite, and within the
// range the panel's control takes, and a refusal shows the value as typed
// (quoted, cut, its unprintable bytes as \xNN) and the range compactly.
#pragma once

#include <CLI/CLI.hpp>

#include <string>

// The text of the option is a number (a whole number when integer), finite,
// and within [low, high]. In the help, "INT in [2 - 8192]" or
// "FLOAT in [0.001 - 1e+09]"; refusals read "'nan' is not a finite number",
// "'1e-300' is outside [0.001 - 1e+09]".
CLI::Validator NumberIn(double low, double high, bool integer);

// A power of two within [low, high] ("100 is not a power of two from 64 to
// 8192"), as the FFT size ring offers them.
CLI::Validator PowerOfTwoIn(int low, int high);

// A number as the eye takes it: 4194304 and 0.001 as they are, 1e+09 rather
// than a thousand million written out.
std::string CompactNumber(double v);
