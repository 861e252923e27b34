// The song-list popup over the devserver: its slots, marks, taps, the drop of a dragged
// thumbnail, the quick play, and how it opens and closes.

#include "SongListFixture.h"

#include "src/model/Video.h"
#include "src/player/PlayListManager.h"
#include "src/player/PlayerEntrySequence.h"
#include "src/player/VideoSource.h"
#include "src/songlists/SongListPopView.h"

#include "kit/base/Strings.h"
#include "kit/render/Painter.h"
#include "kit/ui/Button.h"
#include "kit/ui/Image.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/TouchDriver.h"
#include "kit/ui/ViewController.h"

namespace songlist_test {

using namespace kit::ui;
using qelu::PlayerEntrySequence;
using qelu::PlayListManager;

namespace {
// The popup stands with its top at 788 - offset - kHeight; the drop tests measure from that edge.
constexpr double kHeight = qelu::SongListPopView::kHeight;

// Looks through the direct subviews only and returns null when none carries the tag. The helpers
// below dereference the result, so a slot lacking the part crashes instead of failing politely.
std::shared_ptr<View> child(const View& slot, int tag) {
    for (const auto& v : slot.subviews())
        if (v->tag() == tag) return v;
    return nullptr;
}
} // namespace

// Signs in a user with four lists and examines the store's popup through its slots, whose labels
// and buttons are found by tag. Taps go through the window and time moves by advancing the clock,
// so a test can stop between a tap, the server's answer and the end of an animation. Opening the
// player is replaced by a recorder.
class SongListPopupTest : public SongListTest {
protected:
    void SetUp() override {
        SongListTest::SetUp();
        signIn();
        // Given in reply order with the default list last. The store turns it round: "-1" is slot
        // 0, "30" slot 1, "31" slot 2 and "32" slot 3, which the slot numbers in the tests rely
        // on.
        describeLists(user().userid, {{"32", "跑步"}, {"31", "晚安"}, {"30", "开车"}, {"-1", "默认"}});
        // Notes which controller the player would have been presented from and presents nothing.
        PlayerEntrySequence::setPresenter(
            [this](const std::shared_ptr<ViewController>& from) { presentedFrom_.push_back(from.get()); });
    }

    [[nodiscard]] static std::shared_ptr<View> slot(int i) { return store()->slot(i); }
    [[nodiscard]] static std::string nameOf(int i) {
        return std::dynamic_pointer_cast<Label>(child(*slot(i), SongListManager::kNameLabelTag))->text();
    }
    [[nodiscard]] static std::string countOf(int i) {
        return std::dynamic_pointer_cast<Label>(child(*slot(i), SongListManager::kCountLabelTag))->text();
    }
    [[nodiscard]] static std::shared_ptr<Button> slotButton(int i) {
        return std::dynamic_pointer_cast<Button>(child(*slot(i), SongListManager::kSlotButtonTag));
    }
    // The name of the background image for that state, "" when there is none; filled and empty
    // slots are told apart by it.
    [[nodiscard]] static std::string bgName(int i, unsigned state) {
        auto image = slotButton(i)->backgroundImageForState(state);
        return image ? image->name() : "";
    }
    [[nodiscard]] static std::shared_ptr<Button> playButton(int i) {
        return std::dynamic_pointer_cast<Button>(child(*slot(i), SongListManager::kPlayButtonTag));
    }
    // Each slot's mark has a tag of its own, the base plus the slot's index. Returns the slots
    // whose mark is visible, lowest first.
    [[nodiscard]] static std::vector<int> marked() {
        std::vector<int> out;
        for (int i = 0; i < SongListManager::kSlotCount; ++i)
            if (!child(*slot(i), SongListManager::kMarkTagBase + i)->isHidden()) out.push_back(i);
        return out;
    }
    // The popup up over the screen, its lists loaded.
    void show(double offset = 0) {
        // Returns with the list reply handled, so slots can be read straight away; the pop-in may
        // still be running.
        store()->showSongListView(screen_, offset);
        ASSERT_TRUE(idle());
    }
    // Taps the middle of slot i where it stands on the window.
    void tapSlot(int i) {
        // The tap is aimed at a window position, so it also checks that nothing lies over the slot
        // to take it.
        const Point p = slot(i)->convertPointTo({55, 50}, nullptr);
        TouchDriver(window_).tap(p.x, p.y);
    }
    // The popup has shrunk away.
    void closeFully() {
        // Runs just past the shrink, since the popup counts as shown until that has finished.
        env_->advance(SongListManager::kDismissDuration + 0.05);
        ASSERT_TRUE(idle());
    }
    // A queue playing catalogue MV i.
    void playing(std::size_t i) {
        auto q = PlayListManager::sharedInstance();
        // Swaps in a queue of one video, which is what a tap on a slot adds.
        q->playList() = {
            qelu::Video::videoWithDictionary(server_->catalogue().videoJson(mv(i), server_->baseUrl()))};
        q->setTotalcount(1);
        // The source decides the label of the analytics event: this one gives
        // "addFavorite:random".
        q->setVideoSource(qelu::VideoSourceRecommend);
        q->setPlayingItemIndex(0);
        ASSERT_TRUE(idle());
    }
    // The 80 x 80 thumbnail a page drags, top-left at (x, y) of the screen.
    std::shared_ptr<ImageView> thumbAt(double x, double y) {
        auto t = std::make_shared<ImageView>(Rect(x, y, 80, 80));
        screen_->addSubview(t);
        return t;
    }
    // Carries an id and nothing else, which is all the drop tests look for in the request.
    [[nodiscard]] static qelu::VideoPtr video(const devserver::MV& m) {
        auto v = std::make_shared<qelu::Video>();
        v->flvid = m.flvid;
        return v;
    }

    // Raw pointers that are counted and never followed, so they don't keep a controller alive.
    std::vector<const ViewController*> presentedFrom_;
};

// ---- Slots

TEST_F(SongListPopupTest, TheSlotsShowTheListsInReverseReplyOrder) {
    show();
    EXPECT_EQ(ids(), (std::vector<std::string>{"-1", "30", "31", "32"}));
    EXPECT_EQ((std::vector<std::string>{nameOf(0), nameOf(1), nameOf(2), nameOf(3), nameOf(4)}),
              (std::vector<std::string>{"默认", "开车", "晚安", "跑步", ""}));
    // Compared with the model's own num, whatever the server made it.
    EXPECT_EQ(countOf(0), std::to_string(store()->songlists()[0]->num));
    EXPECT_EQ(countOf(4), "");
    EXPECT_EQ(bgName(0, ControlStateNormal), "shortcut_btn_menu_bg_normal");
    EXPECT_EQ(bgName(0, ControlStateHighlighted), "shortcut_btn_menu_bg_pressed");
    EXPECT_EQ(bgName(4, ControlStateNormal), "shortcut_btn_menu_site");
    for (int i = 0; i < SongListManager::kSlotCount; ++i)
        EXPECT_TRUE(playButton(i)->isHidden()) << i;
    EXPECT_EQ(store()->mode(), SongListManager::kModeAdd) << "ready to add from the first show";

    // The shelf is opaque: inside an empty slot, what lies behind the popup does not show.
    env_->advance(1);
    auto behind = std::make_shared<View>(screen_->bounds());
    // At index 0 the view lies beneath everything else on the screen, the popup included.
    screen_->insertSubview(behind, 0);
    const Point p = slot(4)->convertPointTo({20, 50}, nullptr);
    auto pixelWith = [&](const Color& c) {
        behind->setBackgroundColor(c);
        kit::render::Painter painter;
        painter.renderWindow(*window_, true);
        return painter.frame().pixel(int(p.x), int(p.y));
    };
    // White and black behind the shelf give the same pixel only if nothing shines through.
    EXPECT_EQ(pixelWith(Color::whiteColor()), pixelWith(Color::black()));
    behind->removeFromSuperview();
}

TEST_F(SongListPopupTest, MoreThanNineListsFillTheNineSlotsAndNothingReachesATenth) {
    server_->handle("get_song_list", [](const devserver::ApiRequest&) {
        kit::Array lists;
        // Eleven lists from L10 down to L0, the default last as in a real reply. Turned round and
        // cut to nine, they fill the slots with L0 to L8.
        for (int i = 10; i >= 0; --i)
            lists.push_back(kit::Dictionary{{"id", i == 0 ? "-1" : std::to_string(100 + i)},
                                            {"songlist_name", "L" + std::to_string(i)},
                                            {"num", 3}});
        return devserver::okReply(lists);
    });
    playing(0);
    show();
    // A user has nine lists at most: the store keeps the nine newest, the default list first.
    ASSERT_EQ(store()->songlists().size(), 9u);
    EXPECT_EQ(store()->songlists().front()->songlistId, "-1");
    EXPECT_EQ(nameOf(8), "L8");
    // A drop far right reads slot 9, which has no view: refused.
    store()->onThumbMoved({1010, 600});
    // By the slot geometry, (1010 - 15) / 110 is 9.04, hence index 9, while the last slot is 8.
    // The index is reported as computed, and the drop has to check it before using it.
    EXPECT_EQ(store()->indexOfSelectedSongList(), 9);
    store()->onThumbMoveEnd(thumbAt(1010, 600), video(mv(0)));
    // Covers the fly-in and the closing after it, so a late request would have had time to go out.
    env_->advance(SongListManager::kDropDuration + SongListManager::kDismissDuration + 0.1);
    ASSERT_TRUE(idle());
    EXPECT_TRUE(sent("add_song").empty());
    EXPECT_EQ(events(), std::vector<std::string>{"longPressFavorite:giveup"});
}

// ---- Marks

TEST_F(SongListPopupTest, TheListsThatHoldTheMVAreMarkedWhateverReplyComesLast) {
    describeVideos(user().userid, "30", {mv(5).flvid});
    describeVideos(user().userid, "32", {mv(5).flvid, mv(6).flvid});
    // The list reply comes after the check's, and reorders nothing away.
    server_->holdAnswers("get_song_list", 1);
    store()->showSongListView(screen_, 108);
    store()->doCheckVideo(mv(5).flvid);
    // Waits until the check has reached the server before the held reply is released; otherwise
    // the order under test would not be certain.
    ASSERT_TRUE(env_->runUntil([&] { return !sent("get_video_song_list").empty(); }));
    ASSERT_TRUE(env_->settleNetwork());
    server_->releaseAnswers();
    ASSERT_TRUE(idle());
    // "30" is slot 1 and "32" is slot 3.
    EXPECT_EQ(marked(), (std::vector<int>{1, 3}));
    store()->doCheckVideo(mv(7).flvid);
    // Read before the new answer can arrive, so the marks of the previous MV don't linger while
    // the request is under way.
    EXPECT_TRUE(marked().empty()) << "a new check clears them at once";
    ASSERT_TRUE(idle());
    EXPECT_TRUE(marked().empty());
}

// ---- Slot taps

TEST_F(SongListPopupTest, ATapOnASlotAddsThePlayingMVClosesAndToasts) {
    playing(4);
    auto s = listened();
    show(277);
    tapSlot(2);
    // The popup begins to close on the tap itself, without waiting for the server to accept the
    // addition.
    ASSERT_TRUE(store()->isDismissing());
    // "fetched" is from show(), the first "autohide" from the tap, and the last two from the
    // closing, which reports the same pair when the close button is used.
    EXPECT_EQ(listener_->log, (std::vector<std::string>{"fetched", "autohide", "dismissed", "autohide"}));
    ASSERT_TRUE(idle());
    const auto adds = sent("add_song");
    ASSERT_EQ(adds.size(), 1u);
    EXPECT_EQ(adds[0].param("songlist_id"), "31");
    EXPECT_EQ(adds[0].param("flvid"), mv(4).flvid);
    EXPECT_EQ(toast(), SongListManager::kAddedToast);
    EXPECT_EQ(events(), std::vector<std::string>{"addFavorite:random"})
        << "not the player: the random-watch page";
    closeFully();
    EXPECT_FALSE(store()->isSongListViewShown());
    EXPECT_FALSE(store()->isDismissing());
}

TEST_F(SongListPopupTest, WithNothingPlayingATapSendsNothingAndCloses) {
    PlayListManager::sharedInstance()->playList().clear();
    show();
    tapSlot(0);
    ASSERT_TRUE(idle());
    EXPECT_TRUE(sent("add_song").empty());
    EXPECT_TRUE(events().empty());
    // Still closing, because idle() waits for the network and doesn't run the animation to its
    // end.
    EXPECT_TRUE(store()->isDismissing());
}

// Unlike a tap with nothing playing, this one leaves the popup open.
TEST_F(SongListPopupTest, ATapOnAnEmptySlotDoesNothing) {
    playing(0);
    show();
    tapSlot(6);
    ASSERT_TRUE(idle());
    EXPECT_TRUE(sent("add_song").empty());
    EXPECT_TRUE(store()->isSongListViewShown());
    EXPECT_FALSE(store()->isDismissing());
}

// ---- Show and close

TEST_F(SongListPopupTest, ThePopupRisesAboveTheOffsetAndPopsIn) {
    for (double offset : {0.0, 20.0, 108.0, 277.0}) {
        SCOPED_TRACE(offset);
        show(offset);
        EXPECT_EQ(store()->contentView()->frame().y(), 788 - offset - kHeight);
        EXPECT_EQ(store()->contentView()->superview().get(), screen_.get());
        EXPECT_EQ(screen_->subviews().back(), store()->contentView()) << "on top";
        store()->dismissSongListView();
        // The popup has to be fully gone before the next offset, otherwise that show would merely
        // interrupt the closing.
        closeFully();
    }
    // The network is left alone until the animation has been read, as it is attached during the
    // call itself.
    store()->showSongListView(screen_, 0);
    auto pop = std::dynamic_pointer_cast<KeyframeAnimation>(
        store()->contentView()->layer().animationForKey("exChangeOut"));
    ASSERT_TRUE(pop);
    // Overshoots, dips and ends at 1.0, the popup's true size.
    EXPECT_EQ(pop->values, (std::vector<double>{0.1, 1.2, 0.9, 1.0}));
    EXPECT_EQ(pop->duration, 0.5);
    ASSERT_TRUE(idle());
}

TEST_F(SongListPopupTest, ClosingTellsTheDelegateHidesTheMaskAndShrinksAway) {
    auto s = listened();
    auto mask = std::make_shared<View>(Rect(0, 0, 1024, 768));
    s->setMaskView(mask);
    show();
    // Drops the "fetched" left by show(), so what follows is the closing alone.
    listener_->log.clear();
    TouchDriver(window_).tap(1003, store()->contentView()->frame().y() + 15); // the close button
    EXPECT_EQ(listener_->log, (std::vector<std::string>{"dismissed", "autohide"}));
    EXPECT_TRUE(mask->isHidden());
    EXPECT_TRUE(s->isSongListViewShown()) << "still shrinking";
    auto shrink =
        std::dynamic_pointer_cast<BasicAnimation>(s->contentView()->layer().animationForKey("dismiss"));
    ASSERT_TRUE(shrink);
    EXPECT_EQ(shrink->keyPath, "transform.scale");
    EXPECT_EQ(shrink->duration, 0.3);
    // Shown again while closing: the close is cut short, the popup stays.
    s->showSongListView(screen_, 0);
    EXPECT_FALSE(s->isDismissing());
    // Goes past the moment at which the first close would have finished, to prove that it no
    // longer takes the popup away.
    closeFully();
    EXPECT_TRUE(s->isSongListViewShown());
    s->dismissSongListView();
    closeFully();
    EXPECT_FALSE(s->isSongListViewShown());
    EXPECT_TRUE(s->contentView()->layer().animationKeys().empty()) << "the next show starts whole";
}

// ---- The drop

TEST_F(SongListPopupTest, DropGeometry) {
    playing(0);
    const double top = 788 - kHeight; // offset 0
    struct Case {
        const char* what;
        Point moved;   // the last point inside the band
        double thumbY; // where the thumbnail's top is at the drop
        int slot;      // -1: given up
    };
    // The x values fit slots 110 wide starting at 15, with (x - 15) / 110 cut toward zero: 125
    // gives 1, 124 gives 0. The cut makes slot 0 reach far left, as -94 gives -0.99 and so 0,
    // while -95 gives exactly -1. At 565 the result is 5, a slot with no list. Vertically, 50
    // above the popup's top is still accepted and 51 is not.
    const std::vector<Case> cases = {
        {"x 125 is slot 1", {125, top}, top, 1},       {"x 124 is slot 0", {124, top}, top, 0},
        {"x 14 is slot 0", {14, top}, top, 0},         {"x -94 is slot 0", {-94, top}, top, 0},
        {"x -95 is no slot", {-95, top}, top, -1},     {"x 345 is slot 3", {345, top + kHeight + 50}, top, 3},
        {"50 above the top", {235, top}, top - 50, 2}, {"51 above the top", {235, top}, top - 51, -1},
        {"an empty slot", {565, top}, top, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Events and requests pile up over a test, so both are emptied to let each case count its
        // own.
        kit::Analytics::shared().clearRecords();
        server_->clearRequests();
        show();
        auto thumb = thumbAt(c.moved.x, c.thumbY);
        store()->onThumbMoved(c.moved);
        if (c.slot >= 0) {
            EXPECT_TRUE(slotButton(c.slot)->isHighlighted());
        }
        store()->onThumbMoveEnd(thumb, video(mv(2)));
        // Logged at the release, before the thumbnail has flown anywhere.
        EXPECT_EQ(events(), std::vector<std::string>{c.slot >= 0 ? "longPressFavorite:success"
                                                                 : "longPressFavorite:giveup"});
        env_->advance(SongListManager::kDropDuration + 0.01);
        ASSERT_TRUE(idle());
        EXPECT_TRUE(thumb->isHidden());
        EXPECT_EQ(thumb->frame().size.width, 0);
        if (c.slot >= 0) {
            const Rect s = slot(c.slot)->frame();
            // The thumbnail ends with no width, so its origin is the point it shrank to: the
            // slot's centre, moved down by the popup's top.
            EXPECT_EQ(thumb->frame().origin, (Point{s.x() + s.width() / 2, top + s.y() + s.height() / 2}));
            const auto adds = sent("add_song");
            ASSERT_EQ(adds.size(), 1u);
            EXPECT_EQ(adds[0].param("songlist_id"), ids().at(std::size_t(c.slot)));
            EXPECT_EQ(adds[0].param("flvid"), mv(2).flvid);
        } else {
            EXPECT_EQ(thumb->frame().origin, (Point{c.moved.x, c.thumbY})) << "shrinks at its own corner";
            EXPECT_TRUE(sent("add_song").empty());
        }
        EXPECT_TRUE(store()->isDismissing());
        closeFully();
        // Taken off the screen so that the next case starts without it.
        thumb->removeFromSuperview();
    }
}

// The drop has to remember the list's id at the release. Between that and the request lies the
// fly-in, long enough for a reply to put another list at the same index.
TEST_F(SongListPopupTest, TheDropGoesToTheListUnderTheFingerEvenIfTheListsChangeMeanwhile) {
    show();
    const double top = store()->contentView()->frame().y();
    store()->onThumbMoved({235, top}); // slot 2: "31"
    // A list reply lands during the fly-in with the lists in another order.
    server_->handle("get_song_list", [](const devserver::ApiRequest&) {
        // Turned round, this reply reads -1, 30, 32, 31, so index 2 changes from "31" to "32".
        return devserver::okReply(kit::Array{kit::Dictionary{{"id", "31"}}, kit::Dictionary{{"id", "32"}},
                                             kit::Dictionary{{"id", "30"}}, kit::Dictionary{{"id", "-1"}}});
    });
    store()->onThumbMoveEnd(thumbAt(235, top), video(mv(3)));
    store()->doGetAllSongList();
    ASSERT_TRUE(idle());
    EXPECT_EQ(ids().at(2), "32");
    env_->advance(SongListManager::kDropDuration + 0.01);
    ASSERT_TRUE(idle());
    ASSERT_EQ(sent("add_song").size(), 1u);
    EXPECT_EQ(sent("add_song")[0].param("songlist_id"), "31");
}

// The chosen slot is set while dragging over the popup and must be forgotten when it is shown
// again, or a drag that never touched it would add to the previous drag's list.
TEST_F(SongListPopupTest, ADragThatNeverCrossedTheStripAddsNothingWhateverTheDragBefore) {
    show();
    const double top = store()->contentView()->frame().y();
    store()->onThumbMoved({235, top});
    store()->onThumbMoveEnd(thumbAt(235, top), video(mv(3)));
    env_->advance(SongListManager::kDropDuration + 0.01);
    closeFully();
    ASSERT_EQ(sent("add_song").size(), 1u);
    // The next drag ends on the strip's edge without ever passing through the band.
    show();
    EXPECT_EQ(store()->indexOfSelectedSongList(), -1);
    EXPECT_FALSE(slotButton(2)->isHighlighted());
    // 40 above the top is within the 50 allowed, so the height alone would accept this drop; the
    // missing slot is what refuses it.
    store()->onThumbMoveEnd(thumbAt(235, top - 40), video(mv(4)));
    env_->advance(SongListManager::kDropDuration + 0.01);
    ASSERT_TRUE(idle());
    EXPECT_EQ(sent("add_song").size(), 1u);
}

// ---- Quick play

class QuickPlayTest : public SongListPopupTest {
protected:
    void SetUp() override {
        SongListPopupTest::SetUp();
        host_ = std::make_shared<ViewController>();
        screen_->removeFromSuperview();
        window_->setRootViewController(host_);
    }
    void TearDown() override {
        // The window lets go of the controller first, so that the reset below drops the fixture's
        // hold on one no longer on screen.
        window_->setRootViewController(nullptr);
        host_.reset();
        SongListPopupTest::TearDown();
    }
    std::shared_ptr<ViewController> host_;
};

TEST_F(QuickPlayTest, OneListPlaysAtOnceOneEmptyListToastsSeveralOpenThePopup) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> lists;
        std::vector<std::string> videos; // of the list "-1"
        bool plays;
        bool popup;
    };
    // One list leaves nothing to choose: it plays, or toasts when it has no MV. With two the popup
    // opens and the player waits for a choice.
    const std::vector<Case> cases = {
        {"one list", {{"-1", "默认"}}, {mv(1).flvid, mv(2).flvid}, true, false},
        {"one list of no MV", {{"-1", "默认"}}, {}, false, false},
        {"several lists", {{"30", "开车"}, {"-1", "默认"}}, {mv(1).flvid}, false, true},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case as another user, so the server reads the lists afresh.
        const std::string id = "7700" + std::to_string(n++);
        StorageTools::saveValueWithKey("userid", kit::Value(id));
        describeLists(id, c.lists);
        describeVideos(id, "-1", c.videos);
        presentedFrom_.clear();
        // The host's view is shared by all three cases, so overlays left by one are removed before
        // the next is checked.
        kit::ui::ProgressHUD::hideAllHUDsForView(*host_->view(), false);
        loadLists();
        store()->quickPlay(host_);
        // Read before idle(), because the first page of tracks replaces this provisional total,
        // 150 in the check below.
        const int total = PlayListManager::sharedInstance()->totalcount(); // before the first page says
        ASSERT_TRUE(idle());
        EXPECT_EQ(presentedFrom_.size(), c.plays ? 1u : 0u);
        EXPECT_EQ(store()->isSongListViewShown(), c.popup);
        // Whichever way it went, the task is used up and a later list reply won't start it again.
        EXPECT_EQ(store()->task(), SongListManager::TaskNone);
        if (c.plays) {
            auto q = PlayListManager::sharedInstance();
            EXPECT_EQ(q->videoSource(), qelu::VideoSourceSongList);
            EXPECT_EQ(total, 150);
            EXPECT_EQ(q->songlist(), store()->songlists()[0]);
            EXPECT_EQ(q->playingItemIndex(), 0);
            const auto pages = sent("get_songlist_videos");
            ASSERT_FALSE(pages.empty()) << "the queue fetches the tracks itself";
            EXPECT_EQ(pages.front().params->at("start"), kit::Value(0)) << "from an emptied list";
        }
        if (!c.plays && !c.popup) {
            auto huds = ProgressHUD::allHUDsForView(*host_->view());
            ASSERT_FALSE(huds.empty());
            EXPECT_EQ(huds.back()->labelText(), kit::localizedString("no_song"));
        }
        if (c.popup) {
            EXPECT_EQ(store()->mode(), SongListManager::kModePlay);
            EXPECT_EQ(store()->contentView()->superview(), host_->view());
            // Quick play opens the popup with an offset of 20.
            EXPECT_EQ(store()->contentView()->frame().y(), 788 - 20 - kHeight);
            EXPECT_FALSE(playButton(0)->isHidden());
            EXPECT_FALSE(playButton(1)->isHidden());
            // Two lists fill slots 0 and 1; an empty slot gets no play button.
            EXPECT_TRUE(playButton(2)->isHidden());
            // Its play button plays that list.
            const Point p = playButton(1)->convertPointTo({22, 22}, nullptr);
            TouchDriver(window_).tap(p.x, p.y);
            ASSERT_TRUE(idle());
            EXPECT_EQ(presentedFrom_.size(), 1u);
            // Slot 1 is "30", as the default list comes first.
            EXPECT_EQ(PlayListManager::sharedInstance()->songlist(), store()->songlists()[1]);
            // Choosing a list puts the popup back to adding, so the next ordinary show isn't left
            // in play mode.
            EXPECT_EQ(store()->mode(), SongListManager::kModeAdd);
            closeFully();
        }
    }
}

TEST_F(QuickPlayTest, WithNoListsYetTheQuickPlayWaitsForTheNextListReply) {
    store()->quickPlay(host_);
    ASSERT_TRUE(idle());
    EXPECT_TRUE(sent("get_song_list").empty()) << "the store asks for nothing itself";
    // The wish stays pending in the store until a list reply arrives from someone else's request.
    EXPECT_EQ(store()->task(), SongListManager::TaskQuickPlay);
    EXPECT_FALSE(store()->isSongListViewShown());
    loadLists();
    EXPECT_TRUE(store()->isSongListViewShown()) << "several lists: the choice";
    EXPECT_EQ(store()->contentView()->superview(), host_->view());
    EXPECT_EQ(store()->mode(), SongListManager::kModePlay);
}

// A pending quick play is tied to the screen that asked for it. If that has left the window when
// the lists arrive, the task is cleared and nothing opens.
TEST_F(QuickPlayTest, AWaitingQuickPlayIsDroppedWhenItsScreenHasGone) {
    store()->quickPlay(host_);
    // The controller is still alive in host_; it just isn't on the window any more.
    window_->setRootViewController(nullptr);
    loadLists();
    EXPECT_FALSE(store()->isSongListViewShown());
    EXPECT_EQ(store()->task(), SongListManager::TaskNone);
    host_.reset();
    // Once the test lets go of the controller the store has none to return, so the store doesn't
    // own it.
    EXPECT_FALSE(store()->presentVC());
    EXPECT_TRUE(presentedFrom_.empty());
}

} // namespace songlist_test
