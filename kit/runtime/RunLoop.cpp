/*
 * Turns one thread's loop: each turn runs a batch of posted tasks, then the timers that are due.
 * Posts from other threads land in foreign_ under foreignMutex_ and are moved to posted_ by
 * drainForeign(). The posted, timer and delayed-call lists have no lock, so they belong to the
 * loop thread. settle() repeats turns until nothing is left, and advance(), runUntil() and run()
 * are built on it, differing in how time passes between rounds.
 */
#include "kit/runtime/RunLoop.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <utility>

namespace kit {

double SystemClock::now() const {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

namespace {
// Never destroyed, like the shared-instance registry: destructors running during exit may
// still post to the main loop.
std::mutex& mainMutex() {
    static auto* m = new std::mutex;
    return *m;
}
std::shared_ptr<RunLoop>& mainSlot() {
    static auto* loop = new std::shared_ptr<RunLoop>;
    return *loop;
}
} // namespace

RunLoop::RunLoop(std::shared_ptr<Clock> clock) : clock_(std::move(clock)), thread_(std::this_thread::get_id()) {
    if (!clock_) clock_ = std::make_shared<SystemClock>();
}

RunLoop::~RunLoop() = default;

// The reference lasts only as long as something owns that loop, so hold mainShared() instead where
// setMain() may be called meanwhile.
RunLoop& RunLoop::main() { return *mainShared(); }

std::shared_ptr<RunLoop> RunLoop::mainShared() {
    std::lock_guard lock(mainMutex());
    auto& slot = mainSlot();
    // The thread that gets here first becomes the loop thread of the new loop, until run() moves
    // it.
    if (!slot) slot = std::make_shared<RunLoop>(std::make_shared<SystemClock>());
    return slot;
}

void RunLoop::setMain(std::shared_ptr<RunLoop> loop) {
    // Declared outside the locked block so that the old loop dies after the mutex is released:
    // destroying its tasks may call mainShared(), which takes the same mutex.
    std::shared_ptr<RunLoop> old;
    {
        std::lock_guard lock(mainMutex());
        old = std::exchange(mainSlot(), std::move(loop));
    }
}

bool RunLoop::isLoopThread() const { return std::this_thread::get_id() == thread_; }

void RunLoop::advance(double seconds) {
    auto* manual = dynamic_cast<ManualClock*>(clock_.get());
    if (!manual) return;
    settle();
    // From 10 with timers due at 11 and 13, advance(2) has target 12: the clock goes to 11, the
    // first timer fires, then it goes to 12 and stops. Negative seconds count as 0.
    const double target = manual->now() + std::max(0.0, seconds);
    // Step the clock to each due timer in turn so callbacks see the time they were due at.
    for (;;) {
        if (advanceGate_) advanceGate_(); // may run tasks that set new timers
        const double next = std::min(nextFireDate(), target);
        if (next > manual->now()) manual->set(next);
        settle();
        if (next >= target) break;
    }
}

void RunLoop::post(std::function<void()> task) {
    if (!isLoopThread()) {
        postFromAnyThread(std::move(task));
        return;
    }
    posted_.push_back(std::move(task));
}

void RunLoop::postFromAnyThread(std::function<void()> task) {
    {
        std::lock_guard lock(foreignMutex_);
        foreign_.push_back(std::move(task));
        woken_ = true;
    }
    foreignCv_.notify_all();
}

void RunLoop::performAndWait(const std::function<void()>& task) {
    if (isLoopThread()) {
        task();
        return;
    }
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    // Capturing locals by reference works because the caller stays blocked until done is set. The
    // notify happens under the lock, so the waiter cannot return and destroy cv while it is still
    // in use. Another thread must be turning the loop, or the wait does not end.
    postFromAnyThread([&] {
        task();
        std::lock_guard lock(m);
        done = true;
        cv.notify_all();
    });
    std::unique_lock lock(m);
    cv.wait(lock, [&] { return done; });
}

TimerRef RunLoop::schedule(double interval, bool repeats, std::function<void()> fn) {
    auto t = std::make_shared<Timer>();
    t->fn_ = std::move(fn);
    t->interval_ = std::max(0.0, interval);
    t->repeats_ = repeats;
    t->fireDate_ = now() + t->interval_;
    // Orders timers with equal fire dates by when they were scheduled.
    t->seq_ = ++seq_;
    timers_.push_back(t);
    return t;
}

TimerRef RunLoop::schedule(double interval, bool repeats, std::weak_ptr<const void> owner, std::function<void()> fn) {
    auto t = schedule(interval, repeats, std::move(fn));
    t->owner_ = std::move(owner);
    // Marks an empty owner pointer as a dead owner rather than as no owner, so such a timer does
    // not fire.
    t->hasOwner_ = true;
    return t;
}

void RunLoop::performAfterDelay(std::weak_ptr<const void> owner, std::string name, double delay,
                                std::function<void()> fn) {
    // Taken before owner is moved away; the raw address is what callers later cancel by.
    const void* id = owner.lock().get();
    auto t = schedule(delay, false, owner, std::move(fn));
    delayed_.push_back({std::move(owner), id, std::move(name), t});
}

void RunLoop::cancelDelayedCalls(const void* owner) {
    for (auto& d : delayed_)
        if (d.ownerId == owner) d.timer->invalidate();
    pruneDelayed();
}

void RunLoop::cancelDelayedCalls(const void* owner, std::string_view name) {
    for (auto& d : delayed_)
        if (d.ownerId == owner && d.name == name) d.timer->invalidate();
    pruneDelayed();
}

bool RunLoop::hasDelayedCall(const void* owner, std::string_view name) const {
    return std::any_of(delayed_.begin(), delayed_.end(), [&](const Delayed& d) {
        // The expired() test keeps a dead owner's entry from answering for a new object at the
        // same address.
        return d.ownerId == owner && d.name == name && d.timer->isValid() && !d.owner.expired();
    });
}

void RunLoop::pruneDelayed() {
    std::erase_if(delayed_, [](const Delayed& d) { return !d.timer->isValid() || d.owner.expired(); });
}

double RunLoop::nextFireDate() const {
    double best = std::numeric_limits<double>::infinity();
    // Timers with a dead owner are skipped so that no wait or clock step is spent on them.
    for (auto& t : timers_)
        if (t->valid_ && !(t->hasOwner_ && t->owner_.expired())) best = std::min(best, t->fireDate_);
    return best;
}

bool RunLoop::fireDueTimers() {
    const double t = now();
    std::erase_if(timers_, [](const TimerRef& x) { return !x->valid_ || (x->hasOwner_ && x->owner_.expired()); });
    // Callbacks may schedule timers and so change timers_; firing from a copy keeps the iteration
    // valid and leaves new timers for the next turn.
    std::vector<TimerRef> due;
    for (auto& x : timers_)
        if (x->fireDate_ <= t) due.push_back(x);
    if (due.empty()) return false;
    std::sort(due.begin(), due.end(), [](const TimerRef& a, const TimerRef& b) {
        return a->fireDate_ != b->fireDate_ ? a->fireDate_ < b->fireDate_ : a->seq_ < b->seq_;
    });
    for (auto& x : due) {
        if (!x->valid_) continue; // invalidated by an earlier callback
        std::shared_ptr<const void> keep;
        if (x->hasOwner_) {
            keep = x->owner_.lock();
            if (!keep) {
                x->valid_ = false;
                continue;
            }
        }
        // State is updated before the callback so that a nested turn sees this timer as already
        // handled. A repeating timer with interval 0 fires once, as it would otherwise be due on
        // every turn.
        if (x->repeats_ && x->interval_ > 0) {
            // Catch up without firing a burst for time that passed while the loop was busy.
            x->fireDate_ += x->interval_;
            // With interval 1 and a fire date of 10, firing at 10.2 gives 11 and keeps the rhythm;
            // firing at 13.5 gives 14.5 and drops the missed beats.
            if (x->fireDate_ <= t) x->fireDate_ = t + x->interval_;
        } else {
            x->valid_ = false;
        }
        auto fn = x->fn_; // the callback may invalidate or drop the timer
        fn();
    }
    pruneDelayed();
    return true;
}

bool RunLoop::hasForeignPosts() const {
    std::lock_guard lock(foreignMutex_);
    return !foreign_.empty();
}

void RunLoop::drainForeign() {
    std::deque<std::function<void()>> incoming;
    {
        std::lock_guard lock(foreignMutex_);
        // Swapped out so that the lock is held briefly and posting threads are not kept waiting.
        incoming.swap(foreign_);
        woken_ = false;
    }
    for (auto& f : incoming) posted_.push_back(std::move(f));
}

bool RunLoop::runPosted() {
    if (!foreignOnlyWhenWaiting_) drainForeign();
    if (posted_.empty()) return false;
    // Only what was posted before this turn runs in it; later posts wait for the next turn.
    auto batch = std::move(posted_);
    posted_.clear();
    for (auto& f : batch) f();
    return true;
}

bool RunLoop::runOnce() {
    const auto start = turnObserver_ ? std::chrono::steady_clock::now() : std::chrono::steady_clock::time_point{};
    bool did = runPosted();
    // The call comes first in the expression: with did in front, a turn that ran posts would skip
    // its timers.
    did = fireDueTimers() || did;
    if (did && turnObserver_)
        turnObserver_(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    return did;
}

void RunLoop::settle() {
    // Bounded so that a task that re-posts itself forever cannot hang a test.
    for (int i = 0; i < 100000 && runOnce(); ++i) {
    }
}

void RunLoop::waitForPosts(double seconds) {
    std::unique_lock lock(foreignMutex_);
    // woken_ stays set until drainForeign(), so a wake that arrives just before the wait is not
    // lost.
    foreignCv_.wait_for(lock, std::chrono::duration<double>(std::max(0.0, seconds)),
                        [&] { return woken_ || !foreign_.empty(); });
}

void RunLoop::wake() {
    {
        std::lock_guard lock(foreignMutex_);
        woken_ = true;
    }
    foreignCv_.notify_all();
}

bool RunLoop::runUntil(const std::function<bool()>& pred, double realSecondsLimit) {
    using namespace std::chrono;
    const auto deadline = steady_clock::now() + duration_cast<steady_clock::duration>(duration<double>(realSecondsLimit));
    for (;;) {
        // Called directly because settle() leaves foreign posts alone when foreignOnlyWhenWaiting_
        // is set.
        drainForeign();
        settle();
        if (pred()) return true;
        auto left = duration<double>(deadline - steady_clock::now()).count();
        if (left <= 0) return pred();
        // The 0.05 cap makes pred get asked again even if what it watches changes without a post.
        double wait = std::min(left, 0.05);
        // Fire dates on a manual clock say nothing about wall time, so they shorten the wait only
        // on a real clock.
        if (!clock_->isManual()) wait = std::min(wait, std::max(0.0, nextFireDate() - now()));
        waitForPosts(wait);
    }
}

void RunLoop::run() {
    thread_ = std::this_thread::get_id();
    // A stop() made before run() therefore has no effect.
    stopped_ = false;
    while (!stopped_) {
        settle();
        // When a task calls stop(), a later turn of the same settle() may clear woken_, so without
        // this check the loop could still sleep once more.
        if (stopped_) break;
        // With no timers nextFireDate() is infinity and the wait becomes 0.5 seconds; an overdue
        // timer gives zero or less and skips the wait.
        double wait = std::min(nextFireDate() - now(), 0.5);
        if (wait > 0) waitForPosts(wait);
    }
}

void RunLoop::stop() {
    stopped_ = true;
    // Ends a wait in progress, which could otherwise last up to half a second.
    wake();
}

} // namespace kit
