// The personal page presented over a plain screen, its lists from the devserver: the tiles and
// the count line, the tiles following the lists as they change, and the history tab.

#include "tests/src/player/PlayerScreenFixture.h"

#include "src/player/PlayRecordViewController.h"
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

class MyPageTest : public PlayerScreenFixture {
protected:
    void SetUp() override {
        PlayerScreenFixture::SetUp();
        const auto& u = server_->catalogue().users.at(0);
        me_ = u.userid;
        StorageTools::saveValueWithKey("userid", Value(u.userid));
        StorageTools::saveValueWithKey("user_hex", Value(u.userHex));
    }
    void TearDown() override {
        page_.reset();
        PlayerScreenFixture::TearDown();
    }
    // `count` lists on the server (the default list "-1" among them), list i holding i MVs.
    void serverLists(int count) {
        server_->withCatalogue([&](devserver::Catalogue& c) {
            kit::Array described;
            if (!c.extras["songlist_videos"].isDictionary()) c.extras["songlist_videos"] = kit::Dictionary{};
            for (int i = 0; i < count; ++i) {
                const std::string id = i == 0 ? "-1" : std::to_string(500 + i);
                described.push_back(kit::Dictionary{{"id", id}, {"songlist_name", "歌单" + std::to_string(i)},
                                                    {"is_share", 1}});
                kit::Array ids;
                for (int k = 0; k < i; ++k)
                    ids.push_back(c.mvs.at(std::size_t(k)).flvid);
                c.extras["songlist_videos"][me_ + "/" + id] = ids;
            }
            if (!c.extras["songlists"].isDictionary()) c.extras["songlists"] = kit::Dictionary{};
            c.extras["songlists"][me_] = described;
        });
    }
    void open() {
        page_ = std::make_shared<MyViewController>();
        root_->presentViewController(page_, false);
        ASSERT_TRUE(env_->drainNetwork());
    }
    [[nodiscard]] static std::string countLine(int lists, int songs) {
        char buf[128];
        std::snprintf(buf, sizeof buf, "歌单: %d/9   曲目: %d首", lists, songs);
        return buf;
    }
    [[nodiscard]] int tileCount() const {
        int n = 0;
        for (const auto& v : page_->songListContentView()->subviews())
            if (std::dynamic_pointer_cast<SongListCell>(v)) ++n;
        return n;
    }
    [[nodiscard]] bool isAddTile(int index) const {
        auto t = page_->tile(index);
        return t && t->nameLabel->isHidden() && t->countLabel->isHidden() && t->menuButton->isHidden();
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
        TearDown();
        SetUp();
        serverLists(c.lists);
        open();
        const auto& lists = SongListManager::sharedInstance()->songlists();
        ASSERT_EQ(int(lists.size()), c.lists);
        EXPECT_EQ(tileCount(), c.tiles);
        const int songs = c.lists * (c.lists - 1) / 2;
        EXPECT_EQ(page_->songTotalCount(), songs);
        EXPECT_EQ(page_->countLabel()->text(), countLine(c.lists, songs));
        for (int i = 0; i < c.lists; ++i) {
            auto t = page_->tile(i);
            ASSERT_TRUE(t);
            EXPECT_EQ(t->tag(), 1000 + i);
            EXPECT_EQ(t->frame(), Rect(10 + 340 * (i % 3), 2 + 180 * (i / 3), 325, 172));
            EXPECT_EQ(t->nameLabel->text(), lists[std::size_t(i)]->name.value_or("?"));
            EXPECT_EQ(t->countLabel->text(), "共" + std::to_string(lists[std::size_t(i)]->num) + "首");
            EXPECT_FALSE(t->menuButton->isHidden());
        }
        if (c.lists < 9) {
            EXPECT_TRUE(isAddTile(c.lists));
            EXPECT_EQ(page_->tile(c.lists)->frame().origin,
                      Point(10 + 340 * (c.lists % 3), 2 + 180 * (c.lists / 3)));
        } else {
            EXPECT_EQ(page_->tile(9), nullptr) << "nine lists: no add tile";
        }
    }
}

TEST_F(MyPageTest, BeforeAnyReplyOnlyTheAddTileAtTheTopLeft) {
    serverLists(3);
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
    for (const char* id : {"504", "505", "506"})
        store->doDeleteSongList(id);
    ASSERT_TRUE(env_->drainNetwork());
    store->doGetAllSongList();
    ASSERT_TRUE(env_->drainNetwork());
    ASSERT_EQ(store->songlists().size(), 4u);
    EXPECT_EQ(tileCount(), 5);
    for (int tag : {1005, 1006, 1007})
        EXPECT_EQ(page_->songListContentView()->viewWithTag(tag), nullptr) << tag;
    EXPECT_TRUE(isAddTile(4));
    EXPECT_EQ(page_->countLabel()->text(), countLine(4, 0 + 1 + 2 + 3));
}

TEST_F(MyPageTest, TheHistoryTabFlipsInWithTheEmbeddedHistoryPage) {
    serverLists(2);
    open();
    EXPECT_TRUE(page_->songListButton()->isSelected());
    EXPECT_EQ(page_->songListContentView()->alpha(), 1);
    EXPECT_EQ(page_->recordContentView()->alpha(), 0);
    EXPECT_TRUE(page_->clearButton()->isHidden());
    tap(*page_->playRecordButton());
    EXPECT_TRUE(page_->playRecordButton()->isSelected());
    EXPECT_FALSE(page_->songListButton()->isSelected());
    EXPECT_EQ(page_->recordContentView()->alpha(), 1);
    EXPECT_EQ(page_->songListContentView()->alpha(), 0);
    EXPECT_TRUE(page_->countLabel()->isHidden());
    auto history = page_->playRecordViewController();
    ASSERT_TRUE(history);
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
    tap(*page_->tile(3)->itemButton);
    EXPECT_EQ(page_->presentedViewController(), nullptr) << "the add tile opens no list";
    page_->showSongListDetail(1003);
    page_->showSongListDetail(999);
    EXPECT_EQ(page_->presentedViewController(), nullptr);
    tap(*page_->backButton());
    TouchDriver::wait(0.6);
    EXPECT_EQ(root_->presentedViewController(), nullptr);
}

} // namespace my_page_test
