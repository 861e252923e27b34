#pragma once
// A fresh kit for every test of views: manual clock on the main loop, fresh shared instances,
// and a key window of 1024 x 768.

#include "kit/base/Shared.h"
#include "kit/runtime/Clock.h"
#include "kit/runtime/RunLoop.h"
#include "kit/ui/Animation.h"
#include "kit/ui/TouchDriver.h"
#include "kit/ui/Window.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace kit::ui::testing {

class UiTest : public ::testing::Test {
protected:
    void SetUp() override {
        kit::resetSharedInstances();
        clock = std::make_shared<kit::ManualClock>();
        kit::RunLoop::setMain(std::make_shared<kit::RunLoop>(clock));
        window = std::make_shared<Window>();
        window->makeKeyAndVisible();
    }
    void TearDown() override {
        kit::RunLoop::main().settle();
        window.reset();
        kit::resetSharedInstances();
    }
    static void advance(double seconds) { kit::RunLoop::main().advance(seconds); }
    static void settle() { kit::RunLoop::main().settle(); }

    std::shared_ptr<kit::ManualClock> clock;
    std::shared_ptr<Window> window;
    TouchDriver touches;
};

} // namespace kit::ui::testing
