// Reading a signal from a text file.
//
// The file is numbers separated by blanks, tabs, commas, semicolons or line
// ends. Lines whose first non-blank character is '#' are comments. A first
// line that does not begin with a number is a header and is skipped; when the
// header and the first line after it hold the same number k > 1 of fields,
// the file is a table of k columns and the request's channel picks one.
// Otherwise the numbers are the samples in the order they stand.
//
// The file is read in chunks and never held whole: reading stops once the
// numbers asked for are in and, beyond them, a bounded count of further
// numbers (for the "read 1024 of 2048 numbers" note) has been made. Asked for
// no count, the reader takes every number up to the request's maximum. The
// samples grow with what the file holds, never with what was asked for, so
// that a large count costs nothing until the numbers are there.
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "signal/files/signal_reader_detail.h"

namespace {

// Longer than any number written out in full; a longer token is not a number.
constexpr std::size_t kMaxToken = 400;
// A header naming more fields than this is read as a plain header, not as the
// names of columns.
constexpr int kMaxColumns = 4096;

bool ParseNumber(const std::string& token, double* value) {
    const char* begin = token.data();
    const char* end = begin + token.size();
    if (begin < end && *begin == '+') {
        ++begin;
        if (begin == end || *begin == '-' || *begin == '+') return false;
    }
    const auto [ptr, ec] = std::from_chars(begin, end, *value, std::chars_format::general);
    if (ec == std::errc::result_out_of_range) {
        // Too large or too small for a double: strtod says which (inf or 0).
        char* stop = nullptr;
        *value = std::strtod(token.c_str(), &stop);
        return stop == token.c_str() + token.size();
    }
    return ec == std::errc() && ptr == end;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::string Plural(long long n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

class TextSignalReader {
public:
    TextSignalReader(int fd, const std::string& path, const SignalFileRequest& request)
        : fd_(fd), path_(path), request_(request) {}

    SignalFile Run() {
        if (request_.count < 0 || Wanted() < 1) {
            return Refusal(FileMessage(path_, "can not give " + std::to_string(Wanted()) +
                                                  " samples: ask for at least 1"));
        }
        try {
            Scan();
            if (!refusal_.empty()) return Refusal(refusal_);
            return Finish();
        } catch (const std::bad_alloc&) {
            return Refusal(FileMessage(
                path_, "could not be read: there is not enough memory for its " +
                           Plural(Taken(), "number", "numbers") + "; read fewer samples"));
        }
    }

private:
    // ---- Scanning: characters to tokens and lines -----------------------
    void Scan() {
        char buffer[64 * 1024];
        char previous = '\n';
        bool pendingComma = false;  // a comma right after a digit
        while (!Done()) {
            const ssize_t got = read(fd_, buffer, sizeof buffer);
            if (got < 0) {
                if (errno == EINTR) continue;
                refusal_ = FileMessage(path_, std::string("could not be read: ") + std::strerror(errno));
                return;
            }
            if (got == 0) break;
            for (ssize_t i = 0; i < got && !Done(); ++i) {
                const char c = buffer[i];
                if (inComment_) {
                    if (c == '\n') EndLine();
                    continue;
                }
                if (pendingComma) {
                    if (IsDigit(c)) ++commasBetweenDigits_;
                    pendingComma = false;
                }
                if (c == '\n') {
                    EndToken();
                    EndLine();
                } else if (IsBlank(c) || c == ';') {
                    if (EndToken()) sawBreak_ = true;
                } else if (c == ',') {
                    EndToken();
                    ++commas_;
                    pendingComma = IsDigit(previous);
                } else if (c == '#' && token_.empty() && fields_ == 0 && !inHeader_) {
                    inComment_ = true;
                } else {
                    if (sawBreak_ && fields_ > 0) ++otherBreaks_;
                    sawBreak_ = false;
                    token_ += c;
                    // No number is this long: end it now rather than scan a
                    // run of binary to its end.
                    if (token_.size() > kMaxToken) EndToken();
                    if (static_cast<unsigned char>(c) < 0x20 && c != '\t') controlSeen_ = true;
                }
                previous = c;
            }
        }
        if (!Done()) {
            EndToken();
            EndLine();
        }
    }

    bool Done() const { return stopped_ || !refusal_.empty(); }

    // Ends the token under way; true when there was one.
    bool EndToken() {
        if (token_.empty()) return false;
        const std::string token = std::move(token_);
        token_.clear();
        const int field = fields_++;
        if (inHeader_) return true;
        double value = 0;
        const bool number = token.size() <= kMaxToken && ParseNumber(token, &value);
        if (!headerDecided_) {
            headerDecided_ = true;
            if (!number && !controlSeen_) {
                inHeader_ = true;
                return true;
            }
        }
        if (!number) {
            if (Taking()) {
                refusal_ = FileMessage(path_, "holds text that is not a number (" + QuotedText(token) +
                                                  ", line " + std::to_string(line_) + ") after " +
                                                  Plural(Taken(), "number", "numbers") + AskedFor());
            } else {
                stopped_ = true;  // counting beyond what was asked ends at text
            }
            return true;
        }
        if (token.find('.') != std::string::npos) dotSeen_ = true;
        if (firstLineAfterHeader_) {
            pending_.push_back({value, token, line_});
            if (static_cast<int>(pending_.size()) > headerFields_) FlushPendingAsList();
            return true;
        }
        if (columns_ && field != request_.channel) return true;
        Take(value, token, line_);
        return true;
    }

    void EndLine() {
        // A refusal or a stop in the line's last token leaves its fields half
        // counted; nothing more may be made of them.
        if (Done()) return;
        if (inComment_) {
            inComment_ = false;
        } else if (inHeader_) {
            inHeader_ = false;
            headerLine_ = true;
            headerFields_ = fields_;
            firstLineAfterHeader_ = fields_ > 1 && fields_ <= kMaxColumns;
        } else if (fields_ > 0) {
            headerDecided_ = true;
            if (commas_ > 0) {
                // One comma inside each field ("0,5" or "0,5;0,7") is a decimal comma.
                if (commas_ == commasBetweenDigits_ && commas_ == otherBreaks_ + 1) {
                    ++decimalCommaLines_;
                } else {
                    ++separatorCommaLines_;
                }
            }
            if (firstLineAfterHeader_) {
                firstLineAfterHeader_ = false;
                if (fields_ == headerFields_) {
                    columns_ = true;
                    result_.channels = headerFields_;
                    if (request_.channel >= 0 &&
                        static_cast<std::size_t>(request_.channel) < pending_.size()) {
                        const Pending& p = pending_[static_cast<std::size_t>(request_.channel)];
                        Take(p.value, p.token, p.line);
                    }
                    pending_.clear();
                } else {
                    FlushPendingAsList();
                }
            } else if (columns_ && fields_ != headerFields_) {
                if (Taking() || tookOnLine_) {
                    refusal_ = FileMessage(path_, "holds " + Plural(fields_, "number", "numbers") +
                                                      " on line " + std::to_string(line_) +
                                                      " under a header of " +
                                                      std::to_string(headerFields_) + " columns");
                } else {
                    stopped_ = true;
                }
            }
        }
        ++line_;
        fields_ = 0;
        commas_ = commasBetweenDigits_ = otherBreaks_ = 0;
        sawBreak_ = false;
        controlSeen_ = false;
        tookOnLine_ = false;
    }

    void FlushPendingAsList() {
        firstLineAfterHeader_ = false;
        for (const Pending& p : pending_) Take(p.value, p.token, p.line);
        pending_.clear();
    }

    // ---- Taking numbers ---------------------------------------------------
    long long Taken() const { return static_cast<long long>(result_.samples.size()); }
    // The numbers to take: the count asked for, else all up to the maximum.
    int Wanted() const { return request_.count > 0 ? request_.count : request_.maxCount; }
    bool WholeFile() const { return request_.count == 0; }
    bool Taking() const { return Taken() < Wanted(); }
    // "; 4 numbers were asked for", or nothing when the whole file was.
    std::string AskedFor() const {
        return WholeFile() ? "" : "; " + Plural(request_.count, "number was", "numbers were") + " asked for";
    }

    void Take(double value, const std::string& token, long long line) {
        if (Done()) return;
        if (Taking()) {
            if (!std::isfinite(value)) {
                refusal_ = FileMessage(path_, "holds the value " + QuotedText(token) + " on line " +
                                                  std::to_string(line) +
                                                  "; a signal must hold finite numbers only");
                return;
            }
            result_.samples.push_back(value);
            tookOnLine_ = true;
        } else if (++beyond_ >= kMaxNumbersCountedBeyond) {
            stopped_ = true;
        }
    }

    // ---- The outcome ------------------------------------------------------
    SignalFile Finish() {
        // Under a header whose columns the lines match, the commas separate columns.
        if (!columns_ && decimalCommaLines_ > 0 && separatorCommaLines_ == 0 && !dotSeen_) {
            return Refusal(FileMessage(path_, "uses decimal commas: write 0.5, not 0,5"));
        }
        if (request_.channel != 0 && (!columns_ || request_.channel >= headerFields_)) {
            return Refusal(MissingChannelMessage(path_, columns_ ? headerFields_ : 1,
                                                 request_.channel, "column"));
        }
        if (Taking() && (!WholeFile() || Taken() == 0)) {
            return Refusal(FileMessage(
                path_, "holds " + Plural(Taken(), "number", "numbers") +
                           (columns_ ? " in column " + std::to_string(request_.channel) : "") +
                           AskedFor()));
        }
        result_.ok = true;
        if (headerLine_) result_.notes.push_back("header line skipped");
        if (columns_) {
            result_.notes.push_back("column " + std::to_string(request_.channel) + " of " +
                                    std::to_string(headerFields_));
        }
        if (beyond_ > 0) {
            const char* what = columns_ ? " rows" : " numbers";
            result_.partRead = "read " + std::to_string(Taken()) + " of " +
                               (beyond_ >= kMaxNumbersCountedBeyond ? "more than " : "") +
                               std::to_string(Taken() + beyond_) + what;
            result_.notes.push_back(result_.partRead);
        }
        return std::move(result_);
    }

    struct Pending {
        double value;
        std::string token;
        long long line;
    };

    const int fd_;
    const std::string& path_;
    const SignalFileRequest& request_;
    SignalFile result_;
    std::string refusal_;
    bool stopped_ = false;
    long long beyond_ = 0;

    std::string token_;
    long long line_ = 1;
    int fields_ = 0;
    bool inComment_ = false;
    bool sawBreak_ = false;
    bool controlSeen_ = false;
    bool tookOnLine_ = false;

    bool headerDecided_ = false;
    bool inHeader_ = false;
    bool headerLine_ = false;
    int headerFields_ = 0;
    bool firstLineAfterHeader_ = false;
    bool columns_ = false;
    std::vector<Pending> pending_;

    bool dotSeen_ = false;
    int commas_ = 0;
    int commasBetweenDigits_ = 0;
    int otherBreaks_ = 0;
    long long decimalCommaLines_ = 0;
    long long separatorCommaLines_ = 0;
};

}  // namespace

SignalFile ReadTextSignal(int fd, const std::string& path, const SignalFileRequest& request) {
    return TextSignalReader(fd, path, request).Run();
}
