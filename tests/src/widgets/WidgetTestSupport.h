#pragma once
// A fresh kit for every dialog test: manual clock, fresh shared instances and a key window
// whose first subview is a plain 1024 x 768 screen.

#include "kit/base/Shared.h"
#include "kit/runtime/Clock.h"
#include "kit/runtime/RunLoop.h"
#include "kit/ui/Button.h"
#include "kit/ui/Image.h"
#include "kit/ui/TouchDriver.h"
#include "kit/ui/ViewController.h"
#include "kit/ui/Window.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace qelu::testing {

class WidgetTest : public ::testing::Test {
protected:
    void SetUp() override {
        kit::resetSharedInstances();
        clock = std::make_shared<kit::ManualClock>();
        kit::RunLoop::setMain(std::make_shared<kit::RunLoop>(clock));
        window = std::make_shared<kit::ui::Window>();
        window->makeKeyAndVisible();
    }
    void TearDown() override {
        kit::RunLoop::main().settle();
        window.reset();
        kit::resetSharedInstances();
    }

    void install(const std::shared_ptr<kit::ui::ViewController>& root) {
        window->setRootViewController(root);
    }
    [[nodiscard]] std::shared_ptr<kit::ui::View> screen() const {
        return window->subviews().empty() ? nullptr : window->subviews().front();
    }
    // The centre of a view in window coordinates: where a finger presses it.
    static kit::ui::Point centerOf(const kit::ui::View& v) {
        return v.convertPointTo({v.bounds().width() / 2, v.bounds().height() / 2}, nullptr);
    }
    void tap(const kit::ui::View& v) {
        auto p = centerOf(v);
        touches.tap(p.x, p.y);
    }
    // The name of the picture a button shows in a state, with the file present in the resources.
    static std::string imageName(const kit::ui::Button& b, unsigned state, bool background = false) {
        auto img = background ? b.backgroundImageForState(state) : b.imageForState(state);
        if (!img) return "<none>";
        if (img->isPlaceholder()) return "<missing " + img->name() + ">";
        return img->name();
    }

    std::shared_ptr<kit::ManualClock> clock;
    std::shared_ptr<kit::ui::Window> window;
    kit::ui::TouchDriver touches;
};

} // namespace qelu::testing
