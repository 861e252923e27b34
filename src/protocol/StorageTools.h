#pragma once
// The settings store: property-list values by text key in the standard user defaults,
// written to disk at once. The account's three credentials ("user_hex",
// "sina_access_token", "qzone_access_token") live in the keychain under the same names,
// so callers use them like any other key.

#include "kit/base/Value.h"

#include <optional>
#include <string_view>

namespace qelu {

class StorageTools {
public:
    StorageTools() = delete;

    // Saving a missing value (or the null marker) removes the key, so the next read gives
    // nil and a value of an earlier user never survives.
    static void saveValueWithKey(std::string_view key, std::optional<kit::Value> value);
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
