#pragma once
// What the login sheet needs from a part of the app that is built after it: the play
// history's offline queue. An empty slot does nothing, so the sheet works before it exists.
// The slot lives in a process-wide instance that test environments reset.

#include <functional>

namespace qelu {

struct AccountHooks {
    // SEAM(play-history store): PlayRecordManager sharedInstance uploadOfflinePlayRecord.
    std::function<void()> uploadOfflinePlayRecord;
};

// The process-wide slots.
[[nodiscard]] AccountHooks& accountHooks();

} // namespace qelu
