// CSV and NPY files of a time-frequency result, each written through a
// temporary file and a rename.
#include "analysis/result_files.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include <sys/stat.h>

#include <functional>
#include <future>
#include <system_error>
#include <type_traits>

#include "signal/files/file_replacement.h"

namespace {

const char* const kCsvCorner = "time (s) \\ frequency (Hz)";

bool GridUsable(const ResultGrid& g) {
    return (g.values != nullptr || (g.rowSource && g.rowsPerBlock >= 1)) && g.rows >= 1 &&
           g.columns >= 1;
}

// Hands each block of rows to take, in order: the held values at once, or
// the source's blocks in two buffers of one block, each block taken on a
// thread of its own while the source makes the next in the other buffer (the
// source keeps the calling thread, whose pool of workers it uses). False
// when take refuses a block, or the source fails (its reason in *why).
bool ForEachBlock(const ResultGrid& g, const std::function<bool(const double*, int, int)>& take,
                  std::string* why) {
    if (g.values != nullptr) return take(g.values, 0, g.rows);
    const int perBlock = std::min(g.rowsPerBlock, g.rows);
    const std::size_t size = static_cast<std::size_t>(perBlock) * g.columns;
    std::vector<double> blocks[2] = {std::vector<double>(size),
                                     std::vector<double>(g.rows > perBlock ? size : 0)};
    // The block before, on its way: 0 once taken, else the error number its
    // thread was left with (or -1), which the caller reads as its own.
    std::future<int> taken;
    const auto take_ = [&take](const double* block, int first, int count) {
        errno = 0;
        return take(block, first, count) ? 0 : errno != 0 ? errno : -1;
    };
    const auto landed = [&taken] {
        if (!taken.valid()) return true;
        const int error = taken.get();
        if (error > 0) errno = error;
        return error == 0;
    };
    bool ok = true;
    for (int first = 0, k = 0; first < g.rows && ok; first += perBlock, k ^= 1) {
        const int count = std::min(perBlock, g.rows - first);
        const double* block = blocks[k].data();
        ok = g.rowSource(first, count, blocks[k].data(), why);
        if (!landed()) ok = false;
        if (!ok) break;
        try {
            taken = std::async(std::launch::async, take_, block, first, count);
        } catch (const std::system_error&) {
            ok = take(block, first, count);  // no thread to be had: in turn, then
        }
    }
    return landed() && ok;
}

bool Put(std::FILE* out, const std::string& s) {
    return std::fwrite(s.data(), 1, s.size(), out) == s.size();
}

// Axis values are worked out as the image places its points: i·step.
double AxisValue(int index, double step) { return index * step; }

std::string JsonString(const std::string& s) {
    std::string out = "\"";
    for (unsigned char c : s) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20) {
                    char esc[8];
                    std::snprintf(esc, sizeof esc, "\\u%04x", c);
                    out += esc;
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    return out + "\"";
}

// JSON has no NaN or infinity: such a value is recorded as null.
std::string JsonNumber(double v) { return std::isfinite(v) ? ExactNumber(v) : "null"; }

// An axis as its start, step and count (value k at start + k·step), in the
// given unit: a result of half a million rows needs no half a million
// printed times.
std::string JsonAxis(int count, double step, const char* unit) {
    return std::string("{\"start_") + unit + "\": " + JsonNumber(AxisValue(0, step)) + ", \"step_" +
           unit + "\": " + JsonNumber(step) + ", \"count\": " + std::to_string(count) + "}";
}

std::string SidecarText(const ResultGrid& g, const ResultDescription& d,
                        const std::string& arrayFile) {
    std::string s = "{\n";
    s += "  \"array\": " + JsonString(arrayFile) + ",\n";
    s += "  \"shape\": [" + std::to_string(g.rows) + ", " + std::to_string(g.columns) + "],\n";
    s += "  \"rows\": \"time\",\n  \"columns\": \"frequency\",\n";
    s += "  \"values\": " + JsonString(d.values) + ",\n";
    s += "  \"method\": " + JsonString(d.method) + ",\n";
    s += "  \"method_name\": " + JsonString(d.methodName) + ",\n";
    s += "  \"parameters\": {";
    for (std::size_t k = 0; k < d.parameters.size(); k++) {
        const ResultParameter& p = d.parameters[k];
        s += k ? ", " : "";
        s += JsonString(p.name) + ": ";
        switch (p.kind) {
            case ResultParameter::Number: s += JsonNumber(p.number); break;
            case ResultParameter::Text: s += JsonString(p.text); break;
            case ResultParameter::Flag: s += p.number != 0 ? "true" : "false"; break;
        }
    }
    s += "},\n";
    const ResultDetrending& t = d.detrending;
    s += "  \"detrending\": ";
    s += t.wavelet.empty() ? std::string("null")
                           : "{\"wavelet\": " + JsonString(t.wavelet) + ", \"level\": " +
                                 JsonNumber(t.level) + ", \"extension\": " +
                                 JsonString(t.extension) + "}";
    s += ",\n";
    s += "  \"source\": " + JsonString(d.source) + ",\n";
    s += "  \"time_step_s\": " + JsonNumber(g.dx) + ",\n";
    s += "  \"frequency_step_hz\": " + JsonNumber(g.dy) + ",\n";
    s += "  \"time_axis\": " + JsonAxis(g.rows, g.dx, "s") + ",\n";
    s += "  \"frequency_axis\": " + JsonAxis(g.columns, g.dy, "hz") + "\n";
    return s + "}\n";
}

// NPY format 1.0: magic, version, a little-endian 16-bit header length, and a
// Python dict literal padded with spaces to a multiple of 64 bytes and closed
// by a newline.
std::string NpyHeader(int rows, int columns, bool singlePrecision) {
    std::string dict = std::string("{'descr': '") + (singlePrecision ? "<f4" : "<f8") +
                       "', 'fortran_order': False, 'shape': (" +
                       std::to_string(rows) + ", " + std::to_string(columns) + "), }";
    const std::size_t preamble = 10;
    std::size_t total = preamble + dict.size() + 1;
    dict.append((64 - total % 64) % 64, ' ');
    dict += '\n';
    std::string out = "\x93NUMPY";
    out += '\x01';
    out += '\x00';
    const std::size_t len = dict.size();
    out += static_cast<char>(len & 0xFF);
    out += static_cast<char>((len >> 8) & 0xFF);
    return out + dict;
}

template <typename Value>
bool PutLittleEndian(std::FILE* out, const Value* values, std::size_t count) {
    if constexpr (std::endian::native == std::endian::little) {
        return std::fwrite(values, sizeof(Value), count, out) == count;
    } else {
        using Bits = std::conditional_t<sizeof(Value) == 8, std::uint64_t, std::uint32_t>;
        for (std::size_t k = 0; k < count; k++) {
            const Bits bits = std::bit_cast<Bits>(values[k]);
            unsigned char bytes[sizeof(Value)];
            for (std::size_t b = 0; b < sizeof(Value); b++) {
                bytes[b] = static_cast<unsigned char>(bits >> (8 * b));
            }
            if (std::fwrite(bytes, 1, sizeof(Value), out) != sizeof(Value)) return false;
        }
        return true;
    }
}

// The values of a grid as its file holds them: as scale shows them (when
// given) and in single precision (when asked), a block at a time, so that
// the file gets them without a second matrix beside the one held.
bool PutValues(std::FILE* out, const double* values, std::size_t count, const ResultGrid& g) {
    if (g.scale == nullptr && !g.singlePrecision) return PutLittleEndian(out, values, count);
    constexpr std::size_t kBlock = 8192;
    double shown[kBlock];
    float single[kBlock];
    for (std::size_t at = 0; at < count;) {
        const std::size_t n = std::min(count - at, kBlock);
        const double* block = values + at;
        if (g.scale != nullptr) {
            for (std::size_t k = 0; k < n; k++) shown[k] = TfShownValue(*g.scale, block[k]);
            block = shown;
        }
        bool put = false;
        if (g.singlePrecision) {
            for (std::size_t k = 0; k < n; k++) single[k] = static_cast<float>(block[k]);
            put = PutLittleEndian(out, single, n);
        } else {
            put = PutLittleEndian(out, block, n);
        }
        if (!put) return false;
        at += n;
    }
    return true;
}

std::string BaseName(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// One file of a result and how to write it; failure, when given and not
// empty after a failed write, says why in place of the file's error.
struct ResultPart {
    std::string path;
    std::function<bool(std::FILE*)> write;
    const std::string* failure = nullptr;
};

// What a failed write left: the files that were there, as they were.
std::string WhatWasKept(const std::vector<ResultPart>& parts) {
    std::vector<std::string> there;
    for (const ResultPart& p : parts) {
        struct stat st {};
        if (stat(p.path.c_str(), &st) == 0) there.push_back(BaseName(p.path));
    }
    if (there.empty()) return "nothing was written";
    std::string names = there[0];
    for (std::size_t k = 1; k < there.size(); k++) {
        names += (k + 1 == there.size() ? " and " : ", ") + there[k];
    }
    return names + (there.size() == 1 ? " is left as it was" : " are left as they were");
}

// Writes every part to a temporary, then replaces them all as one.
int WriteTogether(const std::vector<ResultPart>& parts, std::string* failure) {
    const int count = static_cast<int>(parts.size());
    std::vector<FileReplacement> replacements(count);
    std::string reason;
    bool ok = true, kept = true;
    int begun = 0;
    for (; begun < count && ok; begun++) {
        const ResultPart& p = parts[begun];
        if (!BeginFileReplacement(p.path, &replacements[begun], &reason)) {
            reason = BaseName(p.path) + " " + reason;
            ok = false;
            break;
        }
        if (!WriteFileReplacementStream(&replacements[begun], p.write, &reason)) {
            reason = p.failure != nullptr && !p.failure->empty() ? *p.failure
                                                                 : BaseName(p.path) + " " + reason;
            ok = false;
        }
    }
    if (ok) {
        ok = FinishFileReplacements(replacements.data(), count, &reason, &kept);
    } else {
        for (int k = 0; k < begun && k < count; k++) AbandonFileReplacement(&replacements[k]);
    }
    if (!ok && failure != nullptr) *failure = kept ? reason + "; " + WhatWasKept(parts) : reason;
    return ok ? kResultWritten : kResultWriteFailed;
}

}  // namespace

std::string ExactNumber(double v) {
    char text[64];
    const auto r = std::to_chars(text, text + sizeof text, v);
    return std::string(text, r.ptr);
}

std::string SidecarPath(const std::string& npyPath) {
    const std::string suffix = ".npy";
    if (npyPath.size() > suffix.size() &&
        npyPath.compare(npyPath.size() - suffix.size(), suffix.size(), suffix) == 0) {
        return npyPath.substr(0, npyPath.size() - suffix.size()) + ".json";
    }
    return npyPath + ".json";
}

int WriteResultCsv(const char* fileName, const ResultGrid& g, std::string* failure) {
    if (!GridUsable(g)) return kResultBadGrid;
    if (fileName == nullptr || *fileName == '\0') return kResultWriteFailed;
    std::string sourceFailure;
    const auto write = [&g, &sourceFailure](std::FILE* out) {
        std::string line = kCsvCorner;
        for (int j = 0; j < g.columns; j++) line += "," + ExactNumber(AxisValue(j, g.dy));
        if (!Put(out, line + "\n")) return false;
        return ForEachBlock(
            g,
            [&](const double* rows, int first, int count) {
                for (int i = 0; i < count; i++) {
                    line = ExactNumber(AxisValue(first + i, g.dx));
                    const double* row = rows + static_cast<std::size_t>(i) * g.columns;
                    for (int j = 0; j < g.columns; j++) {
                        line += "," + ExactNumber(g.scale ? TfShownValue(*g.scale, row[j]) : row[j]);
                    }
                    if (!Put(out, line + "\n")) return false;
                }
                return true;
            },
            &sourceFailure);
    };
    return WriteTogether({{fileName, write, &sourceFailure}}, failure);
}

int WriteResultNpy(const char* fileName, const ResultGrid& g,
                   const ResultDescription& description, std::string* failure) {
    if (!GridUsable(g) || fileName == nullptr) return kResultBadGrid;
    if (*fileName == '\0') return kResultWriteFailed;
    const std::string text = SidecarText(g, description, BaseName(fileName));
    std::string sourceFailure;
    return WriteTogether(
        {{fileName,
          [&](std::FILE* out) {
              return Put(out, NpyHeader(g.rows, g.columns, g.singlePrecision)) &&
                     ForEachBlock(
                         g,
                         [&](const double* rows, int, int count) {
                             return PutValues(out, rows, static_cast<std::size_t>(count) * g.columns, g) &&
                                    StartFlushingToDisk(out);
                         },
                         &sourceFailure);
          },
          &sourceFailure},
         {SidecarPath(fileName), [&text](std::FILE* out) { return Put(out, text); }}},
        failure);
}
