// The full-screen player: presented by a play entry, it plays the entry's MV over real HTTP on
// the simulated movie player, shows the loading animation until play-through, hides its
// panels on the manual clock, hosts the quality and play-mode popups, and leaves nothing
// behind when it exits.

#include "PlayerScreenFixture.h"

#include "src/player/AutoScrollLabel.h"
#include "src/player/PlayerEntrySequence.h"
#include "src/player/PlayerLoadingView.h"
#include "src/player/VideoPlayerBottomPanel.h"
#include "src/player/VideoPlayerPlaylistPanel.h"
#include "src/player/VideoPlayerTopPanel.h"
#include "src/player/VideoPlayerViewController.h"
#include "src/protocol/StorageTools.h"

#include "kit/base/Strings.h"
#include "kit/runtime/Application.h"
#include "kit/ui/Button.h"
#include "kit/ui/ProgressHUD.h"
#include "kit/ui/TouchDriver.h"
#include "kit/ui/ViewController.h"
#include "kit/ui/ViewDump.h"
#include "kit/ui/Window.h"

#include <filesystem>

namespace screen_test {

using namespace qelu;
using namespace kit::ui;
using player_test::PlayerScreenFixture;

// Drives the presented player through real taps and direct controller calls, then reads the
// outcome from three places: the view tree, the shared engine and queue singletons, and the
// requests and events recorded on the way. A test first prepares server answers and stored
// settings, then enters, since the lookup starts with the presentation. Most then wait for
// playback before touching the panels, because loading changes what the screen shows and allows.
// The helpers here turn popup buttons, toasts and logged events into plain values to compare.
// Because engine and queue are shared, a test that enters twice must exit in between.
class PlayerScreenTest : public PlayerScreenFixture {
protected:
    // Yields null when no view has the tag or the tagged view is not a Button. The callers
    // dereference the result at once, so they must ask for a tag the popup really has. The
    // const_cast lets callers pass the popup by const reference.
    [[nodiscard]] std::shared_ptr<Button> popupButton(const View& popup, int tag) const {
        return std::dynamic_pointer_cast<Button>(const_cast<View&>(popup).viewWithTag(tag));
    }
    // The loop returns on its first pass, so the first HUD listed decides the text. With no HUD on
    // the player's view the result is empty, just as for a HUD whose label is empty.
    [[nodiscard]] std::string toastText() const {
        for (const auto& hud : ProgressHUD::allHUDsForView(*player_->view()))
            return hud->labelText();
        return "";
    }
    [[nodiscard]] std::vector<std::string> labelsOf(const std::string& id) const {
        std::vector<std::string> out;
        for (const auto& e : events())
            if (e.id == id) out.push_back(e.label.value_or("<none>"));
        return out;
    }
};

TEST_F(PlayerScreenTest, AnEntryPresentsThePlayerWhichLoadsThenPlaysTheMV) {
    // One path serves both to hold the answer and to count the lookups. It names MV 1 because the
    // entry below starts at index 1 of its three videos.
    const std::string lookup = "/mobile/" + mv(1).flvid + "/";
    server_->holdAnswers(lookup); // while the test looks at the loading screen
    enter(VideoSourceRecommend, 3, 1);
    auto& vc = *player_;
    // On top, the engine's delegate is the control panel, the engine's view lies at the back.
    EXPECT_EQ(window_->subviews().front(), vc.view());
    auto engine = VideoPlayer::sharedInstance();
    EXPECT_EQ(engine->delegate(), vc.bottomPanel());
    ASSERT_TRUE(engine->view());
    EXPECT_EQ(vc.view()->subviews().front(), engine->view());

    // The lookup runs: the loading animation covers the control panel, under the top panel.
    ASSERT_TRUE(until([&] { return server_->requests(lookup).size() == 1; }));
    ASSERT_TRUE(vc.isLoadingViewShown());
    const auto& subs = vc.view()->subviews();
    // A view that is not a subview gets the index subs.size(). The order checks still catch a
    // missing loading view: with 5 subviews it would sit at 5, and the top panel would have to be
    // at 6, which no index reaches.
    const auto at = [&](const std::shared_ptr<View>& v) {
        return std::find(subs.begin(), subs.end(), v) - subs.begin();
    };
    EXPECT_LT(at(vc.bottomPanel()), at(vc.loadingView()));
    EXPECT_EQ(at(vc.loadingView()) + 1, at(vc.topPanel()));
    EXPECT_FALSE(vc.topPanel()->shareButton()->isUserInteractionEnabled());
    EXPECT_FALSE(vc.topPanel()->downloadButton()->isUserInteractionEnabled());
    EXPECT_EQ(vc.topPanel()->titleLabel()->text(), mv(1).title);
    EXPECT_NE(dumpKeyWindow().find("PlayerLoadingView"), std::string::npos);
    EXPECT_EQ(StorageTools::stringForKey("pickedSongAdded"), "no");
    shot("player-loading.png");

    // Loading never hides the panels.
    vc.autoHideControlPanel();
    // Checks the scheduled call rather than the panels, so the clock need not run: with nothing
    // pending, no later hide can come from the call above.
    EXPECT_FALSE(loop_->hasDelayedCall(&vc, VideoPlayerViewController::kHideControlPanel));

    // The held lookup has to be let go before the wait, as playback cannot start without its
    // answer. Everything checked above therefore belongs to the loading state, and everything
    // below to the playing one.
    server_->releaseAnswers();
    ASSERT_TRUE(untilPlaying());
    EXPECT_FALSE(vc.isLoadingViewShown());
    EXPECT_FALSE(vc.loadingView()->isAnimating());
    EXPECT_EQ(dumpKeyWindow().find("PlayerLoadingView"), std::string::npos);
    EXPECT_TRUE(vc.topPanel()->shareButton()->isUserInteractionEnabled());
    EXPECT_TRUE(vc.topPanel()->downloadButton()->isUserInteractionEnabled());
    EXPECT_EQ(pictureOf(*vc.bottomPanel()->playButton()), "movie_btn_suspend_normal");
    EXPECT_EQ(engine->player()->contentURL(), mediaUrl(mv(1).flvid, "vga"));
    EXPECT_TRUE(kit::Application::shared().isIdleTimerDisabled());
    shot("player-playing.png");
}

TEST_F(PlayerScreenTest, PanelsHideFiveSecondsAfterTheLastTouchAndComeBackOnATouch) {
    enter(VideoSourceTop, 3);
    ASSERT_TRUE(untilPlaying());
    auto& vc = *player_;
    const double top = VideoPlayerTopPanel::kHeight;
    // The positions in this test assume a screen of 1024 by 768. A hidden panel lies just past its
    // edge: the top one at minus its height, the bottom one at y = 768, the playlist at x = 1024.
    const double bottom = 768 - VideoPlayerBottomPanel::kHeight;

    // A touch on a panel's background re-arms the hide: 5 s from the last touch.
    loop_->advance(3);
    touches_.tap(400, bottom + 100);
    // This brings the clock to 7.9 s since playback was seen, well past 5 s, yet only 4.9 s since
    // the touch. Panels still up here prove that the touch restarted the delay; the next 0.2 s
    // makes it 5.1 s and they go.
    loop_->advance(4.9);
    EXPECT_TRUE(vc.isPanelsShown());
    loop_->advance(0.2);
    EXPECT_FALSE(vc.isPanelsShown());
    EXPECT_EQ(vc.topPanel()->frame().y(), -top);
    EXPECT_EQ(vc.bottomPanel()->frame().y(), 768);
    EXPECT_EQ(vc.playlistPanel()->frame().x(), 1024);

    // A touch anywhere brings them back, and they go again 5 s later.
    touches_.tap(512, 384);
    EXPECT_TRUE(vc.isPanelsShown());
    EXPECT_EQ(vc.bottomPanel()->frame().y(), bottom);
    loop_->advance(5.1);
    EXPECT_FALSE(vc.isPanelsShown());

    // A touch in the video area with the panels up and no popup hides them at once.
    touches_.tap(512, 384);
    // The same tap shows hidden panels and hides shown ones, so the state between the two taps
    // must be certain before the second means anything.
    ASSERT_TRUE(vc.isPanelsShown());
    touches_.tap(512, 384);
    EXPECT_FALSE(vc.isPanelsShown());
}

TEST_F(PlayerScreenTest, QualityPopupOffersTheOtherTwoAndDisablesMissingStreams) {
    // Leaves MV 0 with vga and qvga only, which makes wvga the missing stream. It must be in place
    // before the entry, whose lookup reads the catalogue.
    server_->withCatalogue([&](devserver::Catalogue& c) {
        c.extras["rfiles_qualities"] =
            kit::Dictionary{{mv(0).flvid, kit::Value(kit::Array{kit::Value("vga"), kit::Value("qvga")})}};
    });
    // Stored before the entry so that the player opens on vga. The popup then has wvga and qvga
    // left to offer, under tags 1 and 2.
    StorageTools::saveValueWithKey("user_select_quality", kit::Value("vga"));
    enter(VideoSourceTop, 2);
    ASSERT_TRUE(untilPlaying());
    auto& vc = *player_;
    auto qualityButton = vc.bottomPanel()->qualityButton();
    EXPECT_EQ(pictureOf(*qualityButton), "movie_btn_clarity_hd_normal");

    tap(*qualityButton);
    ASSERT_EQ(vc.openPopup(), VideoPlayerViewController::Popup::Quality);
    // This reference is used again after the popup was closed and reopened, so the controller has
    // to keep one and the same quality view across openings.
    const auto& popup = *vc.qualityView();
    EXPECT_EQ(popup.superview(), vc.view());
    EXPECT_EQ(popup.frame().x(), qualityButton->frame().x());
    EXPECT_EQ(popup.frame().maxY(), 668);
    EXPECT_TRUE(qualityButton->isHighlighted());
    // The button's tag tells whether its popup is open: 1 here, and 0 again after each way of
    // closing it, by a choice or by a second press.
    EXPECT_EQ(qualityButton->tag(), 1);
    auto wvga = popupButton(popup, 1);
    auto qvga = popupButton(popup, 2);
    EXPECT_EQ(pictureOf(*wvga), "movie_pop_clarity_sd");
    EXPECT_FALSE(wvga->isEnabled()); // this MV has no wvga stream
    EXPECT_EQ(pictureOf(*qvga), "movie_pop_clarity_smooth");
    EXPECT_TRUE(qvga->isEnabled());
    // The popup keeps the panels up.
    loop_->advance(6);
    EXPECT_TRUE(vc.isPanelsShown());

    // Without network a choice toasts and changes nothing.
    env_->setReachability(0);
    kit::Reachability::shared()->setForcedStatus(0);
    tap(*qvga);
    EXPECT_EQ(vc.openPopup(), VideoPlayerViewController::Popup::None);
    EXPECT_EQ(toastText(), kit::localizedString("nonetwork"));
    // The stored choice and the event log are checked together with the toast: a refused choice
    // must neither be remembered for the next MV nor be counted as a change.
    EXPECT_EQ(StorageTools::stringForKey("user_select_quality"), "vga");
    EXPECT_FALSE(qualityButton->isHighlighted());
    EXPECT_EQ(qualityButton->tag(), 0);
    EXPECT_TRUE(labelsOf("qualityChange").empty());

    // With network it switches the stream.
    kit::Reachability::shared()->setForcedStatus(2);
    tap(*qualityButton);
    ASSERT_EQ(vc.openPopup(), VideoPlayerViewController::Popup::Quality);
    tap(*popupButton(popup, 2));
    EXPECT_EQ(StorageTools::stringForKey("user_select_quality"), "qvga");
    // Exactly one entry, so the refused choice before it has left no trace in the log.
    EXPECT_EQ(labelsOf("qualityChange"), (std::vector<std::string>{"qvga"}));
    EXPECT_EQ(pictureOf(*qualityButton), "movie_btn_clarity_smooth_normal");
    // The switch is not finished when the tap returns, and the engine may have no player for a
    // moment, hence the wait and the null check before the URL is read.
    ASSERT_TRUE(until([&] {
        auto p = VideoPlayer::sharedInstance()->player();
        return p && p->contentURL() == mediaUrl(mv(0).flvid, "qvga");
    }));

    // A second press on the button closes the popup it opened.
    tap(*qualityButton);
    ASSERT_EQ(vc.openPopup(), VideoPlayerViewController::Popup::Quality);
    tap(*qualityButton);
    EXPECT_EQ(vc.openPopup(), VideoPlayerViewController::Popup::None);
    // Closing takes the popup out of the view tree, while the controller still holds the view
    // itself.
    EXPECT_EQ(vc.qualityView()->superview(), nullptr);
    EXPECT_FALSE(qualityButton->isHighlighted());
    EXPECT_EQ(qualityButton->tag(), 0);
}

TEST_F(PlayerScreenTest, PlayModePopupOffersTheModesInOrderWithoutTheCurrentOne) {
    struct Case {
        int mode, source;
        std::vector<int> offered;
    };
    // The fixed order is order, repeat one, repeat all, random, with the current mode left out. A
    // recommendation queue knows only the first two, so it offers a single other mode.
    const Case cases[] = {
        {PlayModeOrder, VideoSourceRecommend, {PlayModeRepeatOne}},
        {PlayModeRepeatOne, VideoSourceRecommend, {PlayModeOrder}},
        {PlayModeOrder, VideoSourceTop, {PlayModeRepeatOne, PlayModeRepeatAll, PlayModeRandom}},
        {PlayModeRepeatAll, VideoSourceSongList, {PlayModeOrder, PlayModeRepeatOne, PlayModeRandom}},
        {PlayModeRandom, VideoSourceHistory, {PlayModeOrder, PlayModeRepeatOne, PlayModeRepeatAll}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(VideoPlayerViewController::offeredPlayModes(c.mode, c.source), c.offered)
            << c.mode << " " << c.source;

    enter(VideoSourceTop, 3);
    ASSERT_TRUE(untilPlaying());
    auto& vc = *player_;
    EXPECT_EQ(vc.playModeView(), vc.playModeLongView());
    auto modeButton = vc.bottomPanel()->playModeButton();

    // Each button sets exactly the mode it shows, with its toast and label.
    struct Pick {
        // The tag is the button's place in the offered list, counted from 1, and not the mode. In
        // order mode the list is repeat one, repeat all, random, so tag 2 sets repeat all.
        int tag;
        int mode;
        const char* shown;
        const char* toast;
        const char* label;
    };
    // The rows form a chain: each starts in the mode the row before it set, and the first in order
    // mode. Moving a row changes which mode its tag stands for. The trailing notes give the
    // current mode and the modes then offered.
    const Pick picks[] = {
        {2, PlayModeRepeatAll, "movie_btn_order_round_normal", "循环全部", "repeatAll"},    // 0: 2 1 3
        {3, PlayModeRandom, "movie_btn_order_random_normal", "随机播放", "random"},         // 1: 0 2 3
        {2, PlayModeRepeatOne, "movie_btn_order_roundone_normal", "单曲循环", "repeatOne"}, // 3: 0 2 1
        {1, PlayModeOrder, "movie_btn_order_listcycle_normal", "顺序播放", "order"},        // 2: 0 1 3
    };
    std::vector<std::string> labels;
    for (const auto& pick : picks) {
        tap(*modeButton);
        ASSERT_EQ(vc.openPopup(), VideoPlayerViewController::Popup::PlayMode) << pick.label;
        EXPECT_EQ(vc.playModeLongView()->frame().maxY(), 668);
        tap(*popupButton(*vc.playModeLongView(), pick.tag));
        EXPECT_EQ(PlayListManager::sharedInstance()->playMode(), pick.mode) << pick.label;
        EXPECT_EQ(pictureOf(*modeButton), pick.shown);
        EXPECT_EQ(toastText(), pick.toast);
        EXPECT_EQ(vc.openPopup(), VideoPlayerViewController::Popup::None);
        EXPECT_EQ(modeButton->tag(), 0);
        labels.push_back(pick.label);
    }
    // Opened and closed by the button with no choice made. The log compared afterwards must still
    // hold just the four picks, so this adds no event.
    tap(*modeButton);
    shot("player-popup.png");
    tap(*modeButton);
    EXPECT_EQ(labelsOf("playModeSelected"), labels);

    // A touch in the video area with a popup open closes only the popup; the next hides the panels.
    tap(*modeButton);
    ASSERT_EQ(vc.openPopup(), VideoPlayerViewController::Popup::PlayMode);
    touches_.tap(512, 384);
    EXPECT_EQ(vc.openPopup(), VideoPlayerViewController::Popup::None);
    EXPECT_FALSE(modeButton->isHighlighted());
    EXPECT_TRUE(vc.isPanelsShown());
    touches_.tap(512, 384);
    EXPECT_FALSE(vc.isPanelsShown());
}

TEST_F(PlayerScreenTest, ARecommendationQueueOffersOneModeButton) {
    enter(VideoSourceRecommend, 2);
    auto& vc = *player_;
    // Which of the two popup views is used follows from the queue's source and is settled on
    // entry, before anything plays.
    EXPECT_EQ(vc.playModeView(), vc.playModeShortView());
    ASSERT_TRUE(untilPlaying());
    tap(*vc.bottomPanel()->playModeButton());
    ASSERT_EQ(vc.openPopup(), VideoPlayerViewController::Popup::PlayMode);
    EXPECT_EQ(pictureOf(*popupButton(*vc.playModeShortView(), 1)), "movie_pop_order_roundone");
}

TEST_F(PlayerScreenTest, AnEmptySongListQueueWaitsForItsFirstPageThenPlays) {
    StorageTools::saveValueWithKey("userid", kit::Value("77"));
    server_->withCatalogue([&](devserver::Catalogue& c) {
        kit::Array ids;
        for (int i = 0; i < 3; ++i)
            ids.push_back(kit::Value(c.mvs[std::size_t(i)].flvid));
        // The key begins with the userid stored above, so the two have to be changed together.
        c.extras["songlist_videos"] = kit::Dictionary{{"77/-1", kit::Value(ids)}};
    });
    // The queue is empty and its first page not asked for yet, as a song list's entry leaves it
    // before the answer is in.
    auto q = PlayListManager::sharedInstance();
    // The queue is set up by hand here instead of through an entry, so the engine is ended first
    // to start from idle. For the same reason the presented controller is fetched and the slide
    // waited for below, which the fixture's enter otherwise does.
    VideoPlayer::sharedInstance()->end();
    q->setVideoSource(VideoSourceSongList);
    q->setTotalcount(150);
    PlayerEntrySequence::presentPlayer(root_);
    player_ = std::dynamic_pointer_cast<VideoPlayerViewController>(root_->presentedViewController());
    ASSERT_TRUE(player_);
    TouchDriver::wait(0.5);
    auto& vc = *player_;
    EXPECT_TRUE(vc.isLoadingViewShown());
    // Time alone must not start anything: with the queue still empty the engine stays idle and the
    // animation stays up.
    loop_->advance(2.5);
    EXPECT_EQ(VideoPlayer::sharedInstance()->state(), VideoPlayerStateIdle);
    EXPECT_TRUE(vc.isLoadingViewShown());

    q->updatePlayList();
    ASSERT_TRUE(env_->runUntil([&] { return !q->playList().empty(); }, 30)); // still before the next check
    ASSERT_TRUE(untilPlaying());
    // One lookup only: the arrival of the page and the player's own repeated check must not both
    // start the MV.
    EXPECT_EQ(server_->requests("/mobile/" + mv(0).flvid + "/").size(), 1u);
    EXPECT_FALSE(vc.isLoadingViewShown());
    EXPECT_EQ(vc.topPanel()->titleLabel()->text(), mv(0).title);
}

TEST_F(PlayerScreenTest, ANewMVClosesThePopupRefreshesAndShowsThePanelsWithTheQueue) {
    enter(VideoSourceTop, 3);
    ASSERT_TRUE(untilPlaying());
    auto& vc = *player_;
    tap(*vc.bottomPanel()->playModeButton());
    ASSERT_EQ(vc.openPopup(), VideoPlayerViewController::Popup::PlayMode);

    // The checks up to the loading view run without a wait, so the popup, title, panels and
    // playlist have to change within the tap itself, ahead of the new MV's lookup.
    tap(*vc.bottomPanel()->nextButton());
    EXPECT_EQ(vc.openPopup(), VideoPlayerViewController::Popup::None);
    EXPECT_EQ(vc.bottomPanel()->playModeButton()->tag(), 0);
    EXPECT_EQ(vc.topPanel()->titleLabel()->text(), mv(1).title);
    EXPECT_TRUE(vc.isPanelsShown());
    // Shown, the playlist keeps a gap of 5 to the right edge of the 1024 wide screen.
    EXPECT_EQ(vc.playlistPanel()->frame().x(), 1024 - VideoPlayerPlaylistPanel::kWidth - 5);
    EXPECT_EQ(labelsOf("showPlaylistPanel").size(), 1u);
    EXPECT_TRUE(vc.isLoadingViewShown()); // the next lookup
    ASSERT_TRUE(untilPlaying());
    EXPECT_EQ(server_->requests("/mobile/" + mv(1).flvid + "/").size(), 1u);
    EXPECT_FALSE(vc.isLoadingViewShown());
    // The second showing of the animation lies under the control panel.
    EXPECT_EQ(VideoPlayer::sharedInstance()->view()->superview(), vc.view());
}

TEST_F(PlayerScreenTest, TheSleepTimerPausesAndTheScreenStays) {
    enter(VideoSourceTop, 2);
    ASSERT_TRUE(untilPlaying());
    auto& vc = *player_;
    kit::NotificationCenter::defaultCenter().post("stopTimer");
    auto engine = VideoPlayer::sharedInstance();
    EXPECT_EQ(engine->state(), VideoPlayerStatePause);
    EXPECT_EQ(root_->presentedViewController(), player_);
    // An assertion that stops the test, because the index into the subviews below relies on the
    // button being among them.
    ASSERT_EQ(vc.centerPlayButton()->superview(), vc.view());
    const auto& subs = vc.view()->subviews();
    EXPECT_EQ(subs[1], vc.centerPlayButton()); // just above the engine's view
    EXPECT_EQ(vc.centerPlayButton()->center(), Point(512, 384));
    shot("player-paused.png");

    // Appearing again (a sheet over the screen went away) leaves a paused MV paused.
    vc.viewDidAppear(false);
    EXPECT_EQ(engine->state(), VideoPlayerStatePause);

    tap(*vc.centerPlayButton());
    EXPECT_EQ(engine->state(), VideoPlayerStatePlay);
    EXPECT_EQ(vc.centerPlayButton()->superview(), nullptr);
    // The other half of the rule: appearing again does not disturb an MV that plays, either.
    vc.viewDidAppear(false);
    EXPECT_EQ(engine->state(), VideoPlayerStatePlay);
}

TEST_F(PlayerScreenTest, TheLoginSheetResumesOnlyAnMVItInterrupted) {
    enter(VideoSourceTop, 2);
    ASSERT_TRUE(untilPlaying());
    auto& vc = *player_;
    auto engine = VideoPlayer::sharedInstance();
    struct Case {
        bool playing;
        int after;
    };
    // The order matters. The first case needs the MV playing and leaves it so; the second then
    // pauses it before the sheet opens, so that the sheet has interrupted nothing and its
    // dismissal must not resume.
    for (const Case c : {Case{true, VideoPlayerStatePlay}, Case{false, VideoPlayerStatePause}}) {
        if (!c.playing) engine->pause();
        // Nobody is signed in during this test, so collecting brings up the login sheet, and the
        // engine is paused in both cases by the time the call returns.
        vc.clickCollect();
        EXPECT_EQ(engine->state(), VideoPlayerStatePause);
        EXPECT_TRUE(vc.isShowLoginView());
        // Touches on the screen are ignored while the sheet is open.
        touches_.tap(300, 300);
        // Without the sheet, this tap in the video area would have hidden the panels.
        EXPECT_TRUE(vc.isPanelsShown());
        vc.loginViewDismiss();
        EXPECT_FALSE(vc.isShowLoginView());
        EXPECT_EQ(engine->state(), c.after) << c.playing;
    }
}

TEST_F(PlayerScreenTest, ThePlayerAsksForTheSongListsOnlyForASignedInUserWithoutThem) {
    // Signed out has to come first. The stored user stays for the rest of the test and the request
    // count is never cleared, so the second pass expects 1 only because the first added none.
    for (const bool signedIn : {false, true}) {
        SCOPED_TRACE(signedIn);
        if (signedIn) {
            const auto& user = server_->catalogue().users.at(0);
            StorageTools::saveValueWithKey("userid", kit::Value(user.userid));
            StorageTools::saveValueWithKey("user_hex", kit::Value(user.userHex));
        }
        enter(VideoSourceRecommend, 1);
        // Lets outstanding traffic finish before counting, so that a request sent late is not
        // missed when none is expected.
        ASSERT_TRUE(env_->drainNetwork());
        EXPECT_EQ(server_->requestsOfType("get_song_list").size(), signedIn ? 1u : 0u);
        // Leaves the player so that the root screen is free to present the next one.
        tap(*player_->topPanel()->backButton());
        player_.reset();
        TouchDriver::wait(0.5); // the dismissal slides out
    }
}

TEST_F(PlayerScreenTest, ExitWhileLoadingOrWithAPopupLeavesNothingBehind) {
    for (bool withPopup : {false, true}) {
        enter(VideoSourceTop, 3);
        if (withPopup) {
            ASSERT_TRUE(untilPlaying());
            tap(*player_->bottomPanel()->playModeButton());
            ASSERT_EQ(player_->openPopup(), VideoPlayerViewController::Popup::PlayMode);
        } else {
            ASSERT_TRUE(player_->isLoadingViewShown()); // the lookup is in flight
        }
        // Taken while the fixture still owns the controller. Once the fixture lets go and the
        // dismissal has ended, an expired pointer proves that no timer, observer or request keeps
        // the screen alive.
        std::weak_ptr<VideoPlayerViewController> weak = player_;
        // Held on its own so that the animation can still be asked whether it runs after the
        // controller is gone.
        auto loading = player_->loadingView();
        // Drops the events logged up to now. Without this the second pass would also find the
        // label from the first exit, and the check for a single "no" would fail.
        kit::Analytics::shared().clearRecords();
        tap(*player_->topPanel()->backButton());
        player_.reset();
        TouchDriver::wait(0.5); // the dismissal slides out

        EXPECT_TRUE(weak.expired()) << withPopup;
        EXPECT_EQ(root_->presentedViewController(), nullptr);
        EXPECT_EQ(window_->subviews().front(), root_->view());
        EXPECT_FALSE(loading->isAnimating());
        auto engine = VideoPlayer::sharedInstance();
        EXPECT_EQ(engine->delegate(), nullptr);
        EXPECT_EQ(engine->state(), VideoPlayerStateIdle);
        EXPECT_TRUE(PlayListManager::sharedInstance()->playList().empty());
        EXPECT_EQ(labelsOf("pickedSongIsFavorited"), (std::vector<std::string>{"no"}));
        EXPECT_FALSE(kit::Application::shared().isIdleTimerDisabled());
        // Late answers, timers and notifications find nobody.
        ASSERT_TRUE(env_->drainNetwork());
        advance(10);
        kit::NotificationCenter::defaultCenter().post("playingVideoChanaged");
        kit::NotificationCenter::defaultCenter().post("stopTimer");
        EXPECT_EQ(engine->state(), VideoPlayerStateIdle);
    }
}

} // namespace screen_test
