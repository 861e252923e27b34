// From the home page to the full-screen player: a tile tapped through the window presents the
// player, which looks the tile's MV up on the devserver, shows the loading animation and
// takes it away at play-through.

#include "PlayerFixture.h"
#include "tests/src/browse/HomeFixture.h"

#include "src/player/AutoScrollLabel.h"
#include "src/player/PlayListManager.h"
#include "src/player/VideoPlayer.h"
#include "src/player/VideoPlayerTopPanel.h"
#include "src/player/VideoPlayerViewController.h"

#include "kit/media/MoviePlayer.h"
#include "kit/ui/Button.h"

namespace screen_test {

using namespace qelu;
using namespace kit::ui;

class HomeTilePlaysTest : public home_test::HomeTest {
protected:
    bool untilMoving(const std::function<bool()>& pred, double kitSeconds = 30) {
        return player_test::untilMoving(*env_, pred, kitSeconds);
    }
};

TEST_F(HomeTilePlaysTest, ATappedTilePlaysItsMVInThePlayerAfterTheLoadingAnimation) {
    player_test::useStreamProfile();
    ASSERT_TRUE(launchAndSettle());
    auto t = tile(1, 2);
    ASSERT_TRUE(t);
    const auto video = list().pageList(1)->at(2);
    ASSERT_TRUE(video && video->flvid);

    const Point p = centerOf(*t);
    touches.tap(p.x, p.y);
    auto player = std::dynamic_pointer_cast<VideoPlayerViewController>(page->presentedViewController());
    ASSERT_TRUE(player);
    TouchDriver::wait(0.5);
    EXPECT_EQ(window->subviews().front(), player->view());
    EXPECT_TRUE(player->isLoadingViewShown());
    EXPECT_EQ(player->topPanel()->titleLabel()->text(), video->title.value_or(""));

    const std::string lookup = "/mobile/" + *video->flvid + "/";
    ASSERT_TRUE(untilMoving([&] { return VideoPlayer::sharedInstance()->state() == VideoPlayerStatePlay; }));
    EXPECT_EQ(server_->requests(lookup).size(), 1u);
    EXPECT_FALSE(player->isLoadingViewShown());
    EXPECT_NE(VideoPlayer::sharedInstance()->player()->contentURL().find(*video->flvid), std::string::npos);

    // Back to the home page.
    const Point back = centerOf(*player->topPanel()->backButton());
    touches.tap(back.x, back.y);
    TouchDriver::wait(0.5);
    EXPECT_EQ(page->presentedViewController(), nullptr);
    EXPECT_EQ(window->subviews().front(), page->view());
}

} // namespace screen_test
