// Reading a colour-table file in pieces, with the operating system's own calls,
// so that a FIFO or a device is refused before a read could block on it and a
// failing read is a refusal rather than an end of file.
#include "analysis/color_table.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <string>

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// A word longer than this cannot hold a number in range.
constexpr std::size_t kLongestWord = 64;

// The integer a word begins with, as a stream's >> would take it: an optional
// sign and decimal digits, in the range of long long. *whole tells whether
// the word held nothing else.
bool LeadingInteger(const std::string& word, long long* value, bool* whole) {
    const char* begin = word.data();
    const char* end = word.data() + word.size();
    if (begin != end && *begin == '+') {
        ++begin;
        if (begin != end && *begin == '-') return false;
    }
    const auto result = std::from_chars(begin, end, *value);
    *whole = result.ptr == end;
    return result.ec == std::errc() && result.ptr != begin;
}

class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

}  // namespace

int ReadColorTable(const char* path, int colors[256], int* count) {
    *count = 0;
    const Fd file(open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (file.get() < 0) return kColorTableMissing;
    struct stat st {};
    if (fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode)) return kColorTableNotAFile;

    std::string word;
    bool tooLong = false;
    // Takes the word just ended; false once reading must stop.
    auto takeWord = [&]() {
        long long value = 0;
        bool whole = false;
        const bool number = !tooLong && LeadingInteger(word, &value, &whole);
        word.clear();
        tooLong = false;
        if (!number) return false;
        colors[(*count)++] = static_cast<int>(value);
        return whole && *count < 256;
    };
    char chunk[4096];
    for (;;) {
        const ssize_t got = read(file.get(), chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return kColorTableReadError;
        if (got == 0) break;
        for (ssize_t i = 0; i < got; ++i) {
            if (!IsBlank(chunk[i])) {
                if (word.size() < kLongestWord) {
                    word.push_back(chunk[i]);
                } else {
                    tooLong = true;
                }
            } else if (!word.empty() || tooLong) {
                if (!takeWord()) return kColorTableRead;
            }
        }
    }
    if (!word.empty() || tooLong) takeWord();
    return kColorTableRead;
}
