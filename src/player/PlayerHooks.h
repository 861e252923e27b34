#pragma once
// What the player needs from a part of the app that is not built yet: the play-history
// store. Each is one slot; an empty slot does nothing (or answers "none"), so the engine runs
// before that part exists, and tests fill the slots to watch. The slots live in a
// process-wide instance that test environments reset.

#include <functional>
#include <optional>
#include <string>

namespace qelu {

class Video;

struct PlayerHooks {
    // SEAM(play-history store): PlayRecordManager addRecord, the position as text ("0" or
    // "%lf") for an flvid.
    std::function<void(const std::string& time, const std::string& flvid)> addRecord;
    // SEAM(play-history store): PlayRecordManager getHistoryTime, the stored resume position
    // in seconds as text for an flvid; none when there is none.
    std::function<std::optional<std::string>(const std::string& flvid)> getHistoryTime;
};

// The process-wide slots.
[[nodiscard]] PlayerHooks& playerHooks();

} // namespace qelu
