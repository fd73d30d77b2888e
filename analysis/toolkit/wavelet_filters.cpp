// Wavelet filter-bank records and their coefficient files (format:
// data/wavelets/README.md). A read parses the whole file into local buffers
// first and touches the records only when everything is valid, so a failure
// leaves both records as they were.
#include "analysis/toolkit/wavelet_filters.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr int kMaxTaps = 1024;
// Four sections of kMaxTaps numbers with generous comments fit many times over.
constexpr long kMaxFileBytes = 4L * 1024 * 1024;

const char* const kSectionNames[4] = {"analysis-low", "analysis-high", "synthesis-low",
                                      "synthesis-high"};

// Words of the file outside comments, in order.
class WordReader {
public:
    explicit WordReader(std::string_view text) : text_(text) {}

    // The next word, or an empty view at the end of the text.
    std::string_view Next()
    {
        for (;;) {
            while (pos_ < text_.size() && IsSpace(text_[pos_])) ++pos_;
            if (pos_ < text_.size() && text_[pos_] == '#') {
                while (pos_ < text_.size() && text_[pos_] != '\n') ++pos_;
                continue;
            }
            break;
        }
        const size_t start = pos_;
        while (pos_ < text_.size() && !IsSpace(text_[pos_]) && text_[pos_] != '#') ++pos_;
        return text_.substr(start, pos_ - start);
    }

private:
    static bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }
    std::string_view text_;
    size_t pos_ = 0;
};

bool ParseInt(std::string_view word, long long* value)
{
    if (word.empty()) return false;
    const char* begin = word.data();
    const char* end = word.data() + word.size();
    if (*begin == '+') ++begin;
    const auto result = std::from_chars(begin, end, *value);
    return result.ec == std::errc() && result.ptr == end;
}

// A finite decimal number, independent of the process locale.
bool ParseFinite(std::string_view word, double* value)
{
    if (word.empty()) return false;
    const char* begin = word.data();
    const char* end = word.data() + word.size();
    if (*begin == '+') ++begin;
    const auto result = std::from_chars(begin, end, *value);
    return result.ec == std::errc() && result.ptr == end && std::isfinite(*value);
}

// Opens without blocking, so that a FIFO or a device is refused by its kind
// rather than waited on; only a regular file is read.
int OpenRegularFile(const char* path)
{
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return -1;
    }
    return fd;
}

int ReadWholeFile(const char* path, std::string* text)
{
    const int fd = OpenRegularFile(path);
    if (fd < 0) return SptFileError;
    int status = SptSuccess;
    char chunk[65536];
    for (;;) {
        const ssize_t got = read(fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            status = SptFileError;
            break;
        }
        if (got == 0) break;
        if (static_cast<long>(text->size()) + got > kMaxFileBytes) {
            status = SptFormatError;
            break;
        }
        text->append(chunk, static_cast<size_t>(got));
    }
    close(fd);
    return status;
}

int Parse(std::string_view text, std::vector<double> (&sections)[4])
{
    WordReader words(text);
    long long version = 0;
    if (words.Next() != "kestrel-wavelet") return SptFormatError;
    if (!ParseInt(words.Next(), &version) || version != 1) return SptFormatError;
    for (int s = 0; s < 4; ++s) {
        if (words.Next() != kSectionNames[s]) return SptFormatError;
        long long count = 0;
        if (!ParseInt(words.Next(), &count)) return SptFormatError;
        if (count < 1 || count > kMaxTaps) return SptInvalidLength;
        sections[s].resize(static_cast<size_t>(count));
        for (long long i = 0; i < count; ++i)
            if (!ParseFinite(words.Next(), &sections[s][i])) return SptFormatError;
    }
    if (!words.Next().empty()) return SptFormatError;
    return SptSuccess;
}

double* Copy(const std::vector<double>& v)
{
    double* p = new (std::nothrow) double[v.size()];
    if (p != nullptr) std::memcpy(p, v.data(), v.size() * sizeof(double));
    return p;
}

void ReleaseCoefficients(SptFilter* f)
{
    delete[] f->lowPass;
    delete[] f->highPass;
    f->lowPass = nullptr;
    f->highPass = nullptr;
    f->lowLen = 0;
    f->highLen = 0;
}

} // namespace

SptFilter* SptAllocCoeffWFBD(void)
{
    SptFilter* f = new (std::nothrow) SptFilter;
    if (f != nullptr) *f = SptFilter{nullptr, 0, nullptr, 0};
    return f;
}

// Fills analysisFilter with h0, h1 and synthesisFilter with g0, g1 of the file.
// Both records must come from SptAllocCoeffWFBD; coefficients a record held
// before are released on success. Statuses: SptNullPointer (a null argument),
// SptInvalidParameter (the same record twice), SptFileError (cannot open or
// read, or not a regular file), SptFormatError (malformed, truncated, non-finite, over 4 MiB),
// SptInvalidLength (a count outside 1 .. 1024), SptOutOfMemory.
int SptReadCoeffWFBD(const char* coeffPath, SptFilter* analysisFilter, SptFilter* synthesisFilter)
{
    if (coeffPath == nullptr || analysisFilter == nullptr || synthesisFilter == nullptr) return SptNullPointer;
    if (analysisFilter == synthesisFilter) return SptInvalidParameter;
    try {
        std::string text;
        int status = ReadWholeFile(coeffPath, &text);
        if (status != SptSuccess) return status;
        std::vector<double> sections[4];
        status = Parse(text, sections);
        if (status != SptSuccess) return status;

        double* copies[4] = {};
        for (int s = 0; s < 4; ++s) {
            copies[s] = Copy(sections[s]);
            if (copies[s] == nullptr) {
                for (double* p : copies) delete[] p;
                return SptOutOfMemory;
            }
        }
        ReleaseCoefficients(analysisFilter);
        ReleaseCoefficients(synthesisFilter);
        *analysisFilter = SptFilter{copies[0], static_cast<int>(sections[0].size()), copies[1],
                                    static_cast<int>(sections[1].size())};
        *synthesisFilter = SptFilter{copies[2], static_cast<int>(sections[2].size()), copies[3],
                                     static_cast<int>(sections[3].size())};
        return SptSuccess;
    } catch (const std::bad_alloc&) {
        return SptOutOfMemory;
    } catch (...) {
        return SptFormatError;
    }
}

int SptFreeCoeffWFBD(SptFilter* fptr)
{
    if (fptr == nullptr) return SptSuccess;
    ReleaseCoefficients(fptr);
    delete fptr;
    return SptSuccess;
}
