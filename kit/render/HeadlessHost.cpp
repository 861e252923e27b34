#include "kit/render/HeadlessHost.h"

#include "kit/media/MoviePlayer.h"
#include "kit/runtime/RunLoop.h"
#include "kit/ui/Animation.h"

#include <algorithm>
#include <chrono>

namespace kit::render {

namespace {
double realNow() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}
} // namespace

HeadlessHost::HeadlessHost(double scale) : Host(scale) {}

bool HeadlessHost::drain(double realSecondsLimit, MovingClock* moving) {
    auto& loop = RunLoop::main();
    const double deadline = realNow() + realSecondsLimit;
    for (;;) {
        loop.settle();
        if (!PendingWork::shared().busy()) return true;
        if (realNow() >= deadline) return false;
        // Answers from worker threads arrive as cross-thread posts.
        const double before = realNow();
        loop.waitForPosts(0.01);
        if (!moving) continue;
        double waited = realNow() - before;
        const double still = std::min(waited, moving->still);
        moving->still -= still;
        waited -= still;
        if (waited <= 0) continue;
        loop.advance(std::min(waited, std::max(0.0, moving->until - loop.now())));
        if (loop.now() >= moving->until) return false;
    }
}

bool HeadlessHost::settle(double realSecondsLimit) {
    auto& loop = RunLoop::main();
    const double deadline = realNow() + realSecondsLimit;
    double animated = 0;
    for (;;) {
        if (!drain(std::max(0.0, deadline - realNow()))) return false;
        if (!ui::ViewAnimation::hasRunningAnimations()) return true;
        // Animations only end when their clock moves: step it like the screen's frames would.
        if (animated >= kAnimationLimit || realNow() >= deadline) return false;
        loop.advance(kFrameStep);
        animated += kFrameStep;
    }
}

void HeadlessHost::pass(double seconds) {
    auto& loop = RunLoop::main();
    if (!loop.clock().isManual()) {
        drain(kSettleLimit);
        return; // only a manual clock can be moved on
    }
    // Steps aim at absolute times so rounding never adds up over a long wait.
    const double start = loop.now();
    const double realStart = realNow();
    MovingClock moving{start + std::max(0.0, seconds)};
    drain(kSettleLimit, &moving);
    while (loop.now() < moving.until && !quit_) {
        loop.advance(std::min(loop.now() + kFrameStep, moving.until) - loop.now());
        drain(kSettleLimit, &moving);
        // A real movie plays in real time: the clock goes no faster than the wall's, so the
        // picture at the end of the wait is the one its seconds say.
        if (MoviePlayer::livePlayers(MovieBackend::Mpv) > 0)
            while (realNow() - realStart < loop.now() - start && !quit_) {
                loop.waitForPosts(std::max(0.0, (loop.now() - start) - (realNow() - realStart)));
                loop.settle();
            }
    }
}

int HeadlessHost::run() {
    settle();
    return 0;
}

} // namespace kit::render
