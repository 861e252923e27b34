/*
 * Runs HTTP requests with a cap on how many are active at once. add() hooks a request and puts it
 * in waiting, startNext() moves it to running, and the hook calls ended(), which frees the slot,
 * reports the result and starts the next one. The lists and handlers live in Core, which the hooks
 * reference weakly, so a request that ends after the queue is gone finds nothing to call.
 */
#include "kit/net/RequestQueue.h"

#include <algorithm>

namespace kit {

struct RequestQueue::Core : std::enable_shared_from_this<Core> {
    int maxConcurrent = RequestQueue::kAppConcurrency;
    std::vector<HttpRequestRef> running;
    std::vector<HttpRequestRef> waiting;
    Handler onFinish, onFail;

    void startNext() {
        // Both sizes are read again each round, and a request enters running before start(), so
        // one that ended during start() would still be found and removed by ended().
        while (int(running.size()) < maxConcurrent && !waiting.empty()) {
            auto next = waiting.front();
            waiting.erase(waiting.begin());
            if (next->isFinished()) continue; // cancelled while waiting
            running.push_back(next);
            next->start();
        }
    }

    void ended(HttpRequest& request, bool detached) {
        auto keep = shared_from_this(); // a handler may destroy the queue
        auto drop = [&](std::vector<HttpRequestRef>& list) {
            list.erase(
                std::remove_if(list.begin(), list.end(), [&](const auto& r) { return r.get() == &request; }),
                list.end());
        };
        // Removed before the handler runs, so a handler that looks at the counts or adds a request
        // sees the slot already free.
        drop(running);
        drop(waiting);
        if (!detached) {
            // The handler is copied, so it may replace itself through the setters while it runs.
            auto h = request.error().kind == HttpFailure::None ? onFinish : onFail;
            if (h) h(request);
        }
        // With a cap of 4, four running and two waiting, one ending leaves three, and this brings
        // it back to four with one waiting. If the handler destroyed the queue, both lists are
        // empty and nothing starts.
        startNext();
    }

    std::vector<HttpRequestRef> all() const {
        // Order of adding: running ones were added before the waiting ones.
        std::vector<HttpRequestRef> out = running;
        out.insert(out.end(), waiting.begin(), waiting.end());
        return out;
    }
};

RequestQueue::RequestQueue(int maxConcurrent) : core_(std::make_shared<Core>()) {
    // At least 1: with 0 or less, startNext() would never start anything.
    core_->maxConcurrent = std::max(1, maxConcurrent);
}

RequestQueue::~RequestQueue() {
    // The copy keeps the requests alive while the lists are emptied; each hook is removed before
    // the cancel so that ended() is not reached.
    auto pending = core_->all();
    core_->running.clear();
    core_->waiting.clear();
    for (auto& r : pending) {
        r->queueHook_ = nullptr;
        r->clearHandlersAndCancel();
    }
}

void RequestQueue::setFinishHandler(Handler h) {
    core_->onFinish = std::move(h);
}
void RequestQueue::setFailHandler(Handler h) {
    core_->onFail = std::move(h);
}

void RequestQueue::add(HttpRequestRef request) {
    // Null requests and those past Idle are ignored without a callback.
    if (!request || request->state_ != HttpRequest::State::Idle) return;
    // Core owns the request and the request owns the hook, so a strong reference here would form a
    // cycle.
    std::weak_ptr<Core> weak = core_;
    request->queueHook_ = [weak](HttpRequest& r, bool detached) {
        if (auto core = weak.lock()) core->ended(r, detached);
    };
    core_->waiting.push_back(std::move(request));
    core_->startNext();
}

std::vector<HttpRequestRef> RequestQueue::requests() const {
    return core_->all();
}
int RequestQueue::runningCount() const {
    return int(core_->running.size());
}
int RequestQueue::waitingCount() const {
    return int(core_->waiting.size());
}
int RequestQueue::maxConcurrent() const {
    return core_->maxConcurrent;
}

// A cancelled request keeps its slot until its cancel is delivered on the next turn.
void RequestQueue::cancel(const HttpRequestRef& request) {
    if (!request) return;
    request->cancel();
}

void RequestQueue::cancelAll() {
    cancelIf([](const HttpRequest&) { return true; });
}

void RequestQueue::cancelIf(const std::function<bool(const HttpRequest&)>& pred) {
    // all() returns a copy, so a cancel that changes the lists cannot upset this loop.
    for (auto& r : core_->all()) {
        if (!r->isFinished() && pred(*r)) r->cancel();
    }
}

void RequestQueue::clearHandlersAndCancel(const HttpRequestRef& request) {
    if (request) request->clearHandlersAndCancel();
}

void RequestQueue::clearHandlersAndCancelIf(const std::function<bool(const HttpRequest&)>& pred) {
    for (auto& r : core_->all()) {
        if (!r->isFinished() && pred(*r)) r->clearHandlersAndCancel();
    }
}

} // namespace kit
