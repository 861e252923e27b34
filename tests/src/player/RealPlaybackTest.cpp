// The playback engine over the real movie player (libmpv): a downloaded MV plays from its file
// with the network off, and a streamed one through the address lookup; both to their end.
// mpv runs in real time: every wait is for an event, with a generous limit as a guard.

#include "PlayerFixture.h"

#include "src/model/VideoId.h"
#include "src/offline/DownloadRecordStore.h"
#include "src/protocol/Tools.h"

#include "kit/render/Painter.h"
#include "kit/ui/View.h"

#include "kit/testing/HangLimit.h"

#include <chrono>
#include <filesystem>

namespace player_test {
namespace {

using namespace qelu;

class RealPlaybackTest : public PlayerTest {
protected:
    void SetUp() override {
        PlayerTest::SetUp();
        kit::MoviePlayer::setDefaultBackend(kit::MovieBackend::Mpv);
        // Short clips, made once per data folder.
        server_->withCatalogue([](devserver::Catalogue& c) { c.mvs.at(0).durationMs = 3000; });
        StorageTools::saveValueWithKey("user_select_quality", kit::Value("qvga"));
    }
    void TearDown() override {
        VideoPlayer::sharedInstance()->end(); // mpv shuts down before the loop it posts to
        PlayerTest::TearDown();
    }
    // Real time passes for mpv; the kit clock moves with it for the engine's monitor.
    // The movie plays on mpv's threads in real time: the kit clock follows real time here, 50 ms
    // at a time, with a generous real-time limit only as a guard.
    bool untilReal(const std::function<bool()>& pred) {
        const auto deadline = std::chrono::steady_clock::now() + kit::testing::hangLimit();
        while (std::chrono::steady_clock::now() < deadline) {
            if (env_->runUntil(pred, 0.05)) return true;
            env_->advance(0.05);
        }
        return pred();
    }
    bool showsThePicture(VideoPlayer& e) {
        auto view = e.view();
        view->setFrame({0, 0, 320, 240});
        const auto pixels = kit::render::Painter::renderView(*view);
        return (pixels.pixel(160, 60) & 0xFFFFFF) != 0;
    }
};

TEST_F(RealPlaybackTest, ADownloadedMVPlaysFromItsFileWithTheNetworkOff) {
    const std::string path = addFinishedDownload(mv(0).flvid, "");
    std::filesystem::copy_file(*server_->mediaFile(mv(0).flvid, "qvga"), path,
                               std::filesystem::copy_options::overwrite_existing);
    env_->setReachability(0);
    fillQueue(VideoSourceRecommend, 1);
    auto e = engine();
    e->play();
    ASSERT_TRUE(untilReal([&] { return e->state() == VideoPlayerStatePlay; }));
    EXPECT_TRUE(e->isPlayOffline());
    ASSERT_TRUE(untilReal([&] { return !delegate_->times.empty() && delegate_->times.back() >= 1; }));
    EXPECT_TRUE(showsThePicture(*e));
    // The end of the file: the engine goes back to idle, as after any finished MV.
    ASSERT_TRUE(untilReal([&] { return e->state() == VideoPlayerStateIdle; }));
    EXPECT_EQ(delegate_->log, (std::vector<std::string>{"url", "loading", "play", "idle"}));
    EXPECT_EQ(lookups(), 0u);
    EXPECT_TRUE(server_->requests(devserver::Catalogue::mediaPath(mv(0).flvid, "qvga")).empty());
}

TEST_F(RealPlaybackTest, AStreamedMVPlaysToItsEnd) {
    fillQueue(VideoSourceRecommend, 1);
    auto e = engine();
    e->play();
    ASSERT_TRUE(untilReal([&] { return e->state() == VideoPlayerStatePlay; }));
    EXPECT_EQ(e->player()->contentURL(), mediaUrl(mv(0).flvid, "qvga"));
    ASSERT_TRUE(untilReal([&] { return !delegate_->times.empty() && delegate_->times.back() >= 1; }));
    EXPECT_TRUE(showsThePicture(*e));
    ASSERT_TRUE(untilReal([&] { return e->state() == VideoPlayerStateIdle; }));
    EXPECT_EQ(delegate_->log, (std::vector<std::string>{"url", "loading", "play", "idle"}));
}

// What the engine does when mpv gives up on an MV: a stream whose connection stays open with no
// byte coming (given up after the stall bound, shortened here), or a downloaded file replaced by
// bytes that are no MV (its download dropped, record and file, so the MV streams next time).
// Either way the failure is told, the engine goes idle, and nothing steps to the next MV.
TEST_F(RealPlaybackTest, AnMVThatMpvGivesUpOnFailsWithoutAStep) {
    kit::MoviePlayer::setStallTimeout(1);
    auto store = DownloadRecordStore::sharedStore();
    for (bool garbageFile : {false, true}) {
        SCOPED_TRACE(garbageFile ? "a downloaded file that is no MV" : "a stream that sends nothing");
        delegate_->log.clear();
        std::string path;
        if (garbageFile)
            path = addFinishedDownload(mv(0).flvid, std::string(256 * 1024, 'x'));
        else
            server_->holdAnswers(devserver::Catalogue::mediaPath(mv(0).flvid, "qvga"));
        fillQueue(VideoSourceRecommend, 2);
        auto e = engine();
        e->play();
        ASSERT_TRUE(untilReal([&] { return e->state() == VideoPlayerStateIdle; }));
        EXPECT_EQ(delegate_->log, (std::vector<std::string>{"url", "loading", "fail:2", "idle"}));
        EXPECT_EQ(PlayListManager::sharedInstance()->playingItemIndex(), 0);
        server_->releaseAnswers();
        if (!garbageFile) continue;
        EXPECT_EQ(store->object(mv(0).flvid), nullptr);
        EXPECT_FALSE(std::filesystem::exists(path));
        // Played again (through the engine's way in, which makes a new movie player, here with
        // the players' own stall bound: mpv may take a while to open on a busy machine), it streams.
        kit::MoviePlayer::setStallTimeout(kit::MoviePlayer::kDefaultStallTimeout);
        const std::size_t before = lookups();
        e = engine();
        e->play();
        ASSERT_TRUE(untilReal([&] { return e->state() == VideoPlayerStatePlay; }));
        EXPECT_FALSE(e->isPlayOffline());
        EXPECT_EQ(lookups(), before + 1);
    }
}

} // namespace
} // namespace player_test
