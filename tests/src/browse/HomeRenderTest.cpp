// The home page drawn headless, as the first screen a user sees: carousel, side tiles and
// grid filled from the devserver with their pictures. QELU_HOME_SHOT=<file.png> keeps the
// picture for a look, as QELU_SHOT_DIR=<folder> does for the song-list popup under a drag.

#include "tests/src/browse/HomeFixture.h"

#include "src/browse/FocusScrollView.h"
#include "src/songlists/SongListManager.h"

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

TEST_F(HomeTest, RendersTheSongListPopupUnderADraggedTile) {
    const auto& user = server_->catalogue().users.at(0);
    qelu::StorageTools::saveValueWithKey("userid", kit::Value(user.userid));
    qelu::StorageTools::saveValueWithKey("user_hex", kit::Value(user.userHex));
    auto store = qelu::SongListManager::sharedInstance();
    store->doGetAllSongList();
    ASSERT_TRUE(until([&] { return store->songlists().size() > 1; }));
    ASSERT_TRUE(launchAndSettle());
    settlePictures();
    // A held touch: down, past the long press, then over the third slot.
    const auto p = centerOf(*tile(1, 2));
    touches.down(p.x, p.y);
    TouchDriver::wait(0.35);
    ASSERT_TRUE(page->isDragAccepted());
    settlePictures();
    const double top = store->contentView()->frame().y();
    touches.move(15 + 2 * 110 + 20 + 40, top + 40);
    TouchDriver::wait(1);
    auto slot =
        std::dynamic_pointer_cast<Button>(store->slot(2)->viewWithTag(qelu::SongListManager::kSlotButtonTag));
    ASSERT_TRUE(slot);
    EXPECT_TRUE(slot->isHighlighted()) << "the slot under the thumbnail";
    EXPECT_EQ(store->indexOfSelectedSongList(), 2);
    const char* folder = std::getenv("QELU_SHOT_DIR");
    const std::string path = (folder ? std::string(folder) : env_->home()) + "/home-drag-songlists.png";
    std::string why;
    ASSERT_TRUE(kit::render::saveWindowPng(*window, path, 1, &why)) << why;
    touches.up(15 + 2 * 110 + 20 + 40, top + 40);
    TouchDriver::wait(1);
}

} // namespace
} // namespace home_test
