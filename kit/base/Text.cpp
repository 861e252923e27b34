/*
 * Parses numbers out of text, formats them, and walks UTF-8 by code point, by UTF-16 unit and by
 * composed sequence. decodeAt() is the one decoder: counting, cutting, trimming and conversion to
 * UTF-16 step through it, so they agree on where a character ends, and its length is at least 1,
 * so those loops advance. The prefix functions add up whole slices from composedSequences(), while
 * replaceUtf16Range() works on single code points. Functions returning string_view give slices of
 * their argument, which must outlive them. The code keeps no state between calls.
 */
#include "kit/base/Text.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>

namespace kit::text {
namespace {
// Skips leading white space and reads an optional sign and digits; returns the digit run.
std::string_view leadingInteger(std::string_view s, bool& negative) {
    std::size_t i = 0;
    while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i])))
        ++i;
    negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    std::size_t start = i;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])))
        ++i;
    return s.substr(start, i - start);
}
} // namespace

std::int64_t integerValue(std::string_view s) {
    bool neg = false;
    auto digits = leadingInteger(s, neg);
    std::uint64_t v = 0;
    for (char c : digits) {
        // Past this bound another digit could overflow: 1844674407370955160 * 10 + 9 still fits 64
        // unsigned bits, the next value up might not.
        if (v > (UINT64_MAX - 9) / 10) { // saturate like the platform does
            return neg ? INT64_MIN : INT64_MAX;
        }
        v = v * 10 + std::uint64_t(c - '0');
    }
    if (!neg && v > std::uint64_t(INT64_MAX)) return INT64_MAX;
    // The negative side reaches one further: a magnitude of exactly 2^63 passes, and 0 - v
    // converts to INT64_MIN without negating a signed value.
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
    // The copy adds a terminating null, where each scan below stops, so p[i] needs no bounds
    // check.
    std::string copy(s);
    const char* p = copy.c_str();
    while (*p && std::isspace(static_cast<unsigned char>(*p)))
        ++p;
    // strtod also reads "inf", "nan" and hex; the platform reads only decimal numbers.
    std::size_t i = 0;
    std::string num;
    if (p[i] == '+' || p[i] == '-') num += p[i++];
    bool digits = false;
    while (std::isdigit(static_cast<unsigned char>(p[i])))
        num += p[i++], digits = true;
    if (p[i] == '.') {
        num += p[i++];
        while (std::isdigit(static_cast<unsigned char>(p[i])))
            num += p[i++], digits = true;
    }
    if (!digits) return 0;
    if (p[i] == 'e' || p[i] == 'E') {
        // The exponent is collected apart and added only if it has digits, so "2e" and "2e+" read
        // as 2 and "2e3" as 2000.
        std::size_t j = i + 1;
        std::string exp = "e";
        if (p[j] == '+' || p[j] == '-') exp += p[j++];
        bool expDigits = false;
        while (std::isdigit(static_cast<unsigned char>(p[j])))
            exp += p[j++], expDigits = true;
        if (expDigits) num += exp;
    }
    return std::strtod(num.c_str(), nullptr);
}

bool boolValue(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i])))
        ++i;
    if (i >= s.size()) return false;
    char c = s[i];
    if (c == 'Y' || c == 'y' || c == 'T' || c == 't') return true;
    if (c == '+' || c == '-') ++i;
    // Leading zeros are skipped so that "007" is true, while "0" and "0.5" have no digit from 1 to
    // 9 next and are false.
    while (i < s.size() && s[i] == '0')
        ++i;
    return i < s.size() && s[i] >= '1' && s[i] <= '9';
}

std::string shortestDouble(double d) {
    if (std::isnan(d)) return "nan";
    if (std::isinf(d)) return d > 0 ? "inf" : "-inf";
    // Whole numbers below 1e15 in size print without point or exponent, and the bound keeps the
    // cast to int64_t in range. From there on to_chars picks the form, so 1e15 gives "1e+15".
    if (d == std::floor(d) && std::fabs(d) < 1e15) return std::to_string(std::int64_t(d));
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, d);
    return std::string(buf, r.ptr);
}

std::string vformat(const char* fmt, va_list args) {
    va_list copy;
    // vsnprintf uses up the list it is given, so the first pass runs on a copy and leaves args for
    // the second.
    va_copy(copy, args);
    char buf[256];
    int n = std::vsnprintf(buf, sizeof buf, fmt, copy);
    va_end(copy);
    if (n < 0) return {};
    if (std::size_t(n) < sizeof buf) return std::string(buf, std::size_t(n));
    std::string out(std::size_t(n) + 1, '\0');
    std::vsnprintf(out.data(), out.size(), fmt, args);
    out.resize(std::size_t(n));
    return out;
}

std::string format(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    std::string out = vformat(fmt, args);
    va_end(args);
    return out;
}

namespace {

struct Decoded {
    char32_t cp;
    std::size_t length;
};

// One code point at s[i]; a broken sequence is U+FFFD of one byte.
Decoded decodeAt(std::string_view s, std::size_t i) {
    auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char c = b(i);
    if (c < 0x80) return {c, 1};
    std::size_t n;
    char32_t cp;
    // C0, C1 and F5 to FF never start a well-formed sequence, and 80 to BF only continue one; they
    // all fall to the last branch.
    if (c >= 0xC2 && c <= 0xDF)
        n = 2, cp = c & 0x1F;
    else if (c >= 0xE0 && c <= 0xEF)
        n = 3, cp = c & 0x0F;
    else if (c >= 0xF0 && c <= 0xF4)
        n = 4, cp = c & 0x07;
    else
        return {0xFFFD, 1};
    if (i + n > s.size()) return {0xFFFD, 1};
    // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC. On a failure only the
    // lead byte is consumed, so the byte that broke the sequence is decoded afresh by the next
    // call.
    for (std::size_t k = 1; k < n; ++k) {
        if ((b(i + k) & 0xC0) != 0x80) return {0xFFFD, 1};
        cp = (cp << 6) | (b(i + k) & 0x3F);
    }
    // Refuses overlong forms (E0 80 80), values above U+10FFFF (F4 90 80 80) and encoded
    // surrogates (ED A0 80). The lead byte test already excluded two-byte overlongs.
    if ((n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
        (cp >= 0xD800 && cp <= 0xDFFF))
        return {0xFFFD, 1};
    return {cp, n};
}

std::size_t unitsOf(char32_t cp) {
    return cp >= 0x10000 ? 2 : 1;
}

// Code points that attach to the one before them.
bool isExtender(char32_t cp) {
    // U+20E3, the enclosing keycap, lies in the U+20D0 range; U+1F3FB to U+1F3FF are the skin
    // tones. ZWJ is not listed, because it also takes in the code point after it and
    // composedSequences() handles it separately.
    return (cp >= 0x0300 && cp <= 0x036F) || (cp >= 0x1AB0 && cp <= 0x1AFF) ||
           (cp >= 0x1DC0 && cp <= 0x1DFF) || (cp >= 0x20D0 && cp <= 0x20FF) ||
           (cp >= 0xFE20 && cp <= 0xFE2F) || (cp >= 0xFE00 && cp <= 0xFE0F) ||
           (cp >= 0xE0100 && cp <= 0xE01EF) || (cp >= 0x1F3FB && cp <= 0x1F3FF) ||
           (cp >= 0xE0020 && cp <= 0xE007F) || cp == 0x3099 || cp == 0x309A || cp == 0x200C;
}
bool isRegionalIndicator(char32_t cp) {
    return cp >= 0x1F1E6 && cp <= 0x1F1FF;
}
constexpr char32_t kZwj = 0x200D;

bool isUnicodeSpace(char32_t cp) {
    return cp == ' ' || (cp >= 0x09 && cp <= 0x0D) || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
           (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F || cp == 0x205F ||
           cp == 0x3000;
}

} // namespace

std::size_t validSequenceLength(std::string_view s, std::size_t i) {
    const auto d = decodeAt(s, i);
    return d.cp == 0xFFFD && d.length == 1 ? 0 : d.length; // a real U+FFFD is three bytes
}

std::string fromCodePoint(char32_t cp) {
    std::string out;
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
    return out;
}

std::vector<char32_t> codePoints(std::string_view s) {
    std::vector<char32_t> out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        auto d = decodeAt(s, i);
        out.push_back(d.cp);
        i += d.length;
    }
    return out;
}

std::u16string toUtf16(std::string_view s) {
    std::u16string out;
    out.reserve(s.size());
    for (char32_t cp : codePoints(s)) {
        if (cp >= 0x10000) {
            // U+1F600 becomes 0xF600 here, which splits into 0x3D and 0x200 and gives D83D DE00.
            cp -= 0x10000;
            out += char16_t(0xD800 + (cp >> 10));
            out += char16_t(0xDC00 + (cp & 0x3FF));
        } else {
            out += char16_t(cp);
        }
    }
    return out;
}

std::string fromUtf16(std::u16string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        char32_t u = s[i];
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
            out += fromCodePoint(0x10000 + ((u - 0xD800) << 10) + (char32_t(s[i + 1]) - 0xDC00));
            ++i;
        } else {
            out += fromCodePoint(u); // lone surrogates become U+FFFD there
        }
    }
    return out;
}

std::size_t utf16Length(std::string_view s) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < s.size();) {
        auto d = decodeAt(s, i);
        n += unitsOf(d.cp);
        i += d.length;
    }
    return n;
}

std::vector<std::string_view> composedSequences(std::string_view s) {
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < s.size()) {
        std::size_t start = i;
        auto first = decodeAt(s, i);
        i += first.length;
        if (first.cp == '\r' && i < s.size() && s[i] == '\n') {
            ++i;
        } else if (isRegionalIndicator(first.cp) && i < s.size() && isRegionalIndicator(decodeAt(s, i).cp)) {
            // Regional indicators go in pairs, so four in a row make two flags; an odd one left
            // over goes through the branch below like an ordinary base.
            i += decodeAt(s, i).length;
        } else if (first.cp != '\n' && first.cp != '\r') {
            while (i < s.size()) {
                auto next = decodeAt(s, i);
                if (isExtender(next.cp)) {
                    i += next.length;
                } else if (next.cp == kZwj) {
                    i += next.length;
                    // The loop goes on after the joined code point, so man, ZWJ, woman, ZWJ, girl
                    // is one slice of five code points.
                    if (i < s.size()) i += decodeAt(s, i).length; // the joined emoji
                } else {
                    break;
                }
            }
        }
        out.push_back(s.substr(start, i - start));
    }
    return out;
}

std::string_view prefixUtf16(std::string_view s, std::size_t maxUnits) {
    std::size_t units = 0, end = 0;
    for (auto seq : composedSequences(s)) {
        std::size_t n = utf16Length(seq);
        // Stops at the first sequence that doesn't fit, even if a later one would: "a", an emoji
        // of two units and "b" cut to 2 units give "a".
        if (units + n > maxUnits) break;
        units += n;
        end += seq.size();
    }
    return s.substr(0, end);
}

std::string_view prefixBytes(std::string_view s, std::size_t maxBytes) {
    std::size_t end = 0;
    for (auto seq : composedSequences(s)) {
        if (end + seq.size() > maxBytes) break;
        end += seq.size();
    }
    return s.substr(0, end);
}

std::string replaceUtf16Range(std::string_view s, std::size_t location, std::size_t length,
                              std::string_view replacement) {
    // The sum is capped instead of wrapping, so a huge length reaches to the end of the text.
    std::size_t endUnit = length > std::numeric_limits<std::size_t>::max() - location
                              ? std::numeric_limits<std::size_t>::max()
                              : location + length;
    std::size_t from = s.size(), to = s.size();
    bool fromSet = false;
    std::size_t units = 0;
    for (std::size_t i = 0; i < s.size();) {
        auto d = decodeAt(s, i);
        std::size_t next = units + unitsOf(d.cp);
        // A boundary inside a surrogate pair takes the whole character.
        if (!fromSet && next > location) from = i, fromSet = true;
        // In "a", a four-byte emoji and "b", location 2 with length 1 starts inside the emoji's
        // pair: from is byte 1, to is byte 5, and the whole emoji is replaced.
        if (units >= endUnit) {
            to = i;
            break;
        }
        units = next;
        i += d.length;
    }
    // An empty range only inserts. Without this, a location inside a surrogate pair would remove
    // the whole character.
    if (length == 0 || to < from) to = from;
    std::string out(s.substr(0, from));
    out += replacement;
    out += s.substr(to);
    return out;
}

bool hasPrefix(std::string_view s, std::string_view prefix) {
    return s.substr(0, prefix.size()) == prefix;
}

bool hasSuffix(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

std::string replaceAll(std::string_view s, std::string_view from, std::string_view to) {
    // An empty `from` would match at pos each time without moving it on, and the loop would not
    // end.
    if (from.empty()) return std::string(s);
    std::string out;
    out.reserve(s.size());
    std::size_t pos = 0;
    for (;;) {
        auto hit = s.find(from, pos);
        if (hit == std::string_view::npos) break;
        out.append(s.substr(pos, hit - pos));
        out.append(to);
        pos = hit + from.size();
    }
    out.append(s.substr(pos));
    return out;
}

std::string_view trim(std::string_view s) {
    std::size_t begin = 0;
    while (begin < s.size()) {
        auto d = decodeAt(s, begin);
        if (!isUnicodeSpace(d.cp)) break;
        begin += d.length;
    }
    // The end is found going forward, because decodeAt() reads a sequence from its lead byte: end
    // moves past each non-space, so inner spaces stay and trailing ones fall off. All-space text
    // leaves end at begin, an empty slice.
    std::size_t end = begin, i = begin;
    while (i < s.size()) {
        auto d = decodeAt(s, i);
        i += d.length;
        if (!isUnicodeSpace(d.cp)) end = i;
    }
    return s.substr(begin, end - begin);
}

std::vector<std::string> split(std::string_view s, char separator) {
    std::vector<std::string> out;
    std::size_t pos = 0;
    for (;;) {
        auto hit = s.find(separator, pos);
        if (hit == std::string_view::npos) {
            // The rest is added even when empty, so there is at least one part: "" gives one empty
            // text, and "a." split at '.' gives "a" and "".
            out.emplace_back(s.substr(pos));
            return out;
        }
        out.emplace_back(s.substr(pos, hit - pos));
        pos = hit + 1;
    }
}

bool codePointLess(std::string_view a, std::string_view b) {
    // UTF-8 byte order is code-point order when bytes compare unsigned.
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
    });
}

void sortByCodePoint(std::vector<std::string>& keys) {
    std::sort(keys.begin(), keys.end(),
              [](const std::string& a, const std::string& b) { return codePointLess(a, b); });
}

int compareVersions(std::string_view a, std::string_view b) {
    auto pa = split(a, '.'), pb = split(b, '.');
    std::size_t n = std::max(pa.size(), pb.size());
    for (std::size_t i = 0; i < n; ++i) {
        // integerValue() reads only leading digits, so "1.2b3" compares as 1.2 and a part without
        // digits counts as 0.
        std::int64_t x = i < pa.size() ? integerValue(pa[i]) : 0;
        std::int64_t y = i < pb.size() ? integerValue(pb[i]) : 0;
        if (x != y) return x < y ? -1 : 1;
    }
    return 0;
}

std::int64_t toInt64(double d) {
    if (std::isnan(d)) return 0;
    // This literal rounds to 2^63 as a double, which int64_t can't hold, so the test has to
    // include equality: casting an out-of-range double is undefined.
    if (d >= 9223372036854775807.0) return std::numeric_limits<std::int64_t>::max();
    if (d <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
    return std::int64_t(d);
}

std::int32_t toInt32(double d) {
    if (std::isnan(d)) return 0;
    if (d >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
    if (d <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
    return std::int32_t(d);
}

} // namespace kit::text
