/*
 * Pins down the text helpers, which take UTF-8 strings but often count and cut in UTF-16 units.
 * Most tests run a table of inputs and expected results, using shared emoji and combining
 * sequences to show that a character made of several code points is not split. The rest covers
 * printf-style formatting, version comparison, sorting, small string operations and number casts
 * that must not overflow.
 */
#include "kit/base/Text.h"

#include <gtest/gtest.h>

#include <cmath>

namespace text = kit::text;

// Emoji and sequences used below, spelled out so the test reads unambiguously.
static const std::string kGrin = "\xF0\x9F\x98\x80";                      // U+1F600
// Two emoji joined by U+200D count as one character to the reader but take 2 + 1 + 2 = 5 UTF-16
// units.
static const std::string kFamily = kGrin + "\xE2\x80\x8D" + kGrin;        // ZWJ sequence
static const std::string kThumbTone = "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD"; // U+1F44D U+1F3FD
static const std::string kKeycap = "1\xEF\xB8\x8F\xE2\x83\xA3";           // 1 FE0F 20E3
static const std::string kFlag = "\xF0\x9F\x87\xA8\xF0\x9F\x87\xB3";      // regional C N
static const std::string kEAcute = "e\xCC\x81";                           // e + U+0301

TEST(Text, Utf16Length) {
    // An emoji outside the basic plane takes two units. A stray byte such as FF, or a lead byte
    // with nothing after it, counts as one unit, the same as a replacement character.
    struct Case {
        std::string s;
        std::size_t units;
    } cases[] = {
        {"", 0},      {"abc", 3},   {"中文", 2},  {kGrin, 2}, {"a" + kGrin + "b", 4},
        {kEAcute, 2}, {kFamily, 5}, {kKeycap, 3}, {kFlag, 4}, {"\xff", 1},
        {"\xC3", 1},
    };
    for (auto& c : cases)
        EXPECT_EQ(text::utf16Length(c.s), c.units) << c.s;
}

TEST(Text, Utf16RoundTrip) {
    std::string s = "aé中" + kGrin;
    auto u = text::toUtf16(s);
    // One unit each for a, é and 中, and two for the emoji.
    EXPECT_EQ(u.size(), 5u);
    EXPECT_EQ(text::fromUtf16(u), s);
    // Half of a surrogate pair has no UTF-8 form, so it turns into U+FFFD.
    EXPECT_EQ(text::fromUtf16(std::u16string(1, char16_t(0xD83D))), "\xEF\xBF\xBD");
    EXPECT_EQ(text::codePoints("a中"), (std::vector<char32_t>{U'a', U'中'}));
}

TEST(Text, ComposedSequences) {
    // Neighbouring sequences must not merge: the plain emoji stays apart from the joined one that
    // follows it, and "\r\n" counts as a single sequence.
    std::string s = "a" + kEAcute + "中" + kGrin + kFamily + kThumbTone + kKeycap + kFlag + "\r\n" + "z";
    auto seqs = text::composedSequences(s);
    std::vector<std::string> got(seqs.begin(), seqs.end());
    EXPECT_EQ(got, (std::vector<std::string>{"a", kEAcute, "中", kGrin, kFamily, kThumbTone, kKeycap, kFlag,
                                             "\r\n", "z"}));
}

TEST(Text, PrefixNeverCutsACharacter) {
    // The limit is in UTF-16 units, and a sequence that doesn't fit is left out whole. "x" plus
    // the five-unit family needs 6, so a limit of 5 gives just "x". Two flags take 8 units, so a
    // limit of 6 falls back to one flag of 4.
    struct Case {
        std::string s;
        std::size_t max;
        std::string expected;
    } cases[] = {
        {"abcdef", 3, "abc"},
        {"abc", 10, "abc"},
        {"中文歌曲", 2, "中文"},
        {"ab" + kGrin, 3, "ab"},
        {"ab" + kGrin, 4, "ab" + kGrin},
        {kGrin + kGrin, 3, kGrin},
        {"a" + kEAcute, 2, "a"},
        {"x" + kFamily, 5, "x"},
        {"x" + kFamily, 6, "x" + kFamily},
        {kFlag + kFlag, 6, kFlag},
        {"abc", 0, ""},
    };
    for (auto& c : cases)
        EXPECT_EQ(text::prefixUtf16(c.s, c.max), c.expected) << c.s << " " << c.max;
}

TEST(Text, BytePrefixNeverCutsACharacter) {
    // Here the limit is in bytes. Each of these characters takes three, so five bytes have room
    // for only the first.
    EXPECT_EQ(text::prefixBytes("中文", 5), "中");
    EXPECT_EQ(text::prefixBytes("ab" + kGrin, 5), "ab");
    EXPECT_EQ(text::prefixBytes("abc", 256), "abc");
}

TEST(Text, ReplaceUtf16Range) {
    // A location past the end is pulled back to it, so replacing at 10 in "abc" appends. In "a",
    // emoji, "b" the emoji fills units 1 and 2, and a range touching either one removes both.
    struct Case {
        std::string s;
        std::size_t location, length;
        std::string with, expected;
    } cases[] =
        {
            {"abcdef", 1, 2, "XY", "aXYdef"},    {"abc", 3, 0, "d", "abcd"},
            {"abc", 10, 5, "d", "abcd"},         {"中文", 1, 1, "国", "中国"},
            {"a" + kGrin + "b", 2, 1, "", "ab"}, // inside the pair: the whole emoji goes
            {"a" + kGrin + "b", 1, 1, "", "ab"}, {"a" + kGrin + "b", 1, 2, "", "ab"},
            {"abc", 0, 0, "x", "xabc"},
        };
    for (auto& c : cases)
        EXPECT_EQ(text::replaceUtf16Range(c.s, c.location, c.length, c.with), c.expected) << c.s;
}

TEST(Text, Format) {
    EXPECT_EQ(text::format("%02d:%02d:%02d", 1, 2, 3), "01:02:03");
    // 3.25 is exact in binary, so this is a true tie and rounds to the even digit, giving 3.2 and
    // not 3.3.
    EXPECT_EQ(text::format("%.1f", 3.25), "3.2");
    EXPECT_EQ(text::format("%f", 197.9), "197.900000");
    EXPECT_EQ(text::format("%lf", 197.9), "197.900000");
    EXPECT_EQ(text::format("%02X", 10), "0A");
    // The full-width percent sign is ordinary text and starts no conversion.
    EXPECT_EQ(text::format("%d％", 45), "45％");
    EXPECT_EQ(text::format("与“%s”相关的共%d首", "歌", 3), "与“歌”相关的共3首");
    // Long enough to show that the result isn't cut to a small fixed buffer.
    std::string longText(1000, 'x');
    EXPECT_EQ(text::format("[%s]", longText.c_str()), "[" + longText + "]");
}

TEST(Text, VersionComparison) {
    // Parts compare as numbers, so 12.10 is above 12.9. Missing parts count as zero, which makes
    // "7" equal "7.0.0", and the letter in "7.0b" is ignored.
    struct Case {
        const char *a, *b;
        int expected;
    } cases[] = {
        {"10.0", "7.0", 1},  {"7.0", "7.0", 0}, {"7.1", "7.0", 1}, {"6.1.3", "7.0", -1}, {"7", "7.0.0", 0},
        {"5.1.1", "5.1", 1}, {"8.0", "10", -1}, {"", "0", 0},      {"7.0b", "7.0", 0},   {"12.10", "12.9", 1},
    };
    for (auto& c : cases)
        EXPECT_EQ(text::compareVersions(c.a, c.b), c.expected) << c.a << " vs " << c.b;
}

TEST(Text, CodePointSortIsCaseSensitive) {
    std::vector<std::string> keys = {"type", "Type", "app_type", "_t", "中", "a", "client_info", "Z", "é"};
    text::sortByCodePoint(keys);
    // Byte values decide the order: Z is 5A, the underscore 5F and a is 61, so capitals come first
    // and the underscore falls between the cases.
    EXPECT_EQ(keys, (std::vector<std::string>{"Type", "Z", "_t", "a", "app_type", "client_info", "type", "é",
                                              "中"}));
}

TEST(Text, SmallOperations) {
    EXPECT_TRUE(text::hasPrefix("<html><body>", "<html>"));
    EXPECT_FALSE(text::hasPrefix("<htm", "<html>"));
    EXPECT_TRUE(text::hasSuffix("a.mp4", ".mp4"));
    EXPECT_EQ(text::replaceAll("a.b.c", ".", "_"), "a_b_c");
    // Inserted text is not searched again; otherwise replacing "a" with "aa" would never finish.
    EXPECT_EQ(text::replaceAll("aaa", "a", "aa"), "aaaaaa");
    // An empty search text matches nothing and leaves the input as it is.
    EXPECT_EQ(text::replaceAll("abc", "", "x"), "abc");
    // The bytes E3 80 80 are the ideographic space, trimmed like an ASCII one, while the space
    // between the characters stays.
    EXPECT_EQ(text::trim(" \t\n 中 文\r\n\xE3\x80\x80"), "中 文");
    EXPECT_EQ(text::trim("   "), "");
    EXPECT_EQ(text::split("a,,b", ','), (std::vector<std::string>{"a", "", "b"}));
}

TEST(Text, SafeIntegerCasts) {
    // A plain C++ cast of NaN or an out-of-range double is undefined, so these helpers give 0 for
    // NaN and the nearest limit for values too large. In-range values lose their fraction towards
    // zero.
    EXPECT_EQ(text::toInt32(NAN), 0);
    EXPECT_EQ(text::toInt32(INFINITY), INT32_MAX);
    EXPECT_EQ(text::toInt32(-INFINITY), INT32_MIN);
    EXPECT_EQ(text::toInt32(-2.9), -2);
    EXPECT_EQ(text::toInt64(1e300), INT64_MAX);
    EXPECT_EQ(text::toInt64(75.9), 75);
}
