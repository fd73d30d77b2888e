// A time-frequency result written as numbers, for other programs to read:
// CSV with its axes in the first row and column, or NPY (NumPy's array file)
// with a JSON sidecar that carries the axes and how the result was made.
// The window's Export and kestrel-tf both write through here.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "analysis/tf_compute.h"

// The result matrix and its axes: values[i * columns + j] belongs to time row
// i, at i·dx seconds, and frequency column j, at j·dy hertz (the image's own
// geometry).
struct ResultGrid {
    const double* values = nullptr;
    int rows = 0;
    int columns = 0;
    double dx = 0;
    double dy = 0;
    // When given, each value is written as the display shows it
    // (TfShownValue), so that the values held are never rewritten for it.
    const TfDisplayScale* scale = nullptr;
    // Without values: rows made as they are written, rowsPerBlock at a
    // time. The source fills block with rows [first, first + count)
    // (count × columns values) and returns true, or says why in *why and
    // returns false (the write then fails as any other, and the file is as
    // it was). Memory then follows the block, not the result: two blocks,
    // since each block is written on a thread of its own while the source,
    // called in order on the writer's caller's thread, makes the next.
    std::function<bool(int first, int count, double* block, std::string* why)> rowSource = nullptr;
    int rowsPerBlock = 0;
    // NPY: each value rounded to single precision ('<f4'), half the bytes.
    bool singlePrecision = false;
};

// One parameter of the method as the sidecar records it.
struct ResultParameter {
    enum Kind { Number, Text, Flag };
    std::string name;
    Kind kind = Number;
    double number = 0;  // Number; Flag: 0 false, otherwise true
    std::string text;   // Text
};

// The trend removed from the signal before the result was computed.
struct ResultDetrending {
    std::string wavelet;    // the wavelet's name; "" when the signal was not detrended
    double level = 0;       // the trend level
    std::string extension;  // the boundary extension as kestrel-tf spells it
};

// How the numbers came about, for the sidecar.
struct ResultDescription {
    std::string method;      // the command-line name: gabor, stft, wv, cw, cone
    std::string methodName;  // as the panel names it: "Choi-Williams distribution"
    std::vector<ResultParameter> parameters;
    std::string source;      // the signal file ("" for an acquired signal)
    std::string values;      // "raw", "linear, re maximum" or "dB re maximum"
    ResultDetrending detrending;
};

// Statuses of the writers.
enum {
    kResultWritten = 0,
    kResultWriteFailed = -3,   // the file (or its sidecar) could not be written
    kResultBadGrid = -4,       // no values, or rows or columns below 1
};

// The first row holds the frequencies in Hz after a label cell, each further
// row the time in s and then that row's values; every number in the shortest
// form that reads back to the same double. Written through a temporary: on
// kResultWriteFailed the file is as it was, and *failure (when not null) says
// why and what was kept: "result.csv could not be written: the disk is full;
// result.csv is left as it was".
int WriteResultCsv(const char* fileName, const ResultGrid& grid, std::string* failure = nullptr);

// fileName gets the matrix as little-endian float64, rows × columns in C
// order; SidecarPath(fileName) gets the axes and the description as JSON.
// The two are one: both are replaced, or neither (on kResultWriteFailed,
// with *failure as for WriteResultCsv), also when two writers write the same
// pair at once.
int WriteResultNpy(const char* fileName, const ResultGrid& grid,
                   const ResultDescription& description, std::string* failure = nullptr);

// "result.npy" -> "result.json"; any other name gets ".json" appended.
std::string SidecarPath(const std::string& npyPath);

// The shortest decimal text that reads back to exactly v ("nan", "inf" and
// "-inf" for the others).
std::string ExactNumber(double v);
