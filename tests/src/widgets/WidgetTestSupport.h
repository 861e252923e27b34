#pragma once
// The kit's test ground for views (tests/support/UiTestSupport.h) with what dialog tests ask
// of it: a screen to show on, taps on a view's centre, and the pictures buttons show.

#include "tests/support/UiTestSupport.h"

#include "kit/ui/Button.h"
#include "kit/ui/Image.h"
#include "kit/ui/ViewController.h"

#include <memory>
#include <string>

namespace qelu::testing {

class WidgetTest : public kit::ui::testing::UiTest {
protected:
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
};

} // namespace qelu::testing
