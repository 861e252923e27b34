#pragma once
// A caller's own queue of HTTP requests: at most N run at once, the rest wait first in,
// first out; requests start as soon as they are added. A failure cancels nothing else.
// Handlers run on the main loop, after the request's own handlers.
//
// Destroying the queue with requests pending is safe and calls nothing: its requests are
// detached and cancelled.

#include "kit/net/HttpRequest.h"

#include <functional>
#include <memory>
#include <vector>

namespace kit {

class RequestQueue {
public:
    using Handler = HttpRequest::Handler;
    static constexpr int kAppConcurrency = 4;

    explicit RequestQueue(int maxConcurrent = kAppConcurrency);
    ~RequestQueue();
    RequestQueue(const RequestQueue&) = delete;
    RequestQueue& operator=(const RequestQueue&) = delete;

    void setFinishHandler(Handler h);
    void setFailHandler(Handler h);

    void add(HttpRequestRef request);

    // Waiting and running requests, in the order they were added.
    [[nodiscard]] std::vector<HttpRequestRef> requests() const;
    [[nodiscard]] int runningCount() const;
    [[nodiscard]] int waitingCount() const;
    [[nodiscard]] int maxConcurrent() const;

    // A cancelled request ends in the fail handler with HttpFailure::Cancelled.
    void cancel(const HttpRequestRef& request);
    void cancelAll();
    void cancelIf(const std::function<bool(const HttpRequest&)>& pred);
    // No callback at all for these.
    void clearHandlersAndCancel(const HttpRequestRef& request);
    void clearHandlersAndCancelIf(const std::function<bool(const HttpRequest&)>& pred);

private:
    struct Core;
    std::shared_ptr<Core> core_;
};

} // namespace kit
