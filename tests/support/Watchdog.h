#pragma once
// Turns a hang into a failure: a test that would block forever (a read waiting on a pipe, a
// read of an endless device) aborts with a message that names what it was doing, instead of
// running until the suite's time-out. Nothing waits on it when all goes well: it is disarmed
// when it goes out of scope.

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

namespace test_support {

class Watchdog {
public:
    Watchdog(std::string what, std::chrono::seconds limit) : what_(std::move(what)) {
        thread_ = std::thread([this, limit] {
            std::unique_lock lock(mutex_);
            if (done_.wait_for(lock, limit, [this] { return disarmed_; })) return;
            std::fprintf(stderr,
                         "\nWATCHDOG: %s did not finish within %lld s; it blocked. Aborting the test.\n",
                         what_.c_str(), static_cast<long long>(limit.count()));
            std::fflush(stderr);
            std::abort();
        });
    }
    ~Watchdog() {
        {
            std::lock_guard lock(mutex_);
            disarmed_ = true;
        }
        done_.notify_all();
        thread_.join();
    }
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

private:
    std::string what_;
    std::mutex mutex_;
    std::condition_variable done_;
    bool disarmed_ = false;
    std::thread thread_;
};

} // namespace test_support
