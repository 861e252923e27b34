// The full-screen player's panels, driven through touches on the manual clock against the
// devserver: the control bar (play/pause, scrubbing with its slower speeds, the buffered bar,
// the end of an MV per play mode, volume and mute, the failure toasts), the top bar's
// download button and the sliding queue panel.

#include "src/account/AccountLogicView.h"
#include "src/account/LoginView.h"
#include "PlayerScreenFixture.h"

#include "src/model/DownloadItem.h"
#include "src/model/VideoId.h"
#include "src/offline/DataManager.h"
#include "src/offline/DownloadRecordStore.h"
#include "src/player/CustomSlider.h"
#include "src/player/PlayerEntrySequence.h"
#include "src/player/VideoPlayerBottomPanel.h"
#include "src/player/VideoPlayerPlaylistCell.h"
#include "src/player/VideoPlayerPlaylistPanel.h"
#include "src/player/VideoPlayerTopPanel.h"
#include "src/player/VideoPlayerViewController.h"
#include "src/protocol/StorageTools.h"
#include "src/protocol/Tools.h"
#include "src/songlists/SongListManager.h"

#include "kit/base/FileIO.h"
#include "kit/base/Random.h"
#include "kit/base/Strings.h"
#include "kit/media/MediaProfile.h"
#include "kit/media/MusicPlayer.h"
#include "kit/services/Analytics.h"
#include "kit/storage/Files.h"
#include "kit/ui/Button.h"
#include "kit/ui/GestureRecognizer.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/ProgressHUD.h"
#include "kit/ui/TableView.h"
#include "kit/ui/TouchDriver.h"
#include "kit/ui/ViewController.h"
#include "kit/ui/Window.h"

#include <algorithm>
#include <cmath>

namespace panels_test {

using namespace qelu;
using namespace kit::ui;
using player_test::PlayerScreenFixture;

class PlayerPanelsTest : public PlayerScreenFixture {
protected:
    // Streams long enough for every catalogue MV, so a seek is never cut short.
    PlayerPanelsTest() : PlayerScreenFixture(400) {}

    // The back button, as the listener leaves; the dismissal slides out.
    void leave() {
        player_->exit();
        TouchDriver::wait(0.5);
        EXPECT_EQ(root_->presentedViewController(), nullptr);
        player_.reset();
    }
    // The panels up again when the auto-hide took them away.
    void showPanels() {
        if (player_->isPanelsShown()) return;
        touches_.tap(512, 384);
        TouchDriver::wait(0.5);
    }
    [[nodiscard]] VideoPlayerBottomPanel& panel() const { return *player_->bottomPanel(); }
    [[nodiscard]] CustomSlider& slider() const { return *panel().progressSlider(); }
    // The progress thumb's centre, in window coordinates.
    [[nodiscard]] Point thumbCentre() const {
        const auto& s = slider();
        const Rect thumb = s.thumbRectForBounds(s.bounds(), s.trackRectForBounds(s.bounds()), s.value());
        return s.convertPointTo(thumb.center(), nullptr);
    }
    [[nodiscard]] double trackWidth() const { return slider().trackRectForBounds(slider().bounds()).width(); }
    // The volume slider's point at a fraction of its width, in window coordinates.
    [[nodiscard]] Point volumeAt(double f) const {
        const auto& s = *panel().volumeSlider();
        return s.convertPointTo({s.bounds().width() * f, s.bounds().height() / 2}, nullptr);
    }
    // The newest toast on the screen or on the window.
    [[nodiscard]] std::string toastText() const {
        for (const View* v : {player_ ? static_cast<const View*>(player_->view().get()) : nullptr,
                              static_cast<const View*>(window_.get())}) {
            if (!v) continue;
            auto huds = ProgressHUD::allHUDsForView(*v);
            if (!huds.empty()) return huds.back()->labelText();
        }
        return "";
    }
    void clearToasts() {
        if (player_) ProgressHUD::hideAllHUDsForView(*player_->view(), false);
        ProgressHUD::hideAllHUDsForView(*window_, false);
    }
    [[nodiscard]] std::size_t lookupsOf(std::size_t i) const {
        return server_->requests("/mobile/" + mv(i).flvid + "/").size();
    }
    [[nodiscard]] std::size_t count(const std::string& id) const {
        std::size_t n = 0;
        for (const auto& e : events())
            n += e.id == id;
        return n;
    }
    [[nodiscard]] int index() const { return PlayListManager::sharedInstance()->playingItemIndex(); }
    static float volume() { return kit::MusicPlayer::applicationMusicPlayer().volume(); }
};

// ---- The control bar

TEST_F(PlayerPanelsTest, PlayButtonTogglesTheEngineAndShowsItsState) {
    enter(VideoSourceTop, 3);
    ASSERT_TRUE(untilPlaying());
    auto& play = *panel().playButton();
    EXPECT_EQ(pictureOf(play), "movie_btn_suspend_normal");
    tap(play);
    EXPECT_EQ(VideoPlayer::sharedInstance()->state(), VideoPlayerStatePause);
    EXPECT_EQ(pictureOf(play), "movie_btn_play_normal");
    EXPECT_EQ(pictureOf(play, ControlStateHighlighted), "movie_btn_play_pressed");
    EXPECT_EQ(player_->centerPlayButton()->superview(), player_->view());
    tap(play);
    EXPECT_EQ(VideoPlayer::sharedInstance()->state(), VideoPlayerStatePlay);
    EXPECT_EQ(pictureOf(play), "movie_btn_suspend_normal");
    // Every press keeps the panels up for 5 s more.
    EXPECT_TRUE(loop_->hasDelayedCall(player_.get(), VideoPlayerViewController::kHideControlPanel));
}

TEST_F(PlayerPanelsTest, DraggingTheThumbHoldsTheLabelsAndSeeksOnRelease) {
    enter(VideoSourceTop, 3);
    ASSERT_TRUE(untilPlaying());
    auto engine = VideoPlayer::sharedInstance();
    advance(3);
    const double duration = double(mv(0).durationMs) * 0.001;
    EXPECT_EQ(panel().totalTimeLabel()->text(), Tools::formatTime(std::int64_t(duration)));
    EXPECT_NEAR(slider().value(), engine->currentPlaybackTime() / duration, 0.01);

    const Point start = thumbCentre();
    const double before = slider().value();
    const std::string held = panel().currentTimeLabel()->text();
    EXPECT_NE(held, "00:00:00");
    touches_.down(start.x, start.y);
    touches_.move(start.x + 103, start.y);
    EXPECT_TRUE(engine->seeking());
    EXPECT_NEAR(slider().value(), before + 103 / trackWidth(), 1e-9);
    EXPECT_NEAR(thumbCentre().x, start.x + 103 * (trackWidth() - 18) / trackWidth(), 1e-6);
    // The MV plays on under the finger, but the thumb and the labels hold.
    const double dragged = slider().value();
    advance(3);
    EXPECT_EQ(panel().currentTimeLabel()->text(), held);
    EXPECT_DOUBLE_EQ(slider().value(), dragged);
    EXPECT_FALSE(loop_->hasDelayedCall(player_.get(), VideoPlayerViewController::kHideControlPanel));
    shot("player-scrubbing.png");

    touches_.up(start.x + 103, start.y);
    const double target = duration * dragged;
    EXPECT_NEAR(engine->currentPlaybackTime(), target, 1e-6);
    EXPECT_EQ(panel().currentTimeLabel()->text(), Tools::formatTime(std::int64_t(target)));
    EXPECT_EQ(slider().scrubbingSpeed(), 1.0f);
    EXPECT_TRUE(loop_->hasDelayedCall(player_.get(), VideoPlayerViewController::kHideControlPanel));
    // Once the new position is buffered, the reports run on from there.
    advance(4);
    EXPECT_FALSE(engine->seeking());
    EXPECT_GT(engine->currentPlaybackTime(), target);
    EXPECT_EQ(panel().currentTimeLabel()->text(),
              Tools::formatTime(std::int64_t(engine->currentPlaybackTime())));
}

TEST_F(PlayerPanelsTest, ScrubbingSlowsWithTheFingersDistanceFromTheBar) {
    struct Case {
        float offset;
        std::optional<std::size_t> index;
        float speed;
    };
    const Case table[] = {{0, 1, 1.0f},
                          {69, 1, 1.0f},
                          {70, 2, 0.5f},
                          {100, 2, 0.5f},
                          {140, 3, 0.25f},
                          {209, 3, 0.25f},
                          {210, std::nullopt, 0.1f},
                          {250, std::nullopt, 0.1f}};
    const auto positions = CustomSlider::defaultScrubbingSpeedChangePositions();
    for (const auto& c : table)
        EXPECT_EQ(CustomSlider::indexOfLowerScrubbingSpeed(positions, c.offset), c.index) << c.offset;

    enter(VideoSourceTop, 3);
    ASSERT_TRUE(untilPlaying());
    VideoPlayer::sharedInstance()->pause(); // no time reports move the thumb meanwhile
    for (const auto& c : table) {
        const Point p = thumbCentre();
        touches_.down(p.x, p.y);
        touches_.move(p.x, p.y - c.offset); // straight up: the thumb stays
        const double v0 = slider().value();
        touches_.move(p.x + 100, p.y - c.offset);
        EXPECT_EQ(slider().scrubbingSpeed(), c.speed) << c.offset;
        EXPECT_NEAR(slider().value() - v0, c.speed * 100 / trackWidth(), 1e-6) << c.offset;
        EXPECT_NEAR(slider().realPositionValue() - v0, 100 / trackWidth(), 1e-6) << c.offset;
        if (c.offset == 100) {
            // Coming back towards the bar lets the thumb catch up with the finger.
            const double v1 = slider().value();
            const double real = slider().realPositionValue();
            touches_.move(p.x + 100, p.y - 50);
            EXPECT_NEAR(slider().value(), v1 + (real - v1) / 51, 1e-6);
        }
        touches_.up(p.x + 100, p.y - c.offset);
        EXPECT_EQ(slider().scrubbingSpeed(), 1.0f);
    }
}

TEST_F(PlayerPanelsTest, TheBufferedBarFollowsThePlayableDuration) {
    struct Case {
        double t, d, fraction;
    };
    const Case table[] = {{50, 200, 0.25}, {300, 200, 1}, {-3, 200, 0}, {5, 0, 0},
                          {5, -1, 0},      {NAN, 200, 0}, {5, NAN, 0},  {INFINITY, 200, 0}};
    for (const auto& c : table)
        EXPECT_EQ(VideoPlayerBottomPanel::fraction(c.t, c.d), c.fraction) << c.t << "/" << c.d;

    profileStreams(400, 4); // 4 s of media buffered each second
    enter(VideoSourceTop, 3);
    ASSERT_TRUE(untilPlaying());
    auto& bar = *slider().cacheView();
    // Under the thumb and the played part, over the rest of the track.
    const auto& subs = slider().subviews();
    ASSERT_EQ(subs.size(), 4u);
    EXPECT_EQ(subs[1], slider().cacheView());
    EXPECT_EQ(subs[3].get(), [&]() -> const View* {
        for (const auto& v : subs)
            if (auto iv = std::dynamic_pointer_cast<ImageView>(v);
                iv && iv->currentImage() && iv->currentImage()->name() == "progressbar_btn")
                return v.get();
        return nullptr;
    }());
    const double duration = double(mv(0).durationMs) * 0.001;
    double last = -1;
    for (int step = 0; step < 3; ++step) {
        advance(2);
        const double playable = VideoPlayer::sharedInstance()->player()->playableDuration();
        const double shown = slider().cacheValue() * duration;
        EXPECT_NEAR(shown, playable, 4.0 + 1e-6); // the last report is at most a second old
        EXPECT_GT(shown, last);
        last = shown;
        EXPECT_EQ(bar.frame(), Rect(0, 6, slider().cacheValue() * slider().bounds().width(), 11));
        EXPECT_EQ(pictureOf(*panel().playButton()), "movie_btn_suspend_normal");
    }
    EXPECT_EQ(bar.currentImage()->name(), "progressbar_buffer");
    showPanels();
    shot("player-buffered.png");
}

TEST_F(PlayerPanelsTest, TheEndOfAnMVStepsOncePerPlayMode) {
    struct Case {
        const char* name;
        int mode;
        std::size_t count;
        int index;
        int total;
        int expectIndex; // -1: the player closes
        bool restarts;
    };
    const Case table[] = {
        {"in order", PlayModeOrder, 3, 0, 150, 1, false},
        {"repeat one", PlayModeRepeatOne, 3, 0, 150, 0, true},
        {"repeat all, last", PlayModeRepeatAll, 3, 2, 3, 0, false},
        {"in order, last loaded", PlayModeOrder, 3, 2, 150, -1, false},
    };
    for (const auto& c : table) {
        SCOPED_TRACE(c.name);
        enter(VideoSourceTop, c.count, c.index, c.total);
        PlayListManager::sharedInstance()->setPlayMode(c.mode);
        panel().updatePlayModeButton();
        ASSERT_TRUE(untilPlaying());
        const std::size_t lookupsBefore = lookupsOf(std::size_t(c.index));
        const std::size_t nextLookupsBefore = lookupsOf(std::size_t(std::max(c.expectIndex, 0)));
        // The thumb dragged to the very end: the seek there meets the end rule at once.
        const Point p = thumbCentre();
        touches_.down(p.x, p.y);
        touches_.move(1100, p.y);
        EXPECT_DOUBLE_EQ(slider().value(), 1.0);
        touches_.up(1100, p.y);
        if (c.expectIndex < 0) {
            TouchDriver::wait(0.5);
            EXPECT_EQ(root_->presentedViewController(), nullptr);
            EXPECT_TRUE(PlayListManager::sharedInstance()->playList().empty());
            player_.reset();
            continue;
        }
        EXPECT_EQ(index(), c.expectIndex);
        if (c.restarts) {
            EXPECT_EQ(VideoPlayer::sharedInstance()->state(), VideoPlayerStatePlay);
            EXPECT_LT(VideoPlayer::sharedInstance()->currentPlaybackTime(), 1.0);
            EXPECT_EQ(lookupsOf(std::size_t(c.index)), lookupsBefore); // the same stream again
        } else {
            ASSERT_TRUE(untilPlaying());
            EXPECT_EQ(lookupsOf(std::size_t(c.expectIndex)), nextLookupsBefore + 1);
        }
        // Exactly one step per end: nothing more happens while the next MV plays.
        advance(5);
        EXPECT_EQ(index(), c.expectIndex);
        leave();
    }
}

TEST_F(PlayerPanelsTest, AStreamThatEndsEarlyStillEndsItsMVOnce) {
    // The streams end after 20 s, long before every MV's stated length.
    profileStreams(20, 10);
    struct Case {
        int mode;
        int expectIndex;
    };
    for (const Case c : {Case{PlayModeOrder, 1}, Case{PlayModeRepeatOne, 0}}) {
        SCOPED_TRACE(c.mode);
        enter(VideoSourceTop, 3);
        PlayListManager::sharedInstance()->setPlayMode(c.mode);
        ASSERT_TRUE(untilPlaying());
        const std::size_t lookups = lookupsOf(0);
        advance(19);
        EXPECT_EQ(index(), 0);
        ASSERT_TRUE(until([&] { return VideoPlayer::sharedInstance()->state() != VideoPlayerStatePlay; }, 5));
        EXPECT_EQ(index(), c.expectIndex);
        ASSERT_TRUE(untilPlaying());
        EXPECT_EQ(index(), c.expectIndex);
        if (c.mode == PlayModeRepeatOne)
            EXPECT_EQ(lookupsOf(0), lookups + 1);
        else
            EXPECT_EQ(lookupsOf(1), 1u);
        EXPECT_EQ(root_->presentedViewController(), player_);
        leave();
    }
}

TEST_F(PlayerPanelsTest, AnMVWithoutALengthNeverEndsByItsTimeReports) {
    profileStreams(20, 10);
    for (const char* stated : {"0", "", "abc", "-5000"}) {
        SCOPED_TRACE(stated);
        const std::string text = stated;
        enter(VideoSourceTop, 3, 0, 150, [&](Video& v) {
            if (text.empty())
                v.duration.reset();
            else
                v.duration = text;
        });
        ASSERT_TRUE(untilPlaying());
        advance(5);
        EXPECT_EQ(index(), 0);
        const double value = slider().value();
        EXPECT_TRUE(std::isfinite(value));
        EXPECT_GE(value, 0.0);
        EXPECT_LE(value, 1.0);
        EXPECT_TRUE(std::isfinite(slider().cacheView()->frame().width()));
        // The stream's own length stands in once the movie player knows it.
        EXPECT_EQ(panel().totalTimeLabel()->text(), "00:00:20");
        // Scrolling the queue runs the same rule: still nothing.
        player_->playlistPanel()->scrollViewDidScroll(*player_->playlistPanel()->tableView());
        EXPECT_EQ(index(), 0);
        // The stream's end still ends the MV, once.
        advance(14);
        EXPECT_EQ(index(), 0);
        ASSERT_TRUE(until([&] { return index() == 1; }, 5));
        ASSERT_TRUE(untilPlaying());
        EXPECT_EQ(index(), 1);
        leave();
    }
}

// A server's length beyond any integer shows its clamp, and the MV plays on.
TEST_F(PlayerPanelsTest, AHugeStatedLengthShowsItsClamp) {
    enter(VideoSourceTop, 3, 0, 150, [](Video& v) { v.duration = "1e300"; });
    EXPECT_EQ(panel().totalTimeLabel()->text(), "596523:14:07");
    ASSERT_TRUE(untilPlaying());
    advance(3);
    EXPECT_EQ(panel().totalTimeLabel()->text(), "596523:14:07");
    EXPECT_EQ(index(), 0);
}

TEST_F(PlayerPanelsTest, NextStepsByPlayModeAndShowsTheLastItemsLook) {
    enter(VideoSourceTop, 3, 0, 3);
    ASSERT_TRUE(untilPlaying());
    auto& next = *panel().nextButton();
    tap(next);
    EXPECT_EQ(index(), 1);
    EXPECT_TRUE(until([&] { return lookupsOf(1) == 1; }));
    ASSERT_TRUE(untilPlaying());
    tap(next);
    EXPECT_EQ(index(), 2);
    ASSERT_TRUE(untilPlaying());
    // The last item: the button looks off but still takes the press, which does nothing.
    EXPECT_EQ(pictureOf(next), "movie_btn_next_disable");
    EXPECT_EQ(pictureOf(next, ControlStateHighlighted), "movie_btn_next_disable");
    tap(next);
    EXPECT_EQ(index(), 2);
    EXPECT_EQ(VideoPlayer::sharedInstance()->state(), VideoPlayerStatePlay);

    struct Case {
        int mode;
        const char* picture;
    };
    auto queue = PlayListManager::sharedInstance();
    for (const Case c :
         {Case{PlayModeOrder, "movie_btn_next_disable"}, Case{PlayModeRepeatOne, "movie_btn_next_disable"},
          Case{PlayModeRepeatAll, "movie_btn_next_normal"}, Case{PlayModeRandom, "movie_btn_next_normal"}}) {
        queue->setPlayMode(c.mode);
        panel().updatePlayModeButton();
        EXPECT_EQ(pictureOf(next), c.picture) << c.mode;
    }
    // Repeat all steps from the last item back to the first.
    queue->setPlayMode(PlayModeRepeatAll);
    tap(next);
    EXPECT_EQ(index(), 0);
    // A longer queue reported by the server: the button comes back.
    queue->setPlayMode(PlayModeOrder);
    queue->setPlayingItemIndex(2);
    panel().checkLast();
    EXPECT_EQ(pictureOf(next), "movie_btn_next_disable");
    queue->setTotalcount(10);
    kit::NotificationCenter::defaultCenter().post(PlayListManager::kTotalcountFetchedNotification);
    EXPECT_EQ(pictureOf(next), "movie_btn_next_normal");

    // The quality button is off for downloaded MVs.
    queue->setVideoSource(VideoSourceOffline);
    panel().updateQualityButton();
    EXPECT_FALSE(panel().qualityButton()->isEnabled());
    queue->setVideoSource(VideoSourceTop);
    panel().updateQualityButton();
    EXPECT_TRUE(panel().qualityButton()->isEnabled());
}

TEST_F(PlayerPanelsTest, VolumeSliderAndMuteSetTheKitVolume) {
    auto& music = kit::MusicPlayer::applicationMusicPlayer();
    music.setVolume(0.5f);
    enter(VideoSourceTop, 3);
    ASSERT_TRUE(untilPlaying());
    auto& bar = panel();
    auto& slider = *bar.volumeSlider();
    auto& mute = *bar.muteButton();
    EXPECT_EQ(slider.frame().height(), 13);
    EXPECT_EQ(slider.minimumTrackImageForState(ControlStateNormal)->name(), "movie_volume_full");
    EXPECT_EQ(slider.maximumTrackImageForState(ControlStateNormal)->name(), "movie_volume_bg");
    EXPECT_EQ(slider.thumbImageForState(ControlStateHighlighted)->name(), "2x2");
    EXPECT_FLOAT_EQ(float(slider.value()), 0.5f);

    // A tap sets the volume to where it landed.
    struct Tap {
        double at;
        const char* picture;
    };
    for (const Tap t : {Tap{0.25, "movie_icon_volume_less"}, Tap{0.5, "movie_icon_volume_middle"},
                        Tap{0.875, "movie_icon_volume_full"}}) {
        const Point p = volumeAt(t.at);
        touches_.tap(p.x, p.y);
        loop_->settle();
        EXPECT_NEAR(volume(), t.at, 1e-6) << t.at;
        EXPECT_NEAR(slider.value(), t.at, 1e-6) << t.at;
        EXPECT_EQ(pictureOf(mute), t.picture) << t.at;
    }
    // Taps reported past either end stay within the volume's range.
    bar.volumeSliderTapped(500);
    EXPECT_EQ(volume(), 1.0f);
    bar.volumeSliderTapped(-20);
    EXPECT_EQ(volume(), 0.0f);
    EXPECT_EQ(pictureOf(mute), "movie_icon_mute");

    // A drag moves the volume with the thumb and leaves a fresh tap recogniser.
    music.setVolume(0.25f);
    loop_->settle();
    const auto tapBefore = bar.volumeTap();
    const Point from = volumeAt(0.25);
    touches_.down(from.x, from.y);
    touches_.move(from.x + 26, from.y);
    touches_.up(from.x + 26, from.y);
    loop_->settle();
    EXPECT_NEAR(volume(), slider.value(), 1e-6);
    EXPECT_GT(volume(), 0.4f);
    EXPECT_NE(bar.volumeTap(), tapBefore);
    EXPECT_EQ(slider.gestureRecognizers().size(), 1u);

    // The hardware buttons move the slider and the icon.
    music.setVolume(0.6f);
    loop_->settle();
    EXPECT_FLOAT_EQ(float(slider.value()), 0.6f);
    EXPECT_EQ(pictureOf(mute), "movie_icon_volume_middle");

    // Mute and unmute give the volume back; a new MV's movie player forgets it (0.2).
    tap(mute);
    EXPECT_EQ(volume(), 0.0f);
    EXPECT_EQ(pictureOf(mute), "movie_icon_mute");
    tap(mute);
    EXPECT_FLOAT_EQ(volume(), 0.6f);
    tap(mute);
    tap(*bar.nextButton());
    ASSERT_TRUE(untilPlaying());
    tap(mute);
    EXPECT_FLOAT_EQ(volume(), 0.2f);
    EXPECT_EQ(pictureOf(mute), "movie_icon_volume_less");
}

TEST_F(PlayerPanelsTest, EngineFailuresAreToldByToasts) {
    enter(VideoSourceTop, 3);
    ASSERT_TRUE(untilPlaying());
    auto& bar = panel();
    auto& vc = *player_;
    struct Case {
        int type;
        std::string toast;
    };
    const Case table[] = {{0, kit::localizedString("nonetwork")},
                          {2, "网络异常，请检查您的网络"},
                          {3, "网络异常，请检查您的网络"},
                          {4, ""},
                          {1, ""}};
    for (const auto& c : table) {
        clearToasts();
        vc.showLoadingView();
        bar.onFailGetPlayUrl(c.type);
        EXPECT_EQ(toastText(), c.toast) << c.type;
        EXPECT_FALSE(vc.isLoadingViewShown()) << c.type;
    }
    // A lost network toasts only when it is really gone.
    clearToasts();
    bar.onNetworkDisable();
    EXPECT_EQ(toastText(), "");
    kit::Reachability::shared()->setForcedStatus(0);
    bar.onNetworkDisable();
    EXPECT_EQ(toastText(), kit::localizedString("nonetwork"));
    kit::Reachability::shared()->setForcedStatus(2);

    // An unavailable MV: the next one (from the main loop, never from inside the callback),
    // or at the end the player closes.
    clearToasts();
    bar.onVideoUnavailable();
    EXPECT_EQ(index(), 0);
    loop_->settle();
    EXPECT_EQ(index(), 1);
    EXPECT_EQ(toastText(), kit::localizedString("video_unavailable"));
    ASSERT_TRUE(untilPlaying());
    PlayListManager::sharedInstance()->setPlayingItemIndex(2);
    clearToasts();
    bar.onVideoUnavailable();
    loop_->settle();
    EXPECT_EQ(toastText(), kit::localizedString("video_error"));
    TouchDriver::wait(0.5);
    EXPECT_EQ(root_->presentedViewController(), nullptr);
}

// A stream that can't be played (every stream address answers 404, playback breaks off, or no
// byte comes and the player gives up on the dead connection) is a failure of its MV: the
// network toast, the loading animation gone, the play button offering to play, and no step and
// no new lookup until the listener acts, in every play mode.
TEST_F(PlayerPanelsTest, AStreamThatFailsIsNotTheEndOfItsMV) {
    struct Case {
        const char* name;
        std::function<void()> breakStreams;
    };
    auto notFound = [this] {
        kit::MediaRegistry::shared().setDefaultProfile(std::nullopt); // the stream is fetched for real
        for (std::size_t i = 0; i < 3; ++i)
            for (const char* q : {"wvga", "vga", "qvga"})
                server_->setFaultForPath(devserver::Catalogue::mediaPath(mv(i).flvid, q),
                                         devserver::Fault::htmlPage(404));
    };
    auto breaksOff = [] {
        kit::MediaProfile p;
        p.duration = 400;
        p.bufferRate = 10;
        p.failAt = 3;
        kit::MediaRegistry::shared().setDefaultProfile(p);
    };
    auto stalls = [this] {
        kit::MediaRegistry::shared().setDefaultProfile(std::nullopt);
        // Every answer of the streams waits: the connection stays open and no byte comes.
        for (std::size_t i = 0; i < 3; ++i)
            for (const char* q : {"wvga", "vga", "qvga"})
                server_->holdAnswers(devserver::Catalogue::mediaPath(mv(i).flvid, q));
    };
    const Case cases[] = {{"404", notFound}, {"breaks off", breaksOff}, {"stalls", stalls}};
    for (const auto& c : cases) {
        for (int mode : {PlayModeOrder, PlayModeRepeatOne, PlayModeRepeatAll}) {
            SCOPED_TRACE(std::string(c.name) + ", mode " + std::to_string(mode));
            c.breakStreams();
            enter(VideoSourceTop, 3);
            PlayListManager::sharedInstance()->setPlayMode(mode);
            // The player gives up on a dead connection after 30 s without bytes.
            ASSERT_TRUE(until([&] { return toastText() == VideoPlayerBottomPanel::kNetworkErrorToast; },
                              kit::MoviePlayer::kDefaultStallTimeout + 10));
            EXPECT_EQ(VideoPlayer::sharedInstance()->state(), VideoPlayerStateIdle);
            EXPECT_FALSE(player_->isLoadingViewShown());
            EXPECT_EQ(pictureOf(*panel().playButton()), "movie_btn_play_normal");
            EXPECT_EQ(pictureOf(*panel().playButton(), ControlStateHighlighted), "movie_btn_play_pressed");
            server_->releaseAnswers(); // the server's side of a dead connection goes too
            const std::size_t lookups = lookupsOf(0);
            advance(30);
            EXPECT_EQ(index(), 0);
            EXPECT_EQ(lookupsOf(0), lookups);
            EXPECT_EQ(lookupsOf(1), 0u);
            EXPECT_EQ(root_->presentedViewController(), player_);
            // The listener's play looks the MV up again (its answer waits, so no stream of it
            // reaches the server while the next case sets its faults).
            server_->holdAnswers("/mobile/" + mv(0).flvid + "/");
            showPanels();
            tap(*panel().playButton());
            ASSERT_TRUE(until([&] { return lookupsOf(0) == lookups + 1; }));
            leave();
            server_->releaseAnswers();
            server_->clearFaults();
            server_->clearRequests();
        }
    }
}

// A downloaded MV whose file is no MV (its bytes replaced), played from the player's queue or
// from the offline list: the failure's toast and no step, and the download is dropped (record
// and file), so the MV reads as not downloaded and the download button queues it again.
TEST_F(PlayerPanelsTest, ADownloadedFileThatDoesNotPlayCanBeDownloadedAgain) {
    kit::MediaRegistry::shared().setDefaultProfile(std::nullopt); // the file is read for real
    auto store = DownloadRecordStore::sharedStore();
    for (int source : {VideoSourceTop, VideoSourceOffline}) {
        SCOPED_TRACE(source);
        const std::string file = addFinishedDownload(mv(0).flvid, std::string(256 * 1024, 'x'));
        enter(source, 2, 0, 2, [&](Video& v) {
            if (source == VideoSourceOffline) v.playURL = fileURLWithPath(file);
        });
        ASSERT_TRUE(until([&] { return toastText() == VideoPlayerBottomPanel::kNetworkErrorToast; }));
        EXPECT_EQ(VideoPlayer::sharedInstance()->state(), VideoPlayerStateIdle);
        EXPECT_EQ(index(), 0);
        EXPECT_EQ(store->object(mv(0).flvid), nullptr);
        EXPECT_FALSE(kit::Files::exists(file));
        EXPECT_FALSE(DataManager::sharedInstance()->isVideoAlreadyDownload(mv(0).flvid));
        EXPECT_EQ(pictureOf(*panel().playButton()), "movie_btn_play_normal");
        auto& download = *player_->topPanel()->downloadButton();
        EXPECT_EQ(pictureOf(download), "btn_download_normal");
        ASSERT_TRUE(download.isUserInteractionEnabled());
        clearToasts();
        showPanels();
        tap(download);
        EXPECT_EQ(toastText(), "已成功添加到缓存队列");
        auto queued = store->object(mv(0).flvid);
        ASSERT_TRUE(queued);
        EXPECT_NE(queued->state(), DownloadState::Finished);
        // Downloaded again, it plays from its file.
        ASSERT_TRUE(until([&] { return queued->state() == DownloadState::Finished; }));
        showPanels();
        tap(*panel().playButton());
        ASSERT_TRUE(untilPlaying());
        EXPECT_TRUE(VideoPlayer::sharedInstance()->isPlayOffline());
        leave();
        DataManager::sharedInstance()->deleteDownloadItem(queued);
    }
}

// When nothing in the queue can be played, the player steps through it once and stops with
// the error: refused without a request (no id), or answered "unavailable" by the server.
TEST_F(PlayerPanelsTest, AQueueWithNothingPlayableEndsAfterOneRound) {
    kit::setRandomSource(std::make_shared<kit::SequenceRandom>(std::vector<std::uint32_t>{1, 1, 0, 1, 0}));
    struct Case {
        const char* name;
        int mode;
        bool withoutIds;
    };
    const Case cases[] = {
        {"no ids, repeat all", PlayModeRepeatAll, true},
        {"no ids, random", PlayModeRandom, true},
        {"unavailable, repeat all", PlayModeRepeatAll, false},
        {"unavailable, random", PlayModeRandom, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        enter(VideoSourceTop, 2, 0, 2);
        ASSERT_TRUE(untilPlaying());
        PlayListManager::sharedInstance()->setPlayMode(c.mode);
        panel().updatePlayModeButton();
        // From here on nothing in the queue can be played.
        if (c.withoutIds) {
            for (const auto& v : PlayListManager::sharedInstance()->playList())
                v->flvid.reset();
        } else {
            for (std::size_t i = 0; i < 2; ++i)
                server_->setFaultForPath("/mobile/" + mv(i).flvid + "/",
                                         devserver::Fault::httpStatus(200, std::string(R"({"ok":1})")));
        }
        kit::Analytics::shared().clearRecords();
        server_->clearRequests();
        // A guard: a queue that went round for ever is ended here, so the test fails instead
        // of hanging.
        int steps = 0;
        auto guard = std::make_shared<int>(0);
        kit::NotificationCenter::defaultCenter().addObserver(
            guard, PlayListManager::kPlayingVideoChanagedNotification, nullptr,
            [&](const kit::Notification&) {
                if (++steps > 20) VideoPlayer::sharedInstance()->end();
            });
        showPanels();
        tap(*panel().nextButton());
        ASSERT_TRUE(until([&] { return root_->presentedViewController() == nullptr; }));
        EXPECT_LE(steps, 5);
        EXPECT_EQ(toastText(), kit::localizedString("video_error"));
        // Each MV was found unavailable about once: one round, not an endless loop.
        const std::size_t refused = count("getPlayUrlError");
        EXPECT_GE(refused, 2u);
        EXPECT_LE(refused, 5u);
        if (!c.withoutIds) {
            EXPECT_EQ(lookupsOf(0) + lookupsOf(1), refused);
        }
        player_.reset();
        server_->clearFaults();
    }
}

TEST_F(PlayerPanelsTest, FavouriteAndMoodReachTheSongListStoreAndTheLoginSheet) {
    enter(VideoSourceTop, 3);
    ASSERT_TRUE(untilPlaying());
    auto& favorite = *panel().favoriteButton();
    auto engine = VideoPlayer::sharedInstance();
    auto store = qelu::SongListManager::sharedInstance();
    auto land = [&] {
        EXPECT_TRUE(env_->settleNetwork());
        loop_->settle();
    };
    land();
    // What reached the server since the last look: "type" or "type:songlist_id/flvid", in
    // name order (requests sent together may arrive in any order).
    auto sentNow = [&] {
        std::vector<std::string> out;
        for (const auto& r : server_->requests())
            if (r.type == "get_song_list" || r.type == "add_song" || r.type == "get_video_song_list" ||
                r.type == "get_mood_tags")
                out.push_back(r.type == "add_song" ? r.type + ":" + r.param("songlist_id").value_or("?") +
                                                         "/" + r.param("flvid").value_or("?")
                                                   : r.type);
        server_->clearRequests();
        std::sort(out.begin(), out.end());
        return out;
    };
    sentNow();

    // Signed out: the login sheet over the player, which pauses and ignores touches; closing
    // the sheet gives the player its MV back.
    tap(favorite);
    auto sheet = qelu::AccountLogicView::sharedInstance();
    land();
    EXPECT_TRUE(sentNow().empty());
    EXPECT_EQ(sheet->superviewPtr(), player_->view().get());
    EXPECT_EQ(sheet->controller(), player_);
    EXPECT_EQ(engine->state(), VideoPlayerStatePause);
    EXPECT_TRUE(player_->isShowLoginView());
    tap(*sheet->loginView()->closeButton());
    EXPECT_EQ(sheet->superviewPtr(), nullptr);
    EXPECT_FALSE(player_->isShowLoginView());
    EXPECT_EQ(engine->state(), VideoPlayerStatePlay);

    // Signed in, as users with no list, one, and three on the server.
    struct Case {
        std::size_t lists;
        std::vector<std::string> sent;
        std::string toast;
        bool popup;
    };
    const Case table[] = {
        {0, {"get_song_list"}, "正在获取歌单列表，请稍候...", false},
        {1, {"add_song:-1/" + mv(0).flvid}, "", false},
        {3, {"get_song_list", "get_video_song_list"}, "", true},
    };
    int users = 0;
    for (const auto& c : table) {
        SCOPED_TRACE(c.lists);
        const std::string me = "8860" + std::to_string(users++);
        const char* names[] = {"默认歌单", "开车听", "深夜电台"};
        kit::Array lists;
        for (std::size_t i = c.lists; i > 0; --i)
            lists.push_back(kit::Dictionary{{"id", i == 1 ? "-1" : std::to_string(40 + i)},
                                            {"songlist_name", names[i - 1]}});
        server_->withCatalogue([&](devserver::Catalogue& cat) {
            cat.extras["songlists"][me] = lists;
            cat.extras["songlist_videos"][me + "/42"] = kit::Array{mv(0).flvid};
        });
        StorageTools::saveValueWithKey("userid", kit::Value(me));
        StorageTools::saveValueWithKey("user_hex", kit::Value("abc"));
        store->forgetUserLists();
        if (c.lists > 0) store->doGetAllSongList();
        land();
        ASSERT_EQ(store->songlists().size(), c.lists);
        sentNow();
        clearToasts();
        tap(favorite);
        land();
        EXPECT_EQ(sentNow(), c.sent);
        EXPECT_EQ(toastText(), c.toast.empty() && c.lists == 1 ? SongListManager::kAddedToast : c.toast);
        EXPECT_EQ(engine->state(), VideoPlayerStatePlay);
        EXPECT_EQ(store->isSongListViewShown(), c.popup);
        // The button stays lit, its flag up, while the popup is open.
        EXPECT_EQ(favorite.isHighlighted(), c.popup);
        EXPECT_EQ(favorite.tag(), c.popup ? 1 : 0);
    }
    // The popup over the player, 108 points up, the screen as the store's delegate; the list
    // that holds the MV is marked.
    EXPECT_EQ(store->contentView()->superview(), player_->view());
    EXPECT_FALSE(store->slot(1)->viewWithTag(SongListManager::kMarkTagBase + 1)->isHidden());
    EXPECT_TRUE(store->slot(0)->viewWithTag(SongListManager::kMarkTagBase)->isHidden());
    TouchDriver::wait(0.6);
    shot("player-songlists.png");
    EXPECT_EQ(store->contentView()->frame().y(), 788 - 108 - store->contentView()->frame().height());
    EXPECT_EQ(player_->openPopup(), qelu::VideoPlayerViewController::Popup::SongList);
    EXPECT_EQ(store->delegate().get(), static_cast<qelu::SongListManagerDelegate*>(player_.get()));
    // The button again closes it and lets the store go.
    tap(favorite);
    EXPECT_TRUE(store->isDismissing());
    EXPECT_FALSE(store->delegate());
    EXPECT_EQ(player_->openPopup(), qelu::VideoPlayerViewController::Popup::None);
    EXPECT_FALSE(favorite.isHighlighted());
    EXPECT_EQ(favorite.tag(), 0);
    TouchDriver::wait(0.5);
    EXPECT_FALSE(store->isSongListViewShown());

    // A slot tap adds the playing MV and closes the popup; the events say whose list played.
    struct Played {
        const char* what;
        bool ownList;
        std::vector<std::string> events;
    };
    const Played plays[] = {
        {"another user's list (or none)", false, {"addFavorite:picked", "pickedSongIsFavorited:yes"}},
        {"one of the user's own lists", true, {"addFavorite:player"}},
    };
    for (const auto& p : plays) {
        SCOPED_TRACE(p.what);
        StorageTools::saveValueWithKey("pickedSongAdded", kit::Value("no"));
        if (p.ownList) {
            auto own = std::make_shared<qelu::SongList>();
            own->songlistId = "41";
            own->owner = StorageTools::stringForKey("userid");
            PlayListManager::sharedInstance()->setSonglist(own);
        }
        showPanels();
        tap(favorite);
        land();
        ASSERT_TRUE(store->isSongListViewShown());
        sentNow();
        kit::Analytics::shared().clearRecords();
        tap(*store->slot(2));
        land();
        EXPECT_EQ(sentNow(),
                  std::vector<std::string>{"add_song:" + store->songlists()[2]->songlistId.value_or("?") +
                                           "/" + mv(0).flvid});
        std::vector<std::string> got;
        for (const auto& e : events())
            got.push_back(e.id + ":" + e.label.value_or(""));
        EXPECT_EQ(got, p.events);
        EXPECT_EQ(StorageTools::stringForKey("pickedSongAdded"), p.ownList ? "no" : "yes");
        EXPECT_TRUE(store->isDismissing());
        EXPECT_EQ(player_->openPopup(), qelu::VideoPlayerViewController::Popup::None);
        EXPECT_FALSE(favorite.isHighlighted());
        EXPECT_EQ(favorite.tag(), 0);
        TouchDriver::wait(0.5);
    }

    // Without network only the toast.
    sentNow();
    kit::Reachability::shared()->setForcedStatus(0);
    tap(favorite);
    EXPECT_TRUE(sentNow().empty());
    EXPECT_EQ(toastText(), kit::localizedString("nonetwork"));
    kit::Reachability::shared()->setForcedStatus(2);

    // The mood button fetches the tags again on every press.
    showPanels();
    tap(*panel().moodButton());
    land();
    EXPECT_EQ(sentNow(), (std::vector<std::string>{"get_mood_tags"}));
    EXPECT_EQ(player_->openPopup(), qelu::VideoPlayerViewController::Popup::Mood);
    EXPECT_TRUE(panel().moodButton()->isHighlighted());
    EXPECT_EQ(panel().moodButton()->tag(), 1);
    EXPECT_EQ(count("showMoodSelectView"), 1u);
}

// ---- The top bar

TEST_F(PlayerPanelsTest, TheDownloadButtonQueuesThePlayingMVUnlessItIsDownloaded) {
    enter(VideoSourceTop, 3);
    auto& top = *player_->topPanel();
    auto& download = *top.downloadButton();
    EXPECT_FALSE(download.isUserInteractionEnabled()); // while the loading animation shows
    ASSERT_TRUE(untilPlaying());
    ASSERT_TRUE(download.isUserInteractionEnabled());
    EXPECT_EQ(pictureOf(download), "btn_download_normal");

    // The download stays on its way, however fast the machine fetches it.
    for (const char* quality : {"wvga", "vga", "qvga", "qqvga"})
        server_->setFaultForPath(devserver::Catalogue::mediaPath(mv(0).flvid, quality),
                                 devserver::Fault::slowBody(0.05, 1024));
    tap(download);
    auto store = DownloadRecordStore::sharedStore();
    auto record = store->object(mv(0).flvid);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->item().title, mv(0).title);
    EXPECT_EQ(count("download"), 1u);
    EXPECT_EQ(toastText(), "已成功添加到缓存队列");
    EXPECT_TRUE(loop_->hasDelayedCall(player_.get(), VideoPlayerViewController::kHideControlPanel));
    // Again: the engine refuses a queued MV, with its own toast.
    clearToasts();
    tap(download);
    EXPECT_EQ(toastText(), "正在下载中...");
    EXPECT_EQ(count("download"), 2u);

    // A downloaded MV: the button never takes touches, loading or not.
    DownloadItem done(*video(1), 0);
    done.status = kDownloadStatusComplete;
    done.state = DownloadState::Finished;
    ASSERT_TRUE(store->insertObject(done));
    const auto file = *videoFilePath(Tools::downloadFinishedPath(), mv(1).flvid);
    kit::Files::createDirectories(Tools::downloadFinishedPath());
    ASSERT_TRUE(kit::Files::createEmptyFile(file));
    PlayListManager::sharedInstance()->setPlayingItemIndex(1);
    for (bool loading : {true, false}) {
        top.setDownloadButtonStatus(loading);
        EXPECT_EQ(pictureOf(download), "btn_download_disable") << loading;
        EXPECT_FALSE(download.isUserInteractionEnabled()) << loading;
    }
    tap(download);
    EXPECT_EQ(count("download"), 2u);
}

// ---- The queue panel

TEST_F(PlayerPanelsTest, TheQueuePanelListsMarksAndPlaysTheQueue) {
    enter(VideoSourceTop, 15);
    ASSERT_TRUE(untilPlaying());
    auto& vc = *player_;
    auto& queuePanel = *vc.playlistPanel();
    auto& table = *queuePanel.tableView();
    const auto cell = [&](int row) {
        return std::dynamic_pointer_cast<VideoPlayerPlaylistCell>(table.cellForRow({0, row}));
    };
    EXPECT_EQ(queuePanel.frame().x(), 1024);
    EXPECT_EQ(table.numberOfRows(0), 15);

    // The list button slides it in (0.5 s) with the playing row marked.
    tap(*vc.topPanel()->playlistButton());
    TouchDriver::wait(0.5);
    EXPECT_TRUE(queuePanel.showing());
    EXPECT_EQ(queuePanel.frame().x(), 1024 - VideoPlayerPlaylistPanel::kWidth - 5);
    EXPECT_EQ(queuePanel.frame().y(), VideoPlayerTopPanel::kHeight + 0.25);
    ASSERT_TRUE(cell(0));
    EXPECT_EQ(table.rectForRow({0, 1}).height(), 89);
    EXPECT_EQ(cell(0)->nameLabel()->text(), mv(0).title);
    EXPECT_TRUE(cell(0)->isPresent());
    EXPECT_FALSE(cell(1)->isPresent());
    EXPECT_EQ(cell(0)->selectionStyle, CellSelectionStyle::None);
    // The pictures come once the panel is on screen.
    const auto showsPicture = [&](int row) {
        auto image = cell(row)->thumbView()->currentImage();
        return image && !image->isPlaceholder() && image->name() != "home_pic4";
    };
    EXPECT_TRUE(until([&] { return showsPicture(0) && showsPicture(5); }, 2));
    shot("player-queue.png");

    // A new MV moves the mark.
    tap(*panel().nextButton());
    EXPECT_FALSE(cell(0)->isPresent());
    EXPECT_TRUE(cell(1)->isPresent());

    // A tapped row plays that MV.
    tap(*cell(3));
    EXPECT_EQ(index(), 3);
    EXPECT_TRUE(cell(3)->isPresent());
    EXPECT_FALSE(cell(1)->isPresent());
    ASSERT_TRUE(untilPlaying());
    EXPECT_EQ(lookupsOf(3), 1u);
    EXPECT_EQ(VideoPlayer::sharedInstance()->player()->contentURL(), mediaUrl(mv(3).flvid, "vga"));

    // The playing row stands fourth from the top.
    VideoPlayer::sharedInstance()->stop();
    PlayListManager::sharedInstance()->setPlayingItemIndex(10);
    VideoPlayer::sharedInstance()->play();
    TouchDriver::wait(0.5);
    EXPECT_DOUBLE_EQ(table.contentOffset().y, 7 * 89);
    ASSERT_TRUE(cell(10));
    EXPECT_TRUE(cell(10)->isPresent());
    EXPECT_FALSE(cell(3) && cell(3)->isPresent());

    // The list button again slides it out (it takes touches again once the MV plays).
    ASSERT_TRUE(untilPlaying());
    showPanels();
    tap(*vc.topPanel()->playlistButton());
    TouchDriver::wait(0.5);
    EXPECT_FALSE(queuePanel.showing());
    EXPECT_EQ(queuePanel.frame().x(), 1024);

    // Once the queue is emptied (the exit), the table's questions about old rows get empty rows.
    PlayListManager::sharedInstance()->clearForEnd();
    auto stale = std::dynamic_pointer_cast<VideoPlayerPlaylistCell>(queuePanel.cellForRow(table, {0, 12}));
    ASSERT_TRUE(stale);
    EXPECT_EQ(stale->nameLabel()->text(), "");
    EXPECT_FALSE(stale->isPresent());
    queuePanel.didSelectRow(table, {0, 12});
    queuePanel.updateFocus();
    EXPECT_EQ(queuePanel.numberOfRows(table, 0), 0);
}

TEST_F(PlayerPanelsTest, ScrollingPastTheEndOfTheQueueAsksForTheNextPageOnce) {
    StorageTools::saveValueWithKey("userid", kit::Value("77"));
    server_->withCatalogue([&](devserver::Catalogue& c) {
        kit::Array ids;
        for (std::size_t i = 0; i < 45; ++i)
            ids.push_back(kit::Value(c.mvs[i].flvid));
        c.extras["songlist_videos"] = kit::Dictionary{{"77/-1", kit::Value(ids)}};
    });
    enter(VideoSourceSongList, 20, 0, 45);
    ASSERT_TRUE(untilPlaying());
    auto q = PlayListManager::sharedInstance();
    EXPECT_TRUE(server_->requestsOfType("get_songlist_videos").empty());
    auto& vc = *player_;
    auto& queuePanel = *vc.playlistPanel();
    auto& table = *queuePanel.tableView();
    tap(*vc.topPanel()->playlistButton());
    TouchDriver::wait(0.5);
    ASSERT_EQ(table.numberOfRows(0), 20);

    // A scroll to the end and no further asks nothing; pulling 40 points past it asks once.
    server_->holdAnswers("get_songlist_videos");
    const double end = table.contentSize().height - table.bounds().height();
    table.setContentOffset({0, end});
    EXPECT_TRUE(server_->requestsOfType("get_songlist_videos").empty());
    const Point mid = centreOf(queuePanel); // the table's own bounds start at its offset
    touches_.drag(mid.x, mid.y + 150, mid.x, mid.y - 150, 0.3);
    EXPECT_TRUE(q->isGettingData());
    table.setContentOffset({0, end + 60});
    touches_.drag(mid.x, mid.y + 150, mid.x, mid.y - 150, 0.3);
    server_->releaseAnswers();
    ASSERT_TRUE(env_->drainNetwork()); // the held page lands
    ASSERT_TRUE(until([&] { return !q->isGettingData(); }, 5));
    const auto sent = server_->requestsOfType("get_songlist_videos");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].param("start"), "20");
    EXPECT_EQ(q->playList().size(), 40u);
    EXPECT_EQ(table.numberOfRows(0), 40);
}

} // namespace panels_test
