// The formatting and I/O library: number files, string search and copy.
// Plain C++: no Qt here.
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

#include "signal/files/file_replace.h"
#include "ui/userint.h"

namespace {

// The path must not be null; both callers check that before they get here.
std::string HostPath(const char* path) {
    std::string s = path;
    return s;
}

// Commas count the same as white space, and the reader skips whole runs of them, so "1,,2" holds
// two numbers and no empty field.
bool IsSeparator(char c) {
    return c == ' ' || c == '\t' || c == ',' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

// One number of a text file: the whole token must be a decimal number.
bool ParseNumber(const char* begin, const char* end, double* value) {
    // std::from_chars takes no leading plus, so one is skipped here. What follows must not be
    // another sign, or "+-5" would be read as -5.
    if (begin < end && *begin == '+') {
        ++begin;
        if (begin == end || *begin == '-' || *begin == '+') return false;
    }
    const auto [ptr, ec] = std::from_chars(begin, end, *value, std::chars_format::general);
    if (ec == std::errc::result_out_of_range) {
        // Too large or too small for a double: read it as strtod does (inf or 0).
        const std::string token(begin, end);
        char* stop = nullptr;
        *value = std::strtod(token.c_str(), &stop);
        // The token counts only if strtod used all of it, the same rule as for numbers in range
        // below.
        return stop == token.c_str() + token.size();
    }
    // Text left over after the number makes the token invalid: "12abc" stops at the "a" and is
    // refused.
    return ec == std::errc() && ptr == end;
}

// The array index of the k-th number of the file.
std::size_t ArrayIndex(std::size_t k, int numElements, int numGroups, int arrayDataOrder,
                       int fileLayout) {
    // With 3 elements in 2 groups, k = 4 is group 1, element 1 when groups are rows, but group 0,
    // element 2 when they are columns. The divisors must not be zero; with 0 elements
    // FileToArray's loop never gets here.
    std::size_t group = 0, element = 0;
    if (fileLayout == VAL_GROUPS_AS_ROWS) {
        group = k / numElements;
        element = k % numElements;
    } else {
        group = k % numGroups;
        element = k / numGroups;
    }
    // Multiplexed data keeps the groups of one element side by side: group 1, element 1 of 2
    // groups with 3 elements each is at 1 * 2 + 1 = 3, otherwise at 1 * 3 + 1 = 4.
    return arrayDataOrder == VAL_DATA_MULTIPLEXED ? element * numGroups + group
                                                  : group * numElements + element;
}

// to_chars without a precision writes the fewest digits that read back as the same double,
// whatever the locale: 0.1 gives "0.1". It adds no terminating zero, hence the string made from a
// range.
std::string Shortest(double v) {
    char buf[64];
    const auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, v);
    if (ec != std::errc()) return "nan";
    return std::string(buf, ptr);
}

}  // namespace

// Reads at most numElements * numGroups numbers and ignores any text after them. A shorter file is
// no error: the count is returned and the remaining places in the array keep their values.
int FileToArray(const char* fileName, void* array, int dataType, int numElements, int numGroups,
                int arrayDataOrder, int fileLayout, int fileType, int* numbersRead) {
    if (numbersRead) *numbersRead = 0;
    if (fileName == nullptr || array == nullptr || dataType != VAL_DOUBLE || numElements < 0 ||
        numGroups < 1 || fileType != VAL_ASCII) {
        return UIEBadArgument;
    }
    std::ifstream in(HostPath(fileName), std::ios::binary);
    if (!in) return UIEIOFileOpen;
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return UIEIOFileOpen;
    auto* out = static_cast<double*>(array);
    // The cast comes first so that the product is formed in size_t and not in int.
    const std::size_t wanted = static_cast<std::size_t>(numElements) * numGroups;
    std::size_t count = 0;
    const char* p = text.data();
    const char* end = p + text.size();
    while (count < wanted) {
        while (p < end && IsSeparator(*p)) ++p;
        // Separators at the end of the file lead here, so a final newline does not count as a bad
        // number.
        if (p == end) break;
        const char* start = p;
        while (p < end && !IsSeparator(*p)) ++p;
        double value = 0;
        // Numbers before the bad token are already in the array, and numbersRead says how many.
        if (!ParseNumber(start, p, &value)) {
            if (numbersRead) *numbersRead = static_cast<int>(count);
            return UIEIONotANumber;
        }
        out[ArrayIndex(count, numElements, numGroups, arrayDataOrder, fileLayout)] = value;
        ++count;
    }
    if (numbersRead) *numbersRead = static_cast<int>(count);
    return static_cast<int>(count);
}

// Builds the whole text in memory first and hands it to WriteFileReplacing, whose result it
// returns. Appending works the same way, by rewriting the old content with the new text after it.
int ArrayToFile(const char* fileName, const void* array, int dataType, int numElements,
                int numGroups, int arrayDataOrder, int fileLayout, int separator, int fieldWidth,
                int fileType, int fileAction) {
    if (fileName == nullptr || array == nullptr || dataType != VAL_DOUBLE || numElements < 0 ||
        numGroups < 1 || fileType != VAL_ASCII || fieldWidth < 0) {
        return UIEBadArgument;
    }
    const auto* values = static_cast<const double*>(array);
    // Any separator code other than tab or space gives a comma.
    const char sep = separator == VAL_SEP_BY_TAB ? '\t' : separator == VAL_SEP_BY_SPACE ? ' ' : ',';
    auto field = [&](double v) {
        std::string s = Shortest(v);
        // Pads on the left and never cuts: 0.5 at width 6 gets three spaces, while 1234.5 at width
        // 4 stays whole.
        if (static_cast<int>(s.size()) < fieldWidth) s.insert(0, fieldWidth - s.size(), ' ');
        return s;
    };
    // The same index rule as ArrayIndex, so numbers read back with the same order and layout
    // return to their places.
    auto at = [&](int group, int element) {
        const std::size_t i = arrayDataOrder == VAL_DATA_MULTIPLEXED
                                  ? static_cast<std::size_t>(element) * numGroups + group
                                  : static_cast<std::size_t>(group) * numElements + element;
        return values[i];
    };
    std::string text;
    // A single group is written one number to a line, whatever the layout and separator.
    if (numGroups == 1) {
        for (int e = 0; e < numElements; ++e) text += field(at(0, e)) + "\n";
    } else if (fileLayout == VAL_GROUPS_AS_ROWS) {
        for (int g = 0; g < numGroups; ++g) {
            for (int e = 0; e < numElements; ++e) {
                if (e) text += sep;
                text += field(at(g, e));
            }
            text += "\n";
        }
    } else {
        for (int e = 0; e < numElements; ++e) {
            for (int g = 0; g < numGroups; ++g) {
                if (g) text += sep;
                text += field(at(g, e));
            }
            text += "\n";
        }
    }

    const std::string target = HostPath(fileName);
    std::string existing;
    struct stat st {};
    const bool exists = stat(target.c_str(), &st) == 0;
    // stat follows links, so a link to a regular file passes, while a folder or a device is
    // refused.
    if (exists && !S_ISREG(st.st_mode)) return UIEIOFileWrite;
    // Appending to a file that does not exist simply creates it.
    if (fileAction == VAL_APPEND && exists) {
        std::ifstream in(target, std::ios::binary);
        if (!in) return UIEIOFileWrite;
        existing.assign((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    const std::string content = existing + text;
    return WriteFileReplacing(target.c_str(), [&content](std::FILE* out) {
        // A short write returns false, which makes WriteFileReplacing give up and leave the old
        // file in place.
        return std::fwrite(content.data(), 1, content.size(), out) == content.size();
    });
}

// The result counts from the start of buffer, not from startingIndex, and is -1 when nothing
// matches. A match must lie wholly inside the searched range, and an empty pattern matches
// nowhere.
int FindPattern(const char* buffer, int startingIndex, int numberOfBytes, const char* pattern,
                int caseSensitive, int startFromRight) {
    if (buffer == nullptr || pattern == nullptr || startingIndex < 0) return -1;
    const std::size_t length = std::strlen(buffer);
    const std::size_t patternLength = std::strlen(pattern);
    if (patternLength == 0 || static_cast<std::size_t>(startingIndex) > length) return -1;
    std::size_t end = length;
    // A negative numberOfBytes searches to the end of the buffer.
    if (numberOfBytes >= 0) end = std::min(length, static_cast<std::size_t>(startingIndex) + numberOfBytes);
    const std::size_t begin = static_cast<std::size_t>(startingIndex);
    // Also keeps the unsigned subtraction for last from wrapping below zero.
    if (end < begin || end - begin < patternLength) return -1;
    auto same = [&](char a, char b) {
        if (caseSensitive) return a == b;
        // tolower is undefined for negative values, which a plain char can hold, hence the casts.
        return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
    };
    auto matchAt = [&](std::size_t i) {
        for (std::size_t k = 0; k < patternLength; ++k) {
            if (!same(buffer[i + k], pattern[k])) return false;
        }
        return true;
    };
    const std::size_t last = end - patternLength;
    if (startFromRight) {
        // Compares before it decrements, so the first index tried is last, the final one is begin,
        // and the unsigned counter works even when begin is 0.
        for (std::size_t i = last + 1; i-- > begin;) {
            if (matchAt(i)) return static_cast<int>(i);
        }
    } else {
        for (std::size_t i = begin; i <= last; ++i) {
            if (matchAt(i)) return static_cast<int>(i);
        }
    }
    return -1;
}

// The target needs room for targetIndex, the characters copied and a terminating zero, which
// maxChars does not include; nothing here can check that.
int CopyString(char* target, int targetIndex, const char* source, int sourceIndex, int maxChars) {
    if (target == nullptr || targetIndex < 0) return UIEBadArgument;
    if (source == nullptr || sourceIndex < 0) {
        // The target is left as a valid string even though the call fails.
        target[targetIndex] = '\0';
        return UIEBadArgument;
    }
    const std::size_t length = std::strlen(source);
    std::size_t n = 0;
    // A sourceIndex at or past the end copies nothing. For "kestrel" from index 3 with maxChars 2,
    // n is the smaller of 4 and 2, and "tr" is copied.
    if (static_cast<std::size_t>(sourceIndex) < length) {
        n = length - sourceIndex;
        if (maxChars >= 0) n = std::min(n, static_cast<std::size_t>(maxChars));
    }
    // memmove allows source and target to overlap, as when text is shifted within one buffer.
    if (n > 0) std::memmove(target + targetIndex, source + sourceIndex, n);
    target[targetIndex + n] = '\0';
    return 0;
}
