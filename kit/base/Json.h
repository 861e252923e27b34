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

// Compact text; "/" and non-ASCII are left unescaped. Data is written as base64 text,
// dates as seconds, object references as null.
[[nodiscard]] std::string write(const Value& v);

// The body of a JSON string literal for `s` (quotes, backslashes and controls escaped).
[[nodiscard]] std::string escapeString(std::string_view s);

} // namespace kit::json
