#pragma once
// What the account panel needs from a part of the app built after it: the song-list store.
// An empty slot does nothing, so the panel works before that part exists.
// The slot lives in a process-wide instance that test environments reset.

#include <functional>

namespace qelu {

struct AccountHooks {
    // SEAM(song-list store): SongListManager sharedInstance forgetUserLists (log-off).
    std::function<void()> forgetUserSongLists;
};

// The process-wide slots.
[[nodiscard]] AccountHooks& accountHooks();

} // namespace qelu
