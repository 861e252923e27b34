#pragma once
// Strict JSON: any top-level value; failure is "nothing parsed", never an exception.

#include "kit/base/Value.h"

#include <optional>
#include <string>
#include <string_view>

namespace kit::json {

// Parses UTF-8 text (or bytes). std::nullopt when the text is not exactly one JSON value.
[[nodiscard]] std::optional<Value> parse(std::string_view text);
[[nodiscard]] std::optional<Value> parse(const Data& bytes);
// As above; on failure *error (when given) says where and why.
[[nodiscard]] std::optional<Value> parse(std::string_view text, std::string* error);

// Compact text; "/" and non-ASCII are left unescaped. Integers are written as integers,
// doubles in the shortest form that reads back the same (NaN and infinities as null).
// Data is written as base64 text, dates as seconds, object references as null.
// Dictionary keys come out sorted; readers must not rely on the order.
[[nodiscard]] std::string write(const Value& v);

// The body of a JSON string literal for `s` (quotes, backslashes and controls escaped;
// "/" and non-ASCII kept; broken UTF-8 becomes U+FFFD).
[[nodiscard]] std::string escapeString(std::string_view s);

} // namespace kit::json
