#pragma once
// Percent-escaping in UTF-8, three ways.

#include <optional>
#include <string>
#include <string_view>

namespace kit::url {

// (a) A query component: everything but letters, digits and "-_.~" escaped, upper-case hex.
[[nodiscard]] std::string encodeComponent(std::string_view s);
// (b) A whole URL: escapes what is not legal in a URL, "%" included; keeps the reserved characters.
[[nodiscard]] std::string escapeWhole(std::string_view s);
// (c) One path segment ("/" escaped too), for ids that become part of a path.
[[nodiscard]] std::string encodePathSegment(std::string_view s);
// Reverses percent-escaping ("+" stays "+"); std::nullopt on a broken escape.
[[nodiscard]] std::optional<std::string> decode(std::string_view s);

// The scheme is http or https (case-insensitive).
[[nodiscard]] bool isHttp(std::string_view url);

} // namespace kit::url
