#pragma once
// Reading the answer URLs the social stand-ins open into the application.

#include <optional>
#include <string>
#include <string_view>

namespace kit::social_url {

// The URL's scheme equals `scheme` (case-insensitive).
[[nodiscard]] bool hasScheme(std::string_view url, std::string_view scheme);
// The decoded value of one query parameter ("a=1&b=2" after "?"), std::nullopt when absent.
[[nodiscard]] std::optional<std::string> queryValue(std::string_view url, std::string_view name);

} // namespace kit::social_url
