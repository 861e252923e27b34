// What the app's playback engine stands on, the same for both backends: each case runs against
// the simulation (on the kit clock) and against libmpv (in real time: every wait is for an
// event, with a generous limit only as a guard), over the devserver's real clips.

#include "MediaFixture.h"

#include "devserver/MediaLibrary.h"
#include "kit/media/MoviePlayer.h"
#include "kit/media/MusicPlayer.h"
#include "kit/render/Painter.h"
#include "kit/ui/View.h"

#include "kit/base/FileIO.h"
#include "kit/base/Url.h"

#include "kit/testing/HangLimit.h"

#include "tests/support/Mp4Boxes.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>

namespace kit_media_test {
namespace {

using kit::MovieBackend;
using kit::MoviePlayer;

constexpr double kRealLimit = kit::testing::kHangSeconds; // wall time any one wait may take, at most
// A dead connection is given up after this much kit clock time without bytes: shortened from the
// players' 30 s so a case takes a moment, and still far more than mpv takes to open a stream of
// the devserver on a busy machine.
constexpr double kStallBound = 4;

class Contract : public MediaTest {
public:
    using MediaTest::server;
    MovieBackend backend = MovieBackend::Simulated;
    std::unique_ptr<MoviePlayer> player;
    // Every notice of the player, as "load 3", "state 1" (playing), "finish 0".
    std::vector<std::string> events;

    // A catalogue MV cut to `seconds`, so its clips are made (once per data folder) in a moment.
    std::string clip(int index, double seconds, const std::string& quality = "qvga") {
        std::string flvid;
        server().withCatalogue([&](devserver::Catalogue& c) {
            auto& mv = c.mvs.at(std::size_t(index));
            mv.durationMs = std::int64_t(std::llround(seconds * 1000));
            flvid = mv.flvid;
        });
        path_ = devserver::Catalogue::mediaPath(flvid, quality);
        // Made before the case starts: the first answer then comes at once, for both backends.
        file_ = server().mediaFile(flvid, quality).value_or("");
        EXPECT_FALSE(file_.empty());
        return server().baseUrl() + path_;
    }
    [[nodiscard]] const std::string& clipPath() const { return path_; }
    // The byte of the clip where the backend finds that fraction of its running time: mpv reads
    // the samples (evenly spread over time in the media data), the simulation the whole file.
    [[nodiscard]] std::uint64_t byteAtPlaybackFraction(double fraction) const {
        const auto size = std::filesystem::file_size(file_);
        if (backend == MovieBackend::Simulated) return std::uint64_t(double(size) * fraction);
        const auto data = kit::readFile(file_).value_or(kit::Data{});
        const auto span = test_support::mp4::sampleSpan(
            std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
        EXPECT_LT(span.begin, span.end) << "no samples in " << file_;
        return span.begin + std::uint64_t(double(span.end - span.begin) * fraction);
    }
    [[nodiscard]] const std::string& clipFile() const { return file_; }
    // A downloaded file whose bytes were replaced: no MP4 at all.
    [[nodiscard]] std::string garbageFile() const {
        const std::string path = dir_ + "/garbage.mp4";
        std::string bytes(200 * 1024, '\0');
        for (std::size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = char((i * 7919 + 13) % 251);
        EXPECT_TRUE(kit::writeFileAtomically(path, std::string_view(bytes)));
        return path;
    }

    void open(const std::string& url, kit::MovieSourceType type = kit::MovieSourceType::Streaming) {
        token_ = std::make_shared<int>(0); // a new player may take a gone one's address
        player = std::make_unique<MoviePlayer>(backend);
        player->setMovieSourceType(type);
        player->setContentURL(url);
        auto& center = kit::NotificationCenter::defaultCenter();
        const MoviePlayer* p = player.get();
        center.addObserver(token_, kit::MoviePlayerLoadStateDidChangeNotification, p,
                           [this, p](const kit::Notification&) {
                               events.push_back("load " + std::to_string(p->loadState()));
                           });
        center.addObserver(token_, kit::MoviePlayerPlaybackStateDidChangeNotification, p,
                           [this, p](const kit::Notification&) {
                               events.push_back("state " + std::to_string(int(p->playbackState())));
                           });
        center.addObserver(
            token_, kit::MoviePlayerPlaybackDidFinishNotification, p, [this](const kit::Notification& n) {
                auto* reason = kit::find(n.userInfo, kit::MoviePlayerPlaybackDidFinishReasonUserInfoKey);
                events.push_back("finish " + std::to_string(reason ? reason->intValue() : -1));
            });
    }

    // Turns the loop until pred holds. The bytes of both backends arrive in real time, so the
    // kit clock follows the wall clock here, as it does in the app (the simulation plays on it,
    // and both backends time a stall on it).
    bool waitFor(const std::function<bool()>& pred) {
        using Wall = std::chrono::steady_clock;
        const auto start = Wall::now();
        auto last = start;
        for (;;) {
            if (loop_->runUntil(pred, 0.02)) return true;
            const auto now = Wall::now();
            if (std::chrono::duration<double>(now - start).count() > kRealLimit) return pred();
            loop_->advance(std::chrono::duration<double>(now - last).count());
            last = now;
        }
    }
    bool heard(const std::string& event) {
        return waitFor([&] { return std::find(events.begin(), events.end(), event) != events.end(); });
    }
    bool timeReaches(double seconds) {
        return waitFor([&] { return player->currentPlaybackTime() >= seconds; });
    }
    // The events from the first `event` on.
    std::vector<std::string> from(const std::string& event) const {
        auto it = std::find(events.begin(), events.end(), event);
        return std::vector<std::string>(it, events.end());
    }
    // The picture in the middle of the view is the clip's (or the test picture), not black, and
    // opaque.
    bool showsAPicture() {
        player->view()->setFrame({0, 0, 320, 240});
        const auto pixels = kit::render::Painter::renderView(*player->view());
        const std::uint32_t word = pixels.pixel(160, 60);
        return (word & 0xFFFFFF) != 0 && (word >> 24) == 0xFF;
    }

private:
    std::string path_;
    std::string file_;
};

struct Case {
    const char* name;
    std::function<void(Contract&)> run;
};

const std::vector<Case>& cases() {
    static const std::vector<Case> table = {
        {"StreamBecomesPlayableThenPlaysThrough",
         [](Contract& t) {
             t.open(t.clip(0, 4));
             t.player->play();
             ASSERT_TRUE(t.heard("load 3"));
             EXPECT_EQ(t.events, (std::vector<std::string>{"state 1", "load 1", "load 3"}));
             EXPECT_NEAR(t.player->duration(), 4, 0.1);
             ASSERT_TRUE(t.timeReaches(1));
             EXPECT_EQ(t.player->playbackState(), kit::MoviePlaybackState::Playing);
             EXPECT_TRUE(t.showsAPicture());
         }},
        {"PauseThenPlayGoesOn",
         [](Contract& t) {
             t.open(t.clip(0, 4));
             t.player->play();
             ASSERT_TRUE(t.timeReaches(0.5));
             t.player->pause();
             ASSERT_TRUE(t.heard("state 2"));
             const double pausedAt = t.player->currentPlaybackTime();
             t.player->play();
             ASSERT_TRUE(t.timeReaches(pausedAt + 0.5));
             EXPECT_EQ(t.from("state 2"), (std::vector<std::string>{"state 2", "state 1"}));
         }},
        {"SeekInsideTheCacheKeepsPlayThrough",
         [](Contract& t) {
             t.open(t.clip(0, 4));
             t.player->play();
             ASSERT_TRUE(t.heard("load 3"));
             ASSERT_TRUE(t.waitFor([&] { return t.player->playableDuration() >= 3.9; }));
             t.player->setCurrentPlaybackTime(2.5);
             EXPECT_NEAR(t.player->currentPlaybackTime(), 2.5, 0.05);
             ASSERT_TRUE(t.timeReaches(3));
             EXPECT_EQ(t.events, (std::vector<std::string>{"state 1", "load 1", "load 3"}));
         }},
        {"SeekBeyondTheCacheIsPlayableUntilCovered",
         [](Contract& t) {
             const std::string url = t.clip(1, 12);
             // The stream stops at about 3.6 and 7 of its 12 seconds until the case lets it go on.
             // The simulation reads the header with an answer of its own, which goes out whole;
             // mpv reads on from the header into the media data.
             t.server().setFaultForPath(
                 t.clipPath(),
                 devserver::Fault::holdBodyAt({t.byteAtPlaybackFraction(0.3), t.byteAtPlaybackFraction(0.6)})
                     .after(t.backend == MovieBackend::Simulated ? 1 : 0));
             t.open(url);
             t.player->play();
             // Paused while it buffers, as the app's engine waits for play-through.
             ASSERT_TRUE(t.heard("load 1"));
             t.player->pause();
             ASSERT_TRUE(t.heard("state 2"));
             t.server().releaseAnswers();
             ASSERT_TRUE(t.heard("load 3"));
             ASSERT_LT(t.player->playableDuration(), 10);
             t.player->setCurrentPlaybackTime(10);
             EXPECT_NEAR(t.player->currentPlaybackTime(), 10, 0.05);
             // Buffering again, and only then the rest of the stream.
             ASSERT_TRUE(t.waitFor([&] { return t.events.size() >= 5; }));
             EXPECT_EQ(t.events.back(), "load 1");
             t.server().releaseAnswers();
             ASSERT_TRUE(t.waitFor([&] { return t.events.size() >= 6; }));
             EXPECT_EQ(t.events, (std::vector<std::string>{"state 1", "load 1", "state 2", "load 3", "load 1",
                                                           "load 3"}));
             EXPECT_GE(t.player->playableDuration(), 10);
         }},
        {"StreamEndsStoppedThenFinishedEnded",
         [](Contract& t) {
             t.open(t.clip(0, 4));
             t.player->play();
             ASSERT_TRUE(t.heard("finish 0"));
             EXPECT_EQ(t.events,
                       (std::vector<std::string>{"state 1", "load 1", "load 3", "state 0", "finish 0"}));
             EXPECT_NEAR(t.player->currentPlaybackTime(), 4, 0.5);
         }},
        {"FileEndsStoppedThenFinishedEnded",
         [](Contract& t) {
             t.clip(0, 4);
             t.open(kit::url::fileUrl(t.clipFile()), kit::MovieSourceType::File);
             t.player->play();
             ASSERT_TRUE(t.heard("finish 0"));
             EXPECT_EQ(t.events, (std::vector<std::string>{"state 1", "load 3", "state 0", "finish 0"}));
             EXPECT_NEAR(t.player->playableDuration(), 4, 0.1);
         }},
        {"InitialPlaybackTimeIsWherePlaybackBegins",
         [](Contract& t) {
             t.open(t.clip(0, 4));
             t.player->setInitialPlaybackTime(2.5);
             t.player->play();
             ASSERT_TRUE(t.heard("load 1"));
             EXPECT_GE(t.player->currentPlaybackTime(), 2.4);
             ASSERT_TRUE(t.heard("finish 0"));
         }},
        {"VolumeFollowsTheKitVolumeAndMute",
         [](Contract& t) {
             auto& kitVolume = kit::MusicPlayer::applicationMusicPlayer();
             t.open(t.clip(0, 4));
             t.player->play();
             ASSERT_TRUE(t.heard("load 3"));
             EXPECT_NEAR(t.player->outputVolume(), kitVolume.volume(), 0.01);
             kitVolume.setVolume(0.3f); // the volume slider
             ASSERT_TRUE(t.waitFor([&] { return std::abs(t.player->outputVolume() - 0.3) < 0.01; }));
             kitVolume.setVolume(0); // the mute button
             ASSERT_TRUE(t.waitFor([&] { return t.player->outputVolume() == 0; }));
         }},
        {"ReleasedInsideItsOwnHandlerOrWhileItsNoticesAreInFlight",
         [](Contract& t) {
             const std::string url = t.clip(0, 4);
             t.open(url);
             auto once = std::make_shared<int>(0); // the observer goes with the player
             kit::NotificationCenter::defaultCenter().addObserver(
                 once, kit::MoviePlayerLoadStateDidChangeNotification, t.player.get(),
                 [&t, &once](const kit::Notification&) {
                     t.player.reset();
                     once.reset();
                 });
             t.player->play();
             ASSERT_TRUE(t.waitFor([&] { return !t.player; }));
             for (int i = 0; i < 3; ++i) { // gone while the file still opens
                 MoviePlayer gone(t.backend);
                 gone.setContentURL(url);
                 gone.play();
             }
             t.events.clear();
             t.open(url);
             t.player->play();
             ASSERT_TRUE(t.heard("finish 0"));
             EXPECT_EQ(t.events,
                       (std::vector<std::string>{"state 1", "load 1", "load 3", "state 0", "finish 0"}));
         }},
        {"MissingStreamFinishesWithError",
         [](Contract& t) {
             t.open(t.server().baseUrl() + devserver::Catalogue::mediaPath("999999", "qvga"));
             t.player->play();
             ASSERT_TRUE(t.heard("finish 1"));
             EXPECT_EQ(t.events, (std::vector<std::string>{"state 1", "state 0", "finish 1"}));
         }},
        {"HtmlPageFinishesWithError",
         [](Contract& t) {
             const std::string url = t.clip(0, 4);
             t.server().setFaultForPath(t.clipPath(), devserver::Fault::htmlPage(200));
             t.open(url);
             t.player->play();
             ASSERT_TRUE(t.heard("finish 1"));
             EXPECT_EQ(t.events, (std::vector<std::string>{"state 1", "state 0", "finish 1"}));
         }},
        {"ResetBeforeTheFirstBytesFinishesWithError",
         [](Contract& t) {
             const std::string url = t.clip(0, 4);
             t.server().setFaultForPath(t.clipPath(), devserver::Fault::resetAt(0));
             t.open(url);
             t.player->play();
             ASSERT_TRUE(t.heard("finish 1"));
             EXPECT_EQ(t.events, (std::vector<std::string>{"state 1", "state 0", "finish 1"}));
         }},
        {"StreamCutMidwayStallsThenFinishesWithError",
         [](Contract& t) {
             const std::string url = t.clip(1, 12);
             const auto size = std::filesystem::file_size(t.clipFile());
             t.server().setFaultForPath(t.clipPath(), devserver::Fault::resetAt(size / 3));
             t.open(url);
             t.player->play();
             ASSERT_TRUE(t.heard("finish 1"));
             EXPECT_EQ(t.from("load 5"), (std::vector<std::string>{"load 5", "state 0", "finish 1"}));
             EXPECT_EQ(t.events.at(1), "load 1");
             EXPECT_LT(t.player->currentPlaybackTime(), 11);
         }},
        {"StreamHeldAfterItsFirstBytesStallsThenFinishesWithError",
         [](Contract& t) {
             const std::string url = t.clip(1, 12);
             kit::MoviePlayer::setStallTimeout(kStallBound);
             // Playing on until the buffer runs out, or paused while it buffers, as the app's
             // engine waits for play-through, which never comes: the player gives up either way.
             for (bool waitsForPlayThrough : {false, true}) {
                 SCOPED_TRACE(waitsForPlayThrough ? "waits for play-through" : "plays");
                 // The stream stops at about 3.6 of its 12 seconds, and no more bytes come. The
                 // simulation reads the header with an answer of its own, which goes out whole;
                 // mpv reads on from the header into the media data.
                 t.server().setFaultForPath(
                     t.clipPath(), devserver::Fault::holdBodyAt({t.byteAtPlaybackFraction(0.3)})
                                       .after(t.backend == MovieBackend::Simulated ? 1 : 0));
                 t.events.clear();
                 t.open(url);
                 t.player->play();
                 std::vector<std::string> expected{"state 1", "load 1", "load 5", "state 0", "finish 1"};
                 if (waitsForPlayThrough) {
                     ASSERT_TRUE(t.heard("load 1"));
                     t.player->pause();
                     expected.insert(expected.begin() + 2, "state 2");
                 }
                 ASSERT_TRUE(t.heard("finish 1"));
                 EXPECT_EQ(t.events, expected);
                 t.server().releaseAnswers();
             }
         }},
        {"StreamHeldBeforeItsFirstBytesFinishesWithError",
         [](Contract& t) {
             const std::string url = t.clip(0, 4);
             t.server().setFaultForPath(t.clipPath(), devserver::Fault::holdBodyAt({0}));
             kit::MoviePlayer::setStallTimeout(kStallBound);
             t.open(url);
             t.player->play();
             ASSERT_TRUE(t.heard("finish 1"));
             EXPECT_EQ(t.events, (std::vector<std::string>{"state 1", "state 0", "finish 1"}));
             t.server().releaseAnswers();
         }},
        {"GarbageFileFinishesWithError",
         [](Contract& t) {
             const std::string path = t.garbageFile();
             t.open(kit::url::fileUrl(path), kit::MovieSourceType::File);
             t.player->play();
             ASSERT_TRUE(t.heard("finish 1"));
             EXPECT_EQ(t.events, (std::vector<std::string>{"state 1", "state 0", "finish 1"}));
         }},
    };
    return table;
}

class MoviePlayerContract : public Contract,
                            public ::testing::WithParamInterface<std::tuple<MovieBackend, std::size_t>> {
protected:
    void SetUp() override {
        Contract::SetUp();
        backend = std::get<0>(GetParam());
    }
    void TearDown() override {
        player.reset(); // mpv shuts down before the loop it posts to goes
        Contract::TearDown();
    }
};

TEST_P(MoviePlayerContract, Holds) {
    cases().at(std::get<1>(GetParam())).run(*this);
}

std::vector<std::size_t> caseIndices() {
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < cases().size(); ++i)
        out.push_back(i);
    return out;
}

INSTANTIATE_TEST_SUITE_P(Backends, MoviePlayerContract,
                         ::testing::Combine(::testing::Values(MovieBackend::Simulated, MovieBackend::Mpv),
                                            ::testing::ValuesIn(caseIndices())),
                         [](const auto& info) {
                             const bool real = std::get<0>(info.param) == MovieBackend::Mpv;
                             return std::string(real ? "Mpv_" : "Simulated_") +
                                    cases().at(std::get<1>(info.param)).name;
                         });

} // namespace
} // namespace kit_media_test
