#pragma once
// The settings store: property-list values by text key in the standard user defaults,
// written to disk at once. The account's three credentials ("user_hex",
// "sina_access_token", "qzone_access_token") live in the keychain under the same names,
// so callers use them like any other key.

#include "kit/base/Value.h"

#include <cstddef>
#include <optional>
#include <string_view>

namespace qelu {

class StorageTools {
public:
    StorageTools() = delete;

    // Saving a missing value (or the null marker) removes the key, so the next read gives
    // nil and a value of an earlier user never survives.
    static void saveValueWithKey(std::string_view key, std::optional<kit::Value> value);
    // An answer kept only to show it sooner at the next start (a page cache). One whose stored
    // form passes kCachedAnswerBound - far more than any screen shows: the home page's 48 tiles,
    // the chart's ten rows, a category or song-list page of 20 and the category tree come to
    // some tens of KB - is kept for this run only: valueForKey finds it, the settings file never
    // holds it (its earlier entry stays), and a line goes to the log. So no server answer can
    // bloat the settings file or, past its bound, have the user's own settings set aside.
    static void cacheValueWithKey(std::string_view key, const kit::Value& value);
    static constexpr std::size_t kCachedAnswerBound = 256 * 1024;
    [[nodiscard]] static std::optional<kit::Value> valueForKey(std::string_view key);
    // The stored text, or a number's text form; nil for anything else.
    [[nodiscard]] static std::optional<std::string> stringForKey(std::string_view key);
    static void removeValueForKey(std::string_view key);

    // Log-off: forgets the site account (keeping the social connections), empties the image
    // cache and deletes every cookie.
    static void cleanCurrentUserInfo();
    // The random-watch entry ids.
    static void cleanDBIDCache();

    [[nodiscard]] static bool isCredentialKey(std::string_view key);
    // Moves credentials an earlier installation left in the user defaults into the keychain
    // (and out of the defaults file). Runs by itself on every credential access.
    static void migrateCredentials();
};

} // namespace qelu
