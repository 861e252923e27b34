/*
 * Checks the movie player's states, positions and notices, mostly by moving the kit clock a fixed
 * amount and comparing exact values. The media are devserver clips, small files written to the
 * test folder, or profiles that describe a duration and a buffer speed without any bytes behind
 * them. watch() turns notices into strings, so a whole run can be compared as one ordered list.
 * Notices are queued and not sent inside the call, so the loop has to turn before events shows
 * anything.
 */
#include "MediaFixture.h"

#include "kit/base/FileIO.h"
#include "kit/base/Url.h"
#include "kit/media/MediaProfile.h"
#include "kit/media/MoviePlayer.h"
#include "kit/media/MoviePlayerView.h"
#include "kit/media/Mp4Header.h"
#include "kit/net/Reachability.h"
#include "kit/ui/View.h"

#include <cmath>

namespace kit_media_test {
namespace {

using kit::MoviePlayer;

class MoviePlayerTest : public MediaTest {
protected:
    // Every notice of the player, as "load 3", "state 1" (playing), "finish 0".
    std::vector<std::string> events;

    // Observes this one player, by its address. The callbacks keep a reference to it, so it has to
    // be alive whenever they run.
    void watch(const MoviePlayer& player) {
        auto& center = kit::NotificationCenter::defaultCenter();
        center.addObserver(token_, kit::MoviePlayerLoadStateDidChangeNotification, &player,
                           [this, &player](const kit::Notification&) {
                               // The state is read on delivery, not carried by the notice. In
                               // these tests 1 is playable, 3 is playable with play-through, and 5
                               // is playable but stalled.
                               events.push_back("load " + std::to_string(player.loadState()));
                           });
        center.addObserver(token_, kit::MoviePlayerPlaybackStateDidChangeNotification, &player,
                           [this, &player](const kit::Notification&) {
                               events.push_back("state " + std::to_string(int(player.playbackState())));
                           });
        center.addObserver(token_, kit::MoviePlayerPlaybackDidFinishNotification, &player,
                           [this](const kit::Notification& n) {
                               auto* reason = kit::find(n.userInfo, kit::MoviePlayerPlaybackDidFinishReasonUserInfoKey);
                               // 0 means the media ended and 1 means an error; a notice without a
                               // reason shows up as "finish -1" instead of dereferencing null.
                               events.push_back("finish " + std::to_string(reason ? reason->intValue() : -1));
                           });
    }

    std::string mediaURL(int index = 0, const std::string& quality = "vga") {
        const auto& mv = server().catalogue().mvs.at(std::size_t(index));
        return server().baseUrl() + devserver::Catalogue::mediaPath(mv.flvid, quality);
    }
    // Looks the length up on each call, so it follows changes made through withCatalogue(): 4000
    // ms gives 4.0.
    double mediaDuration(int index = 0) { return double(server().catalogue().mvs.at(std::size_t(index)).durationMs) / 1000; }

    // Writes a file whose header states the given duration. A second file in the same test needs
    // its own name, or it replaces the first.
    std::string localFile(double seconds, const std::string& name = "clip.mp4") {
        const std::string path = dir_ + "/" + name;
        EXPECT_TRUE(kit::writeFileAtomically(path, kit::mp4::fileWithDuration(seconds, 8192)));
        return kit::url::fileUrl(path);
    }
};

TEST_F(MoviePlayerTest, HeaderDurationIsReadFromTheFirstBytes) {
    EXPECT_DOUBLE_EQ(*kit::mp4::duration(kit::mp4::fileWithDuration(215.999)), 215.999);
    // A real clip keeps its index first: its first bytes say how long it runs.
    server().withCatalogue([](devserver::Catalogue& c) { c.mvs.at(0).durationMs = 2500; });
    // Asked for only after the catalogue entry was shortened, so that the clip is made 2.5 s long.
    const auto path = server().mediaFile(server().catalogue().mvs.at(0).flvid, "qvga");
    ASSERT_TRUE(path);
    const auto clip = kit::readFile(*path);
    ASSERT_TRUE(clip);
    // The min keeps the end iterator inside clips that are smaller than the probe size.
    kit::Data head(clip->begin(), clip->begin() + std::min<std::size_t>(clip->size(), kit::mp4::kHeaderProbeBytes));
    EXPECT_NEAR(*kit::mp4::duration(head), 2.5, 0.05);

    // Text in place of a header, and a header cut short, both yield an empty result and not a
    // made-up duration.
    const kit::Data html = {'<', 'h', 't', 'm', 'l', '>', 0, 0, 0, 0, 0, 0};
    EXPECT_FALSE(kit::mp4::duration(html));
    kit::Data cut = kit::mp4::fileWithDuration(10);
    cut.resize(50); // inside the movie header
    EXPECT_FALSE(kit::mp4::duration(cut));
}

TEST_F(MoviePlayerTest, StartsEmptyAndPostsNothingFromInsideACall) {
    MoviePlayer player;
    watch(player);
    EXPECT_EQ(player.loadState(), 0);
    EXPECT_EQ(player.playbackState(), kit::MoviePlaybackState::Stopped);
    // The unknown position is NaN, not 0, so a test such as "time >= x" is false until there is a
    // real position.
    EXPECT_TRUE(std::isnan(player.currentPlaybackTime()));
    EXPECT_EQ(player.duration(), 0);
    EXPECT_EQ(player.playableDuration(), 0);
    EXPECT_EQ(player.initialPlaybackTime(), -1);
    EXPECT_FALSE(player.view()->isUserInteractionEnabled());

    player.play(); // no content URL: nothing ever becomes playable
    EXPECT_TRUE(events.empty());
    loop_->advance(30);
    EXPECT_EQ(events, (std::vector<std::string>{"state 1"}));
    EXPECT_EQ(player.loadState(), 0);
}

TEST_F(MoviePlayerTest, StreamPreparesPlayableThenPlayThroughAndTimeAdvances) {
    MoviePlayer player;
    watch(player);
    player.setMovieSourceType(kit::MovieSourceType::Streaming);
    player.setInitialPlaybackTime(0);
    // Shortened before the URL is handed over, so the clip that is served has this length.
    server().withCatalogue([](devserver::Catalogue& c) { c.mvs.at(0).durationMs = 4000; });
    player.setContentURL(mediaURL(0, "qvga"));
    EXPECT_EQ(player.initialPlaybackTime(), 0); // kept across the URL
    player.play();
    // Bytes from the devserver arrive in real time, so this waits for the state instead of
    // advancing the clock by a guessed amount.
    ASSERT_TRUE(until([&] { return player.loadState() == 3; }));
    EXPECT_EQ(events, (std::vector<std::string>{"state 1", "load 1", "load 3"}));
    EXPECT_NEAR(player.duration(), mediaDuration(), 0.05);
    EXPECT_DOUBLE_EQ(player.playableDuration(), player.duration()); // shorter than the threshold
    EXPECT_DOUBLE_EQ(player.currentPlaybackTime(), 0);

    loop_->advance(2.5);
    EXPECT_DOUBLE_EQ(player.currentPlaybackTime(), 2.5);
    player.pause();
    // Five seconds pass on the clock while paused, and the position must not move.
    loop_->advance(5);
    EXPECT_DOUBLE_EQ(player.currentPlaybackTime(), 2.5);
    EXPECT_EQ(player.playbackState(), kit::MoviePlaybackState::Paused);
    EXPECT_EQ(player.calls().play, 1);
    EXPECT_EQ(player.calls().pause, 1);
}

TEST_F(MoviePlayerTest, SlowBufferStallsAndResumes) {
    const std::string url = mediaURL(1);
    kit::MediaProfile profile;
    profile.duration = 60;
    profile.bufferRate = 0.5; // half a second of media per second
    profile.playThroughThreshold = 5;
    profile.startupDelay = 2;
    kit::MediaRegistry::shared().setProfile(url, profile);

    MoviePlayer player(url);
    watch(player);
    player.play();
    // The profile stands for the whole stream: nothing is fetched, preparation takes the
    // start-up delay.
    loop_->advance(1.9);
    EXPECT_FALSE(player.isPreparedToPlay());
    EXPECT_TRUE(server().requests().empty());
    // Together with the 1.9 s before, this reaches the 2 s start-up delay, so the delay is pinned
    // from both sides.
    loop_->advance(0.1);
    EXPECT_EQ(events, (std::vector<std::string>{"state 1", "load 1"}));
    EXPECT_DOUBLE_EQ(player.duration(), 60);

    // The position stays at 0 while the buffer fills to the threshold of 5. From there it moves by
    // t while the buffer end is at 5 + 0.5t, and the two meet at t = 10, which is where the stall
    // comes.
    loop_->advance(10); // 5 s buffered: play-through
    EXPECT_EQ(events.back(), "load 3");
    EXPECT_NEAR(player.playableDuration(), 5, 1e-9);
    loop_->advance(10); // playing at 1 s/s against a buffer growing at 0.5 s/s: caught at 10 s
    EXPECT_EQ(events.back(), "load 5");
    EXPECT_NEAR(player.currentPlaybackTime(), 10, 1e-6);
    // Adds only 2.5 s of buffer, half the threshold, so playback does not resume yet.
    loop_->advance(5);
    EXPECT_NEAR(player.currentPlaybackTime(), 10, 1e-6); // time stands while stalled
    loop_->advance(5);                                    // buffer ahead by 5 again
    EXPECT_EQ(events.back(), "load 3");
    loop_->advance(1);
    EXPECT_NEAR(player.currentPlaybackTime(), 11, 1e-6);
    EXPECT_EQ(events, (std::vector<std::string>{"state 1", "load 1", "load 3", "load 5", "load 3"}));
}

TEST_F(MoviePlayerTest, SeekBeyondTheBufferGoesBackToPlayableUntilCovered) {
    kit::MediaProfile profile;
    profile.duration = 100;
    profile.bufferRate = 2;
    profile.playThroughThreshold = 4;
    kit::MediaRegistry::shared().setProfile("sim://clip", profile);

    MoviePlayer player("sim://clip"); // not fetchable: the profile stands for it
    player.setMovieSourceType(kit::MovieSourceType::Streaming);
    watch(player);
    player.play();
    loop_->advance(3);
    EXPECT_EQ(player.loadState(), 3);
    // At 2 s of media per second, 3 s on the clock gave the 6 s buffered here.
    player.setCurrentPlaybackTime(40); // buffered: 6 s
    // The state has already changed when the setter returns; only its notice waits for the loop. A
    // seek past the buffer gives 1, not the 5 of a buffer that ran dry while playing.
    EXPECT_EQ(player.loadState(), 1);
    EXPECT_DOUBLE_EQ(player.currentPlaybackTime(), 40);
    // Brings the buffer to 26 s, still short of 40, so the position waits at the target.
    loop_->advance(10);
    EXPECT_EQ(player.loadState(), 1);
    EXPECT_DOUBLE_EQ(player.currentPlaybackTime(), 40);
    // 18 s more makes 44, the target of 40 plus the threshold of 4: reaching the target alone is
    // not enough for play-through.
    loop_->advance(9); // 44 s buffered
    EXPECT_EQ(player.loadState(), 3);
    EXPECT_EQ(events, (std::vector<std::string>{"state 1", "load 1", "load 3", "load 1", "load 3"}));

    player.setCurrentPlaybackTime(500); // clamped
    EXPECT_DOUBLE_EQ(player.currentPlaybackTime(), 100);
    player.setCurrentPlaybackTime(-3);
    EXPECT_DOUBLE_EQ(player.currentPlaybackTime(), 0);
    // The log keeps the values as they were passed in, before clamping.
    EXPECT_EQ(player.calls().currentTimeWrites, (std::vector<double>{40, 500, -3}));
}

TEST_F(MoviePlayerTest, LocalFileEndsWithStoppedThenFinishEnded) {
    MoviePlayer player;
    player.setMovieSourceType(kit::MovieSourceType::File);
    player.setContentURL(localFile(3.5));
    player.setInitialPlaybackTime(1);
    watch(player);
    player.play();
    // Delivers what is queued without advancing the clock by any amount, so the position is still
    // exactly the initial time. A local file goes straight to 3, with no "load 1" first.
    loop_->settle();
    EXPECT_EQ(events, (std::vector<std::string>{"state 1", "load 3"}));
    EXPECT_DOUBLE_EQ(player.currentPlaybackTime(), 1);
    EXPECT_DOUBLE_EQ(player.playableDuration(), 3.5);
    loop_->advance(10);
    EXPECT_EQ(events, (std::vector<std::string>{"state 1", "load 3", "state 0", "finish 0"}));
    EXPECT_DOUBLE_EQ(player.currentPlaybackTime(), 3.5); // stays at the end

    // The replay ignores the initial time of 1: starting from 0, one second leads to 1, whereas
    // starting from 1 it would be 2.
    player.play(); // again from the start
    loop_->advance(1);
    EXPECT_DOUBLE_EQ(player.currentPlaybackTime(), 1);
    player.stop();
    // An explicit stop goes back to 0, unlike reaching the end, which keeps the last position.
    EXPECT_DOUBLE_EQ(player.currentPlaybackTime(), 0);
    loop_->advance(10);
    EXPECT_EQ(events.back(), "state 0"); // stop sends no finish notice
}

TEST_F(MoviePlayerTest, UnplayableMediaFinishWithError) {
    struct Case {
        std::string what;
        std::string url;
    } cases[] = {
        {"404 stream", server().baseUrl() + devserver::Catalogue::mediaPath("999999", "vga")},
        {"unreachable", "http://127.0.0.1:1/media/x.mp4"},
        {"missing file", kit::url::fileUrl(dir_ + "/nothing.mp4")},
        {"file without header", kit::url::fileUrl(dir_ + "/text.mp4")},
    };
    // Must exist before the loop opens it; "nothing.mp4" is deliberately never written.
    ASSERT_TRUE(kit::writeFileAtomically(dir_ + "/text.mp4", std::string("not a movie")));
    for (const auto& c : cases) {
        events.clear();
        // Each round's player may be placed at the address of the one before, and observers are
        // matched by sender address, so the old ones have to go first.
        token_ = std::make_shared<int>(0);
        MoviePlayer player(c.url);
        watch(player);
        player.play();
        // The network cases fail in real time, so this waits for the three expected notices.
        ASSERT_TRUE(until([&] { return events.size() >= 3; })) << c.what;
        EXPECT_EQ(events, (std::vector<std::string>{"state 1", "state 0", "finish 1"})) << c.what;
        EXPECT_EQ(player.loadState(), 0) << c.what;
    }
}

TEST_F(MoviePlayerTest, ProfileFailureAtATime) {
    kit::MediaProfile profile;
    // Well before the 30 s end of the file and inside the 10 s advanced below, so the run ends
    // with reason 1 and the position stays at 4.
    profile.failAt = 4;
    const std::string url = localFile(30);
    kit::MediaRegistry::shared().setProfile(url, profile);
    MoviePlayer player(url);
    watch(player);
    player.play();
    loop_->advance(10);
    EXPECT_EQ(events, (std::vector<std::string>{"state 1", "load 3", "state 0", "finish 1"}));
    EXPECT_DOUBLE_EQ(player.currentPlaybackTime(), 4);
}

TEST_F(MoviePlayerTest, ReleasingThePlayerInsideItsOwnHandlersIsSafe) {
    auto player = std::make_shared<MoviePlayer>(localFile(2));
    auto& center = kit::NotificationCenter::defaultCenter();
    int finishes = 0;
    center.addObserver(token_, kit::MoviePlayerPlaybackDidFinishNotification, player.get(),
                       [&](const kit::Notification&) {
                           ++finishes;
                           // Destroys the sender while its own notice is being delivered; the
                           // player must not touch itself after that.
                           player.reset();
                       });
    player->play();
    loop_->advance(5);
    EXPECT_EQ(finishes, 1);
    EXPECT_FALSE(player);

    // Released in the stopped-state handler: the finish notice still queued is dropped.
    player = std::make_shared<MoviePlayer>(localFile(2, "b.mp4"));
    int stateChanges = 0;
    center.addObserver(token_, kit::MoviePlayerPlaybackStateDidChangeNotification, player.get(),
                       [&](const kit::Notification&) {
                           // The first change is to playing and the second to stopped, which comes
                           // just before the finish notice.
                           if (++stateChanges == 2) player.reset();
                       });
    const void* sender = player.get();
    int laterFinishes = 0;
    center.addObserver(token_, kit::MoviePlayerPlaybackDidFinishNotification, sender,
                       [&](const kit::Notification&) { ++laterFinishes; });
    player->play();
    loop_->advance(5);
    EXPECT_EQ(stateChanges, 2);
    EXPECT_EQ(laterFinishes, 0);
    // Turns the loop once more, so that anything still queued for the released player would run
    // within this test.
    loop_->advance(5);
}

TEST_F(MoviePlayerTest, ViewShowsTheTime) {
    MoviePlayer player(localFile(75));
    auto* view = dynamic_cast<kit::MoviePlayerView*>(player.view().get());
    // Ends the test here if the view has another type, as the lines below dereference the pointer.
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->timeText(), "--:-- / --:--");
    player.play();
    loop_->advance(61);
    // 61 s is 1 minute and 1 second, and 75 s is 1 minute and 15 seconds.
    EXPECT_EQ(view->timeText(), "01:01 / 01:15");
    auto overlay = std::make_shared<kit::ui::View>();
    player.view()->addSubview(overlay); // the seek overlay goes there
    // The overlay is the only child: the time text is not a subview of its own.
    EXPECT_EQ(player.view()->subviews().size(), 1u);
}

TEST_F(MoviePlayerTest, NoNetworkStopsASimulatedBuffer) {
    kit::MediaProfile profile;
    profile.duration = 100;
    profile.bufferRate = 1;
    // Applies to URLs without a profile of their own, such as the one below.
    kit::MediaRegistry::shared().setDefaultProfile(profile);
    MoviePlayer player("sim://any");
    watch(player);
    player.play();
    loop_->advance(10);
    kit::Reachability::shared()->setForcedStatus(0);
    player.pause(); // changes of the network take effect at the player's next event
    player.play();
    // With the network up the buffer would reach 20 s; it stays at 10, and playback uses up what
    // is left and stalls, hence the 5.
    loop_->advance(10);
    EXPECT_NEAR(player.playableDuration(), 10, 1e-6);
    EXPECT_EQ(player.loadState(), 5);
}

} // namespace
} // namespace kit_media_test
