// Number options checked before CLI11 converts them.
#include "app/number_options.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "signal/files/signal_reader.h"

std::string CompactNumber(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.7g", v);
    return text;
}

namespace {

// The whole text as one number (a sign, digits, a point, an exponent; "inf"
// and "nan" too), else false.
bool WholeNumber(const std::string& text, double* value) {
    if (text.empty() || std::isspace(static_cast<unsigned char>(text[0]))) return false;
    char* end = nullptr;
    *value = std::strtod(text.c_str(), &end);
    return end == text.c_str() + text.size();
}

bool WholeInteger(const std::string& text, long long* value) {
    const char* begin = text.c_str() + (text.size() > 1 && text[0] == '+' ? 1 : 0);
    const char* end = text.c_str() + text.size();
    const auto [ptr, ec] = std::from_chars(begin, end, *value);
    return ec == std::errc() && ptr == end;
}

// A number option's check, before CLI11 converts it: a number, finite, within
// [low, high] (whole when integer). The value is shown quoted, as the user
// may have typed anything.
}  // namespace

CLI::Validator NumberIn(double low, double high, bool integer) {
    const std::string range = "[" + CompactNumber(low) + " - " + CompactNumber(high) + "]";
    return CLI::Validator(
        [=](std::string& text) -> std::string {
            double value = 0;
            if (integer) {
                long long whole = 0;
                if (!WholeInteger(text, &whole)) {
                    return QuotedText(text) + " is not a whole number";
                }
                value = static_cast<double>(whole);
            } else if (!WholeNumber(text, &value)) {
                return QuotedText(text) + " is not a number";
            } else if (!std::isfinite(value)) {
                return QuotedText(text) + " is not a finite number";
            }
            if (value < low || value > high) {
                return QuotedText(text) + " is outside " + range;
            }
            return "";
        },
        std::string(integer ? "INT" : "FLOAT") + " in " + range);
}

CLI::Validator PowerOfTwoIn(int low, int high) {
    return CLI::Validator(
        [=](std::string& text) -> std::string {
            long long value = 0;
            if (!WholeInteger(text, &value) || value < low || value > high ||
                (value & (value - 1)) != 0) {
                return QuotedText(text) + " is not a power of two from " + std::to_string(low) +
                       " to " + std::to_string(high);
            }
            return "";
        },
        "a power of two in [" + std::to_string(low) + " - " + std::to_string(high) + "]");
}
