/*
 * Checks the JSON reader, the writer and the string escaper against exact texts and values. The
 * reader is strict: it takes one complete value or returns nothing with a reason. The writer
 * always has an answer, so values that JSON cannot hold become null or another kind, and such
 * values do not survive being written and read again.
 */
#include "kit/base/Json.h"

#include "ValuePrint.h"

#include <gtest/gtest.h>

#include <cmath>

using kit::Value;
namespace json = kit::json;

// Among the refused are trailing commas, comments, leading zeros, text after the value, a number
// too large for a double, and bytes that are not valid UTF-8.
TEST(Json, StrictReaderRefusesWhatIsNotExactlyOneValue) {
    const char* bad[] = {
        "",      " ",          "{\"a\":1} x", "{'a':1}", "NaN",          "[1,]",      "{\"a\":1,}",
        "01",    "[Infinity]", "// c\n1",     "\"\\x\"", "[1 2]",        "{\"a\" 1}", "tru",
        "1e999", "\"a",        "{\"a\":1}}",  "\xff",    "\"\xc3\x28\"", "[",         "nul",
    };
    for (const char* text : bad) {
        std::string error;
        EXPECT_FALSE(json::parse(std::string_view(text), &error).has_value()) << text;
        EXPECT_FALSE(error.empty()) << text;
    }
}

TEST(Json, AnyTopLevelValue) {
    struct Case {
        const char* text;
        Value expected;
    } cases[] = {
        {"1", Value(1)},
        {" -2.5 ", Value(-2.5)},
        {"true", Value(true)},
        {"null", Value::null()},
        {"\"文字\"", Value("文字")},
        {"[]", Value(kit::Array{})},
        {"{}", Value(kit::Dictionary{})},
        {"\"\\u4e2d\\ud83d\\ude00\"", Value("中😀")},
    };
    for (auto& c : cases)
        EXPECT_EQ(json::parse(std::string_view(c.text)), c.expected) << c.text;
}

// A number is an integer only when written without fraction or exponent and when it fits 64 signed
// bits. So 1.0 and 2e3 are doubles, and 9223372036854775808, one past the largest integer, becomes
// a double too.
TEST(Json, IntegersStayIntegersWhileTheyFit) {
    auto v = json::parse(std::string_view(
        R"([9223372036854775807, -9223372036854775808, 9223372036854775808, 1.0, 2e3, 3, 18446744073709551616])"));
    ASSERT_TRUE(v);
    auto& a = *v->array();
    EXPECT_EQ(a[0], Value(std::int64_t(INT64_MAX)));
    EXPECT_EQ(a[1], Value(std::int64_t(INT64_MIN)));
    EXPECT_TRUE(a[2].isDouble());
    EXPECT_DOUBLE_EQ(*a[2].number(), 9223372036854775808.0);
    EXPECT_TRUE(a[3].isDouble());
    EXPECT_TRUE(a[4].isDouble());
    EXPECT_TRUE(a[5].isInt());
    EXPECT_TRUE(a[6].isDouble());
}

TEST(Json, NullMarkerIsKeptAndDistinctFromMissing) {
    auto v = json::parse(std::string_view(R"({"num":1,"data":null})"));
    ASSERT_TRUE(v);
    // find gives a pointer to the null marker for "data" but a null pointer for the absent "list",
    // so callers can tell the two apart.
    ASSERT_NE(v->find("data"), nullptr);
    EXPECT_TRUE(v->find("data")->isNull());
    EXPECT_EQ(v->find("list"), nullptr);
    EXPECT_TRUE(v->find("num")->isNumber());
    auto text = json::parse(std::string_view(R"({"num":"1"})"));
    EXPECT_FALSE(text->find("num")->isNumber());
}

TEST(Json, BytesAreReadLikeText) {
    std::string s = R"({"a":[1,"二"]})";
    EXPECT_EQ(json::parse(kit::Data(s.begin(), s.end())), json::parse(std::string_view(s)));
    // No bytes are refused just as empty text is.
    EXPECT_FALSE(json::parse(kit::Data{}).has_value());
}

// Keys come out sorted, not in the order they were set: "url" is set first and written near the
// end.
TEST(Json, WriterIsCompactAndLeavesSlashAndCjkAlone) {
    Value v;
    v["url"] = "http://a.b/c?d=1";
    v["title"] = "中文标题 😀";
    v["int"] = 245000;
    v["double"] = 197.9;
    v["yes"] = true;
    v["none"] = Value::null();
    v["list"] = kit::Array{Value(1), Value("x")};
    std::string out = json::write(v);
    EXPECT_EQ(
        out,
        R"({"double":197.9,"int":245000,"list":[1,"x"],"none":null,"title":"中文标题 😀","url":"http://a.b/c?d=1","yes":true})");
    EXPECT_EQ(json::parse(std::string_view(out)), v);
}

// 3.0 is written as "3", which reads back as an integer. NaN and infinity become null, bytes
// become padded base64, a date becomes its seconds, and a foreign object becomes null.
TEST(Json, WriterNumbersAndOddKinds) {
    struct Case {
        Value v;
        const char* expected;
    } cases[] = {
        {Value(0.1), "0.1"},
        {Value(3.0), "3"},
        {Value(-0.000001), "-1e-06"},
        {Value(1e21), "1e+21"},
        {Value(std::nan("")), "null"},
        {Value(INFINITY), "null"},
        {Value(std::int64_t(INT64_MIN)), "-9223372036854775808"},
        {Value(kit::Data{'h', 'i', '!'}), "\"aGkh\""},
        {Value(kit::Data{'h', 'i'}), "\"aGk=\""},
        {Value(kit::Date{1.5}), "1.5"},
        {Value(std::make_shared<int>(1)), "null"},
    };
    for (auto& c : cases)
        EXPECT_EQ(json::write(c.v), c.expected);
    // Exact equality on purpose: the digits written must be enough to give back the very same
    // double.
    for (double d : {0.1, 1.0 / 3, 197.9, 1e-300, 123456789.125})
        EXPECT_EQ(json::parse(json::write(Value(d)))->doubleValue(), d);
}

// The result has no surrounding quotes. Each byte that is not part of valid UTF-8 becomes one
// U+FFFD, so a cut four-byte emoji with three bytes left gives three of them. The string with a
// NUL inside needs its length of 5, as the plain constructor would stop at the NUL.
TEST(Json, StringEscaping) {
    struct Case {
        std::string in;
        std::string out;
    } cases[] = {
        {"a\"b\\c", "a\\\"b\\\\c"},
        {"a/b", "a/b"},
        {"line\nnext\ttab\r", "line\\nnext\\ttab\\r"},
        {std::string("nul\0x", 5), "nul\\u0000x"},
        {"\x01\x1f", "\\u0001\\u001f"},
        {"中文", "中文"},
        {"bad\xff", "bad\xef\xbf\xbd"},
        {"\xef\xbf\xbd", "\xef\xbf\xbd"}, // a real U+FFFD stays one
        {"\xed\xa0\x80", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"}, // a surrogate: three broken bytes
        {"\xf0\x9f\x98", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"}, // a cut emoji
        {"\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80"},
    };
    for (auto& c : cases)
        EXPECT_EQ(json::escapeString(c.in), c.out);
}

// The unclosed brackets are invalid anyway; what counts is that the reader returns instead of
// running out of stack. A hundred levels must still be read.
TEST(Json, DeepNestingIsRefusedNotACrash) {
    std::string deep(100000, '[');
    EXPECT_FALSE(json::parse(std::string_view(deep)).has_value());
    std::string ok = std::string(100, '[') + std::string(100, ']');
    EXPECT_TRUE(json::parse(std::string_view(ok)).has_value());
}

TEST(Json, RepeatedKeyKeepsTheLastValue) {
    EXPECT_EQ(json::parse(std::string_view(R"({"a":1,"a":2})")), Value(kit::Dictionary{{"a", Value(2)}}));
}
