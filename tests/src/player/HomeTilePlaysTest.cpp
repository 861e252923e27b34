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

TEST_F(HomeTilePlaysTest, BackDuringThePlayersSlideUpShowsTheHomePageWhateverTheMoment) {
    ASSERT_TRUE(launchAndSettle());
    auto t = tile(1, 2);
    ASSERT_TRUE(t);
    const Point p = centerOf(*t);
    for (double delay : {0.0, 0.1, 0.2, 0.3, 0.4, 0.5}) {
        SCOPED_TRACE(::testing::Message() << "back " << delay << " s after the tap");
        touches.tap(p.x, p.y);
        auto player = std::dynamic_pointer_cast<VideoPlayerViewController>(page->presentedViewController());
        ASSERT_TRUE(player);
        TouchDriver::wait(delay);
        // The back button where it will stand: touches land on where views are going.
        const Point back = centerOf(*player->topPanel()->backButton());
        touches.tap(back.x, back.y);
        TouchDriver::wait(1);
        EXPECT_EQ(page->presentedViewController(), nullptr);
        ASSERT_FALSE(window->subviews().empty());
        EXPECT_EQ(window->subviews().front(), page->view());
        // The home page still takes touches: the next round's tap opens the player again.
    }
}

TEST_F(HomeTilePlaysTest, ATileTappedWhileThePlayerSlidesAwaySendsNothing) {
    ASSERT_TRUE(launchAndSettle());
    auto first = tile(1, 2), second = tile(1, 3);
    ASSERT_TRUE(first && second);
    const auto secondVideo = list().pageList(1)->at(3);
    ASSERT_TRUE(secondVideo && secondVideo->flvid);
    const Point p = centerOf(*first);
    touches.tap(p.x, p.y);
    auto player = std::dynamic_pointer_cast<VideoPlayerViewController>(page->presentedViewController());
    ASSERT_TRUE(player);
    TouchDriver::wait(1);
    const std::size_t guesses = server_->requestsOfType("get_guess_videos").size();

    const Point back = centerOf(*player->topPanel()->backButton());
    touches.tap(back.x, back.y);
    TouchDriver::wait(0.1);
    ASSERT_TRUE(player->isBeingDismissed());
    const Point q = centerOf(*second);
    touches.tap(q.x, q.y);
    // The queue stays as it was: the tap asks for nothing the dropped player would have used.
    auto playing = PlayListManager::sharedInstance()->playingVideo();
    EXPECT_FALSE(playing && playing->flvid == secondVideo->flvid);
    TouchDriver::wait(1);
    env_->settle();
    EXPECT_EQ(server_->requestsOfType("get_guess_videos").size(), guesses);
    EXPECT_EQ(page->presentedViewController(), nullptr);
    EXPECT_EQ(window->subviews().front(), page->view());
}

} // namespace screen_test
