#pragma once
// One of a user's song lists.

#include "kit/base/Value.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qelu {

class SongList;
using SongListPtr = std::shared_ptr<SongList>;

class SongList {
public:
    // "-1" is the user's default list.
    inline static const std::string kDefaultListId = "-1";

    // Text fields hold the text form of the reply's value: a number arrives as its decimal
    // text, so "-1" comparisons and keys built from ids work whatever JSON kind the server used.
    std::optional<std::string> songlistId; // "id"
    bool isShare = true;                   // "is_share"
    std::int32_t num = 10;                 // "num"
    double timestamp = 0;                  // "timestamp", seconds since 1970
    std::optional<std::string> name;       // "songlist_name"
    std::optional<std::string> owner;      // "user_id"
    std::optional<std::string> ownerNick;  // "nickname"

    // From one server dictionary. Missing, null or wrongly-kinded values take the defaults
    // (shared, 10 songs, now); text counts read their leading number ("3" -> 3, "abc" -> 0).
    // nullptr for a value that is not a dictionary.
    [[nodiscard]] static SongListPtr songlist(const kit::Dictionary& dict);
    [[nodiscard]] static SongListPtr songlist(const kit::Value& dict);
    // One list per dictionary element in the REVERSE order of the array; other elements are
    // skipped. A missing or non-array value gives an empty array. `limit` keeps the first that
    // many of that order, and only those are read.
    [[nodiscard]] static std::vector<SongListPtr> songlists(const kit::Value* array,
                                                            std::size_t limit = SIZE_MAX);
    [[nodiscard]] static std::vector<SongListPtr> songlists(const kit::Value& array,
                                                            std::size_t limit = SIZE_MAX) {
        return songlists(&array, limit);
    }
    // The user's default list: id "-1", owned by the stored "userid" (pass the settings
    // value, nullptr when unset); every other field zero (num 0, not shared, timestamp 0).
    [[nodiscard]] static SongListPtr defaultSonglist(const kit::Value* storedUserId);
};

} // namespace qelu
