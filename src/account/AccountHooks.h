#pragma once
// What the login sheet and the account panel need from a part of the app built after them:
// the play history (its offline queue, its resume file). An empty slot does nothing, so both
// work before that part exists.
// The slot lives in a process-wide instance that test environments reset.

#include <functional>

namespace qelu {

struct AccountHooks {
    // SEAM(play-history store): PlayRecordManager sharedInstance uploadOfflinePlayRecord.
    std::function<void()> uploadOfflinePlayRecord;
    // SEAM(play-history store): PlayRecordManager sharedInstance clearCache (log-off).
    std::function<void()> clearPlayHistoryCache;
};

// The process-wide slots.
[[nodiscard]] AccountHooks& accountHooks();

} // namespace qelu
