/*
 * Picks the scheme and single query values out of a URL by plain text search, without checking
 * that the rest is well formed.
 */
#include "kit/services/SocialURL.h"

#include "kit/base/Text.h"
#include "kit/base/Url.h"

#include <cctype>

namespace kit::social_url {

bool hasScheme(std::string_view url, std::string_view scheme) {
    const auto colon = url.find(':');
    // The colon must sit exactly at the scheme's length, so a scheme that is merely a prefix does
    // not match.
    if (colon == std::string_view::npos || colon != scheme.size() || scheme.empty()) return false;
    for (std::size_t i = 0; i < colon; ++i)
        if (std::tolower(static_cast<unsigned char>(url[i])) != std::tolower(static_cast<unsigned char>(scheme[i])))
            return false;
    return true;
}

std::optional<std::string> queryValue(std::string_view url, std::string_view name) {
    const auto q = url.find('?');
    if (q == std::string_view::npos) return std::nullopt;
    std::string_view query = url.substr(q + 1);
    if (auto hash = query.find('#'); hash != std::string_view::npos) query = query.substr(0, hash);
    for (const auto& pair : text::split(query, '&')) {
        const auto eq = pair.find('=');
        const std::string key = pair.substr(0, eq);
        if (key != name) continue;
        const std::string raw = eq == std::string::npos ? std::string() : pair.substr(eq + 1);
        // Plus signs become spaces before decoding, so a%2Bb+c gives "a+b c"; a value that cannot
        // be decoded is returned raw.
        return url::decode(text::replaceAll(raw, "+", " ")).value_or(raw);
    }
    return std::nullopt;
}

} // namespace kit::social_url
