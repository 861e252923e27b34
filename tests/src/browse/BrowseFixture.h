#pragma once
// The ground of the browsing pages' tests: a fresh app world (kit::testing::Environment:
// temporary home, manual clock, every host on an in-process devserver, Wi-Fi), the picture
// cache on disk under the home, and a key window of 1024 x 768 for the page under test.

#include "tests/src/protocol/SpineFixture.h"

#include "src/model/DownloadItem.h"
#include "src/model/VideoId.h"
#include "src/offline/DownloadRecordStore.h"
#include "src/player/PlayListManager.h"
#include "src/protocol/Tools.h"
#include "src/songlists/SongListManager.h"

#include "kit/base/FileIO.h"
#include "kit/media/Mp4Header.h"
#include "kit/net/HttpEngine.h"
#include "kit/net/ImageCache.h"
#include "kit/services/Analytics.h"
#include "kit/storage/Files.h"
#include "kit/storage/Home.h"
#include "kit/ui/ProgressHUD.h"
#include "kit/ui/TouchDriver.h"
#include "kit/ui/Window.h"

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace browse_test {

class BrowseTest : public spine_test::SpineTest {
protected:
    void SetUp() override {
        SpineTest::SetUp();
        kit::ImageCache::shared()->setDiskFolder(kit::Home::caches() + "/" + kit::ImageCache::kFolderName);
        window = std::make_shared<kit::ui::Window>();
        window->makeKeyAndVisible();
    }
    void TearDown() override {
        if (window) window->setRootViewController(nullptr);
        window.reset();
        songListWatch.reset();
        SpineTest::TearDown();
    }

    // ---- The song-list store as a page leaves it
    // Hears the popup close, as the store's delegate.
    struct SongListWatch : qelu::SongListManagerDelegate {
        int dismissals = 0;
        void songlistViewDismissed() override { ++dismissals; }
    };
    void watchSongLists() {
        songListWatch = std::make_shared<SongListWatch>();
        qelu::SongListManager::sharedInstance()->setDelegate(songListWatch);
    }
    [[nodiscard]] int popupDismissals() const { return songListWatch ? songListWatch->dismissals : 0; }
    [[nodiscard]] static bool popupShown() {
        return qelu::SongListManager::sharedInstance()->isSongListViewShown();
    }
    // The MVs whose lists the store asked for (a drag's check), once the requests have landed.
    [[nodiscard]] std::vector<std::string> checkedIds() {
        EXPECT_TRUE(env_->settleNetwork());
        std::vector<std::string> out;
        for (const auto& r : server_->requestsOfType("get_video_song_list"))
            out.push_back(r.param("flvid").value_or("?"));
        return out;
    }
    [[nodiscard]] std::size_t songListFetches() {
        EXPECT_TRUE(env_->settleNetwork());
        return server_->requestsOfType("get_song_list").size();
    }
    // Drops the store was handed, accepted or given up.
    [[nodiscard]] static std::size_t drops() {
        return kit::Analytics::shared().events("longPressFavorite").size();
    }

    // Picture requests the devserver has seen (paths).
    [[nodiscard]] std::multiset<std::string> pictureHits() const {
        std::multiset<std::string> out;
        for (const auto& r : server_->requests())
            if (r.path.rfind("/pic/", 0) == 0) out.insert(r.path);
        return out;
    }
    // Waits until the picture loads in flight have landed (and any they started in turn).
    void settlePictures() { ASSERT_TRUE(env_->settleNetwork()); }
    // The queue as the player finds it as it comes up: once it plays, it pages on by itself,
    // so tests take this in their presenter.
    struct QueueAtEntry {
        int source = -1;
        int totalcount = 0;
        std::vector<qelu::VideoPtr> list;
        int index = -1;
    };
    [[nodiscard]] static QueueAtEntry queueNow() {
        auto queue = qelu::PlayListManager::sharedInstance();
        return {queue->videoSource(), queue->totalcount(), queue->playList(), queue->playingItemIndex()};
    }
    // A finished download of an MV: its record in the store and its file in place (the path).
    static std::string markDownloaded(const qelu::Video& video) {
        qelu::DownloadItem done(video, 0);
        done.status = qelu::kDownloadStatusComplete;
        done.state = qelu::DownloadState::Finished;
        EXPECT_TRUE(qelu::DownloadRecordStore::sharedStore()->insertObject(done));
        const auto file = qelu::videoFilePath(qelu::Tools::downloadFinishedPath(), video.flvid.value_or(""));
        if (!file) {
            ADD_FAILURE() << "no file name for the MV";
            return {};
        }
        kit::Files::createDirectories(qelu::Tools::downloadFinishedPath());
        EXPECT_TRUE(kit::writeFileAtomically(*file, kit::mp4::fileWithDuration(200, 8192)));
        return *file;
    }
    // The texts of the toasts and overlays shown on a view.
    [[nodiscard]] static std::vector<std::string> toastsOn(const kit::ui::View& view) {
        std::vector<std::string> out;
        for (auto& hud : kit::ui::ProgressHUD::allHUDsForView(view))
            if (hud->isShowing()) out.push_back(hud->labelText());
        return out;
    }
    static kit::ui::Point centerOf(const kit::ui::View& v) {
        return v.convertPointTo({v.bounds().width() / 2, v.bounds().height() / 2}, nullptr);
    }

    std::shared_ptr<kit::ui::Window> window;
    kit::ui::TouchDriver touches;

    std::shared_ptr<SongListWatch> songListWatch;
};

} // namespace browse_test
