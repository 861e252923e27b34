#include "kit/base/Text.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace kit::text {
namespace {
// Skips leading white space and reads an optional sign and digits; returns the digit run.
std::string_view leadingInteger(std::string_view s, bool& negative) {
    std::size_t i = 0;
    while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
    negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    std::size_t start = i;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i;
    return s.substr(start, i - start);
}
} // namespace

std::int64_t integerValue(std::string_view s) {
    bool neg = false;
    auto digits = leadingInteger(s, neg);
    std::uint64_t v = 0;
    for (char c : digits) {
        if (v > (UINT64_MAX - 9) / 10) { // saturate like the platform does
            return neg ? INT64_MIN : INT64_MAX;
        }
        v = v * 10 + std::uint64_t(c - '0');
    }
    if (!neg && v > std::uint64_t(INT64_MAX)) return INT64_MAX;
    if (neg && v > std::uint64_t(INT64_MAX) + 1) return INT64_MIN;
    return neg ? std::int64_t(0 - v) : std::int64_t(v);
}

std::int32_t intValue(std::string_view s) {
    auto v = integerValue(s);
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return std::int32_t(v);
}

double doubleValue(std::string_view s) {
    std::string copy(s);
    const char* p = copy.c_str();
    while (*p && std::isspace(static_cast<unsigned char>(*p))) ++p;
    // strtod also reads "inf", "nan" and hex; the platform reads only decimal numbers.
    std::size_t i = 0;
    std::string num;
    if (p[i] == '+' || p[i] == '-') num += p[i++];
    bool digits = false;
    while (std::isdigit(static_cast<unsigned char>(p[i]))) num += p[i++], digits = true;
    if (p[i] == '.') {
        num += p[i++];
        while (std::isdigit(static_cast<unsigned char>(p[i]))) num += p[i++], digits = true;
    }
    if (!digits) return 0;
    if (p[i] == 'e' || p[i] == 'E') {
        std::size_t j = i + 1;
        std::string exp = "e";
        if (p[j] == '+' || p[j] == '-') exp += p[j++];
        bool expDigits = false;
        while (std::isdigit(static_cast<unsigned char>(p[j]))) exp += p[j++], expDigits = true;
        if (expDigits) num += exp;
    }
    return std::strtod(num.c_str(), nullptr);
}

bool boolValue(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
    if (i >= s.size()) return false;
    char c = s[i];
    if (c == 'Y' || c == 'y' || c == 'T' || c == 't') return true;
    if (c == '+' || c == '-') ++i;
    while (i < s.size() && s[i] == '0') ++i;
    return i < s.size() && s[i] >= '1' && s[i] <= '9';
}

std::string shortestDouble(double d) {
    if (std::isnan(d)) return "nan";
    if (std::isinf(d)) return d > 0 ? "inf" : "-inf";
    if (d == std::floor(d) && std::fabs(d) < 1e15) return std::to_string(std::int64_t(d));
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, d);
    return std::string(buf, r.ptr);
}

} // namespace kit::text
