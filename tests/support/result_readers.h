// Reading back the result files Kestrel writes (CSV, NPY and its JSON
// sidecar), exactly: every number parsed to the double it was written from.
#pragma once

#include <charconv>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

// ok becomes true only at the very end of a successful read. After a failure why holds the reason
// and the other fields keep whatever was read up to then, so look at ok first. The value at row i
// and column j is values[i * columns + j].
struct ReadResult {
    bool ok = false;
    std::string why;
    std::string corner;              // CSV: the label cell
    std::vector<double> times;       // first column (CSV) or the sidecar's time_axis
    std::vector<double> frequencies; // first row (CSV) or the sidecar's frequency_axis
    int rows = 0, columns = 0;
    std::vector<double> values;      // row-major
    bool singlePrecision = false;    // NPY: '<f4' values (read into doubles)
};

// A file that cannot be opened gives an empty string, which the CSV reader reports as an empty
// file and the NPY reader as missing magic.
inline std::string ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The whole text must be one number: 1.5x fails because the x is left over, and so do leading
// spaces or a plus sign. from_chars ignores the locale and rounds to the nearest double, which
// recovers the original value if enough digits were written. NaN is handled apart to keep its
// sign.
inline bool ParseExact(const std::string& text, double* v) {
    const char* end = text.data() + text.size();
    if (text == "nan" || text == "-nan") {
        *v = text[0] == '-' ? -std::numeric_limits<double>::quiet_NaN()
                            : std::numeric_limits<double>::quiet_NaN();
        return true;
    }
    const auto r = std::from_chars(text.data(), end, *v);
    return r.ec == std::errc() && r.ptr == end;
}

inline std::vector<std::string> SplitOn(const std::string& line, char sep) {
    std::vector<std::string> cells;
    std::string cell;
    std::istringstream in(line);
    while (std::getline(in, cell, sep)) cells.push_back(cell);
    // getline reports no empty cell after a final separator, so it is added here: a,b, gives three
    // cells, the last one empty. An empty line gives no cells at all.
    if (!line.empty() && line.back() == sep) cells.emplace_back();
    return cells;
}

inline ReadResult ReadResultCsv(const std::string& path) {
    ReadResult r;
    std::istringstream in(ReadWholeFile(path));
    std::string line;
    // The comma expression sets why and then returns r, with ok still false; the other failures
    // below use the same form.
    if (!std::getline(in, line)) return r.why = "empty file", r;
    std::vector<std::string> head = SplitOn(line, ',');
    if (head.size() < 2) return r.why = "no frequencies in the first row", r;
    r.corner = head[0];
    for (std::size_t k = 1; k < head.size(); k++) {
        double f;
        if (!ParseExact(head[k], &f)) return r.why = "frequency '" + head[k] + "'", r;
        r.frequencies.push_back(f);
    }
    r.columns = static_cast<int>(r.frequencies.size());
    // Lines are split at the newline only, so a carriage return before it would stay in the last
    // cell and make its number fail to parse.
    while (std::getline(in, line)) {
        std::vector<std::string> cells = SplitOn(line, ',');
        // One cell for the time and one per frequency: with 3 frequencies each row needs 4 cells.
        // A blank line has none and is refused too. The row number in the message counts from 0,
        // after the heading.
        if (static_cast<int>(cells.size()) != r.columns + 1) {
            return r.why = "row " + std::to_string(r.rows) + " has " +
                           std::to_string(cells.size()) + " cells",
                   r;
        }
        double t;
        if (!ParseExact(cells[0], &t)) return r.why = "time '" + cells[0] + "'", r;
        r.times.push_back(t);
        for (int j = 1; j <= r.columns; j++) {
            double v;
            if (!ParseExact(cells[j], &v)) return r.why = "value '" + cells[j] + "'", r;
            r.values.push_back(v);
        }
        r.rows++;
    }
    r.ok = true;
    return r;
}

// The JSON token that follows the first "key": in text from the position
// from on, as written ("cw", 256, true), quotes kept; "" when there is none.
inline std::string JsonToken(const std::string& text, const std::string& key,
                             std::size_t from = 0) {
    // The colon and single space are part of the search, so a key is found only in JSON spaced
    // this way.
    const std::string marker = "\"" + key + "\": ";
    const std::size_t at = text.find(marker, from);
    if (at == std::string::npos) return "";
    const std::size_t start = at + marker.size();
    if (start < text.size() && text[start] == '"') {
        const std::size_t close = text.find('"', start + 1);
        return close == std::string::npos ? "" : text.substr(start, close - start + 1);
    }
    // Numbers and words such as true have no closing mark of their own; they end before the next
    // comma, bracket or newline, or at the end of the text.
    const std::size_t end = text.find_first_of(",}]\n", start);
    return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// The sidecar's axis key ({"start_<unit>": a, "step_<unit>": d, "count": n})
// as its n values a + k·d.
inline bool JsonAxis(const std::string& text, const std::string& key, const std::string& unit,
                     std::vector<double>* out) {
    const std::size_t at = text.find("\"" + key + "\": {");
    if (at == std::string::npos) return false;
    // Cut down to this axis's own braces, since the other axis has a count of its own that must
    // not be picked up.
    const std::string axis = text.substr(at, text.find('}', at) - at);
    double start = 0, step = 0, count = 0;
    const auto field = [&axis](const std::string& name, double* v) {
        const std::string quoted = "\"" + name + "\": ";
        const std::size_t p = axis.find(quoted);
        if (p == std::string::npos) return false;
        const std::size_t from = p + quoted.size();
        return ParseExact(axis.substr(from, axis.find_first_of(",}", from) - from), v);
    };
    if (!field("start_" + unit, &start) || !field("step_" + unit, &step) || !field("count", &count)) {
        return false;
    }
    out->clear();
    // Each value is computed from its index instead of by repeated adding, so rounding errors do
    // not build up: start 10, step 0.5 and count 3 give 10, 10.5 and 11.
    for (int k = 0; k < static_cast<int>(count); k++) out->push_back(start + k * step);
    return true;
}

// The NPY file's float64 (or float32) C-order 2-D array, and the axes of its sidecar.
inline ReadResult ReadResultNpy(const std::string& path, const std::string& sidecarPath) {
    ReadResult r;
    const std::string bytes = ReadWholeFile(path);
    // The fixed part is 10 bytes: six of magic, two of version and two of header length.
    if (bytes.size() < 10 || bytes.compare(0, 6, "\x93NUMPY") != 0) return r.why = "no NPY magic", r;
    if (bytes[6] != 1 || bytes[7] != 0) return r.why = "not version 1.0", r;
    // The length is stored low byte first: bytes 118 and 0 give 118, and 10 + 118 = 128 passes the
    // check for a multiple of 64. The casts keep bytes above 127 from turning negative.
    const std::size_t headerLength =
        static_cast<unsigned char>(bytes[8]) | (static_cast<unsigned char>(bytes[9]) << 8);
    if ((10 + headerLength) % 64 != 0) return r.why = "header not aligned to 64 bytes", r;
    if (bytes.size() < 10 + headerLength) return r.why = "short header", r;
    const std::string header = bytes.substr(10, headerLength);
    // back() needs a non-empty header, which the alignment check ensures: the shortest length it
    // lets through is 54.
    if (header.back() != '\n') return r.why = "header not closed by a newline", r;
    const bool single = header.find("'descr': '<f4'") != std::string::npos;
    if (!single && header.find("'descr': '<f8'") == std::string::npos) return r.why = "not <f8 or <f4", r;
    r.singlePrecision = single;
    if (header.find("'fortran_order': False") == std::string::npos) return r.why = "not C order", r;
    const std::size_t shape = header.find("'shape': (");
    if (shape == std::string::npos) return r.why = "no shape", r;
    if (std::sscanf(header.c_str() + shape, "'shape': (%d, %d)", &r.rows, &r.columns) != 2) {
        return r.why = "shape not two numbers", r;
    }
    const std::size_t count = static_cast<std::size_t>(r.rows) * r.columns;
    const std::size_t size = single ? 4 : 8;
    // Refuses both a cut file and one with extra bytes. A 2 by 3 array of float32 needs exactly 6
    // * 4 = 24 bytes after the header.
    if (bytes.size() != 10 + headerLength + count * size) return r.why = "wrong data size", r;
    r.values.resize(count);
    const char* data = bytes.data() + 10 + headerLength;
    for (std::size_t k = 0; k < count; k++) {
        // Copied bytewise because the data need not be aligned for its type inside the string.
        // Widening a float to double is exact, so nothing is lost.
        if (single) {
            float v;
            std::memcpy(&v, data + k * 4, 4);
            r.values[k] = v;
        } else {
            std::memcpy(&r.values[k], data + k * 8, 8);
        }
    }
    const std::string json = ReadWholeFile(sidecarPath);
    if (!JsonAxis(json, "time_axis", "s", &r.times)) return r.why = "sidecar has no time_axis", r;
    if (!JsonAxis(json, "frequency_axis", "hz", &r.frequencies)) {
        return r.why = "sidecar has no frequency_axis", r;
    }
    r.ok = true;
    return r;
}

// Equal to the last bit (NaNs equal to NaNs).
inline bool SameBits(double a, double b) {
    std::uint64_t x, y;
    std::memcpy(&x, &a, 8);
    std::memcpy(&y, &b, 8);
    // Comparing bits tells 0.0 from -0.0, which == would call equal. Only a NaN differs from
    // itself, so the second part accepts two NaNs even if their bits differ.
    return x == y || (a != a && b != b);
}
