/*
 * Tests the playback engine against a movie player driven by media profiles and a local HTTP
 * server that answers the lookups. A test fills the play queue, calls play() and moves the loop or
 * the kit clock until the engine reaches a state. It then compares the delegate's log, the
 * requests the server saw and the traces left behind, such as view reports, events and play
 * records. The normal path is lookup, loading, play and idle; the other tests branch off it
 * through seeks, quality changes, downloads, failed replies, resume positions and network prompts.
 * The engine is a shared instance, so tests that play several times end or stop it between rounds.
 */
#include "PlayerFixture.h"

#include "src/model/VideoId.h"
#include "src/offline/DownloadRecordStore.h"
#include "src/protocol/Tools.h"
#include "src/services/VVTools.h"

#include "kit/base/Strings.h"
#include "kit/ui/Label.h"

#include <cmath>

namespace player_test {

using namespace qelu;

namespace {
// Works on its own copy and drops each entry equal to the given one, so an expected log can be
// reduced by a callback the delegate does not take.
std::vector<std::string> without(std::vector<std::string> v, const std::string& drop) {
    std::erase(v, drop);
    return v;
}
} // namespace

// The remote path end to end: lookup over HTTP, the stream chosen, load state 1 (the player
// held) then 3, play; then pause and play again; the traces it leaves.
TEST_F(PlayerTest, RemotePlayLooksUpLoadsAndPlaysInOrder) {
    profileStreams();
    fillQueue(VideoSourceRecommend, 1);
    auto e = engine();
    std::vector<int> loadStates;
    auto watcher = std::make_shared<int>(0);
    // Records the load state as it is at each notification, since looking at it only after the
    // waits would miss the first step.
    kit::NotificationCenter::defaultCenter().addObserver(
        watcher, kit::MoviePlayerLoadStateDidChangeNotification, nullptr, [&](const kit::Notification&) {
            loadStates.push_back(qelu::VideoPlayer::sharedInstance()->player()->loadState());
        });

    e->play();
    // play() returns with the lookup only begun: the answer is handled when the loop runs, so the
    // log holds "url" alone at this point.
    EXPECT_EQ(e->state(), VideoPlayerStateGettingUrl);
    EXPECT_EQ(delegate_->log, (std::vector<std::string>{"url"}));
    ASSERT_TRUE(until([&] { return e->state() == VideoPlayerStateLoading; }));
    ASSERT_TRUE(until([&] { return e->state() == VideoPlayerStatePlay; }));
    EXPECT_EQ(delegate_->log, (std::vector<std::string>{"url", "loading", "play"}));
    ASSERT_GE(loadStates.size(), 2u);
    EXPECT_EQ(loadStates[0], 1);
    EXPECT_EQ(loadStates.back(), 3);
    EXPECT_GE(e->player()->calls().pause, 1); // held at load state 1 until play-through

    auto sent = server_->requests("/mobile/" + mv(0).flvid + "/");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].method, "POST");
    EXPECT_EQ(sent[0].queryValue("src"), "3gapi");
    EXPECT_TRUE(sent[0].body.empty());
    // This test stores no quality, and vga is where the choice starts in that case.
    EXPECT_EQ(e->player()->contentURL(), mediaUrl(mv(0).flvid, "vga"));
    EXPECT_EQ(e->player()->movieSourceType(), kit::MovieSourceType::Streaming);
    auto v = PlayListManager::sharedInstance()->playingVideo();
    ASSERT_TRUE(v->textid);
    // The view report is a request of its own and may reach the server after playback has begun,
    // so it is waited for.
    ASSERT_TRUE(until([&] { return !reports().empty(); }));
    EXPECT_EQ(reports(),
              (std::vector<std::string>{mv(0).cid + "|" + qelu::VVTools::pageUrl(mv(0).flvid, *v->textid)}));
    ASSERT_FALSE(events().empty());
    EXPECT_EQ(events()[0].id, "play");
    EXPECT_EQ(events()[0].label, "recommend");

    advance(3.0);
    ASSERT_FALSE(delegate_->times.empty());
    // The delegate hears the time in steps, so its last value may trail the player by about a
    // second.
    EXPECT_NEAR(delegate_->times.back(), e->player()->currentPlaybackTime(), 1.01);
    EXPECT_GT(delegate_->times.back(), 1.0);

    // play() works as a toggle: while playing it pauses, and when paused it goes on from the same
    // position without a new lookup or loading.
    e->play();
    EXPECT_EQ(e->state(), VideoPlayerStatePause);
    EXPECT_EQ(e->player()->playbackState(), kit::MoviePlaybackState::Paused);
    double pausedAt = e->player()->currentPlaybackTime();
    advance(2.0);
    EXPECT_DOUBLE_EQ(e->player()->currentPlaybackTime(), pausedAt);
    e->play();
    EXPECT_EQ(e->state(), VideoPlayerStatePlay);
    EXPECT_EQ(delegate_->log, (std::vector<std::string>{"url", "loading", "play", "pause", "play"}));
}

// The edge of the buffer decides. A seek to 5 seconds before it plays on at once; one to 20
// seconds after it pauses the movie player and shows the overlay until enough has loaded.
TEST_F(PlayerTest, SeekInsideTheBufferPlaysOnAndBeyondItWaitsWithTheOverlay) {
    profileStreams(200, 4);
    fillQueue(VideoSourceRecommend, 1);
    auto e = engine();
    e->play();
    ASSERT_TRUE(until([&] { return e->state() == VideoPlayerStatePlay; }));
    advance(5.0);
    double buffered = e->player()->playableDuration();
    // After 5 seconds of play, a buffer of more than 10 makes the target, buffered - 5, a jump
    // forward that still lies inside the loaded part.
    ASSERT_GT(buffered, 10.0);

    e->seekTo(buffered - 5);
    EXPECT_FALSE(e->isShowingSeekOverlay());
    EXPECT_TRUE(e->seeking());
    EXPECT_EQ(e->player()->playbackState(), kit::MoviePlaybackState::Playing);
    // The seeking flag outlives the seek itself and is cleared about a second later.
    advance(1.1);
    EXPECT_FALSE(e->seeking());

    // The overlay is a text-only progress overlay on the engine's view.
    auto overlay = [&]() -> std::shared_ptr<kit::ui::ProgressHUD> {
        for (auto& hud : kit::ui::ProgressHUD::allHUDsForView(*e->view()))
            if (hud->isShowing()) return hud;
        return nullptr;
    };
    // Read again, because the buffer has grown since the first seek; the old value could leave the
    // target inside it.
    double target = e->player()->playableDuration() + 20;
    e->seekTo(target);
    EXPECT_TRUE(e->isShowingSeekOverlay());
    auto hud = overlay();
    ASSERT_TRUE(hud);
    EXPECT_EQ(hud->labelText(), VideoPlayer::kSeekOverlayText);
    EXPECT_EQ(hud->mode(), kit::ui::ProgressHUDMode::Text);
    EXPECT_EQ(hud->margin, 10);
    EXPECT_EQ(hud->yOffset, 80);
    EXPECT_EQ(e->player()->playbackState(), kit::MoviePlaybackState::Paused);
    // The engine's state stays at play during the wait. Only the movie player below it is paused,
    // so the delegate's log is no sign of buffering.
    EXPECT_EQ(e->state(), VideoPlayerStatePlay);
    // Gives the buffer at most 200 steps of 0.5, that is 100 kit seconds, and leaves as soon as
    // the overlay is gone.
    ASSERT_TRUE([&] {
        for (int i = 0; i < 200 && e->isShowingSeekOverlay(); ++i)
            advance(0.5);
        return !e->isShowingSeekOverlay();
    }());
    EXPECT_FALSE(overlay());
    EXPECT_GE(e->player()->playableDuration(), target);
    EXPECT_EQ(e->player()->playbackState(), kit::MoviePlaybackState::Playing);
    EXPECT_NEAR(e->player()->currentPlaybackTime(), target, 1.0);
}

// The MV lasts 6 seconds and the clock moves 8, so the end falls inside the advance. Time and
// buffer are told as 0 so that a progress display goes back to its start.
TEST_F(PlayerTest, EndOfTheMVReportsZeroAndGoesIdleWithAFreshPlayerNextTime) {
    profileStreams(6, 50);
    fillQueue(VideoSourceRecommend, 1);
    auto e = engine();
    e->play();
    ASSERT_TRUE(until([&] { return e->state() == VideoPlayerStatePlay; }));
    advance(8.0);
    EXPECT_EQ(e->state(), VideoPlayerStateIdle);
    EXPECT_EQ(delegate_->log.back(), "idle");
    EXPECT_EQ(delegate_->times.back(), 0);
    EXPECT_EQ(delegate_->buffers.back(), 0);
    EXPECT_FALSE(e->player()); // released at the end
    // Asking for the shared engine again supplies a new movie player, so code that plays after an
    // end has to go through sharedInstance() and not through a reference it kept.
    EXPECT_TRUE(VideoPlayer::sharedInstance()->player());
}

TEST_F(PlayerTest, QualityChangePicksTheNewStreamAndKeepsThePosition) {
    profileStreams();
    fillQueue(VideoSourceRecommend, 1);
    auto e = engine();
    e->play();
    ASSERT_TRUE(until([&] { return e->state() == VideoPlayerStatePlay; }));
    advance(20.0, 0.5);
    double t = e->currentPlaybackTime();
    // Far enough from 0 that a restart from the beginning could not pass for a kept position.
    ASSERT_GT(t, 15);
    delegate_->log.clear();

    StorageTools::saveValueWithKey("user_select_quality", kit::Value("wvga"));
    e->changeQuality("wvga");
    auto now = VideoPlayer::sharedInstance();
    // There is no "url" entry: the streams from the first lookup are still known, so the change
    // goes straight to loading.
    EXPECT_EQ(delegate_->log, (std::vector<std::string>{"loading"}));
    EXPECT_EQ(now->player()->contentURL(), mediaUrl(mv(0).flvid, "wvga"));
    // The position is handed to the new stream as its start, exactly as read before the change;
    // what is played afterwards may be off by up to half a second.
    EXPECT_DOUBLE_EQ(now->player()->initialPlaybackTime(), t);
    ASSERT_TRUE(until([&] { return now->state() == VideoPlayerStatePlay; }));
    EXPECT_NEAR(now->player()->currentPlaybackTime(), t, 0.5);
    EXPECT_EQ(lookups(), 1u);       // no second lookup
    // A view report for each entry into loading.
    EXPECT_TRUE(until([&] { return reports().size() == 2; }));
    EXPECT_TRUE(now->hasQuality("qvga"));
}

// The record's cid and textid differ from the catalogue's, so the view report shows which of the
// two was used: for a downloaded MV it is the record.
TEST_F(PlayerTest, ADownloadedMVPlaysItsLocalFileWithoutALookup) {
    const std::string path =
        addFinishedDownload(mv(0).flvid, "not really an mp4", [](DownloadItem& finished) {
            finished.cid = "cid-of-the-record";
            finished.textid = "textid-of-the-record";
        });
    // The file's bytes are no MV, so a profile registered under its file URL gives the movie
    // player something to play.
    kit::MediaProfile p;
    p.duration = 100;
    kit::MediaRegistry::shared().setProfile(fileURLWithPath(path), p);
    fillQueue(VideoSourceRecommend, 1);
    auto e = engine();
    e->play();
    ASSERT_TRUE(until([&] { return e->state() == VideoPlayerStatePlay; }));
    EXPECT_EQ(delegate_->log, (std::vector<std::string>{"url", "loading", "play"}));
    EXPECT_EQ(lookups(), 0u);
    EXPECT_TRUE(e->isPlayOffline());
    EXPECT_EQ(e->player()->movieSourceType(), kit::MovieSourceType::File);
    EXPECT_EQ(e->player()->contentURL(), fileURLWithPath(path));
    EXPECT_TRUE(until([&] { return reports().size() == 1; }));
    EXPECT_EQ(reports(), (std::vector<std::string>{"cid-of-the-record|" +
                                                   qelu::VVTools::pageUrl(mv(0).flvid, "textid-of-the-record")}));
    EXPECT_EQ(events().at(0).label, "recommend");
    // A quality change has no streams of this MV to go to: it only keeps the choice.
    e->changeQuality("wvga");
    EXPECT_EQ(e->state(), VideoPlayerStatePlay);
    // Without a lookup there is no list of streams, so no quality counts as present.
    EXPECT_FALSE(e->hasQuality("vga"));
}

// The choice starts at the stored quality and steps through availableQuality until it meets a
// usable entry. With wvga stored and only vga and qvga offered, one step leads to vga. With qvga
// stored and only wvga offered, one step leads round to wvga.
TEST(VideoPlayerRules, QualityChoice) {
    auto entry = [](const char* type, std::string url) {
        return kit::Value(kit::Dictionary{{"type", kit::Value(type)}, {"url", kit::Value(std::move(url))}});
    };
    // The null entry in front has to be skipped without ending the search.
    kit::Array vgaQvga{kit::Value(), entry("vga", "http://h/v"), entry("qvga", "http://h/q")};
    kit::Array wvgaOnly{entry("wvga", "http://h/w")};
    kit::Array all{entry("qvga", "http://h/q"), entry("wvga", "http://h/w"), entry("vga", "http://h/v")};
    // An address from a reply counts only if its scheme suits a remote stream. With wvga stored,
    // the search finds no wvga, passes over the file address under vga and ends at the https one
    // under qvga.
    kit::Array fileScheme{entry("vga", "file:///etc/passwd"), entry("qvga", "https://h/q")};
    struct Case {
        const kit::Array* rfiles;
        std::optional<std::string> stored;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {&all, "wvga", "http://h/w"},         {&all, "qvga", "http://h/q"},
        {&vgaQvga, "wvga", "http://h/v"},  // the nearest lower one
        {&wvgaOnly, "qvga", "http://h/w"}, // only higher ones: walk up
        {&all, "hd", "http://h/v"},        // outside the three: vga
        {&all, std::nullopt, "http://h/v"},   {&fileScheme, "vga", "https://h/q"},
        {&fileScheme, "wvga", "https://h/q"}, {nullptr, "vga", std::nullopt},
    };
    // Passed for the row without a list: nothing to choose from gives no address at all.
    kit::Array none;
    for (const auto& c : cases)
        EXPECT_EQ(VideoPlayer::selectStream(c.rfiles ? *c.rfiles : none, c.stored), c.expected)
            << c.stored.value_or("(none)");
    // The steps form a ring, wvga to vga to qvga and back to wvga, so three tries cover each
    // quality from whichever one the search starts at.
    EXPECT_EQ(VideoPlayer::availableQuality("wvga"), "vga");
    EXPECT_EQ(VideoPlayer::availableQuality("vga"), "qvga");
    EXPECT_EQ(VideoPlayer::availableQuality("qvga"), "wvga");
}

// A reply that cannot be used is told as type 3 and a time-out as type 2. The engine goes idle in
// both cases, and it does so even when the delegate does not take the failure callback.
TEST_F(PlayerTest, FailedLookupsReportTheirTypeThenIdleWithOrWithoutADelegate) {
    profileStreams();
    struct Case {
        const char* name;
        devserver::Fault fault;
        int type;
        double clock; // kit seconds to let pass (time-outs)
    };
    const Case cases[] = {
        {"html", devserver::Fault::htmlPage(), 3, 0},
        {"errorcode", devserver::Fault::httpStatus(200, std::string(R"({"errorcode":2,"msg":"x"})")), 3, 0},
        {"not json", devserver::Fault::notJson(), 3, 0},
        {"time-out", devserver::Fault::delay(30), 2, 10.5},
    };
    for (bool answering : {true, false}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (answering ? " answered" : " unanswered"));
            server_->clearFaults();
            server_->setFaultForPath("/mobile/" + mv(0).flvid + "/", c.fault);
            // Brings the shared engine back to rest, so that no round begins in the state the
            // previous one left.
            VideoPlayer::sharedInstance()->end();
            fillQueue(VideoSourceRecommend, 1);
            delegate_->log.clear();
            delegate_->refused.clear();
            if (!answering) delegate_->refused.insert(Callback::onFailGetPlayUrl);
            auto e = engine();
            std::size_t before = server_->requests().size();
            e->play();
            // The clock moves only after the server has seen the request, so the time-out hits a
            // lookup that is under way.
            ASSERT_TRUE(until([&] { return server_->requests().size() > before; }));
            // The answer is delayed for longer than this, so the engine's own limit is what ends
            // the lookup.
            if (c.clock > 0) advance(c.clock, 0.5);
            ASSERT_TRUE(until([&] { return e->state() == VideoPlayerStateIdle; }));
            std::vector<std::string> expected{"url", "fail:" + std::to_string(c.type), "idle"};
            // A refused callback only leaves its entry out; "url" and "idle" must still come, in
            // that order.
            EXPECT_EQ(delegate_->log, answering ? expected : without(expected, expected[1]));
        }
    }
    server_->clearFaults();
}

// These replies are valid JSON but offer nothing to play. Unlike a failed lookup, they are told as
// "unavailable", and the engine stays in its lookup state instead of going idle.
TEST_F(PlayerTest, ARepliesWithoutUsableStreamsOrAnUnsafeIdMeanUnavailableAndStayInLookup) {
    profileStreams();
    const std::pair<const char*, std::string> cases[] = {
        {"no info", R"({"ok":1})"},
        {"rfiles not an array", R"({"info":{"cid":"1","rfiles":{"type":"vga"}}})"},
        {"no usable entry", R"({"info":{"rfiles":[null,{"type":"vga","url":"file:///x.mp4"}]}})"},
    };
    for (const auto& [name, body] : cases) {
        SCOPED_TRACE(name);
        server_->setFaultForPath("/mobile/" + mv(0).flvid + "/", devserver::Fault::httpStatus(200, body));
        VideoPlayer::sharedInstance()->end();
        fillQueue(VideoSourceRecommend, 1);
        delegate_->log.clear();
        auto e = engine();
        e->play();
        ASSERT_TRUE(until([&] { return !delegate_->log.empty() && delegate_->log.back() == "unavailable"; }));
        EXPECT_EQ(delegate_->log, (std::vector<std::string>{"url", "unavailable"}));
        EXPECT_EQ(e->state(), VideoPlayerStateGettingUrl);
    }
    EXPECT_EQ(eventIds().back(), "getPlayUrlError");

    // An id that would change the request path is refused before anything is sent.
    VideoPlayer::sharedInstance()->end();
    fillQueue(VideoSourceRecommend, 1);
    // Set on the queued video itself, because this is where the engine takes the id for the
    // request path.
    PlayListManager::sharedInstance()->playingVideo()->flvid = "../../etc";
    std::size_t before = server_->requestCount();
    delegate_->log.clear();
    auto e = engine();
    e->play();
    // Checked without a wait: the refusal happens inside play().
    EXPECT_EQ(delegate_->log, (std::vector<std::string>{"url", "unavailable"}));
    EXPECT_EQ(e->state(), VideoPlayerStateGettingUrl);
    // Lets work already queued run first, so the unchanged count also covers a request sent late.
    loop_->settle();
    EXPECT_EQ(server_->requestCount(), before);
}

// The length is a text in milliseconds, so "200000" is 200 seconds. A position near either end is
// stored as "0", to start over next time: 198.5 counts as the end, 197.9 does not. A position that
// is no number gives no record.
TEST(VideoPlayerRules, PlayRecordAndPlayTimeTexts) {
    EXPECT_EQ(VideoPlayer::playRecordText(0.1, "200000"), "0");
    EXPECT_EQ(VideoPlayer::playRecordText(198.5, "200000"), "0");
    EXPECT_EQ(VideoPlayer::playRecordText(197.9, "200000"), "197.900000");
    EXPECT_EQ(VideoPlayer::playRecordText(std::nan(""), "200000"), std::nullopt);
    // An upper bound belongs to its own range, so 10.0 is "0-10s" and 30 is "10-30s". The
    // exception is 480.0, which already reads ">480s". Negative values and NaN fall into the first
    // range.
    const std::pair<double, const char*> buckets[] = {
        {10.0, "0-10s"},     {10.5, "10-30s"},  {30, "10-30s"},   {60, "30-60s"},          {120, "60-120s"},
        {240.0, "120-240s"}, {300, "240-480s"}, {480.0, ">480s"}, {std::nan(""), "0-10s"}, {-3, "0-10s"},
    };
    for (auto [t, label] : buckets)
        EXPECT_EQ(VideoPlayer::playTimeLabel(t), label) << t;
    const std::pair<int, const char*> labels[] = {{0, "recommend"}, {1, "top"},     {2, "random"},
                                                  {3, "songlist"},  {4, "history"}, {5, "offline"}};
    for (auto [source, label] : labels)
        EXPECT_EQ(playLabelForSource(source), label);
}

// Both repeat() and stop() store the position reached, and repeat() does so before going back to 0
// without leaving the play state. A user id is stored first, as the records are kept for a user.
TEST_F(PlayerTest, StopAndRepeatLeaveAPlayRecordAndStopReadsIdleAfterwards) {
    profileStreams();
    StorageTools::saveValueWithKey("userid", kit::Value("8801"));
    fillQueue(VideoSourceRecommend, 1);
    auto e = engine();
    e->play();
    ASSERT_TRUE(until([&] { return e->state() == VideoPlayerStatePlay; }));
    advance(12.0, 0.5);
    double t = e->player()->currentPlaybackTime();
    e->repeat();
    EXPECT_EQ(e->state(), VideoPlayerStatePlay);
    EXPECT_DOUBLE_EQ(e->player()->currentPlaybackTime(), 0);
    char expected[64];
    // Six decimals, the form in which playRecordText writes a position, so the texts can be
    // compared directly.
    std::snprintf(expected, sizeof expected, "%lf", t);
    EXPECT_EQ(playRecords(), std::vector<std::string>{mv(0).flvid + "@" + expected});

    // 45 seconds since the repeat, or 57 together with the stretch before it, fall into the same
    // range, so the label below does not depend on which is counted.
    advance(45.0, 0.5);
    delegate_->log.clear();
    e->stop();
    EXPECT_EQ(playRecords().size(), 2u);
    EXPECT_EQ(events().back().id, "playTime");
    EXPECT_EQ(events().back().label, "30-60s");
    EXPECT_FALSE(e->player());
    advance(3.0);
    auto again = VideoPlayer::sharedInstance();
    EXPECT_EQ(again->state(), VideoPlayerStateIdle);
    EXPECT_TRUE(delegate_->log.empty()); // silently, and no monitor run outlived the player
    // The queue outlives the stop, so play() begins a new lookup without filling it again.
    again->play();
    EXPECT_EQ(again->state(), VideoPlayerStateGettingUrl);
}

// The toast cuts the position to whole seconds: 75.9 becomes 75, shown as 00:01:15. Values at or
// below 0.05 give no toast. The largest is clamped to 2147483647 seconds, which is 596523 hours,
// 14 minutes and 7 seconds.
TEST_F(PlayerTest, HistoryStartsAtTheResumePositionWithItsToast) {
    profileStreams(200, 100);
    StorageTools::saveValueWithKey("userid", kit::Value("8801"));
    auto history = PlayRecordManager::sharedInstance();
    struct Case {
        const char* stored;
        const char* toast; // "" for none
    };
    // A stored position is outside input: one beyond any integer shows its clamp.
    const Case cases[] = {
        {"75.9", "您上次观看到00:01:15"},
        {"0.05", ""},
        {"-5", ""},
        {"1e300", "您上次观看到596523:14:07"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        VideoPlayer::sharedInstance()->end(); // which stores the position reached
        // Must come after end(), whose own record for the same MV would otherwise replace this
        // one.
        history->addCacheRecord(std::string(c.stored), mv(0).flvid);
        // Toasts, events and log are emptied for each case, so that a case without a toast does
        // not read the one before it.
        kit::ui::ProgressHUD::hideAllHUDsForView(*window_, false);
        kit::Analytics::shared().clearRecords();
        delegate_->log.clear();
        fillQueue(VideoSourceHistory, 1, 0, 1);
        auto e = engine();
        e->play();
        // A start beyond the stream's end may finish it at once: the callback tells loading began.
        ASSERT_TRUE(
            until([&] { return std::count(delegate_->log.begin(), delegate_->log.end(), "loading") > 0; }));
        EXPECT_EQ(toast(), c.toast);
        EXPECT_EQ(events().at(0).label, "history");
    }
    // Playing starts there.
    VideoPlayer::sharedInstance()->end();
    history->addCacheRecord(std::string("75.9"), mv(0).flvid);
    fillQueue(VideoSourceHistory, 1, 0, 1);
    auto e = engine();
    e->play();
    ASSERT_TRUE(until([&] { return e->state() == VideoPlayerStatePlay; }));
    // Only the toast drops the fraction; playback starts at 75.9 itself.
    EXPECT_NEAR(e->player()->currentPlaybackTime(), 75.9, 0.2);
}

// With "net_control" on, a change to status 1 pauses the MV and asks. The stored "yes" notes that
// the prompt was shown, and status 2 sets it back to "no", so a later change can ask again.
TEST_F(PlayerTest, WhilePlayingNetworkAndRouteChangesPause) {
    profileStreams();
    StorageTools::saveValueWithKey("net_control", kit::Value("on"));
    fillQueue(VideoSourceRecommend, 1);
    auto e = engine();
    e->play();
    ASSERT_TRUE(until([&] { return e->state() == VideoPlayerStatePlay; }));

    kit::Reachability::shared()->setForcedStatus(1);
    ASSERT_TRUE(until([&] { return e->state() == VideoPlayerStatePause; }));
    ASSERT_EQ(dialogs().size(), 1u);
    EXPECT_EQ(dialogs()[0]->tag(), VideoPlayer::kPromptTagWhilePlaying);
    EXPECT_EQ(StorageTools::stringForKey("wwan_alert_in_player_showed"), "yes");
    dialogs()[0]->confirmButtonPressed(); // continue
    EXPECT_EQ(e->state(), VideoPlayerStatePlay);

    kit::Reachability::shared()->setForcedStatus(2);
    ASSERT_TRUE(until([&] { return StorageTools::stringForKey("wwan_alert_in_player_showed") == "no"; }));

    // The notification is handled during the post, so the pause can be checked at once.
    kit::NotificationCenter::defaultCenter().post("audioRouteChange");
    EXPECT_EQ(e->state(), VideoPlayerStatePause);
}

// Asked before loading, the engine goes back to idle and sends no lookup until the prompt is
// answered. Continuing starts over with a toast, quitting tells the delegate to exit, and an
// answer to a prompt whose playback has ended changes nothing.
TEST_F(PlayerTest, MobileNetworkPromptShowsOnceAndALateAnswerDoesNothing) {
    profileStreams();
    StorageTools::saveValueWithKey("net_control", kit::Value("on"));
    kit::Reachability::shared()->setForcedStatus(1);
    fillQueue(VideoSourceRecommend, 1);
    auto e = engine();
    e->play();
    EXPECT_EQ(delegate_->log, (std::vector<std::string>{"url", "idle"}));
    ASSERT_EQ(dialogs().size(), 1u);
    auto prompt = dialogs()[0];
    EXPECT_EQ(prompt->textLabel()->text(), kit::localizedString("3g_play"));
    EXPECT_EQ(prompt->tag(), VideoPlayer::kPromptTagBeforeLoading);
    EXPECT_EQ(lookups(), 0u);

    prompt->confirmButtonPressed(); // continue: a new lookup, now with the toast instead of the prompt
    EXPECT_EQ(e->state(), VideoPlayerStateGettingUrl);
    EXPECT_TRUE(dialogs().empty());
    EXPECT_EQ(toast(), kit::localizedString("3gwetwork"));
    ASSERT_TRUE(until([&] { return e->state() == VideoPlayerStatePlay; }));

    // Quit sends exit.
    StorageTools::saveValueWithKey("wwan_alert_in_player_showed", kit::Value("no"));
    // Playback has to be stopped first: play() on a playing engine would only pause it. With the
    // stored flag back at "no", the next start asks again.
    e->stop();
    auto next = engine();
    next->play();
    ASSERT_EQ(dialogs().size(), 1u);
    dialogs()[0]->cancelButtonPressed();
    EXPECT_EQ(delegate_->log.back(), "exit");
    // Still the one lookup made after the first prompt was confirmed; quitting added none.
    EXPECT_EQ(lookups(), 1u);

    // An answer after the player screen went away does nothing.
    StorageTools::saveValueWithKey("wwan_alert_in_player_showed", kit::Value("no"));
    next->stop();
    auto again = engine();
    again->play();
    ASSERT_EQ(dialogs().size(), 1u);
    // Held here so that the dialog can still be answered after end().
    auto late = dialogs()[0];
    again->end();
    late->confirmButtonPressed();
    // The confirmation would normally start a lookup, so an idle state and an unchanged count show
    // that it was ignored.
    EXPECT_EQ(VideoPlayer::sharedInstance()->state(), VideoPlayerStateIdle);
    EXPECT_EQ(lookups(), 1u);

    // With "net_control" off: the toast every time, never the prompt.
    StorageTools::saveValueWithKey("net_control", kit::Value("off"));
    StorageTools::saveValueWithKey("wwan_alert_in_player_showed", kit::Value("no"));
    kit::ui::ProgressHUD::hideAllHUDsForView(*window_, false);
    fillQueue(VideoSourceRecommend, 1);
    engine()->play();
    EXPECT_TRUE(dialogs().empty());
    EXPECT_EQ(toast(), kit::localizedString("3gwetwork"));
}

} // namespace player_test
