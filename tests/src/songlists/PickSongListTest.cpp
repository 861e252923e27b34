// The pick page over the devserver: the list fetched ahead, the daily limit the server keeps,
// the lists already opened, the waiting dialog, the first-use hint and the new day.

#include "SongListFixture.h"

#include "src/songlists/PickSongListViewController.h"
#include "src/songlists/SongListDetailViewController.h"

#include "kit/ui/Button.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/TouchDriver.h"
#include "kit/render/Painter.h"

#include <cstdlib>
#include "kit/ui/ViewController.h"


namespace songlist_test {
namespace {

using qelu::PickSongListViewController;
using qelu::SongListPtr;

// A stand-in for the song-list page that remembers which list it was made for.
struct OpenedPage : kit::ui::ViewController {
    explicit OpenedPage(SongListPtr l) : list(std::move(l)) {}
    SongListPtr list;
};

// Runs the pick page against the devserver with an exact offer: 700 first, then 701, then 700
// again. Several tests count requests from that order, so changing the catalogue below changes
// their expected numbers too.
class PickSongListTest : public SongListTest {
protected:
    void SetUp() override {
        SongListTest::SetUp();
        // Only the second user shares lists: "700" (oldest) and "701", offered in turn.
        server_->withCatalogue([&](devserver::Catalogue& c) {
            // Every user starts with an empty array, so any lists the catalogue might already hold
            // cannot join the offer; the second user's entry is then overwritten.
            for (std::size_t i = 0; i < c.users.size(); ++i)
                c.extras["songlists"][c.users[i].userid] = kit::Array{};
            c.extras["songlists"][c.users.at(1).userid] =
                kit::Array{kit::Dictionary{{"id", "701"}, {"songlist_name", "夏天"}, {"is_share", 1}},
                           kit::Dictionary{{"id", "700"}, {"songlist_name", "雨天"}, {"is_share", 1}}};
            // Tracks are filed under "userid/listid". Both lists need at least one, because the
            // page does not open a list with no tracks.
            c.extras["songlist_videos"][c.users.at(1).userid + "/700"] =
                kit::Array{c.mvs.at(0).flvid, c.mvs.at(1).flvid};
            c.extras["songlist_videos"][c.users.at(1).userid + "/701"] = kit::Array{c.mvs.at(2).flvid};
        });
        signIn();
        // The factory is static and outlives the fixture while its lambda captures this, so
        // TearDown has to clear it. Recording ids here lets a test see which lists were opened,
        // and in what order, even after their pages have closed.
        PickSongListViewController::setSongListPageFactory([this](const SongListPtr& list) {
            opened_.push_back(list ? list->songlistId.value_or("?") : "?");
            return std::make_shared<OpenedPage>(list);
        });
        screen_->removeFromSuperview();
        // A bare root controller takes the place of the fixture's screen, so that the pick page is
        // presented and dismissed the way a modal page is.
        root_ = std::make_shared<kit::ui::ViewController>();
        window_->setRootViewController(root_);
    }
    void TearDown() override {
        // The factory goes first, so nothing that runs during the settling below can call into a
        // fixture being torn down. The loop then settles while the page still exists, and the base
        // class comes last because the page uses its server and environment.
        PickSongListViewController::setSongListPageFactory({});
        env_->loop().settle();
        page_.reset();
        root_.reset();
        SongListTest::TearDown();
    }

    // The page comes on screen; its fetch ahead is under way.
    void present() {
        // Each call makes a new page object, so nothing held in the previous page's members
        // carries over; what persists is in StorageTools and on the server. The answer cannot
        // arrive before the loop runs, which is what lets a test tap while the request is still
        // under way.
        page_ = std::make_shared<PickSongListViewController>();
        root_->presentViewController(page_, false);
    }
    // The page comes on screen and its fetch ahead is answered.
    void open() {
        present();
        // A failed ASSERT leaves this helper but not the test that called it, so the test's own
        // checks still run afterwards.
        ASSERT_TRUE(idle());
    }
    // Sends the button's event directly, with no hit testing, so a card can be tapped while it is
    // still flying in or lies under the dialog. The handler has finished by the time this returns.
    void tap(int tag = 1) {
        page_->button(tag)->sendActionsForControlEvents(kit::ui::ControlEventTouchUpInside);
    }
    // The song-list page opened from the pick page closes.
    void closeOpened() {
        // With nothing presented this just waits. Otherwise the dismissal brings the pick page
        // back, which starts another fetch ahead, and idle() sees it answered; one closeOpened()
        // can therefore add several requests when the offered lists were already seen.
        if (auto shown = page_->presentedViewController()) shown->dismissViewController(false);
        ASSERT_TRUE(idle());
    }
    // The opened lists and their date are stored per user, under keys such as
    // "<userid>:pick_list".
    [[nodiscard]] std::string key(const char* suffix) const { return user(0).userid + ":" + suffix; }
    // A missing value or one that is not an array reads as an empty list, so "never stored" and
    // "emptied" look the same to the tests. An entry that is not text shows up as "?" rather than
    // being dropped.
    [[nodiscard]] std::vector<std::string> pickList() const {
        std::vector<std::string> out;
        if (auto v = StorageTools::valueForKey(key("pick_list")); v && v->isArray())
            for (const auto& e : *v->array())
                out.push_back(e.stringWithObject().value_or("?"));
        return out;
    }
    // The dialog object can outlive its time on screen, so a non-null pointer is not enough; it
    // must also have a superview.
    [[nodiscard]] bool dialogShown() const {
        const auto& d = page_->waitingDialog();
        return d && d->superview();
    }
    // The toast showing on the pick page ("" when none).
    [[nodiscard]] std::string pageToast() const {
        auto huds = kit::ui::ProgressHUD::allHUDsForView(*page_->view());
        // Goes from the back and skips HUDs that are no longer showing, so a toast that has
        // already faded is not mistaken for the present one.
        for (auto it = huds.rbegin(); it != huds.rend(); ++it)
            if ((*it)->isShowing()) return (*it)->labelText();
        return "";
    }
    // Counts every pick request of the test so far, including fetches ahead and re-asks, and does
    // not restart when the page is reopened.
    [[nodiscard]] std::size_t picks() const { return sent("get_share_songlist").size(); }

    std::shared_ptr<kit::ui::ViewController> root_;
    std::shared_ptr<PickSongListViewController> page_;
    std::vector<std::string> opened_;
};

TEST_F(PickSongListTest, TheListFetchedAheadOpensOnTheFirstTapWithoutTheDialog) {
    open();
    EXPECT_EQ(picks(), 1u);
    ASSERT_TRUE(page_->pickedSongList());
    EXPECT_EQ(page_->pickedSongList()->songlistId, "700");
    // The fetch ahead already uses up one of the five picks, though nothing has been tapped or
    // opened yet.
    EXPECT_EQ(page_->countLabel()->text(), "1/5次");
    EXPECT_FALSE(page_->isPicking());

    // Any card opens the same list at hand; the tag does not choose among lists. The third card is
    // used here, the first in the other tests.
    tap(3);
    EXPECT_FALSE(dialogShown());
    EXPECT_EQ(opened_, (std::vector<std::string>{"700"}));
    EXPECT_EQ(pickList(), (std::vector<std::string>{"700"}));
    EXPECT_EQ(picks(), 1u) << "no new request for a list already at hand";
    EXPECT_TRUE(std::dynamic_pointer_cast<OpenedPage>(page_->presentedViewController()));
}

TEST_F(PickSongListTest, ATapBeforeTheFetchAheadAnswersWaitsInTheDialogThenOpensTheList) {
    present();
    tap();
    ASSERT_TRUE(dialogShown());
    EXPECT_EQ(page_->waitingDialog()->textLabel()->text(), "捡取中，请耐心等待哦^ ^");
    EXPECT_TRUE(page_->isPicking());
    ASSERT_TRUE(idle());
    // Tapping during a fetch joins it instead of sending a second request, which would have cost
    // another of the day's five picks.
    EXPECT_EQ(picks(), 1u) << "the tap waited for the request under way";
    EXPECT_FALSE(dialogShown());
    EXPECT_EQ(opened_, (std::vector<std::string>{"700"}));
    EXPECT_EQ(pickList(), (std::vector<std::string>{"700"}));
    EXPECT_EQ(page_->countLabel()->text(), "1/5次");

    // Back on the pick page: a new list is fetched ahead.
    closeOpened();
    // Closing the opened page is what triggers the second request. 701 is unseen, so it stays at
    // hand and no re-ask follows.
    EXPECT_EQ(picks(), 2u);
    ASSERT_TRUE(page_->pickedSongList());
    EXPECT_EQ(page_->pickedSongList()->songlistId, "701");
}

TEST_F(PickSongListTest, AListAlreadyOpenedIsSkippedAtOnceWithoutShowingAnything) {
    // Stored before the page opens, since the seen lists are compared as the answer comes in: 700
    // is recognised and dropped, and the re-ask brings 701.
    StorageTools::saveValueWithKey(key("pick_list"), kit::Value(kit::Array{kit::Value("700")}));
    open();
    EXPECT_EQ(picks(), 2u) << "asked again for an unseen list";
    ASSERT_TRUE(page_->pickedSongList());
    EXPECT_EQ(page_->pickedSongList()->songlistId, "701");
    EXPECT_TRUE(opened_.empty());
    EXPECT_FALSE(dialogShown());
    EXPECT_EQ(pageToast(), "");
    EXPECT_EQ(toast(), "");

    tap();
    EXPECT_EQ(opened_, (std::vector<std::string>{"701"}));
}

TEST_F(PickSongListTest, OnlySeenListsOnOfferTheReasksAreBoundedAndTheWaitEnds) {
    StorageTools::saveValueWithKey(key("pick_list"), kit::Value(kit::Array{kit::Value("700"), kit::Value("701")}));
    open();
    const std::size_t afterAppearing = picks();
    // One request from appearing plus the permitted re-asks. Without this bound, a server with
    // nothing new to offer would be asked over and over until its daily limit.
    EXPECT_EQ(afterAppearing, std::size_t(1 + PickSongListViewController::kMaxReasks));
    EXPECT_FALSE(page_->pickedSongList());
    EXPECT_FALSE(page_->isPicking());
    EXPECT_TRUE(opened_.empty());
}

TEST_F(PickSongListTest, FivePicksThenTheServersLimitThenTapsBlockedUntilANewDay) {
    open();
    tap(); // 700
    closeOpened(); // fetched ahead: 701
    tap();
    closeOpened(); // fetched ahead: 700, 701, 700 all seen; the fifth pick ends the asking
    // One request on opening brings 700, one after the first close brings 701, and three after the
    // second close bring 700, 701 and 700, which makes 1 + 1 + 3 = 5.
    EXPECT_EQ(picks(), 5u);
    EXPECT_EQ(page_->countLabel()->text(), "5/5次");
    EXPECT_FALSE(page_->pickedSongList());
    EXPECT_FALSE(page_->isPicking());

    EXPECT_EQ(pickList(), (std::vector<std::string>{"700", "701"}));
    EXPECT_EQ(StorageTools::stringForKey(key("pick_date")), PickSongListViewController::todayText());

    // The next day: the opened lists go and the tap asks; the server refuses with its limit.
    StorageTools::saveValueWithKey(key("pick_date"), kit::Value("2001-01-01"));
    tap();
    // These checks come before idle(), so they show that emptying the list and storing the date
    // happen in the tap itself, without waiting for the server.
    EXPECT_TRUE(pickList().empty());
    EXPECT_EQ(StorageTools::stringForKey(key("pick_date")), PickSongListViewController::todayText());
    EXPECT_TRUE(page_->isPicking());
    ASSERT_TRUE(dialogShown());
    ASSERT_TRUE(idle());
    // The refused request is still counted as sent, but the label stays at 5/5 and no further list
    // is opened.
    EXPECT_EQ(picks(), 6u);
    EXPECT_FALSE(dialogShown());
    EXPECT_EQ(pageToast(), "您今日的捡歌单次数已用尽！");
    EXPECT_EQ(page_->countLabel()->text(), "5/5次");
    EXPECT_EQ(opened_.size(), 2u);

    // The same day again: refused on the page without asking.
    tap();
    EXPECT_FALSE(page_->isPicking());
    ASSERT_TRUE(idle());
    EXPECT_EQ(picks(), 6u);
    EXPECT_FALSE(dialogShown());
    EXPECT_EQ(pageToast(), "您今日的捡歌单次数已用尽！");

    // The page opened again the same day: the list fetched ahead meets the server's limit, and
    // the page says so at once, before any tap.
    page_->dismissViewController(false);
    ASSERT_TRUE(idle());
    open();
    EXPECT_EQ(picks(), 7u);
    EXPECT_EQ(page_->countLabel()->text(), "5/5次");
    EXPECT_EQ(pageToast(), "您今日的捡歌单次数已用尽！");
    EXPECT_FALSE(dialogShown());
}

TEST_F(PickSongListTest, ANewDayEmptiesTheOpenedListsAndStoresTodaysDate) {
    open();
    tap();
    ASSERT_TRUE(idle());
    EXPECT_EQ(pickList(), (std::vector<std::string>{"700"}));
    closeOpened();
    ASSERT_TRUE(idle());
    // "picksongtimes" 5 as the server would say it.
    page_->songlistPicked(kit::Dictionary{
        {"result", kit::Dictionary{{"error", kit::Dictionary{{"code", 1}}},
                                   {"data", kit::Dictionary{{"id", "700"},
                                                            {"songlist_name", "雨天"},
                                                            {"num", 2},
                                                            {"user_id", user(1).userid},
                                                            {"picksongtimes", 5}}}}}});
    ASSERT_TRUE(idle());
    EXPECT_EQ(page_->countLabel()->text(), "5/5次");
    StorageTools::saveValueWithKey(key("pick_date"), kit::Value("2001-12-31"));

    // canPick() is not a plain query: on finding an old date it empties the opened lists and
    // stores today's. The first call therefore allows the pick despite 5/5, and the second, now on
    // the same day, refuses.
    EXPECT_TRUE(page_->canPick());
    EXPECT_TRUE(pickList().empty());
    EXPECT_EQ(StorageTools::stringForKey(key("pick_date")), PickSongListViewController::todayText());
    EXPECT_FALSE(page_->canPick()) << "the same day again";
}

TEST_F(PickSongListTest, BelowTheLimitTheFirstTapOfADayStillEmptiesTheOpenedLists) {
    // 701 was seen on an earlier day, while the list offered first is 700, which is unseen and so
    // stays at hand without a re-ask.
    StorageTools::saveValueWithKey(key("pick_list"), kit::Value(kit::Array{kit::Value("701")}));
    StorageTools::saveValueWithKey(key("pick_date"), kit::Value("2001-01-01"));
    open();
    tap();
    // The order inside the tap matters: the old day's lists are emptied first, then 700 is
    // recorded. Without the emptying the result would be 701 and 700; with the emptying done last
    // it would be nothing.
    EXPECT_EQ(pickList(), (std::vector<std::string>{"700"}));
    EXPECT_EQ(StorageTools::stringForKey(key("pick_date")), PickSongListViewController::todayText());
}

TEST_F(PickSongListTest, ByDefaultThePickOpensInTheSongListPage) {
    // An empty factory makes the page fall back to its built-in choice, so the recording one from
    // SetUp has to be taken away first. opened_ stays empty in this test.
    PickSongListViewController::setSongListPageFactory({});
    open();
    tap();
    auto detail = std::dynamic_pointer_cast<qelu::SongListDetailViewController>(page_->presentedViewController());
    ASSERT_TRUE(detail);
    ASSERT_TRUE(detail->songlist());
    EXPECT_EQ(detail->songlist()->songlistId, "700");
    // The real detail page may send requests of its own; they are allowed to finish before the
    // stored list is read.
    ASSERT_TRUE(idle());
    EXPECT_EQ(pickList(), (std::vector<std::string>{"700"}));
}

TEST_F(PickSongListTest, AnyStoredDateOtherThanTodayIsANewDay) {
    open();
    const std::string today = PickSongListViewController::todayText();
    // Ten characters fit a year, month and day such as 2030-05-09, so the first four can be read
    // as the year.
    ASSERT_EQ(today.size(), 10u);
    const int year = std::stoi(today.substr(0, 4));
    StorageTools::saveValueWithKey(key("pick_date"), kit::Value(today));
    EXPECT_FALSE(page_->isNewDay());
    // A date ahead (a clock set back, or a week-based year written at New Year) is not kept.
    StorageTools::saveValueWithKey(key("pick_date"), kit::Value(std::to_string(year + 1) + "-12-30"));
    EXPECT_TRUE(page_->isNewDay());
    // isNewDay() also writes today's date, so each further check needs the stored date changed
    // again beforehand.
    EXPECT_EQ(StorageTools::stringForKey(key("pick_date")), today);
    StorageTools::saveValueWithKey(key("pick_date"), kit::Value(std::to_string(year - 1) + "-12-31"));
    EXPECT_TRUE(page_->isNewDay());
}

TEST_F(PickSongListTest, ATapWhileTheHintShowsHidesItForGood) {
    open();
    EXPECT_FALSE(page_->prompt()->isHidden());
    tap();
    EXPECT_TRUE(page_->prompt()->isHidden());
    // This flag has no user id in its key, unlike the opened lists, so the hint stays hidden for
    // whoever signs in next on the same device.
    EXPECT_TRUE(StorageTools::valueForKey("pick_prompt").value_or(kit::Value()).boolValue());

    // Asking for the view builds the page without presenting it, enough to show that a new object
    // reads the stored flag.
    auto again = std::make_shared<PickSongListViewController>();
    (void)again->view();
    EXPECT_TRUE(again->prompt()->isHidden());
}

TEST_F(PickSongListTest, CancellingTheDialogThenTappingAgainAsksOnlyWhenNothingIsUnderWay) {
    present();
    tap();
    ASSERT_TRUE(dialogShown());
    // Cancelling ends the wait but not the request. The next tap clears the cancelled state and
    // joins that same request, so its answer opens the list.
    page_->waitingDialog()->cancelButtonPressed();
    EXPECT_TRUE(page_->isCanceled());
    EXPECT_FALSE(dialogShown());
    tap();
    EXPECT_TRUE(dialogShown());
    EXPECT_FALSE(page_->isCanceled());
    ASSERT_TRUE(idle());
    EXPECT_EQ(picks(), 1u) << "the request under way answered the second tap";
    EXPECT_EQ(opened_, (std::vector<std::string>{"700"}));
}

TEST_F(PickSongListTest, ACancelledWaitKeepsTheListButOpensNothingByItself) {
    present();
    tap();
    page_->waitingDialog()->cancelButtonPressed();
    ASSERT_TRUE(idle());
    // The answer arrives after the cancel, so it is kept as the list at hand. The next tap then
    // opens it at once, with no dialog.
    EXPECT_TRUE(opened_.empty());
    ASSERT_TRUE(page_->pickedSongList());
    EXPECT_EQ(page_->pickedSongList()->songlistId, "700");
    tap();
    EXPECT_FALSE(dialogShown());
    EXPECT_EQ(opened_, (std::vector<std::string>{"700"}));
}

TEST_F(PickSongListTest, AListWithNoTracksAtHandIsNotOpenedTheTapAsksForAnother) {
    open();
    // The list at hand has no tracks.
    page_->songlistPicked(kit::Dictionary{
        {"result", kit::Dictionary{{"error", kit::Dictionary{{"code", 1}}},
                                   {"data", kit::Dictionary{{"id", "799"},
                                                            {"songlist_name", "空"},
                                                            {"num", 0},
                                                            {"user_id", user(1).userid},
                                                            {"picksongtimes", 1}}}}}});
    ASSERT_TRUE(page_->pickedSongList());
    ASSERT_EQ(page_->pickedSongList()->num, 0);
    // Taken after the reply is handed in, so the difference checked later comes from the tap
    // alone.
    const std::size_t before = picks();
    tap();
    EXPECT_TRUE(opened_.empty());
    EXPECT_TRUE(dialogShown());
    ASSERT_TRUE(idle());
    EXPECT_EQ(picks(), before + 1);
    ASSERT_EQ(opened_.size(), 1u);
    EXPECT_NE(opened_[0], "799");
}

TEST_F(PickSongListTest, AServerErrorEndsTheWaitWithAToast) {
    present();
    tap();
    ASSERT_TRUE(dialogShown());
    // The failure is delivered by hand while the real request is still pending, so the outcome
    // does not depend on timing. The last idle() lets that request finish before teardown.
    page_->songlistRequestFailed(kit::Dictionary{{"protocol", "get_share_songlist"},
                                                 {"NetworkResultType", int(qelu::NetworkResultServerError)}});
    EXPECT_FALSE(dialogShown());
    EXPECT_EQ(pageToast(), "获取失败！");
    EXPECT_FALSE(page_->isAutoGo());
    EXPECT_FALSE(page_->isPicking());
    ASSERT_TRUE(idle());
}

TEST_F(PickSongListTest, ANetworkFailureEndsTheWaitWithAToast) {
    present();
    tap();
    ASSERT_TRUE(dialogShown());
    page_->protocolErrorForNoNetwork(kit::Dictionary{{"protocol", "get_share_songlist"}});
    EXPECT_FALSE(dialogShown());
    EXPECT_EQ(pageToast(), "获取失败！");
    // No answer has been counted yet, so the label still shows zero; the late answer below is then
    // accepted as the list at hand, but with the automatic opening switched off.
    EXPECT_EQ(page_->countLabel()->text(), "0/5次");
    EXPECT_FALSE(page_->isAutoGo());
    ASSERT_TRUE(idle());
    EXPECT_TRUE(opened_.empty()) << "the late answer is kept, not opened";
    EXPECT_TRUE(page_->pickedSongList());
}

// QELU_PICK_SHOT=<file.png> keeps the picture for a look.
TEST_F(PickSongListTest, TheCardsFlyIntoPlaceOverTheBackdrop) {
    open();
    // The extra half second lets every card come to rest, since the frames and the picture are
    // both checked at their end positions.
    kit::ui::TouchDriver::wait(PickSongListViewController::kFlyDuration + 0.5);
    // Tags start at 1 and the target frames at index 0, hence the tag - 1.
    for (int tag = 1; tag <= PickSongListViewController::kButtonCount; ++tag)
        EXPECT_EQ(page_->button(tag)->frame(), page_->targetFrame()[std::size_t(tag - 1)]) << tag;
    const char* shot = std::getenv("QELU_PICK_SHOT");
    const std::string path = shot ? shot : env_->home() + "/pick.png";
    std::string why;
    ASSERT_TRUE(kit::render::saveWindowPng(*window_, path, 1, &why)) << why;

    kit::render::Painter painter;
    painter.renderWindow(*window_, true);
    auto frame = painter.frame();
    const kit::ui::Rect card = page_->button(1)->frame();
    // Compares the centre of the first card with a point near the window's corner. Equal colours
    // would mean that the card was placed but not drawn over the backdrop.
    EXPECT_NE(frame.pixel(int(card.x() + card.width() / 2), int(card.y() + card.height() / 2)),
              frame.pixel(4, 4));
    EXPECT_EQ(page_->countLabel()->text(), "1/5次");
}

} // namespace
} // namespace songlist_test
