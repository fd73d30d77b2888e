// A time-frequency result written as numbers, for other programs to read:
// CSV with its axes in the first row and column, or NPY (NumPy's array file)
// with a JSON sidecar that carries the axes and how the result was made.
// The window's Export and kestrel-tf both write through here.
#pragma once

#include <string>
#include <vector>

// The result matrix and its axes: values[i * columns + j] belongs to time row
// i, at i·dx seconds, and frequency column j, at j·dy hertz (the image's own
// geometry).
struct ResultGrid {
    const double* values = nullptr;
    int rows = 0;
    int columns = 0;
    double dx = 0;
    double dy = 0;
};

// One parameter of the method as the sidecar records it.
struct ResultParameter {
    enum Kind { Number, Text, Flag };
    std::string name;
    Kind kind = Number;
    double number = 0;  // Number; Flag: 0 false, otherwise true
    std::string text;   // Text
};

// How the numbers came about, for the sidecar.
struct ResultDescription {
    std::string method;      // the command-line name: gabor, stft, wv, cw, cone
    std::string methodName;  // as the panel names it: "Choi-Williams distribution"
    std::vector<ResultParameter> parameters;
    std::string source;      // the signal file ("" for an acquired signal)
    std::string values;      // "raw", "linear, re maximum" or "dB re maximum"
};

// Statuses of the writers.
enum {
    kResultWritten = 0,
    kResultWriteFailed = -3,   // the file (or its sidecar) could not be written
    kResultBadGrid = -4,       // no values, or rows or columns below 1
};

// The first row holds the frequencies in Hz after a label cell, each further
// row the time in s and then that row's values; every number in the shortest
// form that reads back to the same double.
int WriteResultCsv(const char* fileName, const ResultGrid& grid);

// fileName gets the matrix as little-endian float64, rows × columns in C
// order; SidecarPath(fileName) gets the axes and the description as JSON.
// The array file is written first: a failure of either leaves the file it
// concerns as it was.
int WriteResultNpy(const char* fileName, const ResultGrid& grid,
                   const ResultDescription& description);

// "result.npy" -> "result.json"; any other name gets ".json" appended.
std::string SidecarPath(const std::string& npyPath);

// The shortest decimal text that reads back to exactly v ("nan", "inf" and
// "-inf" for the others).
std::string ExactNumber(double v);
