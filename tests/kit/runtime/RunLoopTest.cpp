/*
 * Checks timers, delayed calls and cross-thread posts on a run loop whose clock moves only when
 * told to. Tests schedule work, advance the clock past its due time and look at what ran, so the
 * timer tests need no real waiting.
 */
#include "kit/runtime/RunLoop.h"

#include "kit/testing/HangLimit.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

std::shared_ptr<kit::RunLoop> manualLoop() {
    return std::make_shared<kit::RunLoop>(std::make_shared<kit::ManualClock>());
}

TEST(RunLoop, ManualClockTimersFireInTimeOrder) {
    auto loop = manualLoop();
    std::vector<int> fired;
    loop->schedule(3, false, [&] { fired.push_back(3); });
    loop->schedule(1, false, [&] { fired.push_back(1); });
    auto rep = loop->schedule(2, true, [&] { fired.push_back(2); });
    loop->advance(4.5);
    // One advance passes through the due times in turn: 1, 2, 3 and then 4, when the repeating
    // timer fires again. Its next turn, at 6, lies beyond 4.5.
    EXPECT_EQ(fired, (std::vector<int>{1, 2, 3, 2}));
    rep->invalidate();
    loop->advance(10);
    EXPECT_EQ(fired.size(), 4u);
}

TEST(RunLoop, DelayedCallCancelledByOwnerNeverRuns) {
    auto loop = manualLoop();
    auto owner = std::make_shared<int>(0);
    int ran = 0;
    // Each call sets its own bit, so the result 2 tells that "show" ran and "hide" did not; a
    // plain counter could not tell them apart.
    loop->performAfterDelay(owner, "hide", 2.0, [&] { ran |= 1; });
    loop->performAfterDelay(owner, "show", 2.0, [&] { ran |= 2; });
    loop->cancelDelayedCalls(owner.get(), "hide");
    loop->advance(3);
    EXPECT_EQ(ran, 2);
}

TEST(RunLoop, TimerOfDeadOwnerNeverRuns) {
    auto loop = manualLoop();
    auto owner = std::make_shared<int>(0);
    bool ran = false;
    loop->schedule(1, false, owner, [&] { ran = true; });
    // The callback does not touch the owner; its death alone must silence the timer.
    owner.reset();
    loop->advance(2);
    EXPECT_FALSE(ran);
}

TEST(RunLoop, CrossThreadPostsArriveOnTheLoop) {
    auto loop = manualLoop();
    std::thread::id seen;
    std::thread worker([&] { loop->postFromAnyThread([&] { seen = std::this_thread::get_id(); }); });
    // A default thread id stands for no thread, so any other value means that the post has run.
    // The limit keeps a lost post from hanging the test.
    EXPECT_TRUE(loop->runUntil([&] { return seen != std::thread::id(); }, kit::testing::kHangSeconds));
    // Destroying a thread object that is still joinable would end the program.
    worker.join();
    EXPECT_EQ(seen, std::this_thread::get_id());
}

} // namespace
