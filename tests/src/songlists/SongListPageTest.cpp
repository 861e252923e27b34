// The song-list page presented over a plain screen: an own list (pages, cache, sharing, swipe
// and multi delete reflected on the devserver) and another user's list (read-only, the owner's
// name, the pick reported, nothing cached).

#include "tests/src/player/PlayerScreenFixture.h"

#include "src/browse/LastTipView.h"
#include "src/protocol/StorageTools.h"
#include "src/songlists/SongDetailCell.h"
#include "src/songlists/SongListDetailViewController.h"
#include "src/songlists/SongListManager.h"

#include "kit/base/Strings.h"
#include "kit/storage/Archive.h"
#include "kit/ui/Label.h"

namespace songlist_page_test {

using namespace qelu;
using namespace kit::ui;
using kit::Value;
using player_test::PlayerScreenFixture;

// Drives the page as user 8801 from both ends. serverList() decides what the devserver will
// answer, list() builds the model object handed to the page, and open() presents it. A test then
// taps, drains the network and compares the page, the model object, the recorded requests and the
// kept page, which have to agree.
class SongListPageTest : public PlayerScreenFixture {
protected:
    // Saved under "userid" before each test, so a list with this owner is the reader's own and one
    // of "9902" is not.
    static constexpr const char* kMe = "8801";
    // Also the tail of the storage key for the kept page, "get_songlist_videos_77".
    static constexpr const char* kListId = "77";

    void SetUp() override {
        PlayerScreenFixture::SetUp();
        StorageTools::saveValueWithKey("userid", Value(kMe));
    }
    // The page goes before the base fixture tears down; left in the member it would live on until
    // the fixture object is destroyed.
    void TearDown() override {
        page_.reset();
        PlayerScreenFixture::TearDown();
    }
    // The list `owner`/`id` on the server, shared, holding the first `count` catalogue MVs
    // (until the server first changes it).
    void serverList(const std::string& owner, const std::string& id, int count) {
        server_->withCatalogue([&](devserver::Catalogue& c) {
            kit::Array ids;
            // Track i of the list is catalogue MV i, which is what lets the tests state expected
            // tracks as mv(i).
            for (int i = 0; i < count; ++i)
                ids.push_back(c.mvs.at(std::size_t(i)).flvid);
            // Created only when it isn't a dictionary yet, so tracks seeded by an earlier call
            // survive: after "77" and then "78", both "8801/77" and "8801/78" are there.
            if (!c.extras["songlist_videos"].isDictionary()) c.extras["songlist_videos"] = kit::Dictionary{};
            c.extras["songlist_videos"][owner + "/" + id] = ids;
            if (!c.extras["songlists"].isDictionary()) c.extras["songlists"] = kit::Dictionary{};
            // This replaces the owner's whole array of lists, unlike the tracks above: after
            // seeding "77" and then "78", only "78" is described for that owner.
            c.extras["songlists"][owner] =
                kit::Array{kit::Dictionary{{"id", id}, {"songlist_name", "夜车"}, {"is_share", 1}}};
        });
    }
    // num is what the model claims before the server has answered. Passing 0 for a list that has
    // tracks shows whether a count came from the model or from somewhere else.
    [[nodiscard]] static SongListPtr list(const std::string& owner, const std::string& id, int num,
                                          const std::string& nick = "听歌的人") {
        return SongList::songlist(kit::Dictionary{{"id", id},
                                                  {"songlist_name", "夜车"},
                                                  {"user_id", owner},
                                                  {"nickname", nick},
                                                  {"num", num},
                                                  {"is_share", 1}});
    }
    // The page presented from the plain screen, after its first answers.
    void open(const SongListPtr& l, bool settle = true) {
        // A new controller each time, so nothing a previous page held in memory can show up in
        // this one.
        page_ = std::make_shared<SongListDetailViewController>();
        page_->setSonglist(l);
        root_->presentViewController(page_, false);
        // With settle false the caller gets the page before its first answer is handled, the
        // moment at which the loading text and the kept page can be checked.
        if (settle) {
            // A failed ASSERT in a helper leaves the helper, not the test; the test goes on with
            // whatever state the page has reached.
            ASSERT_TRUE(env_->drainNetwork());
            TouchDriver::wait(0.5);
        }
    }
    // Dismisses, lets the loop settle and drops the reference, so that a following open() starts
    // from storage and the server alone.
    void close() {
        page_->dismissViewController(false);
        env_->settle();
        page_.reset();
    }
    void pullPastEnd() {
        auto table = page_->tableView();
        // The offset at which the last row touches the bottom: content 900 high in a frame of 600
        // gives 300. Content shorter than the frame would give a negative number, hence the 0.
        const double end = std::max(0.0, table->contentSize().height - table->frame().height());
        table->setContentOffset({0, end});
        // Scrolling goes to the end first and then 50 beyond it, so the table sees an overshoot
        // from the end, not one jump from wherever it stood.
        table->setContentOffset({0, end + 50});
        ASSERT_TRUE(env_->drainNetwork());
    }
    // The "start" of each track request for this owner, in the order received, "?" when the
    // parameter is missing. The list id is not looked at, so two lists of one owner would be mixed
    // together.
    [[nodiscard]] std::vector<std::string> starts(const std::string& owner) const {
        std::vector<std::string> out;
        for (const auto& r : server_->requestsOfType("get_songlist_videos"))
            if (r.param("user_id") == owner) out.push_back(r.param("start").value_or("?"));
        return out;
    }
    [[nodiscard]] std::vector<std::string> pageTracks() const {
        std::vector<std::string> out;
        for (const auto& v : page_->songs())
            out.push_back(v->flvid.value_or("?"));
        return out;
    }
    // The toast showing on the page ("" when none).
    [[nodiscard]] std::string pageToast() const { return overlay(*page_->view()); }
    // The loading overlay showing ("" when none).
    [[nodiscard]] std::string loadingText() const { return overlay(*page_->containerView()); }
    // The text of the first overlay still showing on that view. Toasts hang on the page's view and
    // the loading text on its container view, so the two callers don't see each other's. An
    // overlay without text reads the same as none.
    [[nodiscard]] static std::string overlay(View& view) {
        for (const auto& hud : ProgressHUD::allHUDsForView(view))
            if (hud->isShowing()) return hud->labelText();
        return "";
    }
    // Swipes the row, then taps the confirmation button it reveals. The network isn't drained
    // here, so the caller can look at the page between the tap and the server's answer.
    void swipeDelete(int row) {
        auto table = page_->tableView();
        const Rect r = table->rectForRow(IndexPath{0, row});
        // The row's rect is in table coordinates and the touch driver works on the window, so the
        // point is converted; 512 is the middle of the 1024 wide page.
        const Point p = table->convertPointTo({512, r.midY()}, nullptr);
        ASSERT_TRUE(touches_.swipe("left", p.x, p.y));
        auto cell = table->cellForRow(IndexPath{0, row});
        ASSERT_TRUE(cell && cell->deleteConfirmationButton());
        tap(*cell->deleteConfirmationButton());
    }
    // Null when the row has no cell or one of another class. The tests dereference it directly, so
    // the row has to be on screen first.
    std::shared_ptr<SongDetailCell> cell(int row) {
        return std::dynamic_pointer_cast<SongDetailCell>(page_->tableView()->cellForRow(IndexPath{0, row}));
    }

    std::shared_ptr<SongListDetailViewController> page_;
};

// 45 tracks make pages of 20, 20 and 5, requested from 0, 20 and 40. The model starts with num 0,
// so the 45 seen later has to come from the server.
TEST_F(SongListPageTest, AnOwnListPagesByTwentyKeepsItsFirstPageAndPlaysFromATrack) {
    serverList(kMe, kListId, 45);
    auto l = list(kMe, kListId, 0);
    // Left unsettled: the count is still the model's 0 and the loading text is up.
    open(l, false);
    EXPECT_EQ(page_->countLabel()->text(), "曲目(共0首)");
    EXPECT_EQ(loadingText(), "加载中，请稍后...");
    ASSERT_TRUE(env_->drainNetwork());
    TouchDriver::wait(0.5);
    EXPECT_TRUE(page_->isMySongList());
    EXPECT_EQ(page_->songlistNameLabel()->text(), "夜车");
    ASSERT_EQ(page_->songs().size(), 20u);
    // The page writes the server's total into the object it was given, so whoever else holds the
    // list sees it too.
    EXPECT_EQ(l->num, 45);
    EXPECT_EQ(page_->countLabel()->text(), "曲目(共45首)");
    EXPECT_FALSE(page_->editButton()->isHidden());
    EXPECT_FALSE(page_->bottomPanel()->isHidden());
    // The first pull takes the page from 20 to 40 tracks, the second to 45.
    pullPastEnd();
    pullPastEnd();
    EXPECT_EQ(page_->songs().size(), 45u);
    EXPECT_EQ(starts(kMe), (std::vector<std::string>{"0", "20", "40"}));
    // All 45 are loaded, so this pull sends nothing and puts the tip 10 points below the last row
    // instead; the number of requests stays at three.
    pullPastEnd();
    ASSERT_TRUE(page_->lastTipView());
    EXPECT_EQ(page_->lastTipView()->frame().y(), page_->tableView()->contentSize().height + 10);
    EXPECT_EQ(starts(kMe).size(), 3u);
    shot("songlist_own.png");

    // Play from the fourth track: the whole list's count, source 3.
    page_->tableView()->scrollToRow(IndexPath{0, 3}, TableViewScrollPosition::Top, false);
    tap(*cell(3)->thumbButton());
    auto q = PlayListManager::sharedInstance();
    EXPECT_EQ(q->videoSource(), VideoSourceSongList);
    EXPECT_EQ(q->totalcount(), 45);
    EXPECT_EQ(q->playingItemIndex(), 3);
    EXPECT_EQ(q->playList().size(), 45u);
    // The very same object, not an equal copy.
    EXPECT_EQ(q->songlist(), l);
    ASSERT_TRUE(page_->presentedViewController());
    // A track tapped while the player slides away is dropped whole: the queue stays on track 3.
    page_->dismissViewController(true);
    // A tenth of a second into the animated dismissal the player is still on its way out, which is
    // when the tap on row 5 lands.
    TouchDriver::wait(0.1);
    tap(*cell(5)->thumbButton());
    EXPECT_EQ(q->playingItemIndex(), 3);
    TouchDriver::wait(1);
    EXPECT_EQ(page_->presentedViewController(), nullptr);
    env_->settle();
    close();

    // Opened again: the kept first page at once, then the fresh one in its place.
    serverList(kMe, kListId, 30);
    open(l, false);
    // Nothing has been answered yet, so these 20 tracks can only come from storage.
    EXPECT_EQ(page_->songs().size(), 20u) << "from the device";
    EXPECT_EQ(page_->countLabel()->text(), "曲目(共45首)");
    ASSERT_TRUE(env_->drainNetwork());
    // Still 20, not 40: the fresh first page replaces the kept one and is not appended to it.
    EXPECT_EQ(page_->songs().size(), 20u);
    EXPECT_EQ(page_->countLabel()->text(), "曲目(共30首)");
}

TEST_F(SongListPageTest, AnotherUsersListIsReadOnlyNamesItsOwnerAndReportsThePick) {
    serverList("9902", "5", 3);
    // The nickname is escaped twice over. One pass turns &amp; into & and &gt; into >, giving
    // "A&lt;B>"; a second pass would go on to make "A<B>" of it.
    auto l = list("9902", "5", 3, "A&amp;lt;B&gt;");
    open(l);
    EXPECT_FALSE(page_->isMySongList());
    EXPECT_EQ(page_->songlistNameLabel()->text(), "A&lt;B>的歌单-夜车") << "decoded once";
    EXPECT_TRUE(page_->editButton()->isHidden());
    EXPECT_TRUE(page_->bottomPanel()->isHidden());
    EXPECT_TRUE(page_->shareYesButton()->isHidden());
    // Centred on the 1024 wide page: a button 100 wide would start at 462.
    EXPECT_EQ(page_->playAllButton()->frame().x(), (1024 - page_->playAllButton()->frame().width()) / 2);
    // The owner's name never runs under the centred play button.
    EXPECT_LT(page_->songlistNameLabel()->frame().maxX(), page_->playAllButton()->frame().x());
    EXPECT_FALSE(page_->tableView()->canSwipeToDelete(IndexPath{0, 0}));
    ASSERT_EQ(page_->songs().size(), 3u);
    const auto reports = server_->requestsOfType("report_pick_songlist");
    ASSERT_EQ(reports.size(), 1u);
    // The pick is reported under the reader's id, 8801, not under the owner's, 9902.
    EXPECT_EQ(reports[0].param("user_id"), kMe);
    EXPECT_FALSE(reports[0].param("songlist_id"));
    EXPECT_FALSE(StorageTools::valueForKey(page_->cacheKey())) << "nothing kept of another's list";
    shot("songlist_other.png");
}

// The two boxes work as a pair that mirrors isShare on the model, and both change with the
// server's consent, not with the tap.
TEST_F(SongListPageTest, SharingFollowsTheServersAnswer) {
    serverList(kMe, kListId, 2);
    auto l = list(kMe, kListId, 2);
    open(l);
    EXPECT_EQ(pictureOf(*page_->shareYesButton()), "checkbox_selected");
    tap(*page_->shareNoButton());
    ASSERT_TRUE(env_->drainNetwork());
    // at(0) throws when no request went out, so a tap that sends nothing fails the test here.
    const auto update = server_->requestsOfType("update_songlist").at(0);
    EXPECT_EQ(update.param("is_share"), "0");
    EXPECT_FALSE(l->isShare);
    EXPECT_EQ(pictureOf(*page_->shareNoButton()), "checkbox_selected");
    EXPECT_EQ(pictureOf(*page_->shareYesButton()), "checkbox_normal");

    // A refusal leaves it as it was.
    server_->handle("update_songlist", [](const devserver::ApiRequest&) {
        return Value(kit::Dictionary{{"num", 0}, {"error", kit::Dictionary{{"code", -2}, {"msg", "no"}}}});
    });
    // pageToast() returns the first overlay still showing, so one left over from the first change
    // would be read in place of the refusal's.
    TouchDriver::wait(2.5);
    tap(*page_->shareYesButton());
    ASSERT_TRUE(env_->drainNetwork());
    EXPECT_EQ(pageToast(), kit::localizedString("nonetwork"));
    EXPECT_FALSE(l->isShare);
    EXPECT_EQ(pictureOf(*page_->shareNoButton()), "checkbox_selected");
}

// A swipe removes the row before the server has spoken. On a refusal the page loads its first page
// again, so what comes back is the server's list rather than a local undo.
TEST_F(SongListPageTest, ASwipeDeletesOnTheServerAndARefusalBringsTheTrackBack) {
    serverList(kMe, kListId, 3);
    auto l = list(kMe, kListId, 3);
    open(l);
    // Taken before the swipe, as row 1 holds a different track afterwards.
    const std::string second = mv(1).flvid;
    swipeDelete(1);
    EXPECT_EQ(page_->songs().size(), 2u) << "at once";
    EXPECT_EQ(page_->countLabel()->text(), "曲目(共2首)");
    ASSERT_TRUE(env_->drainNetwork());
    EXPECT_EQ(server_->requestsOfType("delete_song").at(0).param("flvid"), second);

    // The page now shows MVs 0 and 2. The answer to the next deletion is an HTML page, so it
    // carries no result code to go by.
    server_->setFaultForType("delete_song", devserver::Fault::htmlPage());
    swipeDelete(0);
    // MV 0 has left the page although its deletion is about to fail.
    EXPECT_EQ(page_->songs().size(), 1u);
    ASSERT_TRUE(env_->drainNetwork());
    EXPECT_EQ(pageToast(), "删除失败！");
    // The first page again, as the server keeps the list: the refused track is back, the
    // one deleted before stays gone.
    EXPECT_EQ(pageTracks(), (std::vector<std::string>{mv(0).flvid, mv(2).flvid}));
    EXPECT_EQ(page_->countLabel()->text(), "曲目(共2首)");

    // A refusal in the answer itself (a non-zero code) does the same.
    server_->clearFaults();
    server_->handle("delete_song", [](const devserver::ApiRequest&) {
        return Value(kit::Dictionary{{"num", 0}, {"error", kit::Dictionary{{"code", -2}, {"msg", "no"}}}});
    });
    // Both refusals show the same text, so a toast left from the first would satisfy the check
    // below by itself.
    TouchDriver::wait(2.5);
    // Row 1 is MV 2 here, since MV 1 really was deleted on the server at the start.
    swipeDelete(1);
    EXPECT_EQ(page_->songs().size(), 1u);
    ASSERT_TRUE(env_->drainNetwork());
    EXPECT_EQ(pageToast(), "删除失败！");
    EXPECT_EQ(pageTracks(), (std::vector<std::string>{mv(0).flvid, mv(2).flvid}));
}

// Unlike a swipe, a deletion in edit mode takes nothing off the page until the server agrees. A
// refusal keeps the tracks, edit mode and the choice as they were.
TEST_F(SongListPageTest, EditModeDeletesTheChosenTracksOnlyWhenTheServerDoes) {
    serverList(kMe, kListId, 5);
    auto l = list(kMe, kListId, 5);
    open(l);
    tap(*page_->editButton());
    ASSERT_TRUE(page_->isEditing());
    ASSERT_TRUE(page_->finishButton() && page_->editBottom());
    EXPECT_EQ(page_->finishButton()->currentTitle(), "完成");
    EXPECT_FALSE(cell(0)->checkButton()->isHidden());

    // With nothing chosen the button answers with a toast; no confirmation is asked and no request
    // is made.
    tap(*page_->deleteButton());
    EXPECT_EQ(pageToast(), "请勾选您要编辑的曲目！");
    // Select all twice: everything, then nothing.
    tap(*page_->selectAllButton());
    EXPECT_EQ(page_->selectedCount(), 5u);
    tap(*page_->selectAllButton());
    EXPECT_EQ(page_->selectedCount(), 0u);

    tap(*cell(1)->checkButton());
    tap(*cell(3)->checkButton());
    EXPECT_EQ(page_->selectedCount(), 2u);
    {
        // A chosen box looks ticked: the empty box drawn over it must let the tick show.
        kit::render::Painter painter;
        painter.renderWindow(*window_, true);
        const auto frame = painter.frame();
        auto inBox = [&](int row) {
            // A point just inside the box's top left corner, converted to the window because the
            // whole window is painted.
            const Point p = cell(row)->checkButton()->convertPointTo({6, 6}, nullptr);
            return frame.pixel(int(p.x), int(p.y));
        };
        EXPECT_NE(inBox(1), inBox(0));
        // Boxes in the same state have to match as well, so the difference above is the tick and
        // not something peculiar to one row.
        EXPECT_EQ(inBox(1), inBox(3));
        EXPECT_EQ(inBox(0), inBox(2));
    }
    // Refused by the server: nothing goes.
    server_->handle("delete_song", [](const devserver::ApiRequest&) {
        return Value(kit::Dictionary{{"num", 0}, {"error", kit::Dictionary{{"code", -1}, {"msg", "no"}}}});
    });
    tap(*page_->deleteButton());
    ASSERT_EQ(dialogs().size(), 1u);
    EXPECT_EQ(dialogs()[0]->textLabel()->text(), "确定删除曲目？");
    dialogs()[0]->confirmButtonPressed();
    ASSERT_TRUE(env_->drainNetwork());
    EXPECT_EQ(pageToast(), "删除失败！");
    EXPECT_EQ(page_->songs().size(), 5u);
    EXPECT_TRUE(page_->isEditing());
    // One request carries both ids, joined by a comma in row order.
    EXPECT_EQ(server_->requestsOfType("delete_song").at(0).param("flvid"), mv(1).flvid + "," + mv(3).flvid);
    shot("songlist_edit.png");

    // Taken: both go, here, on the server and from the kept page.
    server_->handle("delete_song", [this](const devserver::ApiRequest& r) {
        server_->catalogue().extras["songlist_videos"][std::string(kMe) + "/" + kListId] =
            kit::Array{mv(0).flvid, mv(2).flvid, mv(4).flvid};
        (void)r;
        return Value(kit::Dictionary{{"num", 0}, {"error", kit::Dictionary{{"code", 0}, {"msg", "ok"}}}});
    });
    TouchDriver::wait(2.5);
    // No box is ticked again: the refused attempt left rows 1 and 3 chosen, and this one goes out
    // with them.
    tap(*page_->deleteButton());
    dialogs()[0]->confirmButtonPressed();
    ASSERT_TRUE(env_->drainNetwork());
    EXPECT_EQ(pageToast(), "删除成功！");
    EXPECT_FALSE(page_->isEditing());
    ASSERT_EQ(page_->songs().size(), 3u);
    EXPECT_EQ(l->num, 3);
    EXPECT_EQ(page_->countLabel()->text(), "曲目(共3首)");
    // Both the tracks and the total in the kept page have to shrink, otherwise the next opening
    // would show the deleted tracks until the server answered.
    const auto kept = page_->cachedPage();
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->find("data")->count(), 3u);
    EXPECT_EQ(kept->find("num")->intValue(), 3);
}

// Replies come through the shared store, so the page can receive one it never asked for. It has to
// match the list id and the start against what it shows before taking the tracks.
TEST_F(SongListPageTest, PagesOfAnotherListOrAnotherStartAreDropped) {
    serverList(kMe, kListId, 3);
    auto l = list(kMe, kListId, 3);
    open(l);
    ASSERT_EQ(pageTracks().size(), 3u);
    serverList(kMe, "78", 5);
    auto store = SongListManager::sharedInstance();
    // A late first page of another list, then a page that doesn't follow what is loaded.
    store->doGetSongsOfSongList("78", kMe, 0, 20);
    ASSERT_TRUE(env_->drainNetwork());
    // Three tracks are loaded, so the next page would have to start at 3. A page from 2 brings MV
    // 2 once more, and appending it would show that track twice.
    store->doGetSongsOfSongList(kListId, kMe, 2, 20);
    ASSERT_TRUE(env_->drainNetwork());
    EXPECT_EQ(pageTracks(), (std::vector<std::string>{mv(0).flvid, mv(1).flvid, mv(2).flvid}));
    EXPECT_EQ(l->num, 3);
    const auto kept = page_->cachedPage();
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->find("data")->count(), 3u) << "another list's page is not kept under this one";
}

// What is in storage is checked before use: a dictionary with an array of track dictionaries under
// "data" and a number under "num". Anything else counts as no kept page, and the server's answer
// fills the list.
TEST_F(SongListPageTest, AStoredPageIsUsedOnlyWhenItHasAPagesShape) {
    serverList(kMe, kListId, 2);
    const kit::Value track0 = server_->catalogue().videoJson(mv(0), server_->baseUrl());
    const kit::Value track1 = server_->catalogue().videoJson(mv(1), server_->baseUrl());
    const std::string key = std::string("get_songlist_videos_") + kListId;
    // In order: data that is text, tracks that are numbers, a total that is a string, no data at
    // all, and an array where the dictionary should be.
    const kit::Value broken[] = {
        kit::Dictionary{{"data", "text"}, {"num", 1}},
        kit::Dictionary{{"data", kit::Array{1, 2}}, {"num", 2}},
        kit::Dictionary{{"data", kit::Array{track0}}, {"num", "1"}},
        kit::Dictionary{{"num", 1}},
        kit::Array{track0},
    };
    for (const kit::Value& stored : broken) {
        // Written anew on each pass, because the answer handled in the pass before was kept under
        // the same key.
        StorageTools::saveValueWithKey(key, kit::Value(kit::archive(stored)));
        // The model says 0, so a total taken from a broken page, 1 or 2, would show in the label.
        open(list(kMe, kListId, 0), false);
        EXPECT_TRUE(page_->songs().empty());
        EXPECT_EQ(page_->countLabel()->text(), "曲目(共0首)");
        ASSERT_TRUE(env_->drainNetwork());
        EXPECT_EQ(page_->songs().size(), 2u);
        close();
    }
    // Bytes that are no archive at all.
    StorageTools::saveValueWithKey(key, kit::Value("not an archive"));
    open(list(kMe, kListId, 0), false);
    EXPECT_TRUE(page_->songs().empty());
    ASSERT_TRUE(env_->drainNetwork());
    close();

    // The earlier form, the whole reply: its page is shown and written back in place of it.
    StorageTools::saveValueWithKey(
        key, kit::Value(kit::archive(kit::Dictionary{
                 {"result", kit::Dictionary{{"data", kit::Array{track0, track1}}, {"num", 9}}}})));
    open(list(kMe, kListId, 0), false);
    EXPECT_EQ(page_->songs().size(), 2u);
    EXPECT_EQ(page_->countLabel()->text(), "曲目(共9首)");
    // Read before the network is drained; the fresh reply would overwrite the key and hide whether
    // the page had rewritten it.
    auto rewritten = kit::unarchive(*StorageTools::valueForKey(key)->data());
    ASSERT_TRUE(rewritten);
    EXPECT_FALSE(rewritten->find("result"));
    EXPECT_EQ(rewritten->find("num")->intValue(), 9);
    ASSERT_TRUE(env_->drainNetwork());
}

// Ids travel joined by commas, so "5,6" would reach the server as the two ids 5 and 6 and could
// delete the wrong tracks. Such a track is left out of the request and stays on the page.
TEST_F(SongListPageTest, AnIdHoldingACommaIsLeftOutOfADeletion) {
    serverList(kMe, kListId, 3);
    open(list(kMe, kListId, 3));
    // songs() holds pointers, so this changes the track the page itself will delete from.
    page_->songs().at(1)->flvid = "5,6";
    tap(*page_->editButton());
    tap(*page_->selectAllButton());
    tap(*page_->deleteButton());
    ASSERT_EQ(dialogs().size(), 1u);
    dialogs()[0]->confirmButtonPressed();
    ASSERT_TRUE(env_->drainNetwork());
    EXPECT_EQ(server_->requestsOfType("delete_song").at(0).param("flvid"), mv(0).flvid + "," + mv(2).flvid);
    EXPECT_EQ(pageTracks(), (std::vector<std::string>{"5,6"}));
    EXPECT_EQ(pageToast(), "删除成功！");
}

TEST_F(SongListPageTest, DeletingTheLastTracksShowsTheNoTrackViewAndNoSuccessToast) {
    serverList(kMe, kListId, 2);
    auto l = list(kMe, kListId, 2);
    open(l);
    tap(*page_->editButton());
    tap(*page_->selectAllButton());

    // Confirmed without a network: nothing goes out, and the delete button works again.
    env_->setReachability(0);
    tap(*page_->deleteButton());
    ASSERT_EQ(dialogs().size(), 1u);
    dialogs()[0]->confirmButtonPressed();
    env_->settle();
    EXPECT_TRUE(server_->requestsOfType("delete_song").empty());
    env_->setReachability(2);
    TouchDriver::wait(2.5);
    tap(*page_->deleteButton());
    // A single dialog: the one confirmed offline is gone, and the five taps needed to choose the
    // tracks again aren't, since the choice was kept.
    ASSERT_EQ(dialogs().size(), 1u);
    dialogs()[0]->confirmButtonPressed();
    ASSERT_TRUE(env_->drainNetwork());
    // One in total, so the offline attempt wasn't saved up and sent later.
    EXPECT_EQ(server_->requestsOfType("delete_song").size(), 1u);

    EXPECT_TRUE(page_->songs().empty());
    EXPECT_EQ(l->num, 0);
    EXPECT_EQ(page_->noSongView()->superviewPtr(), page_->view().get());
    EXPECT_EQ(page_->noSongView()->frame().y(), 208);
    EXPECT_TRUE(page_->topPanel()->isHidden());
    EXPECT_TRUE(page_->bottomPanel()->isHidden());
    EXPECT_NE(pageToast(), "删除成功！");
    shot("songlist_empty.png");
    // The empty page still has its way back.
    for (const View* v = page_->backButton().get(); v; v = v->superviewPtr())
        EXPECT_TRUE(!v->isHidden() && v->alpha() > 0) << "the back button is out of sight";

    // Opened again: the server's first page has no tracks, and the kept page is emptied.
    close();
    open(l);
    EXPECT_TRUE(page_->songs().empty());
    EXPECT_EQ(page_->noSongView()->superviewPtr(), page_->view().get());
    // An empty page is kept, not removed: data with no entries and a total of 0, so old tracks
    // can't reappear at the next opening.
    const auto kept = page_->cachedPage();
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->find("data")->count(), 0u);
    EXPECT_EQ(kept->find("num")->intValue(), 0);
}

// Needs no page, as the decoder is a static function. "&amp;lt;" must stop at "&lt;", and a lone &
// or an unknown entity passes through unchanged.
TEST(SongListPageRules, EntitiesAreDecodedInOnePass) {
    const std::pair<const char*, const char*> cases[] = {
        {"plain", "plain"},   {"A&amp;B", "A&B"},     {"&amp;lt;", "&lt;"},
        {"&lt;b&gt;", "<b>"}, {"& alone", "& alone"}, {"&unknown;", "&unknown;"},
    };
    for (auto [in, out] : cases)
        EXPECT_EQ(SongListDetailViewController::replaceHtmlChar(in), out) << in;
}

} // namespace songlist_page_test
