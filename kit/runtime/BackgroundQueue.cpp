/*
 * Keeps tasks in a FIFO that one worker thread drains, and posts their completions to a run loop.
 * Callers push items under the mutex; the worker takes one at a time, runs it unlocked, hands over
 * its completion and then marks itself idle. This all lives in State, which the queue object and
 * the worker own together.
 */
#include "kit/runtime/BackgroundQueue.h"

#include "kit/base/Log.h"
#include "kit/base/Shared.h"
#include "kit/base/Value.h"
#include "kit/runtime/RunLoop.h"

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <utility>

namespace kit {

// Shared with the worker thread, so a queue destroyed from one of its own tasks leaves
// the worker something valid to finish with.
struct BackgroundQueue::State {
    struct Item {
        std::function<void()> work;
        std::function<void()> done;
        std::weak_ptr<const void> owner;
        bool hasOwner = false;
    };

    std::string name;
    std::weak_ptr<RunLoop> loop;
    // Tells "no loop given" from "the given loop died": the first sends completions to the main
    // loop, the second drops them.
    bool hasLoop = false;
    std::mutex mutex;
    std::condition_variable cv;
    std::condition_variable idleCv;
    std::deque<Item> items;
    // Covers the time between taking an item and finishing it, when items may be empty although
    // work is still going on.
    bool running = false;
    bool stopping = false;

    void push(Item item) {
        {
            std::lock_guard lock(mutex);
            items.push_back(std::move(item));
        }
        cv.notify_all();
    }

    void workerMain() {
        for (;;) {
            Item item;
            {
                std::unique_lock lock(mutex);
                // Stopping alone does not end the worker: with three items left, all three run
                // before the empty check below returns.
                cv.wait(lock, [&] { return stopping || !items.empty(); });
                if (items.empty()) return; // stopping, and nothing left to run
                item = std::move(items.front());
                items.pop_front();
                running = true;
            }
            // A throwing task must not take the process down with it.
            try {
                // Runs without the mutex, because work may queue more tasks or destroy the queue,
                // and both lock it.
                if (item.work) item.work();
            } catch (const std::exception& e) {
                logError("background", name + ": task failed: " + e.what());
            } catch (...) {
                logError("background", name + ": task failed");
            }
            // Reached after a throw too, so done is still posted; asyncResult then finds its
            // optional empty and skips the callback. Delivering before running is cleared means
            // that a caller back from waitUntilIdle() finds the completions already posted, though
            // perhaps not yet run.
            deliver(std::move(item));
            {
                std::lock_guard lock(mutex);
                running = false;
            }
            idleCv.notify_all();
        }
    }

    void deliver(Item item) {
        if (!item.done) return;
        std::shared_ptr<RunLoop> target = hasLoop ? loop.lock() : RunLoop::mainShared();
        if (!target) return;
        // The owner is checked on the loop when done is due, not here on the worker, and keep
        // holds it alive until done returns.
        target->postFromAnyThread(
            [done = std::move(item.done), owner = std::move(item.owner), hasOwner = item.hasOwner] {
                std::shared_ptr<const void> keep;
                if (hasOwner) {
                    keep = owner.lock();
                    if (!keep) return;
                }
                done();
            });
    }
};

BackgroundQueue::BackgroundQueue(std::string name, std::shared_ptr<RunLoop> loop)
    : name_(std::move(name)), state_(std::make_shared<State>()) {
    state_->name = name_;
    state_->loop = loop;
    state_->hasLoop = loop != nullptr;
    // Started last, since the worker reads name, loop and hasLoop without the mutex.
    worker_ = std::thread([state = state_] { state->workerMain(); });
}

BackgroundQueue::~BackgroundQueue() {
    {
        std::lock_guard lock(state_->mutex);
        // Set under the mutex so that the worker cannot miss it between testing its condition and
        // going to sleep.
        state_->stopping = true;
    }
    state_->cv.notify_all();
    if (worker_.get_id() == std::this_thread::get_id())
        worker_.detach(); // destroyed by its own task: the worker finishes on its shared state
    else if (worker_.joinable())
        worker_.join();
}

void BackgroundQueue::async(std::function<void()> work, std::function<void()> done) {
    state_->push({std::move(work), std::move(done), {}, false});
}

void BackgroundQueue::async(std::weak_ptr<const void> owner, std::function<void()> work,
                            std::function<void()> done) {
    // With hasOwner true, an owner pointer that is empty from the start counts as dead and done is
    // dropped.
    state_->push({std::move(work), std::move(done), std::move(owner), true});
}

void BackgroundQueue::waitUntilIdle() {
    std::unique_lock lock(state_->mutex);
    state_->idleCv.wait(lock, [&] { return state_->items.empty() && !state_->running; });
}

std::size_t BackgroundQueue::pendingCount() const {
    std::lock_guard lock(state_->mutex);
    // Two tasks queued and one running give 3.
    return state_->items.size() + (state_->running ? 1 : 0);
}

namespace {
struct ReleaseQueue : BackgroundQueue {
    ReleaseQueue() : BackgroundQueue("release") {}
};
} // namespace

void releaseInBackground(Value&& value) {
    // The task holds the only reference: the worker may run it before this returns.
    auto held = std::make_shared<Value>(std::move(value));
    shared<ReleaseQueue>()->async([held = std::move(held)]() mutable { held.reset(); });
}

} // namespace kit
