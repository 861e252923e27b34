#pragma once
// The ground a test of one kit module stands on: a kit::testing::Environment without the
// devserver (fresh shared instances, a temporary home, a manual-clock main loop), started from
// the few settings the module reads, and dropped again after each test.

#include "kit/base/Config.h"
#include "kit/runtime/RunLoop.h"
#include "kit/testing/Environment.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace kit_test {

class KitFixture : public ::testing::Test {
protected:
    // `settings` replace the build's settings file; a null value keeps the file. The
    // "reachability" setting is the environment's ("wifi").
    explicit KitFixture(kit::Value settings = {}) : settings_(std::move(settings)) {}

    void SetUp() override {
        env_.emplace(kit::testing::EnvironmentOptions{.startServer = false, .settings = settings_});
        loop_ = kit::RunLoop::mainShared();
        clock_ = std::shared_ptr<kit::ManualClock>(loop_->clockShared(), &env_->clock());
        dir_ = env_->home();
    }
    void TearDown() override { env_.reset(); }

    // Turns the loop (really waiting for other threads' posts) until pred holds.
    bool until(const std::function<bool()>& pred) { return loop_->runUntil(pred, kit::testing::kHangSeconds); }

    std::shared_ptr<kit::ManualClock> clock_;
    std::shared_ptr<kit::RunLoop> loop_;
    std::string dir_; // the temporary home, removed after the test

private:
    kit::Value settings_;
    std::optional<kit::testing::Environment> env_;
};

} // namespace kit_test
