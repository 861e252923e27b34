#include "kit/base/Value.h"

#include <gtest/gtest.h>

using kit::Value;

TEST(Value, TextFormOfValues) {
    struct Case {
        Value v;
        std::optional<std::string> expected;
    } cases[] = {
        {Value("abc"), "abc"},     {Value(12), "12"},         {Value(3.0), "3"},
        {Value(0.1), "0.1"},       {Value(197.9), "197.9"},   {Value(true), "1"},
        {Value(false), "0"},       {Value(), std::nullopt},   {Value(kit::Array{}), std::nullopt},
    };
    for (auto& c : cases) EXPECT_EQ(c.v.stringWithObject(), c.expected);
}
