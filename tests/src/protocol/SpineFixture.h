#pragma once
// A fresh app world per test (kit::testing::Environment: temporary home, manual-clock main
// loop, fresh process-wide instances, every host on an in-process devserver) on Wi-Fi.

#include "tests/support/NetworkHooks.h"

#include "kit/testing/Environment.h"

#include "kit/base/Config.h"
#include "kit/net/Reachability.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace spine_test {

class SpineTest : public ::testing::Test {
protected:
    void SetUp() override {
        test_support::installNetworkHooks();
        env_.emplace();
        server_ = &env_->server();
        loop_ = &env_->loop();
    }
    void TearDown() override { env_.reset(); }

    // Turns the loop, waiting for the network worker's answers, until pred holds.
    bool until(const std::function<bool()>& pred) { return env_->runUntil(pred); }
    void setReachability(int status) { env_->setReachability(status); }

    std::optional<kit::testing::Environment> env_;
    devserver::Server* server_ = nullptr;
    kit::RunLoop* loop_ = nullptr;
};

} // namespace spine_test
