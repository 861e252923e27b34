#pragma once
// A fresh app world (kit::testing::Environment: temporary home, manual-clock main loop, fresh
// shared instances, every host on an in-process devserver) on Wi-Fi, with a key window for the
// toasts and dialogs and a 1024 x 768 screen view in it, where what rises over a screen goes.

#include "tests/support/NetworkHooks.h"

#include "devserver/Server.h"

#include "kit/net/Reachability.h"
#include "kit/testing/Environment.h"
#include "kit/ui/ProgressHUD.h"
#include "kit/ui/Window.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace test_support {

class ScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        installNetworkHooks();
        env_ = std::make_unique<kit::testing::Environment>();
        server_ = &env_->server();
        auto reach = kit::Reachability::shared();
        reach->setForcedStatus(2);
        reach->startNotifier();
        window_ = std::make_shared<kit::ui::Window>();
        window_->makeKeyAndVisible();
        screen_ = std::make_shared<kit::ui::View>(kit::ui::Rect{0, 0, 1024, 768});
        window_->addSubview(screen_);
    }
    void TearDown() override {
        screen_.reset();
        window_.reset();
        env_.reset();
    }

    // The toast showing on the window ("" when none).
    [[nodiscard]] std::string toast() const {
        auto huds = kit::ui::ProgressHUD::allHUDsForView(*window_);
        for (auto it = huds.rbegin(); it != huds.rend(); ++it)
            if ((*it)->isShowing()) return (*it)->labelText();
        return "";
    }

    std::unique_ptr<kit::testing::Environment> env_;
    devserver::Server* server_ = nullptr;
    std::shared_ptr<kit::ui::Window> window_;
    std::shared_ptr<kit::ui::View> screen_;
};

} // namespace test_support
