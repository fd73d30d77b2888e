// Writing a signal to a file: text, or WAV when the name asks for it.
#pragma once

#include <string>

// True when the name ends in ".wav" (in any case): such a file is written as
// audio.
bool IsWavFileName(const std::string& path);

// Writes n samples to path, replacing what is there only once the new file is
// whole and on disk (a link is written through to its target). A name ending
// in ".wav" gives a WAV file of 32-bit floats at `rate` samples per second
// (which must then be a whole number); any other name a text file of one
// number per line, right-aligned in 10 characters, each in the shortest form
// that reads back exactly. On failure returns false with *error the message,
// "Can not write the file '<path>': <reason>!".
bool WriteSignalFile(const std::string& path, const double* samples, int n, double rate,
                     std::string* error);
