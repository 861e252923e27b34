// The paged grid drawn headless, as the category and search pages will show it: rows of four
// list tiles filled from the devserver with their pictures and captions.
// QELU_GRID_SHOT=<file.png> keeps the picture for a look.

#include "tests/src/browse/GridFixture.h"

#include "kit/render/Painter.h"
#include "kit/ui/Button.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace grid_test {
namespace {

TEST_F(GridTest, RendersAFilledGridPage) {
    setListLength("mv_videos", 45);
    show(CategoryView::kTypeCategory);
    category();
    ASSERT_TRUE(waitForPage(1));
    ASSERT_TRUE(until([&] {
        for (const auto& path : table().indexPathsForVisibleRows())
            for (int i = 0; i < 4; ++i)
                if (row(path.row)->tile(i)->button()->backgroundImageForState(0)->name() == "sort_pic")
                    return false;
        return true;
    }));
    TouchDriver::wait(1);
    const char* shot = std::getenv("QELU_GRID_SHOT");
    const std::string path = shot ? shot : env_->home() + "/grid.png";
    std::string why;
    ASSERT_TRUE(kit::render::saveWindowPng(*window, path, 1, &why)) << why;

    kit::render::Painter painter;
    painter.renderWindow(*window, true);
    auto frame = painter.frame();
    // A picture where the first tile stands, not the flat placeholder colour.
    const auto center = centerOf(*row(0)->tile(0));
    EXPECT_NE(frame.pixel(int(center.x), int(center.y) - 30), frame.pixel(4, 4));
}

} // namespace
} // namespace grid_test
