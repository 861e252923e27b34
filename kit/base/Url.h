#pragma once
// Percent-escaping in UTF-8, three ways.

#include <optional>
#include <string>
#include <string_view>

namespace kit::url {

// (a) A query component: everything but letters, digits and "-_.~" escaped, upper-case hex.
[[nodiscard]] std::string encodeComponent(std::string_view s);
// (b) A whole URL: escapes what is not legal in a URL, "%" included; keeps the reserved
// characters (":/?#[]@!$&'()*+,;=") and the unreserved ones.
[[nodiscard]] std::string escapeWhole(std::string_view s);
// (c) One path segment: only letters, digits and "-_.~" stay ("/" escaped too); "." and
// ".." are escaped whole. For ids that become part of a path.
[[nodiscard]] std::string encodePathSegment(std::string_view s);
// Reverses percent-escaping ("+" stays "+"); std::nullopt on a broken escape.
[[nodiscard]] std::optional<std::string> decode(std::string_view s);

// A "file://" URL for an absolute path, each segment escaped as in (a).
[[nodiscard]] std::string fileUrl(std::string_view path);

// The scheme is http or https (case-insensitive) and a host part follows ("//").
[[nodiscard]] bool isHttp(std::string_view url);

// The one check an id passes before it becomes part of a file name or a URL path:
// 1 to 128 of letters, digits, "-", "_", "." and "=", not starting with ".".
[[nodiscard]] bool isSafeId(std::string_view id);

} // namespace kit::url
