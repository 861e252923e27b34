// The category page over the devserver: the category tree and its choosers, filters that
// start the grid over, the first page's failures, playing a tapped MV, the toolbar's pulls
// and the drag of an MV to a song list.

#include "src/account/AccountLogicView.h"
#include "src/browse/CategoryChooserView.h"
#include "src/browse/CategoryViewCell.h"
#include "src/browse/CategoryViewController.h"
#include "src/songlists/SongListManager.h"
#include "src/browse/MVItemView.h"
#include "src/browse/SearchView.h"
#include "src/offline/OfflineViewController.h"
#include "src/player/PlayerEntrySequence.h"
#include "src/player/VideoSource.h"
#include "src/protocol/StorageTools.h"
#include "src/widgets/MyAlertView.h"

#include "tests/src/browse/BrowseFixture.h"

#include "devserver/Http.h"
#include "devserver/ListingApi.h"

#include "kit/base/Strings.h"
#include "kit/render/Painter.h"
#include "kit/runtime/Application.h"
#include "kit/runtime/NotificationCenter.h"
#include "kit/services/Analytics.h"
#include "kit/ui/Button.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace category_test {
namespace {

using namespace kit::ui;
using kit::Dictionary;
using kit::Value;
using qelu::CategoryChooserView;
using qelu::CategoryViewController;
using qelu::StorageTools;
using qelu::VideoPtr;

// Adds the category page to the browsing fixture, with helpers that work the filter buttons by
// touch and read back what was asked and shown. Filter tags are 1 for area, 2 for style, 3 for
// singer and 4 for language.
class CategoryTest : public browse_test::BrowseTest {
protected:
    void SetUp() override {
        BrowseTest::SetUp();
        watchSongLists();
        // Stands in for the presentation of the player: it notes the queue at the moment the
        // player would come up and shows nothing. The base TearDown doesn't reset it here, and it
        // captures this, so it is of use only while the fixture lives.
        qelu::PlayerEntrySequence::setPresenter(
            [this](const std::shared_ptr<ViewController>&) { entries.push_back(queueNow()); });
    }
    void TearDown() override {
        // The page leaves the window and is released while the environment is still up; the base
        // takes that down afterwards.
        if (window) window->setRootViewController(nullptr);
        page.reset();
        BrowseTest::TearDown();
    }

    // Doesn't wait for the grid's answer, so tests that hold answers or run offline can use it.
    void launch() {
        page = std::make_shared<CategoryViewController>();
        window->setRootViewController(page);
        env_->settle();
    }
    // Waits for the stored category tree as well as the grid. The choosers read their rows from
    // that tree, and without it they hold just the "all" row.
    bool launchAndWait() {
        launch();
        return waitForGrid() && until([] { return StorageTools::valueForKey("category").has_value(); });
    }
    // Both parts are needed: page 1 has its list, and no request is still under way that could
    // replace it.
    bool waitForGrid() {
        return until([&] { return grid().pageList(1) && grid().pagesInFlight().empty(); });
    }
    // Needs a launched page; between page.reset() and the next launch() it must not be called.
    [[nodiscard]] qelu::CategoryView& grid() const { return *page->categorySV(); }
    [[nodiscard]] TableView& table() const { return *grid().tableView(); }

    // The filter button's chooser, opened by a tap.
    std::shared_ptr<CategoryChooserView> open(int tag) {
        // Returns null when the page opens no chooser, as it does without a network.
        const Point p = centerOf(*page->filterButton(tag));
        touches.tap(p.x, p.y);
        return page->chooser();
    }
    // A row of the open chooser, chosen by a tap.
    void choose(int tag, int row) {
        auto chooser = open(tag);
        ASSERT_TRUE(chooser);
        // Row 0 is the "all" row, so row n is entry n - 1 of the catalogue's list. The row is
        // scrolled into sight first, so that the tap lands on it. A failed assertion here leaves
        // only this helper; the calling test goes on.
        auto& list = *chooser->tableV();
        list.scrollToRow({0, row}, TableViewScrollPosition::Middle, false);
        auto cell = list.cellForRow({0, row});
        ASSERT_TRUE(cell);
        const Point p = centerOf(*cell);
        touches.tap(p.x, p.y);
    }
    static std::vector<std::string> texts(CategoryChooserView& chooser) {
        std::vector<std::string> out;
        // Goes through the rows one at a time, as a long list doesn't show them all at once. A row
        // without a cell gives "?", which keeps the positions right.
        for (int r = 0; r < int(chooser.dataArray().size()); ++r) {
            chooser.tableV()->scrollToRow({0, r}, TableViewScrollPosition::Middle, false);
            auto cell = chooser.tableV()->cellForRow({0, r});
            out.push_back(cell ? cell->textLabel()->text() : "?");
        }
        return out;
    }
    // The filter ids of every grid request so far, "area/style/singer/language".
    [[nodiscard]] std::vector<std::string> gridFilters() const {
        std::vector<std::string> out;
        for (const auto& r : server_->requestsOfType("get_mv_videos")) {
            std::string line;
            // A slash goes before each key but the first, which is the one that starts with 'a'.
            // Four empty ids give "///", and area 12 alone gives "12///". "?" marks a parameter
            // that wasn't sent, which is not the same as an empty one.
            for (const char* key : {"area_id", "style_id", "singer_id", "language_id"})
                line +=
                    (*key == 'a' ? "" : "/") + (r.params ? kit::stringAt(*r.params, key).value_or("?") : "?");
            out.push_back(line);
        }
        return out;
    }
    // Reads page 1 alone, in the order of the grid. Empty when that page hasn't landed.
    [[nodiscard]] std::vector<std::string> shownIds() const {
        std::vector<std::string> out;
        if (const auto* list = grid().pageList(1))
            for (const auto& v : *list)
                out.push_back(v->flvid.value_or(""));
        return out;
    }
    [[nodiscard]] std::vector<std::string> expectedIds(std::string_view area, std::string_view style) const {
        // Uses the devserver's own listing, cut to the 20 MVs of the first page, so the
        // expectation follows the catalogue and not a fixed list.
        auto ids = devserver::mvListing(server_->catalogue(), area, style, "", "");
        if (ids.size() > 20) ids.resize(20);
        return ids;
    }
    // Replaces the devserver's answer for the category tree. Call it before the launch, because
    // the page then stores what it got.
    void serveTree(Value data) {
        server_->handle("get_mv_category",
                        [data](const devserver::ApiRequest&) { return devserver::okReply(data); });
    }
    [[nodiscard]] bool noNetShown() const {
        // The page may keep the view object after taking it off the screen, so its place in the
        // page's view is checked too.
        return page->noNetView() && page->noNetView()->superview() == page->view();
    }
    // Writes the stored values directly; no login request is made.
    static void login() {
        StorageTools::saveValueWithKey("userid", Value("8801"));
        StorageTools::saveValueWithKey("user_hex", Value("hex"));
    }

    std::shared_ptr<CategoryViewController> page;
    // One entry for each time the player would have come up, in order. Its size staying the same
    // shows that a tap played nothing.
    std::vector<QueueAtEntry> entries;
};

// ---- The tree and the choosers

TEST_F(CategoryTest, EachChooserListsItsAllRowThenTheStoredEntries) {
    ASSERT_TRUE(launchAndWait());
    EXPECT_EQ(server_->requestsOfType("get_mv_category").size(), 1u);
    const auto& c = server_->catalogue();
    // Height is that of the opened chooser, and openPicture the button's background while its
    // chooser is open.
    struct Case {
        int tag;
        const char* all;
        std::vector<std::string> entries;
        double height;
        const char* openPicture;
    };
    auto names = [](const auto& list) {
        std::vector<std::string> out;
        for (const auto& e : list)
            out.push_back(e.name);
        return out;
    };
    // The rows are 55 high, so 275 holds exactly five of them, 220 exactly four, 272 four and a
    // part, and 323 five and a part.
    const std::vector<Case> cases = {
        {1, "全部地区", names(c.areas), 275, "btn_area_pressed"},
        {2, "全部风格", names(c.styles), 272, "btn_style_pressed"},
        {3, "全部艺人", names(c.artists), 220, "btn_artist_pressed"},
        {4, "全部语种", names(c.languages), 323, "btn_language_pressed"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.all);
        auto button = page->filterButton(k.tag);
        EXPECT_EQ(button->currentTitle(), k.all);
        auto chooser = open(k.tag);
        ASSERT_TRUE(chooser);
        EXPECT_EQ(chooser->superview(), page->view());
        EXPECT_EQ(chooser->frame().height(), k.height);
        // The chooser hangs from the button's lower left corner.
        EXPECT_EQ(chooser->frame().origin, Point(button->frame().x(), button->frame().maxY()));
        EXPECT_EQ(button->backgroundImageForState(ControlStateNormal)->name(), k.openPicture);
        std::vector<std::string> want{k.all};
        want.insert(want.end(), k.entries.begin(), k.entries.end());
        EXPECT_EQ(texts(*chooser), want);
        // The "all" row has an empty id, which is what the grid request sends for a filter that
        // isn't set.
        EXPECT_EQ(CategoryChooserView::idOf(chooser->dataArray()[0]), "");
        // More rows than fit: the arrow says so until the list's end is in sight.
        EXPECT_EQ(chooser->arrowIV()->isHidden(), want.size() * 55 <= k.height);
        // A tap beside it closes it and gives the button its picture back.
        touches.tap(1000, 700);
        EXPECT_FALSE(page->chooser());
        // The page has let go of the chooser, but the test still holds it and can check that it
        // and its back view were taken off the screen.
        EXPECT_EQ(chooser->superview(), nullptr);
        EXPECT_EQ(chooser->backView()->superview(), nullptr);
        EXPECT_NE(button->backgroundImageForState(ControlStateNormal)->name(), k.openPicture);
    }
    EXPECT_EQ(server_->requestsOfType("get_mv_category").size(), 1u) << "the stored tree serves";
}

TEST_F(CategoryTest, ChoosingFiltersStartsTheGridOverWithTheFourIdsAndRecordsTheTitles) {
    ASSERT_TRUE(launchAndWait());
    const auto& c = server_->catalogue();
    // The launch itself asked once, with no filter set.
    EXPECT_EQ(gridFilters(), std::vector<std::string>{"///"});
    choose(1, 2); // the second area
    ASSERT_TRUE(waitForGrid());
    choose(2, 1); // the first style
    ASSERT_TRUE(waitForGrid());
    const std::string area = c.areas[1].id, style = c.styles[0].id;
    // Each choice sends a new request that also carries the filters chosen before: first the area
    // alone, then area and style together.
    EXPECT_EQ(gridFilters(), (std::vector<std::string>{"///", area + "///", area + "/" + style + "//"}));
    EXPECT_EQ(page->zoneBtn()->currentTitle(), c.areas[1].name);
    EXPECT_EQ(page->styleBtn()->currentTitle(), c.styles[0].name);
    EXPECT_EQ(shownIds(), expectedIds(area, style));

    // "All" sends "" and puts the filter's title back.
    choose(2, 0);
    ASSERT_TRUE(waitForGrid());
    // Only the style is cleared; the area chosen earlier is still sent.
    EXPECT_EQ(gridFilters().back(), area + "///");
    EXPECT_EQ(page->styleBtn()->currentTitle(), "全部风格");
    EXPECT_EQ(shownIds(), expectedIds(area, ""));

    const auto events = kit::Analytics::shared().events("categorySelect");
    ASSERT_EQ(events.size(), 3u);
    // "?" marks a missing attribute, so a record with fewer than four titles can't pass.
    auto titles = [](const kit::AnalyticsRecord& r) {
        std::vector<std::string> out;
        for (const char* key : {"area", "style", "singer", "language"})
            out.push_back(r.attributes.contains(key) ? r.attributes.at(key) : "?");
        return out;
    };
    // Each record holds the titles of all four buttons after the choice, with the "all" title for
    // a filter that isn't set. The third therefore equals the first.
    EXPECT_EQ(titles(events[0]),
              (std::vector<std::string>{c.areas[1].name, "全部风格", "全部艺人", "全部语种"}));
    EXPECT_EQ(titles(events[1]),
              (std::vector<std::string>{c.areas[1].name, c.styles[0].name, "全部艺人", "全部语种"}));
    EXPECT_EQ(titles(events[2]),
              (std::vector<std::string>{c.areas[1].name, "全部风格", "全部艺人", "全部语种"}));
}

TEST_F(CategoryTest, AnAnswerForAnEarlierFilterNeverLands) {
    ASSERT_TRUE(launchAndWait());
    const auto& c = server_->catalogue();
    // Holds back one answer: the area's request waits, while the language's request after it is
    // answered normally.
    server_->holdAnswers("get_mv_videos", 1);
    choose(1, 1);
    // The held request must have reached the server before the second choice, or the wrong one of
    // the two might be held.
    ASSERT_TRUE(until([&] { return server_->heldRequestCount() == 1; }));
    choose(4, 1);
    ASSERT_TRUE(waitForGrid());
    // The area's answer arrives now, after the newer one is on the screen, and must not replace
    // it.
    server_->releaseAnswers();
    EXPECT_TRUE(env_->drainNetwork());
    // The newer request carried both the area and the language, so the list is the one for the two
    // together.
    auto ids = devserver::mvListing(c, c.areas[0].id, "", "", c.languages[0].id);
    if (ids.size() > 20) ids.resize(20);
    EXPECT_EQ(shownIds(), ids);
}

TEST_F(CategoryTest, TreeEntriesOfAnyShapeChooseATextIdOrNone) {
    // The tree as a careless server might send it; nulls never reach the stored tree.
    Value area = kit::Array{
        Value(Dictionary{{"id", Value("12")}, {"content", Value("十二")}}),
        Value(Dictionary{{"id", Value(7)}, {"content", Value(8)}}),
        Value(Dictionary{{"id", Value(kit::Null{})}, {"content", Value("空")}}),
        Value(Dictionary{{"content", Value("没有")}}),
        Value("不是一行"),
    };
    // Wrong shapes at the top level too: style is a string, singer is null, and language isn't
    // there at all.
    serveTree(Dictionary{{"area", area}, {"style", Value("不是列表")}, {"singer", Value(kit::Null{})}});
    ASSERT_TRUE(launchAndWait());
    const auto stored = StorageTools::valueForKey("category");
    ASSERT_TRUE(stored && stored->dictionary());
    // A null is dropped along with its key, both here at the top and inside the area's third entry
    // below.
    EXPECT_FALSE(kit::find(*stored->dictionary(), "singer"));
    const Value* storedArea = kit::find(*stored->dictionary(), "area");
    ASSERT_TRUE(storedArea && storedArea->array());
    EXPECT_FALSE(kit::find(*(*storedArea->array())[2].dictionary(), "id"));

    auto chooser = open(1);
    ASSERT_TRUE(chooser);
    // A number is shown as text, so 8 becomes "8". The entry that isn't a dictionary keeps its
    // row, with no text.
    EXPECT_EQ(texts(*chooser), (std::vector<std::string>{"全部地区", "十二", "8", "空", "没有", ""}));
    touches.tap(1000, 700);
    struct Case {
        int row;
        std::string id, title;
    };
    // The numeric id 7 is sent as "7". A null id, a missing id and the entry without a dictionary
    // all send "", while the button still takes the row's own title.
    for (const Case& k : {Case{1, "12", "十二"}, Case{2, "7", "8"}, Case{3, "", "空"}, Case{4, "", "没有"},
                          Case{5, "", ""}}) {
        SCOPED_TRACE(k.row);
        choose(1, k.row);
        ASSERT_TRUE(waitForGrid());
        EXPECT_EQ(gridFilters().back(), k.id + "///");
        EXPECT_EQ(page->zoneBtn()->currentTitle(), k.title);
    }
    // A filter whose entries are not a list, or missing, offers "all" only.
    for (int tag : {2, 3}) {
        auto only = open(tag);
        ASSERT_TRUE(only);
        EXPECT_EQ(only->dataArray().size(), 1u);
        touches.tap(1000, 700);
    }
}

TEST_F(CategoryTest, WithoutAStoredTreeTheChooserAsksForItAndHoldsOnlyAll) {
    // The tree's answers are held without a limit, so the page's own request and the chooser's
    // both stay open.
    server_->holdAnswers("get_mv_category");
    // Not launchAndWait(), which would wait for the stored tree that can't arrive yet.
    launch();
    ASSERT_TRUE(waitForGrid());
    ASSERT_EQ(server_->requestsOfType("get_mv_category").size(), 1u);
    auto chooser = open(3);
    ASSERT_TRUE(chooser);
    EXPECT_EQ(texts(*chooser), std::vector<std::string>{"全部艺人"});
    // Opening the chooser without a tree asks a second time, though the first request is still
    // unanswered.
    EXPECT_TRUE(until([&] { return server_->requestsOfType("get_mv_category").size() == 2; }));
    server_->releaseAnswers();
    EXPECT_TRUE(env_->drainNetwork());
    // Closes the chooser that was built without the tree; the one opened next is built from the
    // stored entries.
    touches.tap(1000, 700);
    // Now the tree is there.
    auto full = open(3);
    ASSERT_TRUE(full);
    // One more than the catalogue's artists, for the "all" row.
    EXPECT_EQ(full->dataArray().size(), server_->catalogue().artists.size() + 1);
}

TEST_F(CategoryTest, WithoutNetworkAFilterButtonShowsTheNoNetworkViewAndNoChooser) {
    ASSERT_TRUE(launchAndWait());
    // The tree is already stored, so it is the missing network and not missing rows that keeps the
    // chooser shut.
    setReachability(0);
    EXPECT_FALSE(open(2));
    EXPECT_TRUE(noNetShown());
    EXPECT_TRUE(page->isShowNoNet());
    // The grid is hidden while the no-network view is up and comes back with the refresh below.
    EXPECT_TRUE(table().isHidden());
    EXPECT_EQ(toastsOn(*page->view()), std::vector<std::string>{kit::localizedString("nonetwork")});
    // Its offline button opens the offline cache screen.
    const Point p = centerOf(*page->noNetView()->downloadBtn());
    touches.tap(p.x, p.y);
    TouchDriver::wait(1);
    EXPECT_TRUE(std::dynamic_pointer_cast<qelu::OfflineViewController>(page->presentedViewController()));
    // The offline screen has to go before the refresh button can be tapped.
    page->dismissViewController(false);
    TouchDriver::wait(1);
    // A refresh with the network back removes it.
    setReachability(2);
    const Point r = centerOf(*page->noNetView()->refreshBtn());
    touches.tap(r.x, r.y);
    EXPECT_FALSE(noNetShown());
    EXPECT_FALSE(table().isHidden());
}

// ---- The grid's first page

TEST_F(CategoryTest, TheFirstLoadsFailureShowsTheCachedPageALaterOneTheNoNetworkView) {
    // An earlier run kept a first page.
    launch();
    ASSERT_TRUE(waitForGrid());
    const auto kept = shownIds();
    // The first page controller is dropped, but the environment and its home stay. The next launch
    // thus finds what this one kept.
    window->setRootViewController(nullptr);
    page.reset();
    setReachability(0);
    launch();
    // The list comes from the kept page, and showsCachedPage() tells it apart from a fresh answer.
    EXPECT_EQ(shownIds(), kept);
    EXPECT_TRUE(grid().showsCachedPage());
    EXPECT_FALSE(noNetShown());

    // A later first page that fails: the no-network view, until a refresh with the network.
    kit::NotificationCenter::defaultCenter().post(qelu::SearchView::kRefreshNotification, nullptr);
    // A refresh asks for the first page again; this time its failure isn't covered by the cached
    // page.
    env_->settle();
    EXPECT_TRUE(noNetShown());
    // The point is used for both taps, because the view stays where it is when the first refresh
    // fails.
    const Point r = centerOf(*page->noNetView()->refreshBtn());
    touches.tap(r.x, r.y);
    EXPECT_TRUE(noNetShown()) << "still no network";
    setReachability(2);
    touches.tap(r.x, r.y);
    EXPECT_FALSE(noNetShown());
    EXPECT_TRUE(waitForGrid());
    // The fresh answer has taken the place of the cached list.
    EXPECT_FALSE(grid().showsCachedPage());
}

TEST_F(CategoryTest, AFirstPageCancelledAsThePageLeftIsAskedAgainOnReturn) {
    server_->holdAnswers("get_mv_videos", 1);
    launch();
    // The request must be under way before the page leaves, otherwise there would be nothing to
    // cancel.
    ASSERT_TRUE(until([&] { return server_->heldRequestCount() == 1; }));
    // Tells the page that it is disappearing, without putting another controller in its place.
    page->beginAppearanceTransition(false, false);
    page->endAppearanceTransition();
    server_->releaseAnswers();
    EXPECT_TRUE(env_->drainNetwork());
    // The answer was released after the page had left, and it must not fill the grid.
    EXPECT_FALSE(grid().pageList(1));
    page->beginAppearanceTransition(true, false);
    page->endAppearanceTransition();
    EXPECT_TRUE(waitForGrid());
    // The cancelled request and the one made on return.
    EXPECT_EQ(gridFilters().size(), 2u);
}

TEST_F(CategoryTest, ATapPlaysOnlyThatMVWithRoomForTheQueueToFetchOn) {
    ASSERT_TRUE(launchAndWait());
    // Looks the cell up at each tap and picks a tile of the first row; tile i shows MV i of page
    // 1.
    auto tapTile = [&](int i) {
        auto cell = std::dynamic_pointer_cast<qelu::CategoryViewCell>(table().cellForRow({0, 0}));
        ASSERT_TRUE(cell);
        const Point p = centerOf(*cell->tile(i)->button());
        touches.tap(p.x, p.y);
    };
    tapTile(1);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].source, qelu::VideoSourceRecommend);
    EXPECT_EQ(entries[0].totalcount, 150);
    // The tapped MV is the second tile, yet it stands at index 0: the queue starts with it and not
    // with the grid's first MV.
    EXPECT_EQ(entries[0].index, 0);
    ASSERT_FALSE(entries[0].list.empty());
    EXPECT_EQ(entries[0].list[0]->flvid, shownIds()[1]);
    // The tap also closes the song-list popup, which the store's delegate hears once.
    EXPECT_EQ(popupDismissals(), 1);

    // Offline only a downloaded MV plays.
    setReachability(0);
    TouchDriver::wait(3);
    tapTile(2);
    // No second entry: the tap gave a toast and the player didn't come up.
    EXPECT_EQ(entries.size(), 1u);
    EXPECT_EQ(toastsOn(*window), std::vector<std::string>{kit::localizedString("nonetwork")});
    // Index 3 is the fourth MV, the one that tile 3 shows. It needs both its record and its file
    // to count as downloaded.
    markDownloaded(*(*grid().pageList(1))[3]);
    tapTile(3);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[1].list[0]->flvid, shownIds()[3]);
}

// ---- The toolbar

TEST_F(CategoryTest, APullPastSixtySevenPointsShowsTheToolbarAndExactlySixtySevenDoesNothing) {
    ASSERT_TRUE(launchAndWait());
    // Sets the offset and reports the end of the drag itself, with no deceleration to follow, so
    // the exact number of points is tested. The wait lets the toolbar's animation finish.
    auto pull = [&](double y) {
        table().setContentOffset({0, y});
        page->scrollViewDidEndDragging(table(), false);
        TouchDriver::wait(1.5);
    };
    // The limit is strict: 67 points aren't enough, 68 are.
    pull(-67);
    EXPECT_FALSE(page->isShowSearch());
    pull(-68);
    EXPECT_TRUE(page->isShowSearch());
    // The toolbar moves the page down by 87: the table goes from 145 to 232 and the filter row
    // from 0 to 87.
    EXPECT_EQ(table().frame().y(), 232);
    EXPECT_EQ(page->operateView()->frame().y(), 87);
    EXPECT_EQ(qelu::SearchView::sharedInstance()->frame().y(), 20);
    // A short pull doesn't hide a toolbar that is already up.
    pull(-67);
    EXPECT_TRUE(page->isShowSearch());
    std::vector<std::string> labels;
    for (const auto& r : kit::Analytics::shared().events("toolbarShow"))
        labels.push_back(r.label.value_or(""));
    // One record for three pulls, since only the second one made the toolbar appear.
    EXPECT_EQ(labels, std::vector<std::string>{"category"});
    // Opening a chooser hides it first.
    open(1);
    EXPECT_FALSE(page->isShowSearch());
    EXPECT_EQ(table().frame().y(), 145);
    EXPECT_EQ(page->operateView()->frame().y(), 0);
}

// ---- The drag to a song list

TEST_F(CategoryTest, ADragShowsTheThumbnailUnderTheFingerAndAlwaysEnds) {
    ASSERT_TRUE(launchAndWait());
    const auto item = (*grid().pageList(1))[0];
    // Logged out: the prompt box, whose confirm opens the login sheet.
    page->gestureRecognizerStateBegan(item, {100, 300});
    // Without a login the drag isn't accepted, so no thumbnail has to be followed or ended.
    EXPECT_FALSE(page->isDragAccepted());
    std::shared_ptr<qelu::MyAlertView> prompt;
    for (auto& v : page->view()->subviews())
        if (auto box = std::dynamic_pointer_cast<qelu::MyAlertView>(v)) prompt = box;
    ASSERT_TRUE(prompt);
    // Gives the page the box's confirm answer directly, as the box's delegate would receive it.
    page->clickAlert(*prompt, qelu::MyAlertClickOther);
    EXPECT_EQ(qelu::AccountLogicView::sharedInstance()->superview(), page->view());
    // The sheet is shared and lies over the page, so it is dismissed before the drags below.
    qelu::AccountLogicView::sharedInstance()->dismiss();

    login();
    // A scrolled table, so that the thumbnail's place has to take the offset into account.
    table().setContentOffset({0, 30});
    page->gestureRecognizerStateBegan(item, {100, 300});
    ASSERT_TRUE(page->isDragAccepted());
    EXPECT_TRUE(popupShown());
    EXPECT_EQ(qelu::SongListManager::sharedInstance()->contentView()->superview(), page->view());
    // Accepting the drag makes the store ask for the lists that already hold this MV.
    EXPECT_EQ(checkedIds(), std::vector<std::string>{*item->flvid});
    // The thumbnail is 80 wide and centred on the finger across: 100 - 40 = 60.
    EXPECT_EQ(page->longTouchIV()->frame(), Rect(60, 350, 80, 80));
    page->gestureRecognizerStateChanged({200, 320});
    // The finger moved by (100, 20), and so did the thumbnail: from (60, 350) to (160, 370).
    EXPECT_EQ(page->longTouchIV()->frame().origin, Point(160, 370));
    // The network goes mid-drag: the drag still ends, given up.
    setReachability(0);
    page->gestureRecognizerStateEnded(item);
    // Nothing was handed to the store, yet the thumbnail is gone and the popup closes.
    EXPECT_EQ(drops(), 0u);
    EXPECT_TRUE(page->longTouchIV()->isHidden());
    TouchDriver::wait(1.0); // the popup's closing animation
    EXPECT_FALSE(popupShown());
    // With the network, a drop; going to the background mid-drag gives it up.
    setReachability(2);
    page->gestureRecognizerStateBegan(item, {100, 300});
    page->gestureRecognizerStateEnded(item);
    // This count includes the earlier drag, which added nothing.
    EXPECT_EQ(drops(), 1u);
    page->gestureRecognizerStateBegan(item, {100, 300});
    // No end of the gesture is reported here; the notification alone has to clear the drag.
    kit::NotificationCenter::defaultCenter().post(kit::ApplicationDidEnterBackgroundNotification, nullptr);
    EXPECT_TRUE(page->longTouchIV()->isHidden());
    EXPECT_FALSE(page->isDragAccepted());
}

// ---- Pictures

// The page and an open chooser drawn headless, for a look: written to $QELU_CATEGORY_SHOTS
// when set, else into the test's home.
TEST_F(CategoryTest, RendersThePageAndAChooser) {
    ASSERT_TRUE(launchAndWait());
    // Pictures still loading would be missing from the image, so they are waited for first.
    EXPECT_TRUE(env_->settleNetwork());
    TouchDriver::wait(1);
    const char* dir = std::getenv("QELU_CATEGORY_SHOTS");
    const std::string out = dir ? dir : env_->home() + "/shots";
    kit::Files::createDirectories(out);
    std::string why;
    ASSERT_TRUE(kit::render::saveWindowPng(*window, out + "/category.png", 1, &why)) << why;
    auto chooser = open(2);
    ASSERT_TRUE(chooser);
    TouchDriver::wait(1);
    ASSERT_TRUE(kit::render::saveWindowPng(*window, out + "/category-chooser.png", 1, &why)) << why;

    // The rows are opaque: a point of a row beside its text looks the same whether the
    // grid's tiles lie behind it or not.
    auto cell = chooser->tableV()->cellForRow({0, 1});
    ASSERT_TRUE(cell);
    // Six points in from the row's left edge, at half its height, where there is no text.
    const Point p = cell->convertPointTo({6, cell->bounds().height() / 2}, nullptr);
    // The point must lie over the grid; elsewhere the comparison would pass without proving
    // anything.
    ASSERT_TRUE(table().convertRectTo(table().bounds(), nullptr).contains(p));
    kit::render::Painter painter;
    painter.renderWindow(*window, true);
    // Copied out now, as the painter is used again for the second drawing.
    const std::uint32_t overTiles = painter.frame().pixel(int(p.x), int(p.y));
    // The grid is the one thing that changes between the two drawings. A row that let it show
    // through would give another colour here.
    table().setHidden(true);
    painter.renderWindow(*window, true);
    EXPECT_EQ(painter.frame().pixel(int(p.x), int(p.y)), overTiles);
    table().setHidden(false);
}

} // namespace
} // namespace category_test
