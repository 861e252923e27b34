#pragma once
// Waiting until the app has nothing left in flight: no transfer or picture load runs any more
// and every answer has been handled, however slowly a busy machine delivers them.

#include "kit/render/Host.h"
#include "kit/testing/Environment.h"

#include <functional>

namespace kit::testing {

// `until` is the fixture's own way of turning the loop until a condition holds.
inline bool untilIdle(Environment& env, const std::function<bool(const std::function<bool()>&)>& until) {
    const bool idle = until([&] {
        env.settle();
        return !kit::render::PendingWork::shared().busy();
    });
    // The last answers may have come in after the loop last took them: a plain settle leaves
    // other threads' posts waiting, settleNetwork takes them.
    return env.settleNetwork() && idle;
}

} // namespace kit::testing
