#pragma once
// A serial queue on one worker thread. Tasks run in the order they were queued, so a task
// queued before a later one has finished when the later one starts; completions go back
// to the main loop, in the same order.

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

namespace kit {

class RunLoop;
class Value;

class BackgroundQueue {
public:
    // Completions go to `loop`, or to the main loop in force when each one is posted.
    explicit BackgroundQueue(std::string name = "background", std::shared_ptr<RunLoop> loop = nullptr);
    // Runs what is still queued, then joins the worker. Completions still go to the loop.
    ~BackgroundQueue();
    BackgroundQueue(const BackgroundQueue&) = delete;
    BackgroundQueue& operator=(const BackgroundQueue&) = delete;

    // Runs `work` on the worker, then `done` (when given) on the loop.
    void async(std::function<void()> work, std::function<void()> done = {});
    // Same, with an owner: `done` is dropped when the owner died meanwhile.
    void async(std::weak_ptr<const void> owner, std::function<void()> work, std::function<void()> done);
    // Runs `work` on the worker and hands its result to `done` on the loop.
    template <class R> void asyncResult(std::function<R()> work, std::function<void(R)> done) {
        auto result = std::make_shared<std::optional<R>>();
        async([result, work = std::move(work)] { result->emplace(work()); },
              [result, done = std::move(done)] {
                  if (*result && done) done(std::move(**result));
              });
    }

    // Blocks the caller until every task queued so far has run (never call it from a task).
    void waitUntilIdle();
    [[nodiscard]] std::size_t pendingCount() const;
    [[nodiscard]] const std::string& name() const { return name_; }

private:
    struct State;
    std::string name_;
    std::shared_ptr<State> state_;
    std::thread worker_;
};

// Lets go of `value` on a worker thread of its own: freeing a large tree (a parsed answer of
// many thousand entries) would hold the main loop up about as long as building it did. Only for
// plain data: nothing in it may own an object whose destructor must run on the main thread.
void releaseInBackground(Value&& value);

} // namespace kit
