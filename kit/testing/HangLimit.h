#pragma once
// How long a test waits for real work (an answer from another thread, a clip the devserver
// makes, a frame from the movie player) before it counts the wait as hung. A wait ends by its
// event; this limit is far beyond what a busy two-core machine needs, so no test passes or
// fails by the machine's speed. Header only: any test binary may use it.
//
//   ASSERT_TRUE(env.runUntil([&] { return done; }));          // waits at most kHangSeconds
//   client.set_read_timeout(kit::testing::hangLimit());

#include <chrono>

namespace kit::testing {

inline constexpr double kHangSeconds = 300;

inline std::chrono::seconds hangLimit() {
    return std::chrono::seconds(static_cast<long long>(kHangSeconds));
}

} // namespace kit::testing
