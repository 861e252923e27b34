/*
 * Fixes how a Value converts between texts, numbers and booleans, and how it tells a null marker
 * from a missing value. The two large tables are the reference for conversions: odd input gives a
 * fallback such as 0 or an empty optional. The remaining tests cover number kinds, dictionary
 * lookup, parameter lists that end early, and wrapped objects compared by identity.
 */
#include "kit/base/Value.h"

#include "ValuePrint.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using kit::Value;

TEST(Value, TextFormOfValues) {
    struct Case {
        Value v;
        // An empty optional means the value has no text form, which differs from the empty text
        // that Value("") gives. 9007199254740993 is 2^53 + 1, which a double can't hold, so a
        // detour through double would print a different last digit.
        std::optional<std::string> expected;
    } cases[] = {
        {Value("abc"), "abc"},
        {Value(12), "12"},
        {Value(3.0), "3"},
        {Value(0.1), "0.1"},
        {Value(197.9), "197.9"},
        {Value(true), "1"},
        {Value(false), "0"},
        {Value(), std::nullopt},
        {Value(kit::Array{}), std::nullopt},
        {Value(-7), "-7"},
        {Value(""), ""},
        {Value(kit::Dictionary{}), std::nullopt},
        {Value(std::int64_t(9007199254740993)), "9007199254740993"},
    };
    for (auto& c : cases)
        EXPECT_EQ(c.v.stringWithObject(), c.expected) << kit::json::write(c.v);
}

TEST(Value, NumberConversionsOfTextsAndNumbers) {
    // Texts are read as far as they make sense and the rest is ignored, so "12abc" is 12. "
    // -0.5e1x" is 0 as an integer, which stops at the point, but -5 as a double, which takes the
    // exponent. Amounts out of range stop at the limits of the type. The text "nan" is 0 and
    // false, while a NaN number stays NaN and is true.
    struct Case {
        Value v;
        std::int32_t intValue;
        std::int64_t integerValue;
        double doubleValue;
        bool boolValue;
    } cases[] = {
        {Value("12abc"), 12, 12, 12, true},
        {Value("abc"), 0, 0, 0, false},
        {Value(" 7"), 7, 7, 7, true},
        {Value("-3"), -3, -3, -3, true},
        {Value("+4"), 4, 4, 4, true},
        {Value("245000"), 245000, 245000, 245000, true},
        {Value("75.9"), 75, 75, 75.9, true},
        {Value("  -0.5e1x"), 0, 0, -5, false},
        {Value(""), 0, 0, 0, false},
        {Value("Yes"), 0, 0, 0, true},
        {Value("true"), 0, 0, 0, true},
        {Value("no"), 0, 0, 0, false},
        {Value("007"), 7, 7, 7, true},
        {Value("3000000000"), INT32_MAX, 3000000000LL, 3e9, true},
        {Value("-3000000000"), INT32_MIN, -3000000000LL, -3e9, true},
        {Value("99999999999999999999"), INT32_MAX, INT64_MAX, 1e20, true},
        {Value("nan"), 0, 0, 0, false},
        {Value("inf"), 0, 0, 0, false},
        {Value(42), 42, 42, 42, true},
        {Value(-2.7), -2, -2, -2.7, true},
        {Value(true), 1, 1, 1, true},
        {Value(false), 0, 0, 0, false},
        {Value(1e30), INT32_MAX, INT64_MAX, 1e30, true},
        {Value(std::nan("")), 0, 0, std::nan(""), true},
        {Value(), 0, 0, 0, false},
        {Value(kit::Array{Value(1)}), 0, 0, 0, false},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(kit::json::write(c.v));
        EXPECT_EQ(c.v.intValue(), c.intValue);
        EXPECT_EQ(c.v.integerValue(), c.integerValue);
        // NaN is unequal even to itself, so it needs its own check.
        if (std::isnan(c.doubleValue))
            EXPECT_TRUE(std::isnan(c.v.doubleValue()));
        else
            EXPECT_DOUBLE_EQ(c.v.doubleValue(), c.doubleValue);
        EXPECT_EQ(c.v.boolValue(), c.boolValue);
    }
}

TEST(Value, OnlyJsonNumbersAndBooleansAreNumbers) {
    EXPECT_TRUE(Value(1).isNumber());
    EXPECT_TRUE(Value(1.5).isNumber());
    EXPECT_TRUE(Value(false).isNumber());
    EXPECT_FALSE(Value("1").isNumber());
    EXPECT_FALSE(Value().isNumber());
    // A date holds a number of seconds inside but doesn't count as a number.
    EXPECT_FALSE(Value(kit::Date{1}).isNumber());
}

TEST(Value, NullMarkerIsNotMissing) {
    Value d;
    d["present"] = Value::null();
    // Asserted, not just expected, because the next line dereferences the pointer.
    ASSERT_NE(d.find("present"), nullptr);
    EXPECT_TRUE(d.find("present")->isNull());
    EXPECT_EQ(d.find("absent"), nullptr);
    // Looking up a key in something that isn't a dictionary finds nothing instead of failing.
    EXPECT_EQ(Value("text").find("x"), nullptr);
    EXPECT_TRUE(d.answersCount());
    EXPECT_EQ(d.count(), 1u);
}

TEST(Value, ParamsStopAtTheFirstMissingValue) {
    // The null marker for b is a real value and is kept. The empty optional for c ends the list,
    // so d is lost although it has a value.
    kit::Params p{{"a", Value(1)}, {"b", Value::null()}, {"c", std::nullopt}, {"d", Value(4)}};
    EXPECT_EQ(p.keys(), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(p.dictionary().size(), 2u);
}

TEST(Value, ObjectsCompareByIdentity) {
    auto a = std::make_shared<int>(1), b = std::make_shared<int>(1);
    EXPECT_EQ(Value(a), Value(a));
    // Both objects hold 1, yet they are separate allocations and so not equal.
    EXPECT_FALSE(Value(a) == Value(b));
    EXPECT_EQ(Value(a).object()->as<int>(), a);
    // Asking for the wrong type gives a null pointer, not a conversion.
    EXPECT_EQ(Value(a).object()->as<double>(), nullptr);
}
