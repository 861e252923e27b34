#pragma once
// The main run loop: one thread runs everything the app sees. Other threads hand
// their results over with postFromAnyThread.

#include "kit/runtime/Clock.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace kit {

class RunLoop;

// A one-shot or repeating timer. Invalidate to stop it; a timer whose owner died never fires.
class Timer {
public:
    void invalidate() { valid_ = false; }
    [[nodiscard]] bool isValid() const { return valid_; }
    [[nodiscard]] double fireDate() const { return fireDate_; }
    [[nodiscard]] double interval() const { return interval_; }
    [[nodiscard]] bool repeats() const { return repeats_; }

private:
    friend class RunLoop;
    std::function<void()> fn_;
    std::weak_ptr<const void> owner_;
    bool hasOwner_ = false;
    double fireDate_ = 0;
    double interval_ = 0;
    bool repeats_ = false;
    bool valid_ = true;
    std::uint64_t seq_ = 0;
};
using TimerRef = std::shared_ptr<Timer>;

class RunLoop {
public:
    explicit RunLoop(std::shared_ptr<Clock> clock);
    ~RunLoop();
    RunLoop(const RunLoop&) = delete;
    RunLoop& operator=(const RunLoop&) = delete;

    // The main loop of the process (a system-clock loop until one is installed).
    static RunLoop& main();
    static std::shared_ptr<RunLoop> mainShared();
    static void setMain(std::shared_ptr<RunLoop> loop);
    // True on the thread that runs the main loop (the thread that made it, until run() moves it).
    [[nodiscard]] bool isLoopThread() const;

    [[nodiscard]] Clock& clock() const { return *clock_; }
    [[nodiscard]] std::shared_ptr<Clock> clockShared() const { return clock_; }
    [[nodiscard]] double now() const { return clock_->now(); }
    // Advances a manual clock; no-op on a system clock. Fires due timers in time order.
    void advance(double seconds);
    // Tests: runs each time before a manual clock moves on. The test environment waits there for
    // the answers in flight, so the clock never races other threads' work.
    void setAdvanceGate(std::function<void()> gate) { advanceGate_ = std::move(gate); }
    // Tests: posts from other threads (network answers, background work) are taken only when
    // the test waits for them (runUntil, takeForeignPosts, the advance gate), never by a plain
    // settle, so what a test sees right after an action does not depend on how fast those
    // threads were.
    void setForeignPostsOnlyWhenWaiting(bool on) { foreignOnlyWhenWaiting_ = on; }
    // Queues the posts from other threads that have arrived, for the next settle to run.
    void takeForeignPosts() { drainForeign(); }
    // Whether posts from other threads wait to be taken.
    [[nodiscard]] bool hasForeignPosts() const;

    // Posted tasks run in order on the next turn of the loop.
    void post(std::function<void()> task);
    // Safe from any thread; wakes a loop that waits.
    void postFromAnyThread(std::function<void()> task);
    // Runs the task on the loop and waits for it ("perform on the main thread, waiting").
    void performAndWait(const std::function<void()>& task);

    // Timers. A timer with an owner never fires after the owner died.
    TimerRef schedule(double interval, bool repeats, std::function<void()> fn);
    TimerRef schedule(double interval, bool repeats, std::weak_ptr<const void> owner, std::function<void()> fn);

    // Delayed calls, cancellable by (owner, name): "perform after delay" / "cancel previous".
    void performAfterDelay(std::weak_ptr<const void> owner, std::string name, double delay, std::function<void()> fn);
    void cancelDelayedCalls(const void* owner);                        // every call of the owner
    void cancelDelayedCalls(const void* owner, std::string_view name); // the owner's calls of that name
    [[nodiscard]] bool hasDelayedCall(const void* owner, std::string_view name) const;

    // One turn: runs posted tasks and due timers. Returns whether anything ran.
    bool runOnce();
    // Benchmarks: hears how long each turn that ran something took (wall-clock seconds).
    void setTurnObserver(std::function<void(double seconds)> observer) { turnObserver_ = std::move(observer); }
    // Runs posted tasks and due timers until none is left (no time passes).
    void settle();
    // Tests: turns the loop (settling, and waiting for cross-thread posts) until pred holds or
    // realSecondsLimit of wall time has gone. Never advances a manual clock.
    bool runUntil(const std::function<bool()>& pred, double realSecondsLimit = 5.0);
    // The desktop host: runs until stop(), sleeping until the next timer or post.
    void run();
    void stop();
    // Earliest fire date of a valid timer, or +infinity.
    [[nodiscard]] double nextFireDate() const;
    // Wakes a loop that waits in run() or runUntil().
    void wake();
    // Waits for a cross-thread post or up to `seconds` of wall time.
    void waitForPosts(double seconds);

private:
    struct Delayed {
        std::weak_ptr<const void> owner;
        const void* ownerId;
        std::string name;
        TimerRef timer;
    };
    bool fireDueTimers();
    bool runPosted();
    void drainForeign();
    void pruneDelayed();

    std::shared_ptr<Clock> clock_;
    std::function<void()> advanceGate_;
    std::function<void(double)> turnObserver_;
    std::deque<std::function<void()>> posted_;
    std::vector<TimerRef> timers_;
    std::vector<Delayed> delayed_;
    std::uint64_t seq_ = 0;
    bool stopped_ = false;
    bool foreignOnlyWhenWaiting_ = false;

    mutable std::mutex foreignMutex_;
    std::condition_variable foreignCv_;
    std::deque<std::function<void()>> foreign_;
    bool woken_ = false;
    std::thread::id thread_;
};

} // namespace kit
