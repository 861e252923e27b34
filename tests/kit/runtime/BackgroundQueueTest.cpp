/*
 * Checks the hand-over between a worker thread and a run loop: work runs on the worker, and its
 * completion is posted back to the loop's thread. Each test scopes the queue in a block, because
 * its destructor finishes the queued work and the results are read after that.
 */
#include "kit/runtime/BackgroundQueue.h"

#include "kit/runtime/RunLoop.h"

#include "kit/testing/HangLimit.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

TEST(BackgroundQueue, TasksRunInOrderAndResultsArriveOnTheLoop) {
    auto loop = std::make_shared<kit::RunLoop>(std::make_shared<kit::ManualClock>());
    std::vector<int> done; // touched only on the loop thread
    std::vector<int> ran;  // touched only on the worker
    std::vector<std::thread::id> doneThreads;
    {
        kit::BackgroundQueue queue("test", loop);
        for (int i = 0; i < 20; ++i)
            queue.async([&ran, i] { ran.push_back(i); },
                        [&, i] {
                            done.push_back(i);
                            doneThreads.push_back(std::this_thread::get_id());
                        });
        queue.asyncResult<std::string>([] { return std::string("result"); },
                                       [&](std::string s) { done.push_back(s == "result" ? 100 : -1); });
        // Twenty plain tasks and one with a result make 21 completions. The loop must be run here,
        // since nothing is delivered while this thread merely waits.
        EXPECT_TRUE(loop->runUntil([&] { return done.size() == 21; }, kit::testing::kHangSeconds));
    }
    std::vector<int> expected;
    for (int i = 0; i < 20; ++i)
        expected.push_back(i);
    // Reading the worker's list is left until the queue is gone, when no task can still be adding
    // to it.
    EXPECT_EQ(ran, expected);
    expected.push_back(100);
    EXPECT_EQ(done, expected);
    for (auto id : doneThreads)
        EXPECT_EQ(id, std::this_thread::get_id());
}

TEST(BackgroundQueue, DestructorFinishesQueuedWorkAndDeadOwnersHearNothing) {
    auto loop = std::make_shared<kit::RunLoop>(std::make_shared<kit::ManualClock>());
    // Atomic because the worker counts while the object belongs to the test's thread.
    std::atomic<int> ran{0};
    bool heard = false;
    auto owner = std::make_shared<int>(0);
    {
        kit::BackgroundQueue queue("test", loop);
        for (int i = 0; i < 5; ++i)
            queue.async([&] { ++ran; });
        queue.async(
            owner, [&] { ++ran; }, [&] { heard = true; });
        // The owner goes while the work may still be queued. The work runs regardless, giving 5 +
        // 1 = 6; only the completion depends on the owner.
        owner.reset();
    }
    EXPECT_EQ(ran.load(), 6);
    // Runs whatever was posted to the loop, so the silence below is due to the dead owner and not
    // to an undelivered completion.
    loop->settle();
    EXPECT_FALSE(heard);
}

} // namespace
