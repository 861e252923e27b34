// The share panel over the full-screen player: the share button opens it with the MV paused,
// the centre play button (reachable beside the panel) closes it and the MV plays on, an MV
// paused before stays paused, a new MV and the exit close it, the background leaves it open.
// QELU_SHOT_DIR=<folder> keeps pictures of it for a look.

#include "PlayerScreenFixture.h"

#include "src/player/VideoPlayerBottomPanel.h"
#include "src/player/VideoPlayerTopPanel.h"
#include "src/share/ShareView.h"

#include "kit/runtime/Application.h"
#include "kit/services/SocialPolicy.h"
#include "kit/ui/TextView.h"

namespace {

using namespace qelu;
using namespace kit::ui;
using player_test::PlayerScreenFixture;

class PlayerSharePanelTest : public PlayerScreenFixture {
protected:
    void openPanel() {
        tap(*player_->topPanel()->shareButton());
        kit::ui::TouchDriver::wait(0.1);
    }
    [[nodiscard]] static std::shared_ptr<ShareView> panel() { return ShareView::sharedInstance(); }
    [[nodiscard]] static int state() { return VideoPlayer::sharedInstance()->state(); }
};

TEST_F(PlayerSharePanelTest, TheShareButtonOpensThePanelOverThePausedMV) {
    enter(VideoSourceRecommend, 3);
    ASSERT_TRUE(untilPlaying());
    openPanel();
    auto p = panel();
    ASSERT_TRUE(p->isOpen());
    EXPECT_EQ(p->shareView()->superviewPtr(), player_->view().get());
    EXPECT_EQ(p->parentVC(), player_);
    EXPECT_EQ(p->shareViewUIType(), ShareView::kUIPlayer);
    EXPECT_EQ(p->chooseView()->frame(), ShareView::kChooseFramePlayer);
    EXPECT_EQ(player_->openPopup(), VideoPlayerViewController::Popup::Share);
    EXPECT_EQ(player_->highlightButton(), player_->topPanel()->shareButton());
    EXPECT_EQ(state(), VideoPlayerStatePause);
    shot("player-share.png");

    // The centre play button lies beside the panel and still takes the tap: the panel
    // closes and the MV it paused plays on.
    ASSERT_TRUE(player_->centerPlayButton()->superviewPtr());
    tap(*player_->centerPlayButton());
    EXPECT_FALSE(p->isOpen());
    EXPECT_EQ(player_->openPopup(), VideoPlayerViewController::Popup::None);
    EXPECT_EQ(state(), VideoPlayerStatePlay);

    // Paused before: the share button again closes it and the MV stays paused.
    VideoPlayer::sharedInstance()->pause();
    openPanel();
    ASSERT_TRUE(p->isOpen());
    openPanel();
    EXPECT_FALSE(p->isOpen());
    EXPECT_EQ(state(), VideoPlayerStatePause);
    EXPECT_EQ(player_->topPanel()->shareButton()->tag(), 0);
}

TEST_F(PlayerSharePanelTest, ANewMVAndTheExitCloseThePanelTheBackgroundDoesNot) {
    enter(VideoSourceRecommend, 3);
    ASSERT_TRUE(untilPlaying());
    openPanel();
    auto p = panel();
    kit::Application::shared().enterBackground();
    kit::Application::shared().enterForeground();
    env_->settle();
    EXPECT_TRUE(p->isOpen());

    // The compose view, drawn over the player.
    kit::SocialPolicy::shared().setAnswer(kit::SocialKit::Renren, kit::SocialAnswer::Approve);
    tap(*p->renrenButton());
    kit::ui::TouchDriver::wait(1.2);
    ASSERT_FALSE(p->shareContentView()->isHidden());
    shot("player-share-compose.png");

    tap(*player_->bottomPanel()->nextButton());
    ASSERT_TRUE(until([&] { return PlayListManager::sharedInstance()->playingItemIndex() == 1; }));
    EXPECT_FALSE(p->isOpen());
    EXPECT_EQ(p->parentVC(), nullptr);

    ASSERT_TRUE(untilPlaying());
    openPanel();
    ASSERT_TRUE(p->isOpen());
    player_->exit();
    EXPECT_FALSE(p->isOpen());
    EXPECT_EQ(p->parentVC(), nullptr);
}

} // namespace
