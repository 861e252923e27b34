#include "kit/render/HeadlessHost.h"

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

bool HeadlessHost::drain(double realSecondsLimit) {
    auto& loop = RunLoop::main();
    const double deadline = realNow() + realSecondsLimit;
    for (;;) {
        loop.settle();
        if (!PendingWork::shared().busy()) return true;
        if (realNow() >= deadline) return false;
        // Answers from worker threads arrive as cross-thread posts.
        loop.waitForPosts(0.01);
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
    drain(kSettleLimit);
    if (!loop.clock().isManual()) return; // only a manual clock can be moved on
    // Steps aim at absolute times so rounding never adds up over a long wait.
    const double end = loop.now() + std::max(0.0, seconds);
    while (loop.now() < end && !quit_) {
        loop.advance(std::min(loop.now() + kFrameStep, end) - loop.now());
        drain(kSettleLimit);
    }
}

int HeadlessHost::run() {
    settle();
    return 0;
}

} // namespace kit::render
