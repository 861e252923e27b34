// The random-watch player views on the page: the end of an MV from the engine's time reports,
// the progress drag and its pace, the panels and their 5-second hide, the volume and mute.

#include "RandomWatchFixture.h"

#include "src/protocol/Tools.h"

#include "kit/media/MusicPlayer.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Slider.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace random_watch_test {
namespace {

TEST_F(RandomWatchTest, TheEngineTimeReportsEndAnMVAtItsLastSecond) {
    pool({1, 2, 3});
    playFirst();
    // The engine's time as the video area hears it, for an MV of the stated length.
    struct Case {
        const char* duration;
        double seconds;
        bool fraction; // the page hears the played share
        bool next;
    } cases[] = {
        {"245000", 243.5, true, false}, // k = 243
        {"245000", 244.5, true, true},  // k = 244: within the last second
        {"999", 999, false, false},     // shorter than a second: never ends by time
        {"", 50, false, false},         // no length
        {"1500", 0.2, true, true},      // 1 s long: over at its first report
    };
    std::size_t asked = sent(kGet).size();
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.duration) + " @ " + std::to_string(c.seconds));
        auto video = playing();
        ASSERT_TRUE(video);
        video->duration = *c.duration ? std::optional<std::string>(c.duration) : std::nullopt;
        page_->slider()->changePlayPos(0);
        const double thumbX = page_->slider()->img4()->frame().x();
        const auto before = VideoPlayer::sharedInstance()->player();
        page_->playerContainer()->onPlaybackTimeChange(c.seconds);
        // Asking disables next until the answer.
        EXPECT_EQ(!page_->playerControlSongView()->nextBtn()->isEnabled(), c.next);
        if (c.next) {
            EXPECT_NE(VideoPlayer::sharedInstance()->player(), before) << "the MV stopped";
            ASSERT_TRUE(answered(kGet, ++asked));
            ASSERT_TRUE(untilState(VideoPlayerStatePlay));
        } else {
            EXPECT_EQ(page_->slider()->img4()->frame().x() > thumbX, c.fraction);
        }
    }
}

TEST_F(RandomWatchTest, TheProgressDragSlowsAwayFromTheBarAndSeeksOnlyWhenMoved) {
    pool({1});
    playFirst();
    auto engine = VideoPlayer::sharedInstance();
    engine->pause();
    page_->showControlPanel();
    const auto& slider = *page_->slider();
    const auto& thumb = *slider.img4();
    EXPECT_EQ(slider.frame(), Rect(127, 584, 770, 20));
    // A point of the slider's own coordinates in the window.
    auto at = [&](double x, double y) { return slider.convertPointTo({x, y}, nullptr); };

    // A tap without a move reports nothing and seeks nowhere.
    const double before = engine->currentPlaybackTime();
    Point p = at(thumb.frame().midX(), 10);
    touches_.tap(p.x, p.y);
    EXPECT_EQ(engine->currentPlaybackTime(), before);
    EXPECT_FALSE(slider.isChanging());

    struct Case {
        double above; // finger distance from the bar
        double pace;  // thumb points per finger point
    } cases[] = {{100, 0.5}, {40, 1.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.above);
        page_->slider()->changePlayPos(0.25);
        const double x0 = thumb.frame().x();
        p = at(x0 + 8, 10);
        touches_.down(p.x, p.y);
        EXPECT_TRUE(slider.isChanging());
        p = at(x0 + 8, -c.above);
        touches_.move(p.x, p.y);
        const double anchored = thumb.frame().x();
        p = at(x0 + 208, -c.above);
        touches_.move(p.x, p.y);
        EXPECT_DOUBLE_EQ(thumb.frame().x() - anchored, 200 * c.pace);
        EXPECT_NEAR(slider.speed(), c.pace, 1e-6);
        // Time reports don't move the thumb under the finger.
        page_->playerContainer()->onPlaybackTimeChange(1);
        EXPECT_DOUBLE_EQ(thumb.frame().x() - anchored, 200 * c.pace);
        const double share = slider.img3()->frame().width() / slider.img1()->frame().width();
        touches_.up(p.x, p.y);
        EXPECT_FALSE(slider.isChanging());
        // The lift seeks to the played share of the MV.
        const double length = std::stod(*playing()->duration) / 1000;
        EXPECT_NEAR(engine->currentPlaybackTime(), share * length, 1e-3);
    }
}

TEST_F(RandomWatchTest, TheSeekFractionReachingTheEngineStaysWithinTheMV) {
    pool({1, 2});
    playFirst();
    auto engine = VideoPlayer::sharedInstance();
    engine->pause();
    playing()->duration = "200000";
    const struct {
        float fraction;
        double seconds;
    } cases[] = {{0.5f, 100}, {-0.3f, 0}, {std::numeric_limits<float>::quiet_NaN(), 0}, {1.4f, 200}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fraction);
        page_->updatePlayPos(c.fraction, false);
        EXPECT_EQ(page_->playControlView()->currentTime()->text(),
                  Tools::formatTime(std::int64_t(c.seconds)));
        page_->updatePlayPos(c.fraction, true);
        if (c.seconds < 200) {
            EXPECT_NEAR(engine->currentPlaybackTime(), c.seconds, 1e-6);
        }
    }
    // Past the end is the end: the MV is over and the next one asked for.
    EXPECT_FALSE(page_->playerControlSongView()->nextBtn()->isEnabled());
    EXPECT_TRUE(answered(kGet, 2));
}

TEST_F(RandomWatchTest, PanelsShowOnAppearingHideAfterFiveSecondsAndToggleOnTheVideo) {
    pool({1});
    const auto& bar = *page_->playControlView();
    const auto& slider = *page_->slider();
    const auto& title = *page_->playerTitleView();
    auto shown = [&] {
        return bar.frame().y() == 510 && slider.frame().y() == 584 && title.frame().y() == 20;
    };
    auto hidden = [&] {
        return bar.frame().y() == 700 && slider.frame().y() == 780 && title.frame().y() == -80;
    };
    EXPECT_TRUE(shown());
    EXPECT_EQ(page_->playerControlSongView()->frame(), Rect(0, 630, 1024, 158));
    TouchDriver::wait(4.9);
    EXPECT_TRUE(shown());
    TouchDriver::wait(0.2);
    EXPECT_TRUE(hidden());

    playFirst();
    TouchDriver::wait(5.1);
    ASSERT_TRUE(hidden());
    shot("random-watch-panels-hidden.png");
    // A touch on the video brings them back, the next one sends them away.
    touches_.tap(512, 300);
    EXPECT_TRUE(shown());
    touches_.tap(512, 300);
    EXPECT_TRUE(hidden());
    touches_.tap(512, 300);

    // While the volume is dragged they stay; let go, the next hide takes them.
    const auto& volume = *bar.voiceSlider();
    const Point from = volume.convertPointTo(
        volume.thumbRectForBounds(volume.bounds(), volume.trackRectForBounds(volume.bounds()), volume.value())
            .center(),
        nullptr);
    touches_.down(from.x, from.y);
    touches_.move(from.x + 20, from.y);
    TouchDriver::wait(6);
    EXPECT_TRUE(shown());
    touches_.up(from.x + 20, from.y);
    TouchDriver::wait(5);
    EXPECT_TRUE(hidden());
}

TEST_F(RandomWatchTest, TheMuteButtonFollowsTheVolumeAndRestoresIt) {
    pool({1});
    playFirst(); // the cover lies over the controls until then
    auto& music = kit::MusicPlayer::applicationMusicPlayer();
    const auto& bar = *page_->playControlView();
    const struct {
        float volume;
        const char* picture;
    } looks[] = {{0.0f, "movie_icon_mute"},          {0.29f, "movie_icon_volume_less"},
                 {0.3f, "movie_icon_volume_middle"}, {0.69f, "movie_icon_volume_middle"},
                 {0.7f, "movie_icon_volume_full"},   {1.0f, "movie_icon_volume_full"}};
    for (const auto& l : looks) {
        SCOPED_TRACE(l.volume);
        music.hardwareVolumeChange(l.volume);
        loop_->settle();
        EXPECT_FLOAT_EQ(float(bar.voiceSlider()->value()), l.volume);
        EXPECT_EQ(backgroundOf(*bar.voiceBtn()), l.picture);
        EXPECT_EQ(bar.voiceSlider()->gestureRecognizers().size(), 1u) << "one tap recogniser, always";
    }

    // Mute and back.
    music.hardwareVolumeChange(0.6f);
    loop_->settle();
    tap(*bar.voiceBtn());
    loop_->settle();
    EXPECT_EQ(music.volume(), 0.0f);
    EXPECT_EQ(backgroundOf(*bar.voiceBtn()), "movie_icon_mute");
    tap(*bar.voiceBtn());
    loop_->settle();
    EXPECT_FLOAT_EQ(music.volume(), 0.6f);
    // Muting a silent volume brings back 0.2.
    music.hardwareVolumeChange(0.0f);
    loop_->settle();
    tap(*bar.voiceBtn());
    tap(*bar.voiceBtn());
    loop_->settle();
    EXPECT_FLOAT_EQ(music.volume(), 0.2f);

    // A tap sets the volume where it lands, within 0 and 1.
    for (const auto& [x, volume] : {std::pair{75.0, 0.5f}, std::pair{400.0, 1.0f}, std::pair{-20.0, 0.0f}}) {
        page_->playControlView()->tapSlider(x);
        EXPECT_FLOAT_EQ(music.volume(), volume) << x;
    }
}

} // namespace
} // namespace random_watch_test
