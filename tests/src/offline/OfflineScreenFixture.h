#pragma once
// The offline cache screen over the download engine and the devserver: the engine launched
// as the application does, a host screen in the key window that presents the offline screen,
// and the player's entry recorded instead of a player coming up.

#include "tests/src/offline/OfflineFixture.h"

#include "src/offline/OfflineCell.h"
#include "src/offline/OfflineViewController.h"
#include "src/player/PlayListManager.h"
#include "src/player/PlayerEntrySequence.h"

#include "kit/base/Strings.h"
#include "kit/media/Mp4Header.h"
#include "kit/ui/Button.h"
#include "kit/ui/Label.h"
#include "kit/ui/TouchDriver.h"
#include "kit/ui/ViewController.h"

namespace offline_test {

class OfflineScreenTest : public OfflineTest {
protected:
    struct Entry {
        int source = -1;
        int totalcount = 0;
        std::vector<qelu::VideoPtr> list;
        int index = -1;
    };

    void SetUp() override {
        OfflineTest::SetUp();
        // The host screen takes the window's place: dialogs go over the screen in front.
        screen_->removeFromSuperview();
        host_ = std::make_shared<kit::ui::ViewController>();
        window_->setRootViewController(host_);
        qelu::PlayerEntrySequence::setPresenter([this](const std::shared_ptr<kit::ui::ViewController>& from) {
            auto queue = qelu::PlayListManager::sharedInstance();
            entries_.push_back(
                {queue->videoSource(), queue->totalcount(), queue->playList(), queue->playingItemIndex()});
            presentedFrom_ = from.get();
        });
    }
    void TearDown() override {
        window_->setRootViewController(nullptr);
        offline_.reset();
        host_.reset();
        OfflineTest::TearDown();
    }

    void open() {
        offline_ = std::make_shared<qelu::OfflineViewController>();
        host_->presentViewController(offline_, false);
        env_->settle();
    }
    void close() {
        offline_->back();
        kit::ui::TouchDriver::wait(1);
    }

    kit::ui::TableView& table() { return *offline_->tableView(); }
    [[nodiscard]] int rows() { return table().numberOfRows(0); }
    std::shared_ptr<qelu::OfflineCell> cell(int row) {
        table().scrollToRow({0, row}, kit::ui::TableViewScrollPosition::Middle, false);
        return std::dynamic_pointer_cast<qelu::OfflineCell>(table().cellForRow({0, row}));
    }
    void tapView(const kit::ui::View& v) {
        const auto c = v.convertPointTo({v.bounds().width() / 2, v.bounds().height() / 2}, nullptr);
        touches_.tap(c.x, c.y);
    }
    void tapRow(int row) { tapView(*cell(row)); }
    void showTab(int tab) {
        tapView(tab == 0 ? *offline_->downloadingButton() : *offline_->downloadedButton());
        kit::ui::TouchDriver::wait(1);
    }
    // The row's delete button after a swipe, pressed.
    void swipeDelete(int row) {
        auto c = cell(row);
        const auto at = c->convertPointTo({c->bounds().width() / 2, c->bounds().height() / 2}, nullptr);
        ASSERT_TRUE(touches_.swipe("left", at.x, at.y));
        auto button = c->deleteConfirmationButton();
        ASSERT_TRUE(button) << "no delete button after the swipe";
        EXPECT_EQ(button->currentTitle(), "删除");
        tapView(*button);
    }
    // The dialog on the offline screen.
    std::shared_ptr<qelu::MVAlertView> screenDialog() const {
        for (const auto& v : offline_->view()->subviews())
            if (auto a = std::dynamic_pointer_cast<qelu::MVAlertView>(v)) return a;
        return nullptr;
    }
    std::string rowFlvid(int row) {
        auto r = offline_->recordAtRow(row);
        return r && r->flvid() ? *r->flvid() : "";
    }
    static std::string imageName(const std::shared_ptr<const kit::ui::Image>& image) {
        return image ? image->name() : "";
    }

    // A finished download of catalogue MV i: its record (queued at `date`) and its file.
    void insertFinished(std::size_t i, double date) {
        DownloadItem done = item(i);
        done.status = qelu::kDownloadStatusComplete;
        done.state = DownloadState::Finished;
        done.progress = 1;
        done.size = 8192;
        done.date = kit::Date{date};
        ASSERT_TRUE(store().insertObject(done));
        kit::Files::createDirectories(qelu::Tools::downloadFinishedPath());
        ASSERT_TRUE(kit::writeFileAtomically(finishedFile(id(i)), kit::mp4::fileWithDuration(200, 8192)));
        store().save();
    }
    // Queues MV i and keeps its file's answer on its way, so it stays the running download.
    void queueHeld(std::size_t i) {
        server_->holdAnswers(mediaPath(id(i)));
        queue(item(i));
    }

    std::shared_ptr<kit::ui::ViewController> host_;
    std::shared_ptr<qelu::OfflineViewController> offline_;
    kit::ui::TouchDriver touches_;
    std::vector<Entry> entries_;
    kit::ui::ViewController* presentedFrom_ = nullptr;
};

} // namespace offline_test
