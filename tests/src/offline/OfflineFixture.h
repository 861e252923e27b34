#pragma once
// The download engine over the real devserver: a fresh app world (temporary home, manual
// clock, in-process devserver, Wi-Fi) with a key window for toasts and dialogs, the network
// watch started and a delegate that records the engine's tips.

#include "src/model/Video.h"
#include "src/model/VideoId.h"
#include "src/offline/DataManager.h"
#include "src/offline/DownloadNetTools.h"
#include "src/offline/DownloadRecordStore.h"
#include "src/offline/MVFetchedResultsController.h"
#include "src/protocol/StorageTools.h"
#include "src/protocol/Tools.h"

#include "tests/src/protocol/SpineFixture.h"

#include "devserver/Catalogue.h"

#include "kit/base/FileIO.h"
#include "kit/base/Shared.h"
#include "kit/storage/Files.h"
#include "kit/ui/ProgressHUD.h"
#include "kit/ui/View.h"
#include "kit/ui/Window.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace offline_test {

using qelu::DataManager;
using qelu::DownloadItem;
using qelu::DownloadRecordRef;
using qelu::DownloadState;

struct TipRecorder : qelu::DataManagerDelegate {
    std::vector<int> tips;
    int spaceUpdates = 0;
    void tipDownloadType(int type) override { tips.push_back(type); }
    void updateAvailableDiskSpace(const std::string&) override { ++spaceUpdates; }
};

class OfflineTest : public spine_test::SpineTest {
protected:
    void SetUp() override {
        SpineTest::SetUp();
        // Real clips are made for what is downloaded: a few seconds each keeps that quick.
        server_->withCatalogue([](devserver::Catalogue& c) {
            for (auto& m : c.mvs)
                m.durationMs = 3000 + m.durationMs % 2000;
        });
        window_ = std::make_shared<kit::ui::Window>();
        window_->makeKeyAndVisible();
        screen_ = std::make_shared<kit::ui::View>(kit::ui::Rect{0, 0, 1024, 768});
        window_->addSubview(screen_);
        launchEngine();
    }
    void TearDown() override {
        kit::Files::clearFreeSpaceOverride();
        SpineTest::TearDown();
    }

    // What the application delegate does at launch: the network watch, then the queue.
    void launchEngine(bool start = false) {
        qelu::DownloadNetTools::sharedInstance()->networkChange();
        dm_ = DataManager::sharedInstance();
        tips_ = std::make_shared<TipRecorder>();
        dm_->setDelegate(tips_);
        if (start) dm_->startDownload();
    }
    // The process goes away at once (nothing more is saved) and starts again over the same home.
    void killAndRelaunch() {
        dm_.reset();
        kit::setShared<DataManager>(nullptr);
        kit::setShared<qelu::DownloadNetTools>(nullptr);
        kit::setShared<qelu::MVFetchedResultsController>(nullptr);
        qelu::DownloadRecordStore::setSharedStore(nullptr);
        env_->settle();
        launchEngine(true);
    }

    qelu::DownloadRecordStore& store() { return *qelu::DownloadRecordStore::sharedStore(); }
    DownloadRecordRef record(const std::string& flvid) { return store().object(flvid); }
    std::optional<DownloadState> state(const std::string& flvid) {
        auto r = record(flvid);
        return r ? std::optional<DownloadState>(r->state()) : std::nullopt;
    }

    [[nodiscard]] const devserver::MV& mv(std::size_t i) const { return server_->catalogue().mvs.at(i); }
    [[nodiscard]] std::string id(std::size_t i) const { return mv(i).flvid; }
    DownloadItem item(std::size_t i) const {
        auto v = qelu::Video::videoWithDictionary(server_->catalogue().videoJson(mv(i), server_->baseUrl()));
        return DownloadItem(*v, 0);
    }
    // The bytes the devserver serves for an MV's stream.
    std::string source(const std::string& flvid, const std::string& quality = "wvga") {
        const auto path = server_->mediaFile(flvid, quality);
        return path ? kit::readTextFile(*path).value_or("") : std::string();
    }
    std::string mediaPath(const std::string& flvid, const std::string& quality = "wvga") {
        return devserver::Catalogue::mediaPath(flvid, quality);
    }
    static std::string finishedFile(const std::string& flvid) {
        return *qelu::videoFilePath(qelu::Tools::downloadFinishedPath(), flvid);
    }
    static std::string tmpFile(const std::string& flvid) {
        return *qelu::videoFilePath(qelu::Tools::downloadTmpPath(), flvid);
    }
    static std::string contents(const std::string& path) {
        return kit::readTextFile(path).value_or("<none>");
    }
    static std::size_t filesIn(const std::string& folder) {
        std::size_t n = 0;
        std::error_code ec;
        for (auto it = std::filesystem::directory_iterator(folder, ec);
             !ec && it != std::filesystem::directory_iterator(); it.increment(ec))
            ++n;
        return n;
    }

    // Queues an item and lets the clock move a second, so queueing dates differ.
    void queue(const DownloadItem& i) {
        dm_->insertDownloadItem(i);
        env_->advance(1);
    }
    // A download's clip is made on its first request: seconds of real time on a busy machine.
    bool until(const std::function<bool()>& pred) { return env_->runUntil(pred); }
    bool untilState(const std::string& flvid, DownloadState s) {
        return until([&] { return state(flvid) == s; });
    }
    // Lets every answer on its way land, those a fault holds back included.
    void drain() { EXPECT_TRUE(env_->drainNetwork()); }

    [[nodiscard]] std::string toast() const {
        auto huds = kit::ui::ProgressHUD::allHUDsForView(*window_);
        for (auto it = huds.rbegin(); it != huds.rend(); ++it)
            if (!(*it)->labelText().empty()) return (*it)->labelText();
        auto onScreen = kit::ui::ProgressHUD::allHUDsForView(*screen_);
        return onScreen.empty() ? "" : onScreen.back()->labelText();
    }
    std::shared_ptr<qelu::MVAlertView> dialog() const {
        for (const auto& v : screen_->subviews())
            if (auto a = std::dynamic_pointer_cast<qelu::MVAlertView>(v)) return a;
        return nullptr;
    }
    std::vector<devserver::Request> media(const std::string& flvid, const std::string& quality = "wvga") {
        return server_->requests(mediaPath(flvid, quality));
    }
    std::vector<devserver::Request> lookups(const std::string& flvid) {
        return server_->requests("/mobile/" + flvid + "/");
    }

    std::shared_ptr<kit::ui::Window> window_;
    std::shared_ptr<kit::ui::View> screen_;
    std::shared_ptr<DataManager> dm_;
    std::shared_ptr<TipRecorder> tips_;
};

} // namespace offline_test
