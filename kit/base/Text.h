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

} // namespace kit::text
