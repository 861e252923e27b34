#pragma once
// The test environment (temporary home, manual-clock main loop, fresh shared instances, every
// host on an in-process devserver) on Wi-Fi, with a key window for the toasts and dialogs,
// plus a delegate that records what the engine does. Analytics are read from the analytics stand-in's record.

#include "src/model/VideoId.h"
#include "src/offline/DownloadRecordStore.h"
#include "src/player/PlayListManager.h"
#include "src/player/PlayRecordManager.h"
#include "src/player/VideoPlayer.h"
#include "src/protocol/StorageTools.h"
#include "src/protocol/Tools.h"
#include "src/widgets/MVAlertView.h"

#include "tests/support/ScreenFixture.h"

#include "devserver/Server.h"
#include "devserver/ServicesApi.h"

#include "kit/base/Config.h"
#include "kit/base/FileIO.h"
#include "kit/base/Shared.h"
#include "kit/media/MediaProfile.h"
#include "kit/media/MoviePlayer.h"
#include "kit/net/Reachability.h"
#include "kit/runtime/NotificationCenter.h"
#include "kit/runtime/RunLoop.h"
#include "kit/services/Analytics.h"
#include "kit/storage/Files.h"
#include "kit/testing/Environment.h"
#include "kit/ui/ProgressHUD.h"
#include "kit/ui/Window.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace player_test {

using qelu::VideoPlayerDelegate;
using Callback = VideoPlayerDelegate::Callback;

// Records state callbacks in order ("idle", "url", "loading", "play", "pause", "fail:N",
// "netdisable", "unavailable", "exit"); times and buffers apart.
struct Recorder : VideoPlayerDelegate {
    std::vector<std::string> log;
    std::vector<double> times;
    std::vector<double> buffers;
    std::set<Callback> refused;

    bool answers(Callback c) const override { return !refused.count(c); }
    void onPlayerEnterIdleState() override { log.push_back("idle"); }
    void onPlayerEnterGettingUrlState() override { log.push_back("url"); }
    void onPlayerEnterLoadingState() override { log.push_back("loading"); }
    void onPlayerEnterPlayState() override { log.push_back("play"); }
    void onPlayerEnterPauseState() override { log.push_back("pause"); }
    void onPlaybackTimeChange(double t) override { times.push_back(t); }
    void onPlayCacheDurationChange(double t) override { buffers.push_back(t); }
    void onFailGetPlayUrl(int type) override { log.push_back("fail:" + std::to_string(type)); }
    void onNetworkDisable() override { log.push_back("netdisable"); }
    void onVideoUnavailable() override { log.push_back("unavailable"); }
    void exit() override { log.push_back("exit"); }
};

// Turns the loop with the kit clock moving in small steps (the movie player buffers on it)
// until pred holds or kitSeconds have passed. Each step first lets the answers in flight land.
inline bool untilMoving(kit::testing::Environment& env, const std::function<bool()>& pred,
                        double kitSeconds = 30) {
    for (double t = 0; t <= kitSeconds; t += 0.05) {
        env.settleNetwork();
        if (pred()) return true;
        env.advance(0.05);
    }
    return pred();
}

// Every stream from now on prepares at once and buffers `rate` s of media per second.

inline void useStreamProfile(double duration = 200, double rate = 10) {
    kit::MediaProfile p;
    p.duration = duration;
    p.bufferRate = rate;
    p.playThroughThreshold = 5;
    kit::MediaRegistry::shared().setDefaultProfile(p);
}

class PlayerTest : public test_support::ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        loop_ = &env_->loop();
        delegate_ = std::make_shared<Recorder>();
    }

    // Turns the loop until pred holds, letting the network worker's answers in and moving the
    // kit clock on in small steps (the movie player buffers on it), up to `kitSeconds`.
    bool until(const std::function<bool()>& pred, double kitSeconds = 30) {
        return untilMoving(*env_, pred, kitSeconds);
    }
    // Advances the kit clock in small steps, letting answers in between.
    void advance(double seconds, double step = 0.1) {
        for (double t = 0; t < seconds - 1e-9; t += step) {
            loop_->advance(step);
            env_->settleNetwork();
        }
    }

    [[nodiscard]] const devserver::MV& mv(std::size_t i) const { return server_->catalogue().mvs.at(i); }
    [[nodiscard]] std::string mediaUrl(const std::string& flvid, const std::string& q) const {
        return server_->baseUrl() + devserver::Catalogue::mediaPath(flvid, q);
    }
    void profileStreams(double duration = 200, double rate = 10) { useStreamProfile(duration, rate); }
    // A queue of the first `count` catalogue MVs, as an entry would leave it.
    void fillQueue(int source, std::size_t count, int index = 0, int total = 150) {
        auto q = qelu::PlayListManager::sharedInstance();
        q->playList().clear();
        for (std::size_t i = 0; i < count; ++i) {
            auto v =
                qelu::Video::videoWithDictionary(server_->catalogue().videoJson(mv(i), server_->baseUrl()));
            q->playList().push_back(v);
        }
        q->setTotalcount(total);
        q->setVideoSource(source);
        q->setPlayingItemIndex(index);
    }
    // A finished download of the MV, its record as the download engine leaves it (`edit` may
    // change it) and `bytes` as its file. Answers the file's path.
    std::string addFinishedDownload(const std::string& flvid, std::string_view bytes,
                                    const std::function<void(qelu::DownloadItem&)>& edit = nullptr) {
        const std::string folder = qelu::Tools::downloadFinishedPath();
        kit::Files::createDirectories(folder);
        const std::string path = *qelu::videoFilePath(folder, flvid);
        EXPECT_TRUE(kit::writeFileAtomically(path, bytes));
        qelu::DownloadItem finished;
        finished.flvid = flvid;
        finished.state = qelu::DownloadState::Finished;
        finished.status = qelu::kDownloadStatusComplete;
        if (edit) edit(finished);
        auto store = qelu::DownloadRecordStore::sharedStore();
        EXPECT_TRUE(store->insertObject(finished));
        EXPECT_TRUE(store->save());
        return path;
    }
    std::shared_ptr<qelu::VideoPlayer> engine() {
        auto e = qelu::VideoPlayer::sharedInstance();
        e->setDelegate(delegate_);
        return e;
    }
    [[nodiscard]] std::size_t lookups() const {
        return server_->requests("/mobile/" + mv(0).flvid + "/").size();
    }
    // The view reports the statistics server has received: "cid|page address" each.
    [[nodiscard]] std::vector<std::string> reports() const {
        std::vector<std::string> out;
        for (const auto& hit : devserver::statHits(*server_))
            out.push_back(hit.value("cid").value_or("") + "|" + hit.value("l").value_or(""));
        return out;
    }
    // The analytics events recorded so far, oldest first.
    [[nodiscard]] static std::vector<kit::AnalyticsRecord> events() {
        std::vector<kit::AnalyticsRecord> out;
        for (const auto& r : kit::Analytics::shared().records())
            if (r.kind == kit::AnalyticsRecord::Kind::Event) out.push_back(r);
        return out;
    }
    [[nodiscard]] static std::vector<std::string> eventIds() {
        std::vector<std::string> out;
        for (const auto& e : events())
            out.push_back(e.id);
        return out;
    }
    // The play records the server received: "flvid@current_time", oldest first.
    [[nodiscard]] std::vector<std::string> playRecords() const {
        env_->settleNetwork();
        std::vector<std::string> out;
        for (const auto& r : server_->requestsOfType("add_record"))
            out.push_back(r.param("flvid").value_or("?") + "@" + r.param("current_time").value_or("?"));
        return out;
    }
    // The confirm dialogs on the screen in front (the window's first subview), oldest first.
    [[nodiscard]] std::vector<std::shared_ptr<qelu::MVAlertView>> dialogs() const {
        std::vector<std::shared_ptr<qelu::MVAlertView>> out;
        if (window_->subviews().empty()) return out;
        for (const auto& v : window_->subviews().front()->subviews())
            if (auto a = std::dynamic_pointer_cast<qelu::MVAlertView>(v)) out.push_back(a);
        return out;
    }

    kit::RunLoop* loop_ = nullptr;
    std::shared_ptr<Recorder> delegate_;
};

} // namespace player_test
