// The home page drawn headless, as the first screen a user sees: carousel, side tiles and
// grid filled from the devserver with their pictures. QELU_HOME_SHOT=<file.png> keeps the
// picture for a look.

#include "tests/src/browse/HomeFixture.h"

#include "src/browse/FocusScrollView.h"

#include "kit/render/Painter.h"
#include "kit/ui/Button.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace home_test {
namespace {

TEST_F(HomeTest, RendersTheFilledHomePage) {
    ASSERT_TRUE(launchAndSettle());
    settlePictures();
    ASSERT_TRUE(until([&] {
        for (int i = 0; i < 7; ++i)
            if (tile(1, i)->button()->backgroundImageForState(0)->name() ==
                MVItemView::placeholderName(tile(1, i)->mvItemViewType()))
                return false;
        return true;
    }));
    // The root page controller lifts its pages by the status bar's 20 points.
    page->view()->setFrame({0, -20, 1024, 788});
    TouchDriver::wait(2);
    const char* shot = std::getenv("QELU_HOME_SHOT");
    const std::string path = shot ? shot : env_->home() + "/home.png";
    std::string why;
    ASSERT_TRUE(kit::render::saveWindowPng(*window, path, 1, &why)) << why;

    kit::render::Painter painter;
    painter.renderWindow(*window, true);
    auto frame = painter.frame();
    // A picture where the first side tile stands, not the flat placeholder colour.
    const auto tileCenter = centerOf(*tile(1, 0));
    const auto placeholder = frame.pixel(1000, 760);
    EXPECT_NE(frame.pixel(int(tileCenter.x), int(tileCenter.y) - 20), placeholder);
}

} // namespace
} // namespace home_test
