// The play-history page inside a stand-in for the personal page's record area: pages of 20 from
// the devserver's history of the user, the end tip, swipe delete, clear, the empty view, playing
// a row from its resume position, and the resume file the page keeps in step.

#include "PlayerScreenFixture.h"

#include "src/browse/LastTipView.h"
#include "src/player/NoPlayRecordView.h"
#include "src/player/PlayRecordManager.h"
#include "src/player/PlayRecordViewController.h"
#include "src/player/VideoPlayerTopPanel.h"
#include "src/protocol/RequestHelper.h"
#include "src/songlists/SongDetailCell.h"

#include "kit/runtime/BackgroundQueue.h"
#include "kit/storage/Files.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"

namespace history_page_test {

using namespace qelu;
using namespace kit::ui;
using kit::Value;
using player_test::PlayerScreenFixture;

class PlayRecordPageTest : public PlayerScreenFixture {
protected:
    static constexpr double kAreaY = 130;

    void SetUp() override {
        PlayerScreenFixture::SetUp();
        StorageTools::saveValueWithKey("userid", Value("8801"));
        root_->view()->setBackgroundColor(Color::rgb255(30, 22, 19));
        area_ = std::make_shared<View>(Rect{0, kAreaY, 1024, 768 - kAreaY});
        root_->view()->addSubview(area_);
    }
    void TearDown() override {
        page_.reset();
        area_.reset();
        PlayerScreenFixture::TearDown();
    }
    // The user's history on the server: `count` MVs, newest first, MV i at 10·i + 5 seconds.
    void serverHistory(int count) {
        server_->withCatalogue([count](devserver::Catalogue& c) {
            kit::Array records;
            for (int i = 0; i < count; ++i)
                records.push_back(kit::Dictionary{{"flvid", c.mvs.at(std::size_t(i)).flvid},
                                                  {"history_time", std::to_string(10 * i + 5)}});
            c.extras["records"] = kit::Dictionary{{"8801", records}};
        });
    }
    // The page as the personal page shows it when its record tab opens.
    void openTab() {
        if (!page_) {
            page_ = std::make_shared<PlayRecordViewController>();
            page_->view()->setFrame(area_->bounds());
            page_->setSupperViewController(root_);
            area_->addSubview(page_->view());
        }
        page_->setFirstEnterPlayer(true);
        page_->update();
        ASSERT_TRUE(env_->drainNetwork());
        TouchDriver::wait(0.5); // the loading overlay fades out
    }
    // Pulls the table 30 points beyond its end.
    void pullPastEnd() {
        auto table = page_->tableView();
        const double end = std::max(0.0, table->contentSize().height - table->frame().height());
        table->setContentOffset({0, end});
        table->setContentOffset({0, end + 30});
        env_->settleNetwork();
    }
    [[nodiscard]] std::vector<std::string> pageStarts() const {
        std::vector<std::string> out;
        for (const auto& r : server_->requestsOfType("get_record_videos"))
            out.push_back(r.param("start").value_or("?"));
        return out;
    }
    [[nodiscard]] static std::optional<kit::Dictionary> resumeFile() {
        return PlayRecordManager::sharedInstance()->cacheRecord();
    }
    [[nodiscard]] bool emptyViewShown() const {
        auto v = page_->noPlayRecordView();
        return v && v->superviewPtr() == page_->view().get();
    }
    [[nodiscard]] std::string screenToast() const {
        if (window_->subviews().empty()) return "";
        for (const auto& hud : ProgressHUD::allHUDsForView(*window_->subviews().front()))
            if (hud->isShowing()) return hud->labelText();
        return "";
    }
    [[nodiscard]] std::string pageOverlay() const {
        for (const auto& hud : ProgressHUD::allHUDsForView(*page_->view()))
            if (hud->isShowing()) return hud->labelText();
        return "";
    }
    // A left swipe on a row, then its delete button.
    void swipeDelete(int row) {
        auto table = page_->tableView();
        const Rect r = table->rectForRow(IndexPath{0, row});
        const Point p = table->convertPointTo({512, r.midY()}, nullptr);
        ASSERT_TRUE(touches_.swipe("left", p.x, p.y));
        auto cell = table->cellForRow(IndexPath{0, row});
        ASSERT_TRUE(cell && cell->deleteConfirmationButton());
        tap(*cell->deleteConfirmationButton());
    }
    [[nodiscard]] std::vector<std::string> serverIds() const {
        std::vector<std::string> out;
        const kit::Value* records = server_->catalogue().extra("records", "8801");
        if (records && records->isArray())
            for (const auto& r : *records->array())
                out.push_back(r.find("flvid")->stringWithObject().value_or("?"));
        return out;
    }

    std::shared_ptr<View> area_;
    std::shared_ptr<PlayRecordViewController> page_;
};

TEST_F(PlayRecordPageTest, PagesOfTwentyThenTheEndTipAndTheResumeFileFollowsTheServer) {
    serverHistory(45);
    // A position of an MV the server no longer lists goes with the rebuild.
    PlayRecordManager::sharedInstance()->addCacheRecord(std::string("99"), std::string("gone"));
    openTab();
    ASSERT_EQ(page_->playRecordCount(), 20);
    EXPECT_EQ(page_->playRecordTotalCount(), 45);
    EXPECT_EQ(pageOverlay(), "");
    auto cell = std::dynamic_pointer_cast<SongDetailCell>(page_->tableView()->cellForRow(IndexPath{0, 1}));
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->nameLabel()->text(), mv(1).title);
    EXPECT_EQ(cell->bgView()->image()->name(), "playrecord_list_dark") << "odd rows are dark";
    auto file = resumeFile();
    ASSERT_TRUE(file);
    EXPECT_EQ(file->size(), 20u);
    EXPECT_EQ(file->at(mv(3).flvid), Value("35"));

    // One pull, one request, however often it is pulled while the page is on its way.
    server_->holdAnswers("get_record_videos");
    pullPastEnd();
    pullPastEnd();
    ASSERT_TRUE(env_->runUntil([&] { return server_->heldRequestCount() == 1; }));
    EXPECT_TRUE(page_->isLoadMore());
    server_->releaseAnswers();
    ASSERT_TRUE(env_->drainNetwork());
    EXPECT_EQ(page_->playRecordCount(), 40);
    EXPECT_FALSE(page_->lastTipView() && !page_->lastTipView()->isHidden()) << "no tip before the end";
    pullPastEnd();
    EXPECT_EQ(page_->playRecordCount(), 45);
    EXPECT_EQ(pageStarts(), (std::vector<std::string>{"0", "20", "40"}));
    EXPECT_EQ(resumeFile()->size(), 45u) << "every page of the first visit adds its own";

    pullPastEnd();
    ASSERT_TRUE(page_->lastTipView());
    EXPECT_FALSE(page_->lastTipView()->isHidden());
    EXPECT_EQ(page_->lastTipView()->frame().y(), page_->tableView()->contentSize().height + 10);
    EXPECT_EQ(page_->tableView()->contentSize().height, 45 * PlayRecordViewController::kRowHeight);
    EXPECT_EQ(pageStarts().size(), 3u) << "nothing more to ask";
    shot("history_page.png");
}

TEST_F(PlayRecordPageTest, AnEmptyHistoryShowsTheEmptyViewAndDeletesTheResumeFile) {
    // "num" 0 wins even over data.
    server_->handle("get_record_videos", [this](const devserver::ApiRequest&) {
        return Value(kit::Dictionary{
            {"num", 0}, {"data", kit::Array{server_->catalogue().videoJson(mv(0), server_->baseUrl())}}});
    });
    PlayRecordManager::sharedInstance()->addCacheRecord(std::string("12"), mv(0).flvid);
    openTab();
    EXPECT_TRUE(emptyViewShown());
    EXPECT_EQ(page_->playRecordCount(), 0);
    EXPECT_EQ(page_->noPlayRecordView()->frame(), (Rect{393.5, 150, 237, 241}));
    PlayRecordManager::sharedInstance()->deletionQueue().waitUntilIdle();
    EXPECT_FALSE(resumeFile());
    shot("history_empty.png");

    // The button shows its pressed picture only while held.
    auto button = page_->noPlayRecordView()->button();
    EXPECT_EQ(pictureOf(*button), "noplayrecords_btn_normal");
    const Point p = centreOf(*button);
    touches_.down(p.x, p.y);
    EXPECT_EQ(pictureOf(*button, button->state()), "noplayrecords_btn_pressed");
    touches_.up(p.x, p.y);
    EXPECT_EQ(pictureOf(*button, button->state()), "noplayrecords_btn_normal");
}

TEST_F(PlayRecordPageTest, ASwipeDeletesOnTheServerAndAFailedDeleteBringsTheRowBack) {
    serverHistory(3);
    openTab();
    const std::string second = mv(1).flvid;
    swipeDelete(1);
    EXPECT_EQ(page_->playRecordCount(), 2) << "at once, without waiting for the answer";
    EXPECT_EQ(page_->playRecordTotalCount(), 2);
    EXPECT_FALSE(resumeFile()->count(second));
    ASSERT_TRUE(env_->drainNetwork());
    EXPECT_EQ(serverIds(), (std::vector<std::string>{mv(0).flvid, mv(2).flvid}));
    EXPECT_EQ(server_->requestsOfType("delete_record").at(0).param("flvid"), second);
    EXPECT_EQ(eventIds().back(), "playRecordDelete");

    // Refused: said so, and the list shows again what the server keeps.
    server_->setFaultForType("delete_record", devserver::Fault::htmlPage());
    swipeDelete(0);
    EXPECT_EQ(page_->playRecordCount(), 1);
    ASSERT_TRUE(env_->drainNetwork());
    EXPECT_EQ(screenToast(), "删除失败!");
    TouchDriver::wait(2.5); // the toast and the loading overlay go
    EXPECT_EQ(page_->playRecordCount(), 2);
    EXPECT_EQ(page_->playRecords().at(0)->flvid, mv(0).flvid);

    // The last rows: the empty view at once, without asking for a page.
    server_->clearFaults();
    const std::size_t pages = pageStarts().size();
    swipeDelete(0);
    swipeDelete(0);
    EXPECT_TRUE(emptyViewShown());
    ASSERT_TRUE(env_->drainNetwork());
    EXPECT_EQ(pageStarts().size(), pages);
    EXPECT_TRUE(serverIds().empty());
}

TEST_F(PlayRecordPageTest, ClearingEmptiesTheHistoryAndAFailedClearKeepsTheResumeFile) {
    serverHistory(5);
    openTab();
    ASSERT_TRUE(resumeFile());

    server_->setFaultForType("clear_record", devserver::Fault::reset());
    page_->clearePlayRecord();
    EXPECT_EQ(pageOverlay(), PlayRecordViewController::kDeletingText);
    ASSERT_TRUE(env_->drainNetwork());
    EXPECT_EQ(screenToast(), "删除失败!");
    EXPECT_EQ(page_->playRecordCount(), 5);
    EXPECT_EQ(page_->playRecordTotalCount(), 5);
    PlayRecordManager::sharedInstance()->deletionQueue().waitUntilIdle();
    ASSERT_TRUE(resumeFile()) << "the positions stay while the server keeps the history";
    EXPECT_EQ(resumeFile()->size(), 5u);

    server_->clearFaults();

    // Nobody signed in: nothing is sent, and the refusal still takes the overlay down.
    TouchDriver::wait(2.5); // the last toast goes
    ASSERT_EQ(screenToast(), "");
    StorageTools::removeValueForKey("userid");
    page_->clearePlayRecord();
    TouchDriver::wait(0.5); // the overlay fades out
    EXPECT_EQ(pageOverlay(), "");
    EXPECT_EQ(screenToast(), "删除失败!");
    EXPECT_EQ(page_->playRecordCount(), 5);
    EXPECT_EQ(server_->requestsOfType("clear_record").size(), 1u);
    StorageTools::saveValueWithKey("userid", Value("8801"));

    page_->clearePlayRecord();
    ASSERT_TRUE(env_->drainNetwork());
    EXPECT_EQ(page_->playRecordCount(), 0);
    EXPECT_EQ(page_->playRecordTotalCount(), 0);
    EXPECT_TRUE(emptyViewShown());
    EXPECT_TRUE(serverIds().empty());
    PlayRecordManager::sharedInstance()->deletionQueue().waitUntilIdle();
    EXPECT_FALSE(resumeFile());
    EXPECT_EQ(eventIds().back(), "playRecordClear");

    // Nothing loaded: nothing to clear.
    page_->clearePlayRecord();
    ASSERT_TRUE(env_->drainNetwork());
    EXPECT_EQ(server_->requestsOfType("clear_record").size(), 2u);
}

TEST_F(PlayRecordPageTest, PlayingARowQueuesTheLoadedRowsAndResumesWhereItWasLeft) {
    serverHistory(45);
    openTab();
    pullPastEnd();
    ASSERT_EQ(page_->playRecordCount(), 40);
    // The row carries its number: a tap on its thumbnail plays that row.
    page_->tableView()->scrollToRow(IndexPath{0, 7}, TableViewScrollPosition::Top, false);
    auto cell = std::dynamic_pointer_cast<SongDetailCell>(page_->tableView()->cellForRow(IndexPath{0, 7}));
    ASSERT_TRUE(cell);
    tap(*cell->thumbButton());
    auto q = PlayListManager::sharedInstance();
    EXPECT_EQ(q->playList().size(), 40u);
    EXPECT_EQ(q->playingItemIndex(), 7);
    EXPECT_EQ(q->totalcount(), 45);
    EXPECT_EQ(q->videoSource(), VideoSourceHistory);
    EXPECT_FALSE(page_->firstEnterPlayer());
    player_ = std::dynamic_pointer_cast<VideoPlayerViewController>(root_->presentedViewController());
    ASSERT_TRUE(player_);
    ASSERT_TRUE(until([&] { return toast() == "您上次观看到00:01:15"; })) << "row 7 was left at 75 s";
    ASSERT_TRUE(untilPlaying());
    EXPECT_NEAR(VideoPlayer::sharedInstance()->player()->currentPlaybackTime(), 75, 1);

    // Back from the player, the list refreshes but leaves the positions playback stored.
    PlayRecordManager::sharedInstance()->addCacheRecord(std::string("123.000000"), mv(7).flvid);
    page_->update();
    ASSERT_TRUE(env_->drainNetwork());
    EXPECT_EQ(resumeFile()->at(mv(7).flvid), Value("123.000000"));

    // A row tapped while the player slides away is dropped whole: the queue stays on row 7.
    tap(*player_->topPanel()->backButton());
    TouchDriver::wait(0.1);
    ASSERT_TRUE(player_->isBeingDismissed());
    page_->tableView()->scrollToRow(IndexPath{0, 9}, TableViewScrollPosition::Top, false);
    auto other = std::dynamic_pointer_cast<SongDetailCell>(page_->tableView()->cellForRow(IndexPath{0, 9}));
    ASSERT_TRUE(other);
    tap(*other->thumbButton());
    EXPECT_EQ(q->playingItemIndex(), 7);
    TouchDriver::wait(1);
    EXPECT_EQ(root_->presentedViewController(), nullptr);
}

TEST_F(PlayRecordPageTest, AFailedPageKeepsTheRowsAndALatePageOfAnEarlierLoadIsDropped) {
    serverHistory(45);
    openTab();
    server_->setFaultForType("get_record_videos", devserver::Fault::reset());
    pullPastEnd();
    ASSERT_TRUE(env_->drainNetwork());
    EXPECT_EQ(screenToast(), "获取失败!");
    EXPECT_EQ(page_->playRecordCount(), 20);
    EXPECT_FALSE(page_->isLoadMore());
    server_->clearFaults();

    // A next page on its way while the tab is shown again: only the new first page counts.
    server_->holdAnswers("get_record_videos", 1);
    pullPastEnd();
    ASSERT_TRUE(env_->runUntil([&] { return server_->heldRequestCount() == 1; }));
    page_->update();
    EXPECT_FALSE(page_->isLoadMore());
    ASSERT_TRUE(env_->runUntil([&] { return page_->playRecordCount() == 20; }));
    server_->releaseAnswers();
    ASSERT_TRUE(env_->drainNetwork());
    EXPECT_EQ(page_->playRecordCount(), 20);
    EXPECT_EQ(page_->playRecords().at(0)->flvid, mv(0).flvid);

    // A row deleted while the next page is on its way: that page no longer fits and is
    // dropped, its load ends all the same, and the next pull asks from where the list is.
    TouchDriver::wait(0.5); // the loading overlay fades out
    server_->holdAnswers("get_record_videos", 1);
    pullPastEnd();
    ASSERT_TRUE(env_->runUntil([&] { return server_->heldRequestCount() == 1; }));
    page_->tableView()->setContentOffset({0, 0});
    swipeDelete(0);
    server_->releaseAnswers();
    ASSERT_TRUE(env_->drainNetwork());
    EXPECT_EQ(page_->playRecordCount(), 19);
    EXPECT_FALSE(page_->isLoadMore());
    pullPastEnd();
    ASSERT_TRUE(env_->drainNetwork());
    EXPECT_EQ(pageStarts().back(), "19");
    EXPECT_EQ(page_->playRecordCount(), 39);

    // A page that is gone hears nothing; the helper goes on for everyone else.
    server_->holdAnswers("get_record_videos");
    page_->update();
    ASSERT_TRUE(env_->runUntil([&] { return server_->heldRequestCount() == 1; }));
    page_->view()->removeFromSuperview();
    std::weak_ptr<PlayRecordViewController> watch = page_;
    page_.reset();
    EXPECT_TRUE(watch.expired());
    EXPECT_EQ(RequestHelper::sharedInstance()->pendingCount(), 0u);
    server_->releaseAnswers();
    ASSERT_TRUE(env_->drainNetwork());
}

} // namespace history_page_test
