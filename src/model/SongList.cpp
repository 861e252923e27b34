/*
 * Builds song lists from server replies or, for the default list, from the stored user id. The
 * array form filters its elements and hands each dictionary to the single-list form, which reads
 * fields through two helpers. Numeric fields fall back to a default, while text fields stay empty
 * when absent.
 */
#include "src/model/SongList.h"

#include "kit/runtime/RunLoop.h"

namespace qelu {

namespace {

// Text and numbers answer the numeric conversions; the null marker, a missing key and
// every other kind fall back to the default.
const kit::Value* convertible(const kit::Dictionary& d, std::string_view key) {
    const kit::Value* v = kit::find(d, key);
    if (!v || !(v->isString() || v->isNumber())) return nullptr;
    return v;
}

// A missing key gives an empty optional, not an empty string.
std::optional<std::string> textAt(const kit::Dictionary& d, std::string_view key) {
    const kit::Value* v = kit::find(d, key);
    return v ? v->stringWithObject() : std::nullopt;
}

} // namespace

SongListPtr SongList::songlist(const kit::Dictionary& d) {
    auto list = std::make_shared<SongList>();
    list->songlistId = textAt(d, "id");
    auto* share = convertible(d, "is_share");
    list->isShare = share ? share->boolValue() : true;
    auto* num = convertible(d, "num");
    list->num = num ? num->intValue() : 10;
    auto* stamp = convertible(d, "timestamp");
    list->timestamp = stamp ? stamp->doubleValue() : kit::RunLoop::main().now();
    list->name = textAt(d, "songlist_name");
    list->owner = textAt(d, "user_id");
    list->ownerNick = textAt(d, "nickname");
    return list;
}

SongListPtr SongList::songlist(const kit::Value& dict) {
    if (auto* d = dict.dictionary()) return songlist(*d);
    return nullptr;
}

std::vector<SongListPtr> SongList::songlists(const kit::Value* array, std::size_t limit) {
    std::vector<SongListPtr> lists;
    const kit::Array* items = array ? array->array() : nullptr;
    if (!items) return lists;
    // The limit counts lists built, not elements visited: with limit 2, [A, 5, B, C] yields C, B
    // and stops before reading 5 or A.
    for (auto it = items->rbegin(); it != items->rend() && lists.size() < limit; ++it) {
        if (auto* d = it->dictionary()) lists.push_back(songlist(*d));
    }
    return lists;
}

SongListPtr SongList::defaultSonglist(const kit::Value* storedUserId) {
    auto list = std::make_shared<SongList>();
    list->songlistId = kDefaultListId;
    list->owner = storedUserId ? storedUserId->stringWithObject() : std::nullopt;
    // These assignments are needed because a new object starts out shared with num 10.
    list->isShare = false;
    list->num = 0;
    list->timestamp = 0;
    return list;
}

} // namespace qelu
