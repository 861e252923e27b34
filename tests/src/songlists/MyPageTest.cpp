// The personal page presented over a plain screen, its lists from the devserver: the tiles and
// the count line, the tiles following the lists as they change, and the history tab.

#include "tests/src/player/PlayerScreenFixture.h"

#include "src/player/PlayListManager.h"
#include "src/player/PlayRecordViewController.h"
#include "src/songlists/SongListEditView.h"
#include "src/widgets/MVAlertView.h"
#include "src/widgets/OverlayView.h"

#include "kit/base/Strings.h"
#include "kit/net/Reachability.h"
#include "kit/services/Analytics.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/ProgressHUD.h"
#include "kit/ui/TextField.h"
#include "src/protocol/StorageTools.h"
#include "src/songlists/MyViewController.h"
#include "src/songlists/SongListManager.h"

#include "kit/ui/Button.h"
#include "kit/ui/Label.h"

#include <cstdio>

namespace my_page_test {

using namespace qelu;
using namespace kit::ui;
using kit::Value;
using player_test::PlayerScreenFixture;

// Presents MyViewController over a root screen and checks its tiles, menu, dialogs, history tab
// and network handling against a test server. A test first writes lists into the server's
// catalogue, then opens the page, whose requests run when the network is drained. It then taps
// real buttons and compares views, the shared SongListManager and the requests the server
// recorded. Order matters: the user's id must be stored and the lists described before the page is
// presented, and flips or presentations need a wait before their end state can be read.
class MyPageTest : public PlayerScreenFixture {
protected:
    // The user's id goes into storage here, before a page exists, and the same id keys the lists
    // and history that tests put in the catalogue, so the page's requests and the server's data
    // meet.
    void SetUp() override {
        PlayerScreenFixture::SetUp();
        const auto& u = server_->catalogue().users.at(0);
        me_ = u.userid;
        StorageTools::saveValueWithKey("userid", Value(u.userid));
        StorageTools::saveValueWithKey("user_hex", Value(u.userHex));
    }
    // The fixture's own reference to the page goes first, while the base's screen and server are
    // still up.
    void TearDown() override {
        page_.reset();
        PlayerScreenFixture::TearDown();
    }
    // `count` lists on the server (the default list "-1" among them), list i holding i MVs.
    void serverLists(int count) {
        // List i gets the first i MVs, so n lists hold n(n-1)/2 songs together: 4 lists give
        // 0+1+2+3 = 6. Ids run "-1", "501", "502" and so on. Call it before the page fetches; the
        // catalogue must have at least count-1 MVs, or at() throws.
        server_->withCatalogue([&](devserver::Catalogue& c) {
            kit::Array described;
            // Both extras entries are made dictionaries if they are not yet, since they are
            // indexed by key below; other users' entries already there are kept.
            if (!c.extras["songlist_videos"].isDictionary()) c.extras["songlist_videos"] = kit::Dictionary{};
            for (int i = 0; i < count; ++i) {
                const std::string id = i == 0 ? "-1" : std::to_string(500 + i);
                described.push_back(kit::Dictionary{{"id", id}, {"songlist_name", "歌单" + std::to_string(i)},
                                                    {"is_share", 1}});
                kit::Array ids;
                for (int k = 0; k < i; ++k)
                    ids.push_back(c.mvs.at(std::size_t(k)).flvid);
                // The songs of a list are keyed by user and list id together, such as
                // "<userid>/502", while the list descriptions below are keyed by user alone.
                c.extras["songlist_videos"][me_ + "/" + id] = ids;
            }
            if (!c.extras["songlists"].isDictionary()) c.extras["songlists"] = kit::Dictionary{};
            c.extras["songlists"][me_] = described;
        });
    }
    // Returns with the first replies already handled. A failed ASSERT in a helper like this ends
    // the helper, not the test that called it, so the test goes on with whatever state is there.
    void open() {
        page_ = std::make_shared<MyViewController>();
        root_->presentViewController(page_, false);
        ASSERT_TRUE(env_->drainNetwork());
    }
    // The 9 is the most lists a user can have on the page; the spacing must match the label's text
    // exactly.
    [[nodiscard]] static std::string countLine(int lists, int songs) {
        char buf[128];
        std::snprintf(buf, sizeof buf, "歌单: %d/9   曲目: %d首", lists, songs);
        return buf;
    }
    // Counts direct subviews, and the add tile is a SongListCell too, so 3 lists give 4.
    [[nodiscard]] int tileCount() const {
        int n = 0;
        for (const auto& v : page_->songListContentView()->subviews())
            if (std::dynamic_pointer_cast<SongListCell>(v)) ++n;
        return n;
    }
    // The add tile is told from a list's tile by its hidden name, count and menu button; an index
    // with no tile gives false.
    [[nodiscard]] bool isAddTile(int index) const {
        auto t = page_->tile(index);
        return t && t->nameLabel->isHidden() && t->countLabel->isHidden() && t->menuButton->isHidden();
    }

    // The first view of that class in the window's tree.
    template <class T>
    [[nodiscard]] std::shared_ptr<T> find(const std::shared_ptr<View>& from) const {
        // Depth first, the starting view included, so with several matches the one earliest in
        // subview order wins and a null result means there is none below.
        if (auto t = std::dynamic_pointer_cast<T>(from)) return t;
        for (const auto& v : from->subviews())
            if (auto t = find<T>(v)) return t;
        return nullptr;
    }
    template <class T>
    [[nodiscard]] std::shared_ptr<T> find() const {
        // Searches from the window rather than the page, so dialogs and alerts are found wherever
        // in the window they were added.
        for (const auto& v : window_->subviews())
            if (auto t = find<T>(v)) return t;
        return nullptr;
    }
    // The toast showing on the page ("" when none).
    [[nodiscard]] std::string pageToast() const {
        // A toast is picked out by letting touches through, which keeps a blocking progress HUD on
        // the same view from being taken for one.
        for (const auto& hud : ProgressHUD::allHUDsForView(*page_->view()))
            if (hud->isShowing() && hud->passThroughTouches) return hud->labelText();
        return "";
    }
    // The progress HUD is looked up on the lists' content view, not on the page's view where the
    // toasts are.
    [[nodiscard]] std::string progress() const {
        for (const auto& hud : ProgressHUD::allHUDsForView(*page_->songListContentView()))
            if (hud->isShowing()) return hud->labelText();
        return "";
    }
    void name(SongListEditView& dialog, const std::string& text) {
        // The field is emptied one character at a time first, because a rename may start with text
        // in it and the insert would add to that.
        auto& field = *dialog.textField();
        while (!field.text().empty())
            field.deleteBackward();
        field.insertText(text);
        dialog.confirm();
    }
    void openMenu(int index) {
        // An overlay left from an earlier call is dismissed first, so a test can open the menus of
        // several tiles in turn.
        OverlayView::dismiss();
        tap(*page_->tile(index)->menuButton);
        ASSERT_TRUE(page_->menuView());
        ASSERT_TRUE(page_->menuView()->superviewPtr());
    }

    std::string me_;
    std::shared_ptr<MyViewController> page_;
};

TEST_F(MyPageTest, OneTilePerListPlusTheAddTileAndTheCountLine) {
    struct Case {
        int lists;
        int tiles;
    };
    for (const Case c : {Case{3, 4}, Case{8, 9}, Case{9, 9}}) {
        SCOPED_TRACE(c.lists);
        // Each case starts from a fresh fixture. The framework's own SetUp is undone by the first
        // TearDown here, and its final TearDown matches the last SetUp, so the pairs stay
        // balanced.
        TearDown();
        SetUp();
        serverLists(c.lists);
        open();
        const auto& lists = SongListManager::sharedInstance()->songlists();
        ASSERT_EQ(int(lists.size()), c.lists);
        EXPECT_EQ(tileCount(), c.tiles);
        // 3 lists give 3 songs, 8 give 28 and 9 give 36.
        const int songs = c.lists * (c.lists - 1) / 2;
        EXPECT_EQ(page_->songTotalCount(), songs);
        EXPECT_EQ(page_->countLabel()->text(), countLine(c.lists, songs));
        for (int i = 0; i < c.lists; ++i) {
            auto t = page_->tile(i);
            ASSERT_TRUE(t);
            EXPECT_EQ(t->tag(), 1000 + i);
            // Three columns 340 apart and rows 180 apart: tile 4 is in column 1, row 1, so it sits
            // at (350, 182).
            EXPECT_EQ(t->frame(), Rect(10 + 340 * (i % 3), 2 + 180 * (i / 3), 325, 172));
            EXPECT_EQ(t->nameLabel->text(), lists[std::size_t(i)]->name.value_or("?"));
            EXPECT_EQ(t->countLabel->text(), "共" + std::to_string(lists[std::size_t(i)]->num) + "首");
            EXPECT_FALSE(t->menuButton->isHidden());
        }
        if (c.lists < 9) {
            EXPECT_TRUE(isAddTile(c.lists));
            // The add tile takes the next free grid place: (10, 182) after 3 lists, (690, 362)
            // after 8.
            EXPECT_EQ(page_->tile(c.lists)->frame().origin,
                      Point(10 + 340 * (c.lists % 3), 2 + 180 * (c.lists / 3)));
        } else {
            EXPECT_EQ(page_->tile(9), nullptr) << "nine lists: no add tile";
        }
    }
}

TEST_F(MyPageTest, BeforeAnyReplyOnlyTheAddTileAtTheTopLeft) {
    serverLists(3);
    // Presented by hand instead of through open(), which would drain the network and lose the
    // state before the reply.
    page_ = std::make_shared<MyViewController>();
    root_->presentViewController(page_, false);
    EXPECT_EQ(tileCount(), 1);
    ASSERT_TRUE(isAddTile(0));
    EXPECT_EQ(page_->tile(0)->frame().origin, Point(10, 2));
    EXPECT_EQ(page_->countLabel()->text(), countLine(0, 0));
    ASSERT_TRUE(env_->drainNetwork());
    EXPECT_EQ(tileCount(), 4);
}

TEST_F(MyPageTest, ListsShrinkingFromSevenToFourDropTheLastTilesAndMoveTheAddTile) {
    serverLists(7);
    open();
    ASSERT_EQ(tileCount(), 8);
    auto store = SongListManager::sharedInstance();
    // These are the lists at indexes 4 to 6. The network is drained before the fetch below, so its
    // reply already lacks all three.
    for (const char* id : {"504", "505", "506"})
        store->doDeleteSongList(id);
    ASSERT_TRUE(env_->drainNetwork());
    store->doGetAllSongList();
    ASSERT_TRUE(env_->drainNetwork());
    ASSERT_EQ(store->songlists().size(), 4u);
    EXPECT_EQ(tileCount(), 5);
    // Seven lists used tags 1000 to 1006 and the add tile 1007. With four left the add tile has
    // 1004, so these three tags must be gone from the view tree, not just hidden.
    for (int tag : {1005, 1006, 1007})
        EXPECT_EQ(page_->songListContentView()->viewWithTag(tag), nullptr) << tag;
    EXPECT_TRUE(isAddTile(4));
    EXPECT_EQ(page_->countLabel()->text(), countLine(4, 0 + 1 + 2 + 3));
    TouchDriver::wait(0.6);
    shot("my_page_lists.png");
}

TEST_F(MyPageTest, TheHistoryTabFlipsInWithTheEmbeddedHistoryPage) {
    serverLists(2);
    open();
    EXPECT_TRUE(page_->songListButton()->isSelected());
    EXPECT_EQ(page_->songListContentView()->alpha(), 1);
    EXPECT_EQ(page_->recordContentView()->alpha(), 0);
    EXPECT_TRUE(page_->clearButton()->isHidden());
    tap(*page_->playRecordButton());
    // The selection and the alphas are checked straight after the tap, since they change without
    // waiting for the flip; the clear button comes later.
    EXPECT_TRUE(page_->playRecordButton()->isSelected());
    EXPECT_FALSE(page_->songListButton()->isSelected());
    EXPECT_EQ(page_->recordContentView()->alpha(), 1);
    EXPECT_EQ(page_->songListContentView()->alpha(), 0);
    EXPECT_TRUE(page_->countLabel()->isHidden());
    auto history = page_->playRecordViewController();
    ASSERT_TRUE(history);
    // The history page's view must be a child of the record content view and fill its bounds.
    EXPECT_EQ(history->view()->superviewPtr(), page_->recordContentView().get());
    EXPECT_EQ(history->view()->frame(), page_->recordContentView()->bounds());
    ASSERT_TRUE(env_->drainNetwork());
    TouchDriver::wait(0.6);
    EXPECT_FALSE(page_->clearButton()->isHidden()) << "shown when the flip ends";

    // Back to the lists: a fresh fetch, and the count line returns when the flip ends.
    const auto before = server_->requestsOfType("get_song_list").size();
    tap(*page_->songListButton());
    EXPECT_TRUE(page_->clearButton()->isHidden());
    ASSERT_TRUE(env_->drainNetwork());
    TouchDriver::wait(0.6);
    EXPECT_EQ(server_->requestsOfType("get_song_list").size(), before + 1);
    EXPECT_FALSE(page_->countLabel()->isHidden());
    // Going back to the lists must not drop the history controller; the same object is still
    // there.
    EXPECT_EQ(history, page_->playRecordViewController()) << "kept";
}

TEST_F(MyPageTest, ACoverOpensItsListAndTheBackButtonCloses) {
    serverLists(3);
    open();
    tap(*page_->tile(1)->itemButton);
    auto detail = page_->presentedViewController();
    ASSERT_TRUE(detail);
    EXPECT_EQ(detail->className(), "SongListDetailViewController");
    detail->dismissViewController(false);
    env_->settle();
    // With three lists, 1003 is the add tile's tag and 999 lies below the first tile's, so neither
    // names a list and nothing may be presented.
    page_->showSongListDetail(1003);
    page_->showSongListDetail(999);
    EXPECT_EQ(page_->presentedViewController(), nullptr);
    // Without a network a cover opens nothing and says why.
    kit::Reachability::shared()->setForcedStatus(0);
    tap(*page_->tile(1)->itemButton);
    EXPECT_EQ(page_->presentedViewController(), nullptr);
    EXPECT_EQ(pageToast(), kit::localizedString("nonetwork"));
    // The network is put back before the page is closed, so the last steps do not run under the
    // forced outage.
    kit::Reachability::shared()->setForcedStatus(2);
    tap(*page_->backButton());
    TouchDriver::wait(0.6);
    EXPECT_EQ(root_->presentedViewController(), nullptr);
}

TEST_F(MyPageTest, TheMenuOpensBesideItsButtonOrAtTheLeftOfTheLastColumnAndOffersOnlyPlayForListZero) {
    serverLists(4);
    open();
    struct Case {
        int index;
        int type;
        double x;
    };
    // The menu sits 315+10 right of its tile's left edge: 335 in column 0, 675 in column 1. Column
    // 2 would give 1015, so there it opens to the left at 736 instead, as type 2. List 0 gets type
    // 3 although it shares column 0 with index 3.
    for (const Case c : {Case{0, 3, 10 + 315 + 10}, Case{1, 1, 350 + 315 + 10}, Case{2, 2, 736},
                         Case{3, 1, 10 + 315 + 10}}) {
        SCOPED_TRACE(c.index);
        openMenu(c.index);
        auto menu = page_->menuView();
        // The button's bounds are converted to the page's coordinates, because the menu's frame is
        // compared with them there.
        const Rect button =
            page_->tile(c.index)->menuButton->convertRectTo(page_->tile(c.index)->menuButton->bounds(),
                                                            page_->view().get());
        EXPECT_EQ(menu->tag(), c.index);
        EXPECT_EQ(menu->type(), c.type);
        EXPECT_EQ(menu->frame().origin, Point(c.x, button.minY() - 17));
        EXPECT_EQ(menu->editButton->isHidden(), c.type == 3);
        EXPECT_EQ(menu->deleteButton->isHidden(), c.type == 3);
        EXPECT_EQ(menu->bgView->frame().size.width, c.type == 3 ? 85 : 224);
        EXPECT_EQ(menu->playButton->frame(), Rect(c.type == 2 ? 0 : 13, 0, 71, 64));
    }
    // The layouts, and another value keeps the layout.
    auto menu = page_->menuView();
    menu->setType(2);
    EXPECT_EQ(menu->editButton->frame(), Rect(71, 0, 71, 64));
    EXPECT_EQ(menu->deleteButton->frame(), Rect(142, 0, 71, 64));
    // An unlisted type is stored as given but leaves the frames set by type 2 in place.
    menu->setType(7);
    EXPECT_EQ(menu->type(), 7);
    EXPECT_EQ(menu->editButton->frame(), Rect(71, 0, 71, 64));
}

TEST_F(MyPageTest, CreatingAListShowsTheProgressThenTheNewTile) {
    serverLists(2);
    open();
    // With two lists, index 2 is the add tile, whose cover opens the create dialog rather than a
    // list.
    tap(*page_->tile(2)->itemButton);
    auto dialog = find<SongListEditView>();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->titleLabel()->text(), "创建歌单");
    name(*dialog, "夜里听");
    EXPECT_EQ(progress(), "正在处理...");
    TouchDriver::wait(1);
    EXPECT_EQ(progress(), "") << "gone with the reply";
    // The drain after the wait lets the list fetch that follows the creation finish before the
    // tiles are read.
    ASSERT_TRUE(env_->drainNetwork());
    ASSERT_EQ(server_->requestsOfType("create_songlist").size(), 1u);
    EXPECT_EQ(server_->requestsOfType("create_songlist")[0].param("songlist_name"), "夜里听");
    EXPECT_EQ(progress(), "");
    ASSERT_EQ(SongListManager::sharedInstance()->songlists().size(), 3u);
    // The new list's place is not fixed by this test, so its name is looked for among all three
    // tiles.
    bool shown = false;
    for (int i = 0; i < 3; ++i)
        shown = shown || page_->tile(i)->nameLabel->text() == "夜里听";
    EXPECT_TRUE(shown);
    EXPECT_TRUE(isAddTile(3));
}

TEST_F(MyPageTest, RenamingSendsTheIdNameAndSharingAndRefetches) {
    serverLists(3);
    open();
    // The list object is taken before the rename, so its id can be compared with the request after
    // the lists have been fetched again.
    const auto list = SongListManager::sharedInstance()->songlists().at(1);
    openMenu(1);
    tap(*page_->menuView()->editButton);
    EXPECT_EQ(page_->menuView()->superviewPtr(), nullptr);
    auto dialog = find<SongListEditView>();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->titleLabel()->text(), "更改名称");
    name(*dialog, "新名字");
    EXPECT_EQ(progress(), "正在处理...");
    ASSERT_TRUE(env_->drainNetwork());
    const auto sent = server_->requestsOfType("update_songlist");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].param("id"), list->songlistId);
    // The sharing flag is sent along unchanged: serverLists described the list with is_share 1.
    EXPECT_EQ(sent[0].param("is_share"), "1");
    EXPECT_EQ(sent[0].param("songlist_name"), "新名字");
    EXPECT_EQ(progress(), "");
    EXPECT_EQ(page_->tile(1)->nameLabel->text(), "新名字");
}

TEST_F(MyPageTest, DeletingAsksFirstAndNeverTouchesListZero) {
    serverLists(3);
    open();
    // The id is read while the list still exists; after the deletion index 2 belongs to the add
    // tile.
    const auto id = SongListManager::sharedInstance()->songlists().at(2)->songlistId.value_or("?");
    openMenu(2);
    tap(*page_->menuView()->deleteButton);
    auto alert = find<MVAlertView>();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->tag(), 1);
    alert->confirmButtonPressed();
    ASSERT_TRUE(env_->drainNetwork());
    const auto sent = server_->requestsOfType("delete_song_list");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].param("songlist_id"), id);
    bool counted = false;
    for (const auto& r : kit::Analytics::shared().records())
        counted = counted || r.id == "songlistDelete";
    EXPECT_TRUE(counted);
    EXPECT_EQ(SongListManager::sharedInstance()->songlists().size(), 2u);
    EXPECT_TRUE(isAddTile(2));

    // List 0: the delete action refuses it even when called directly.
    openMenu(0);
    // List 0's menu hides the delete button, so the action is called directly with that menu open.
    // No alert may appear, which also shows that the earlier one has left the window.
    page_->deleteSongListButtonPressed();
    EXPECT_EQ(find<MVAlertView>(), nullptr);
}

TEST_F(MyPageTest, PlayAllEntersThePlayerWithTheDefaultList) {
    serverLists(3);
    open();
    // serverLists puts no MVs in the default list, and the player must open all the same.
    tap(*page_->playAllButton());
    auto queue = PlayListManager::sharedInstance();
    EXPECT_EQ(queue->videoSource(), 3);
    EXPECT_EQ(queue->totalcount(), 150);
    ASSERT_TRUE(queue->songlist());
    EXPECT_EQ(queue->songlist()->songlistId, "-1");
    TouchDriver::wait(0.6);
    ASSERT_TRUE(page_->presentedViewController());
    EXPECT_EQ(page_->presentedViewController()->className(), "VideoPlayerViewController");
}

TEST_F(MyPageTest, TheClearButtonAsksBeforeClearingTheHistoryAndThePickButtonOpensThePickPage) {
    serverLists(2);
    server_->withCatalogue([&](devserver::Catalogue& c) {
        kit::Array records;
        for (std::size_t i = 0; i < 3; ++i)
            records.push_back(kit::Dictionary{{"flvid", c.mvs.at(i).flvid}, {"history_time", "5"}});
        // The records are keyed by user id; they must be in place before the history tab makes its
        // fetch.
        c.extras["records"] = kit::Dictionary{{me_, records}};
    });
    open();
    tap(*page_->playRecordButton());
    ASSERT_TRUE(env_->drainNetwork());
    // The clear button appears when the flip ends, so it cannot be tapped before this wait.
    TouchDriver::wait(0.6);
    auto history = page_->playRecordViewController();
    ASSERT_EQ(history->playRecordCount(), 3);

    // Cancelled: nothing goes; confirmed: the history goes.
    for (const bool confirm : {false, true}) {
        SCOPED_TRACE(confirm);
        tap(*page_->clearButton());
        auto alert = find<MVAlertView>();
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->tag(), MyViewController::kClearAlertTag);
        EXPECT_EQ(alert->textLabel()->text(), "确定清空所有播放记录？");
        if (confirm)
            alert->confirmButtonPressed();
        else
            alert->cancelButtonPressed();
        ASSERT_TRUE(env_->drainNetwork());
        // The count covers the whole test, so the 1 after the confirmed pass also proves that the
        // cancelled pass sent nothing.
        EXPECT_EQ(server_->requestsOfType("clear_record").size(), confirm ? 1u : 0u);
        EXPECT_EQ(history->playRecordCount(), confirm ? 0 : 3);
        // find() takes the first alert in the tree, so one lingering from this pass would be
        // mistaken for the next, or break the check after the loop.
        TouchDriver::wait(0.6);
    }
    // An empty history: nothing to ask.
    tap(*page_->clearButton());
    EXPECT_EQ(find<MVAlertView>(), nullptr);

    // The pick button needs a network, then opens the pick page.
    kit::Reachability::shared()->setForcedStatus(0);
    tap(*page_->pickButton());
    EXPECT_EQ(page_->presentedViewController(), nullptr);
    EXPECT_EQ(pageToast(), kit::localizedString("nonetwork"));
    kit::Reachability::shared()->setForcedStatus(2);
    tap(*page_->pickButton());
    TouchDriver::wait(0.6);
    ASSERT_TRUE(page_->presentedViewController());
    EXPECT_EQ(page_->presentedViewController()->className(), "PickSongListViewController");
}

TEST_F(MyPageTest, WithoutNetworkTheNoNetworkViewWhenNoListsAreLoadedOtherwiseOnlyTheToast) {
    serverLists(3);
    // The network is cut before the page opens, so no list is ever loaded and the full view
    // appears instead of a toast.
    kit::Reachability::shared()->setForcedStatus(0);
    open();
    ASSERT_TRUE(page_->noNetView());
    EXPECT_EQ(page_->noNetView()->superviewPtr(), page_->view().get());
    tap(*page_->noNetView()->downloadBtn());
    TouchDriver::wait(0.6);
    ASSERT_TRUE(page_->presentedViewController());
    EXPECT_EQ(page_->presentedViewController()->className(), "OfflineViewController");
    page_->presentedViewController()->dismissViewController(false);
    TouchDriver::wait(0.6);

    // The network returns: refresh fetches, and the reply takes the view away.
    kit::Reachability::shared()->setForcedStatus(2);
    tap(*page_->noNetView()->refreshBtn());
    ASSERT_TRUE(env_->drainNetwork());
    // The page drops its pointer to the view, not just the view from the screen, so noNetView()
    // tells whether it is showing.
    EXPECT_EQ(page_->noNetView(), nullptr);
    EXPECT_EQ(tileCount(), 4);

    // Lists loaded: a failure only toasts.
    kit::Reachability::shared()->setForcedStatus(0);
    // The failure handler is called directly, with three lists loaded, so the page must keep its
    // tiles and not bring the full view back.
    page_->protocolErrorForNoNetwork({});
    EXPECT_EQ(page_->noNetView(), nullptr);
    bool toasted = false;
    for (const auto& hud : ProgressHUD::allHUDsForView(*page_->view()))
        toasted = toasted || (hud->isShowing() && hud->labelText() == kit::localizedString("nonetwork"));
    EXPECT_TRUE(toasted);
}

} // namespace my_page_test
