#pragma once
// Text helpers with the semantics the app relies on. Text is UTF-8; where the app
// counts characters it counts UTF-16 units and never cuts inside a character.

#include <cstdarg>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kit::text {

// Leading-number parsing: leading white space, optional sign, leading digits; 0 when none.
[[nodiscard]] std::int32_t intValue(std::string_view s);
[[nodiscard]] std::int64_t integerValue(std::string_view s);
[[nodiscard]] double doubleValue(std::string_view s);
// "Y", "y", "T", "t", or a leading non-zero digit (after white space and sign) -> true.
[[nodiscard]] bool boolValue(std::string_view s);

// Shortest text that reads back as the same double ("0.1", "197.9", "3").
[[nodiscard]] std::string shortestDouble(double d);

// printf-style formatting into a std::string ("%02d", "%.1f", "%02X", "%d％"). There is no
// "%@": pass texts as "%s" with .c_str().
[[nodiscard]] std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
[[nodiscard]] std::string vformat(const char* fmt, va_list args) __attribute__((format(printf, 1, 0)));

// ---- Characters. Broken UTF-8 bytes count as one U+FFFD each.

// The code points of `s`, in order.
[[nodiscard]] std::vector<char32_t> codePoints(std::string_view s);
[[nodiscard]] std::u16string toUtf16(std::string_view s);
// Unpaired surrogates become U+FFFD.
[[nodiscard]] std::string fromUtf16(std::u16string_view s);
[[nodiscard]] std::string fromCodePoint(char32_t cp);
// Bytes of the well-formed UTF-8 sequence that starts at s[i] (i < s.size()), or 0 where the
// bytes there are broken.
[[nodiscard]] std::size_t validSequenceLength(std::string_view s, std::size_t i);

// Length in UTF-16 units: the platform's "length" of a text.
[[nodiscard]] std::size_t utf16Length(std::string_view s);

// The composed character sequences of `s` (what a reader sees as one character: a base
// with its combining marks, variation selectors, skin tones and keycap; emoji joined by
// ZWJ; a pair of regional indicators; CR LF), as slices of `s`.
[[nodiscard]] std::vector<std::string_view> composedSequences(std::string_view s);

// The longest prefix of `s` of at most `maxUnits` UTF-16 units that ends on a composed
// sequence boundary (never inside a character, an emoji or a combining sequence).
[[nodiscard]] std::string_view prefixUtf16(std::string_view s, std::size_t maxUnits);
// The longest prefix of at most `maxBytes` bytes that ends on a composed sequence boundary
// (for limits counted in bytes, such as analytics attribute values).
[[nodiscard]] std::string_view prefixBytes(std::string_view s, std::size_t maxBytes);
// `s` with the UTF-16 range [location, location + length) replaced by `replacement`; the
// range is clamped to the text and widened to whole code points.
[[nodiscard]] std::string replaceUtf16Range(std::string_view s, std::size_t location, std::size_t length,
                                            std::string_view replacement);

// ---- Text operations.

[[nodiscard]] bool hasPrefix(std::string_view s, std::string_view prefix);
[[nodiscard]] bool hasSuffix(std::string_view s, std::string_view suffix);
// Every occurrence of `from` (non-empty) replaced by `to`, left to right, without rescanning.
[[nodiscard]] std::string replaceAll(std::string_view s, std::string_view from, std::string_view to);
// Leading and trailing white space and line breaks removed (ASCII and the Unicode spaces
// U+00A0, U+1680, U+2000-U+200A, U+2028, U+2029, U+202F, U+205F, U+3000, U+0085).
[[nodiscard]] std::string_view trim(std::string_view s);
[[nodiscard]] std::vector<std::string> split(std::string_view s, char separator);

// Case-sensitive ordering by code point (byte order of UTF-8).
[[nodiscard]] bool codePointLess(std::string_view a, std::string_view b);
void sortByCodePoint(std::vector<std::string>& keys);

// Numeric version comparison: dot-separated parts compared as numbers, missing parts
// are 0 ("10.0" > "7.0", "7" == "7.0.0", "5.1.1" > "5.1"). Returns -1, 0 or 1.
[[nodiscard]] int compareVersions(std::string_view a, std::string_view b);

// ---- Numbers that may be NaN or infinite.

// Truncation toward zero, clamped to the type's range; NaN gives 0.
[[nodiscard]] std::int64_t toInt64(double d);
[[nodiscard]] std::int32_t toInt32(double d);

} // namespace kit::text
