// The home page over the devserver: page 1 from the network and from the cache, paging,
// failed and dropped pages, lazy pictures, the reload rule, taps and the drag to a song list.

#include "tests/src/browse/HomeFixture.h"

#include "src/browse/FocusScrollView.h"
#include "src/browse/MyPageControl.h"
#include "src/browse/SearchView.h"
#include "src/model/VideoId.h"
#include "src/offline/DownloadRecordStore.h"
#include "src/player/PlayListManager.h"
#include "src/player/PlayerEntrySequence.h"
#include "src/protocol/Tools.h"

#include "kit/base/Date.h"
#include "kit/base/FileIO.h"
#include "kit/base/Json.h"
#include "kit/base/Strings.h"
#include "kit/runtime/Application.h"
#include "kit/services/Analytics.h"
#include "kit/ui/Button.h"
#include "kit/ui/Image.h"
#include "kit/ui/ImageView.h"

#include <gtest/gtest.h>

namespace home_test {
namespace {

using kit::Value;
using qelu::StorageTools;
using qelu::Video;
using qelu::VideoPtr;

// Gives nothing both when no page is stored and when the stored text is not valid JSON, so callers
// check the result before looking inside.
std::optional<kit::Value> cacheValue() {
    auto text = StorageTools::stringForKey("recommend_cache");
    return text ? kit::json::parse(*text) : std::nullopt;
}

// ---- Page 1 and the cache

TEST_F(HomeTest, FirstLaunchFillsFromTheNetworkAndCachesPageOne) {
    // Done by hand rather than with launch(), which settles the app before it returns: the overlay
    // has to be looked for before the answer comes.
    page = std::make_shared<RecommendViewController>();
    window->setRootViewController(page);
    EXPECT_TRUE(hudOnPage()); // no cache yet: the loading overlay
    ASSERT_TRUE(waitForPage(1));
    const auto f = feed();
    // Page 1 joins two lists: tiles 0 to 6 show the seven first items, and tiles 7 to 54 the 48
    // list items, so tile 54 shows list item 54 - 7 = 47.
    EXPECT_EQ(tile(1, 0)->leftL()->text(), titleOf(f.first[0]));
    EXPECT_EQ(tile(1, 7)->leftL()->text(), titleOf(f.list[0]));
    EXPECT_EQ(tile(1, 54)->leftL()->text(), titleOf(f.list[47]));
    // The carousel holds two pages more than it has items.
    EXPECT_EQ(list().focusScrollView()->pages().size(), f.focus.size() + 2);
    EXPECT_EQ(list().totalCount(), 144);
    // The content ends 7 points below the last tile, which is 201 high. Tile 54 stands in row (54
    // - 4) / 3 = 16 of the regular grid, at y = 553 + 16 x 215 = 3993, so the height is 3993 + 208
    // = 4201.
    EXPECT_EQ(list().contentSize(), Size(1024, RootScrollView::tileFrame(54).y() + 201 + 7));
    EXPECT_FALSE(hudOnPage());
    EXPECT_FALSE(noNetworkShown());
    EXPECT_EQ(showNavViewPosts, 1);
    auto cached = cacheValue();
    ASSERT_TRUE(cached && cached->isDictionary());
    // The page number is kept as text, not as a number, and the protocol name keeps its odd
    // spelling.
    EXPECT_EQ(kit::stringAt(*cached->dictionary(), "page"), "1");
    EXPECT_EQ(kit::stringAt(*cached->dictionary(), "protocol"), "foucus");
    EXPECT_TRUE(cached->find("finalUrl"));
    EXPECT_TRUE(StorageTools::valueForKey("freshDate"));
    // The request as the server saw it.
    auto r = server_->requestsOfType("get_recommend_videos").front();
    EXPECT_EQ(kit::stringAt(*r.params, "start"), "0");
    // Only the list items are counted in num; the seven first items come on top of these 48.
    EXPECT_EQ(kit::stringAt(*r.params, "num"), "48");
    EXPECT_EQ(kit::stringAt(*r.params, "app_type"), "ipad");
    EXPECT_EQ(r.path, "/api/api.mv.php");
}

TEST_F(HomeTest, OfflineLaunchShowsTheCacheAtOnceWithoutShowNavView) {
    launch();
    ASSERT_TRUE(waitForPage(1));
    auto freshDate = StorageTools::valueForKey("freshDate");
    // Moves the clock on, so that a date written again by the second launch would differ from the
    // one remembered above.
    env_->advance(3600);
    setReachability(0);
    // The first launch has already posted once, so the count starts again.
    showNavViewPosts = 0;
    relaunch();
    // No answer to wait for: the cache is on screen as the page loads.
    ASSERT_TRUE(list().pageList(1));
    EXPECT_EQ(tile(1, 0)->leftL()->text(), titleOf(feed().first[0]));
    // Here the items themselves are counted, without the two extra carousel pages.
    EXPECT_EQ(list().focusScrollView()->focusArray().size(), feed().focus.size());
    EXPECT_FALSE(hudOnPage());
    EXPECT_FALSE(noNetworkShown());
    EXPECT_EQ(showNavViewPosts, 0);
    // Showing the cache is not a refresh.
    EXPECT_EQ(StorageTools::valueForKey("freshDate"), freshDate);
}

TEST_F(HomeTest, TheLoadingOverlayShowsOnlyWithoutACache) {
    launch();
    ASSERT_TRUE(waitForPage(1));
    // The next launch has a cache: while its first page is on the way, no overlay.
    server_->holdAnswers("get_recommend_videos");
    // The answer is held back, so an overlay raised by this launch would still be up when it is
    // looked for.
    relaunch();
    EXPECT_FALSE(hudOnPage());
    // Without one, the overlay until the answer.
    StorageTools::removeValueForKey("recommend_cache");
    relaunch();
    EXPECT_TRUE(hudOnPage());
    // Lets the held requests finish before the test is torn down.
    server_->releaseAnswers();
}

TEST_F(HomeTest, OfflineWithoutUsableCacheShowsTheNoNetworkView) {
    for (const char* cache : {"", "{not json", "{\"page\":\"1\",\"result\":{\"data\":[]}}"}) {
        SCOPED_TRACE(cache);
        setReachability(0);
        // An empty text is not stored at all, which stands for a missing key only as long as no
        // earlier round has saved one. The other two are text that is not JSON, and JSON whose
        // data is an array where a dictionary belongs.
        if (*cache) StorageTools::saveValueWithKey("recommend_cache", Value(cache));
        relaunch();
        EXPECT_TRUE(noNetworkShown());
        EXPECT_EQ(list().pageList(1), nullptr);
        // Page 1's tiles exist before any data does, so the tile can be asked for its caption
        // here.
        EXPECT_EQ(tile(1, 0)->leftL()->text(), "");
    }
}

TEST_F(HomeTest, AnAnswerWithoutUsableDataKeepsTilesAndCache) {
    launch();
    ASSERT_TRUE(waitForPage(1));
    const auto goodCache = StorageTools::stringForKey("recommend_cache");
    const auto goodTitle = tile(1, 0)->leftL()->text();
    // Three ways to be useless: the right shape with nothing in it, the right keys with values of
    // the wrong kind, and an array in place of the dictionary.
    const std::vector<kit::Value> bad = {
        kit::Value(kit::Dictionary{{"data_first", kit::Array{}}, {"data_list", kit::Array{}}}),
        kit::Value(
            kit::Dictionary{{"data_first", kit::Array{Value(1), Value("x")}}, {"data_list", Value("no")}}),
        kit::Value(kit::Array{Value(1)}),
    };
    for (const auto& data : bad) {
        // The reply is copied into the handler, which the server keeps beyond this statement.
        server_->handle("get_recommend_videos",
                        [data](const devserver::ApiRequest&) { return devserver::okReply(data, 144); });
        const auto before = pageRequests();
        page->freshData();
        ASSERT_TRUE(waitForRequests(before + 1));
        // The request reaching the server is not enough: the answer must have been handled too, or
        // the checks below would pass before anything could go wrong.
        ASSERT_TRUE(env_->settleNetwork());
        EXPECT_EQ(StorageTools::stringForKey("recommend_cache"), goodCache);
        EXPECT_EQ(tile(1, 0)->leftL()->text(), goodTitle);
    }
}

// ---- Paging

TEST_F(HomeTest, PagingFollowsNum) {
    // Pages start at multiples of 48 for as long as the start is below num: 96 items fill two
    // pages, the 97th needs a third that starts at 96, and 40 fit on the first.
    struct Case {
        int num;
        std::vector<std::string> starts;
    };
    for (const Case& c : {Case{96, {"0", "48"}}, Case{97, {"0", "48", "96"}}, Case{40, {"0"}}}) {
        SCOPED_TRACE(c.num);
        setFeed({{"num", Value(c.num)}});
        // The starts compared below must come from this round alone.
        server_->clearRequests();
        relaunch();
        ASSERT_TRUE(waitForPage(1));
        // Four drags are more than any case has pages left to fetch, so the surplus ones show that
        // nothing is asked for past the last page.
        for (int drag = 0; drag < 4; ++drag) {
            // The list is put at its end first, so that the finger pulls it beyond.
            list().setContentOffset({0, list().maximumContentOffset().y});
            touches.drag(512, 600, 512, 300, 0.3);
            TouchDriver::wait(2);
            // Waits for the page last asked for, because the next drag has to start from the end
            // of the longer list.
            const int asked = list().page();
            if (asked > 1) {
                ASSERT_TRUE(waitForPage(asked));
            }
        }
        EXPECT_EQ(askedStarts(), c.starts);
        // The end label after the last page, below the content.
        ASSERT_TRUE(list().lastLael()->superview());
        EXPECT_EQ(list().lastLael()->text(), "这里已经是最后一页了^^试试左右滑动");
        EXPECT_EQ(list().lastLael()->frame().y(), list().contentSize().height + 10);
        EXPECT_FALSE(kit::Analytics::shared().events("showAllRecommend").empty());
    }
}

TEST_F(HomeTest, ADragThatStopsShortOfTheEndAsksForNothing) {
    launch();
    ASSERT_TRUE(waitForPage(1));
    // The drag starts 300 points above the end and the finger covers 100 of them; the wait
    // afterwards lets the list come to rest before the requests are counted.
    list().setContentOffset({0, list().maximumContentOffset().y - 300});
    touches.drag(512, 500, 512, 400, 0.3);
    TouchDriver::wait(2);
    EXPECT_EQ(pageRequests(), 1u);
    EXPECT_EQ(list().lastLael()->superview(), nullptr);
}

TEST_F(HomeTest, LateAndOutOfOrderAnswersNeverDuplicateAPage) {
    launch();
    ASSERT_TRUE(waitForPage(1));
    // Builds the answer for page p in the form protocolFinish takes, with the page number as text.
    // Page 2, for example, holds the list items 48 to 95.
    auto pageAnswer = [&](int p) {
        const auto f = feed();
        kit::Array items;
        for (int i = (p - 1) * 48; i < p * 48; ++i)
            items.push_back(server_->catalogue().videoJson(
                *server_->catalogue().findMV(f.list[std::size_t(i)]), server_->baseUrl()));
        kit::Dictionary data{{"data_list", Value(std::move(items))}};
        kit::Dictionary result{{"num", Value(144)}, {"data", Value(std::move(data))}};
        return kit::Dictionary{{"protocol", Value("foucus")},
                               {"page", Value(std::to_string(p))},
                               {"result", Value(std::move(result))}};
    };
    // Ends a drag 100 points beyond the content without waiting for an answer, so that two calls
    // in a row ask for pages 2 and 3 while both are still open.
    auto pageOnce = [&] {
        list().setContentOffset({0, list().maximumContentOffset().y + 100});
        page->scrollViewDidEndDragging(list(), false);
    };
    pageOnce();
    pageOnce();
    ASSERT_TRUE(waitForPage(2) && waitForPage(3));
    // Answers that come again, late and out of order.
    list().protocolFinish(pageAnswer(3));
    list().protocolFinish(pageAnswer(2));
    list().protocolFinish(pageAnswer(2));
    auto uniqueTiles = [&](int p) {
        // insert reports whether the index was new, so a second tile with the same page and index
        // gives the page away.
        std::set<int> indexes;
        for (auto& t : list().tiles())
            if (t->page() == p && !indexes.insert(t->index()).second) return false;
        return true;
    };
    for (int p = 1; p <= 3; ++p)
        EXPECT_TRUE(uniqueTiles(p)) << p;
    EXPECT_EQ(tilesOfPage(2), 48);
    EXPECT_EQ(tilesOfPage(3), 48);
    // Page 1 and the two pages dragged for. The answers handed in directly above made no requests.
    EXPECT_EQ(pageRequests(), 3u);

    // A reload, and paging again while it is on its way: page 2's tiles are made once.
    page->freshData();
    pageOnce();
    // Three requests so far, then the reload and the page asked for right behind it.
    ASSERT_TRUE(waitForRequests(5));
    ASSERT_TRUE(until([&] { return list().pagesInFlight().empty(); }));
    for (int p = 1; p <= 3; ++p)
        EXPECT_TRUE(uniqueTiles(p)) << p;
    EXPECT_EQ(tilesOfPage(1), 55);
    // Whether page 2 survives depends on how the two answers fall, so both outcomes pass: all of
    // its tiles or none. What must hold is that page() agrees with the tiles that are there.
    EXPECT_LE(tilesOfPage(2), 48);
    EXPECT_EQ(tilesOfPage(3), 0);
    EXPECT_EQ(list().page(), tilesOfPage(2) ? 2 : 1);
}

TEST_F(HomeTest, AFailedPageIsRetriedWhenScrollingStops) {
    launch();
    ASSERT_TRUE(waitForPage(1));
    // The fault strikes a single request, so the retry gets a proper answer.
    server_->setFaultForType("get_recommend_videos", devserver::Fault::htmlPage().once());
    list().setContentOffset({0, list().maximumContentOffset().y + 100});
    page->scrollViewDidEndDragging(list(), true);
    ASSERT_TRUE(until([&] { return list().failedDataForDictionary().contains(2); }));
    // The tiles of page 2 are made when the page is asked for and stay blank when it fails.
    EXPECT_EQ(tile(2, 0)->leftL()->text(), "");
    // The next scroll stop asks again, once.
    page->scrollViewDidEndDecelerating(list());
    // The second stop comes while the retry is on its way and must not ask once more. The starts
    // below show it: 48 appears twice, not three times.
    page->scrollViewDidEndDecelerating(list());
    ASSERT_TRUE(waitForPage(2));
    EXPECT_EQ(askedStarts(), (std::vector<std::string>{"0", "48", "48"}));
    EXPECT_TRUE(list().failedDataForDictionary().empty());
    EXPECT_EQ(tile(2, 0)->leftL()->text(), titleOf(feed().list[48]));
}

TEST_F(HomeTest, PagesDroppedWhileHiddenAreAskedAgain) {
    launch();
    ASSERT_TRUE(waitForPage(1));
    list().setContentOffset({0, list().maximumContentOffset().y + 100});
    page->scrollViewDidEndDragging(list(), true);
    page->viewWillDisappear(false); // the player opens before page 2 answers
    ASSERT_TRUE(waitForRequests(2));
    ASSERT_TRUE(env_->settleNetwork());
    // The answer did arrive, but a hidden page does not take it in.
    EXPECT_EQ(list().pageList(2), nullptr);
    // Coming back only notes the dropped page as failed; becoming active is what asks for it
    // again.
    page->viewWillAppear(false);
    EXPECT_TRUE(list().failedDataForDictionary().contains(2));
    becomeActive();
    ASSERT_TRUE(waitForPage(2));
    // Page 1, the dropped page 2, and page 2 once more.
    EXPECT_EQ(pageRequests(), 3u);
}

TEST_F(HomeTest, AFirstPageDroppedWhileHiddenIsAskedAgainOnReturn) {
    // Only one answer is held, so the request made on return is answered normally. The page must
    // be hidden before the release, or the held answer would simply be shown.
    server_->holdAnswers("get_recommend_videos", 1);
    launch();
    page->viewWillDisappear(false);
    ASSERT_TRUE(waitForRequests(1));
    server_->releaseAnswers();
    ASSERT_TRUE(env_->drainNetwork()); // the held answer lands on a hidden page
    // The dropped answer must not take the overlay down either, as there is still nothing to see.
    EXPECT_TRUE(hudOnPage());
    page->viewWillAppear(false);
    ASSERT_TRUE(waitForPage(1));
    EXPECT_EQ(pageRequests(), 2u);
    EXPECT_FALSE(hudOnPage());
}

// ---- Pictures

TEST_F(HomeTest, PicturesLoadOnlyWhereTheUserLooks) {
    ASSERT_TRUE(launchAndSettle());
    settlePictures();
    const std::string base = "/pic/";
    // A multiset, because a picture fetched twice has to show up as a difference.
    std::multiset<std::string> expected;
    const auto f = feed();
    for (const auto& id : f.focus)
        expected.insert(base + id + "_b.png");
    for (const auto& id : f.first)
        expected.insert(base + id + "_b.png"); // k 0..6: y below 768
    EXPECT_EQ(pictureHits(), expected);

    // A fling far down: the tiles passed on the way fetch nothing; those on screen when it
    // stops load.
    touches.drag(512, 700, 512, 100, 0.1, 4);
    // Pictures load when the list stops, so the fling must have run out before they are counted.
    TouchDriver::wait(6);
    ASSERT_FALSE(list().isDecelerating());
    settlePictures();
    const double top = list().contentOffset().y;
    ASSERT_GT(top, 768);
    for (auto& t : list().tiles()) {
        const Rect r = t->frame();
        // Tiles above y = 768 belong to the first screen and were expected from the start; of the
        // rest, those that overlap the 768 points now in view are added, even if only partly
        // visible.
        if (r.y() >= 768 && r.maxY() > top && r.y() < top + 768) {
            auto item = list().pageList(1)->at(std::size_t(t->index()));
            expected.insert(base + *item->flvid + "_b.png");
        }
    }
    EXPECT_EQ(pictureHits(), expected);
    // Far fewer than the 55 tiles of page 1 would need if those passed on the way had loaded as
    // well.
    EXPECT_LT(expected.size(), 12u + 15u);
}

TEST_F(HomeTest, BecomingActiveLoadsTheTilesOnScreen) {
    launch();
    ASSERT_TRUE(waitForPage(1));
    settlePictures();
    const auto before = pictureHits().size();
    list().setContentOffset({0, 1500}); // passes by without a scroll stop
    settlePictures();
    EXPECT_EQ(pictureHits().size(), before);
    becomeActive();
    settlePictures();
    EXPECT_GT(pictureHits().size(), before);
    // Tile 19 stands in grid row (19 - 4) / 3 = 5, at y = 553 + 5 x 215 = 1628, and so within the
    // view that begins at 1500.
    ASSERT_TRUE(
        until([&] { return tile(1, 19)->button()->backgroundImageForState(0)->name() != "home_pic2"; }));
}

TEST_F(HomeTest, PicturesAreDecodedAtTheirDrawnSizeAndOffScreenOnesGoOnAMemoryWarning) {
    // A screen of one pixel a point: a 640 x 360 picture needs only the pixels its tile shows.
    kit::ui::Image::setPreferredScale(1);
    // The scale is shared by the whole process. The destructor puts it back even when a failed
    // ASSERT leaves the test early.
    struct Restore {
        ~Restore() { kit::ui::Image::setPreferredScale(2); }
    } restore;
    ASSERT_TRUE(launchAndSettle());
    settlePictures();
    auto picture = [&](int index) { return tile(1, index)->button()->backgroundImageForState(0); };
    // The placeholder depends on the kind of tile, so it is worked out for each index.
    auto placeholder = [&](int index) { return MVItemView::placeholderName(tile(1, index)->mvItemViewType()); };
    const auto top = picture(1);
    ASSERT_TRUE(top && top->pixels());
    const Size drawn = tile(1, 1)->button()->bounds().size;
    const double w = top->pixels()->width, h = top->pixels()->height;
    EXPECT_LT(w, 640);
    // The decoded picture must cover the drawn area in both directions, yet be tight in at least
    // one. A 640 x 360 picture covering a box of 156 x 148, for instance, comes to about 263 x
    // 148: the height fits, the width runs over.
    EXPECT_TRUE(w >= drawn.width - 0.5 && h >= drawn.height - 0.5) << w << "x" << h;
    EXPECT_TRUE(w < drawn.width + 1 || h < drawn.height + 1) << w << "x" << h; // no larger than needed
    EXPECT_DOUBLE_EQ(top->size().width, 640); // it lays out as the picture the server sent

    // Further down, the tiles there load; then memory runs short.
    list().setContentOffset({0, 1500});
    becomeActive();
    settlePictures();
    const int below = 19;
    ASSERT_NE(picture(below)->name(), placeholder(below));
    // Remembered so that the return to the top can be shown to cost no further request.
    const auto hits = pictureHits().size();
    kit::Application::shared().memoryWarning();
    EXPECT_EQ(picture(1)->name(), placeholder(1)); // off screen: back to the placeholder
    EXPECT_NE(picture(below)->name(), placeholder(below));
    EXPECT_TRUE(picture(below)->pixels());

    // Seen again, it comes back from the disk cache, without asking the server.
    list().setContentOffset({0, 0});
    becomeActive();
    settlePictures();
    EXPECT_NE(picture(1)->name(), placeholder(1));
    EXPECT_EQ(pictureHits().size(), hits);
}

// ---- The reload rule

TEST(HomeReloadRule, AtMostOneReloadEachHalfDay) {
    // Turns a date and time of day into the seconds that the rule compares.
    auto at = [](int y, int mo, int d, int h, int mi = 0) {
        return kit::dateFromComponents({y, mo, d, h, mi}).seconds;
    };
    struct Case {
        double saved, now;
        bool due;
    };
    // A reload is due once the present lies in a later half-day than the saved time, with the
    // borders at noon and midnight. The length of the gap does not matter: ten hours within one
    // afternoon are not enough, while 23:00 to 0:30 is. The pair across the new year would fail if
    // only month and day were compared.
    const Case cases[] = {
        {at(2026, 3, 10, 9), at(2026, 3, 10, 13), true},
        {at(2026, 3, 10, 13), at(2026, 3, 10, 23), false},
        {at(2026, 3, 10, 23), at(2026, 3, 11, 0, 30), true},
        {at(2025, 12, 20, 10), at(2026, 1, 2, 8), true},
        {at(2026, 3, 10, 8), at(2026, 3, 10, 11, 59), false},
        {at(2026, 3, 11, 8), at(2026, 3, 10, 15), false}, // the clock went back
    };
    for (const Case& c : cases)
        EXPECT_EQ(RecommendViewController::isReloadDue(c.saved, c.now), c.due);
}

TEST_F(HomeTest, ReloadRuleRunsOnAppearanceAndActivation) {
    // Noon and midnight are taken in local time, so the zone is fixed before the clock is set. The
    // clock must stand at 9:00 before the launch, which stores the time of its first page.
    kit::setLocalTimeZone(kit::TimeZone::shanghai());
    env_->clock().set(kit::dateFromComponents({2026, 3, 10, 9}).seconds);
    launch();
    ASSERT_TRUE(waitForPage(1));
    EXPECT_EQ(pageRequests(), 1u);
    // Hours away in the background, where no timer runs: the clock jumps (stepping the carousel
    // through them would only cost time).
    auto away = [&](double seconds) {
        enterBackground();
        env_->clock().set(env_->now() + seconds);
    };
    away(2 * 3600); // 11:00: still the morning
    becomeActive();
    // Appearing again is the other occasion on which the rule runs, and it must not reload in the
    // same half-day either.
    page->viewWillDisappear(false);
    page->viewWillAppear(false);
    EXPECT_EQ(pageRequests(), 1u);
    away(2 * 3600); // 13:00
    becomeActive();
    ASSERT_TRUE(waitForRequests(2));
    // The answer has to be handled before the next appearance, which is to find the reload already
    // done.
    ASSERT_TRUE(until([&] { return list().pagesInFlight().empty(); }));
    // A reload with a cache: no loading overlay.
    EXPECT_FALSE(hudOnPage());
    page->viewWillDisappear(false);
    page->viewWillAppear(false);
    env_->settle();
    // The reload at 13:00 has renewed the saved date, so appearing again in the same afternoon
    // asks for nothing.
    EXPECT_EQ(pageRequests(), 2u);
    // Offline reload: the toast; the cached page stays.
    setReachability(0);
    page->freshData();
    EXPECT_EQ(toasts(), std::vector<std::string>{kit::localizedString("nonetwork")});
    EXPECT_FALSE(noNetworkShown());
}

// ---- The list's place: the first appearance's slide and the toolbar pull

TEST_F(HomeTest, TheFirstAppearanceSlidesTheListDownAndLaterOnesPlaceItUnderTheHiddenToolbar) {
    auto toolbar = qelu::SearchView::sharedInstance();
    // The slide holds until the first answer (which places the list by the toolbar rule):
    // the answer stays away meanwhile.
    server_->holdAnswers("get_recommend_videos", 1);
    launch();
    TouchDriver::wait(1.3);
    EXPECT_EQ(list().frame().origin, Point(0, RecommendViewController::kListFirstAppearanceY));
    // The first appearance uses up the flag that SetUp stored, which is why the second one below
    // places the list differently.
    EXPECT_EQ(StorageTools::stringForKey("isfirstRec"), "no");
    page->viewWillDisappear(false);
    page->viewWillAppear(false);
    TouchDriver::wait(1.3);
    EXPECT_EQ(list().frame().origin, Point(0, RecommendViewController::kListHiddenToolbarY));
    EXPECT_EQ(toolbar->frame().origin, Point(0, RecommendViewController::kToolbarHiddenY));
}

TEST_F(HomeTest, PullingTheListDownPastTwoPointsShowsTheToolbar) {
    auto toolbar = qelu::SearchView::sharedInstance();
    ASSERT_TRUE(launchAndSettle());
    struct Case {
        double offset;
        bool shown;
    };
    // The limit itself does not count: -2 leaves the toolbar hidden and -3 shows it. Shown and
    // hidden alternate, so hiding it again is tested as well.
    for (const Case c : {Case{-3, true}, Case{-2, false}, Case{-40, true}, Case{0, false}}) {
        SCOPED_TRACE(c.offset);
        kit::Analytics::shared().clearRecords();
        list().setContentOffset({0, c.offset});
        page->scrollViewDidEndDragging(list(), false);
        TouchDriver::wait(1.3);
        EXPECT_EQ(list().frame().origin.y, c.shown ? RecommendViewController::kListShownToolbarY
                                                   : RecommendViewController::kListHiddenToolbarY);
        EXPECT_EQ(toolbar->frame().origin.y, c.shown ? RecommendViewController::kToolbarShownY
                                                     : RecommendViewController::kToolbarHiddenY);
        const auto shows = kit::Analytics::shared().events("toolbarShow");
        // Must stop here on a mismatch, since the label is read from the first record. Hiding the
        // toolbar is not recorded.
        ASSERT_EQ(shows.size(), c.shown ? 1u : 0u);
        if (c.shown) {
            EXPECT_EQ(shows[0].label, "recommend");
        }
    }
}

// ---- Taps

class HomeTapTest : public HomeTest {
protected:
    void SetUp() override {
        HomeTest::SetUp();
        // Takes the place of the real player: it notes which page asked and what the play queue
        // held at that moment, so later changes to the queue cannot blur the checks.
        qelu::PlayerEntrySequence::setPresenter([this](const std::shared_ptr<ViewController>& from) {
            presentedFrom = from.get();
            ++presented;
            entered = queueNow();
        });
        watchSongLists();
        // The taps need tiles that are filled and no longer sliding, or they would miss their
        // targets.
        ASSERT_TRUE(launchAndSettle());
        kit::Application::shared().clearOpenedURLs();
    }
    // A null type leaves the field unset, which one case below relies on; it is not the same as an
    // entry marked as an MV.
    static VideoPtr entry(const char* type, std::optional<std::string> url, const char* flvid = "100") {
        auto v = std::make_shared<Video>();
        v->flvid = flvid;
        if (type) v->type = type;
        v->url = std::move(url);
        return v;
    }

    // A finished download of the MV, record and file, as the download engine leaves it.
    static void markDownloaded(const std::string& flvid) {
        qelu::DownloadItem item;
        item.flvid = flvid;
        item.state = qelu::DownloadState::Finished;
        item.status = qelu::kDownloadStatusComplete;
        auto store = qelu::DownloadRecordStore::sharedStore();
        // Both the saved record and the file are laid down. The id must be one for which
        // videoFilePath gives a path, because the result is used unchecked.
        ASSERT_TRUE(store->insertObject(item));
        ASSERT_TRUE(store->save());
        ASSERT_TRUE(kit::writeFileAtomically(*qelu::videoFilePath(qelu::Tools::downloadFinishedPath(), flvid),
                                             std::string_view("mp4")));
    }

    int presented = 0;
    ViewController* presentedFrom = nullptr;
    QueueAtEntry entered;
};

TEST_F(HomeTapTest, ATileTapStartsThePlayerWithAOneItemQueue) {
    auto t = tile(1, 5);
    const Point p = centerOf(*t);
    touches.tap(p.x, p.y);
    ASSERT_EQ(presented, 1);
    EXPECT_EQ(presentedFrom, page.get());
    // Pointers are compared, so the queue must hold the very item of the page and not an equal
    // copy.
    EXPECT_EQ(entered.list, std::vector<VideoPtr>{list().pageList(1)->at(5)});
    EXPECT_EQ(entered.source, 0);
    EXPECT_EQ(entered.totalcount, 150);
    EXPECT_EQ(entered.index, 0);
    EXPECT_EQ(popupDismissals(), 1);
}

TEST_F(HomeTapTest, ACarouselTapPlaysTheItemShown) {
    // Long enough for the carousel to move on by itself once, from its first item to its second.
    TouchDriver::wait(5.5);
    touches.tap(300, 250);
    ASSERT_EQ(presented, 1);
    ASSERT_FALSE(entered.list.empty());
    EXPECT_EQ(entered.list[0], list().foucusArray()[1]);
}

TEST_F(HomeTapTest, LinksAndOfflineTapsFollowTheRules) {
    struct Case {
        const char* name;
        VideoPtr video;
        int reachability;
        std::vector<std::string> opened;
        std::vector<std::string> toasts;
        int presented;
    };
    const std::string nonet = kit::localizedString("nonetwork");
    markDownloaded("200");
    // Type 2 is a link, which opens for an http address; one with no address, a file path or a tel
    // number gets the error toast. Offline, a link gives the network toast, and an MV plays only
    // if it has been downloaded. The id ../200 must not count as the finished download 200.
    const Case cases[] = {
        {"link", entry("2", "http://example.com/a"), 2, {"http://example.com/a"}, {}, 0},
        {"link without url", entry("2", std::nullopt), 2, {}, {"链接出错啦"}, 0},
        {"file link", entry("2", "file:///etc/passwd"), 2, {}, {"链接出错啦"}, 0},
        {"app scheme", entry("2", "tel:10086"), 2, {}, {"链接出错啦"}, 0},
        {"link offline", entry("2", "https://example.com/b"), 0, {}, {nonet}, 0},
        {"MV offline, not downloaded", entry("1", std::nullopt, "100"), 0, {}, {nonet}, 0},
        {"MV offline, downloaded", entry(nullptr, std::nullopt, "200"), 0, {}, {}, 1},
        {"MV offline, unsafe id", entry("1", std::nullopt, "../200"), 0, {}, {nonet}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setReachability(c.reachability);
        presented = 0;
        // Toasts and opened addresses from the case before would otherwise be counted again.
        kit::ui::ProgressHUD::hideAllHUDsForView(*window, false);
        kit::Application::shared().clearOpenedURLs();
        page->gotoPlayer(c.video);
        EXPECT_EQ(kit::Application::shared().openedURLs(), c.opened);
        EXPECT_EQ(toasts(), c.toasts);
        EXPECT_EQ(presented, c.presented);
    }
}

// ---- Long press and the drag to a song list

class HomeDragTest : public HomeTapTest {
protected:
    // Stores the two values of a logged-in user without asking the server, which is enough where
    // no song list has to be loaded.
    void login() {
        StorageTools::saveValueWithKey("userid", Value("8801"));
        StorageTools::saveValueWithKey("user_hex", Value("hex"));
    }
};

TEST_F(HomeDragTest, ALongPressDragsTheThumbnailToAList) {
    login();
    auto t = tile(1, 5);
    const Point p = centerOf(*t);
    touches.down(p.x, p.y);
    // Long enough for the press to count as long, yet short of the 0.5 s after which the highlight
    // goes back.
    TouchDriver::wait(0.35);
    EXPECT_TRUE(page->isDragAccepted());
    EXPECT_EQ(t->backImageView()->image()->name(), "home_pic_frame2_pressed");
    EXPECT_FALSE(list().focusScrollView()->isTimerRunning());
    const auto item = list().pageList(1)->at(5);
    EXPECT_EQ(checkedIds(), std::vector<std::string>{*item->flvid});
    EXPECT_TRUE(popupShown());
    EXPECT_EQ(qelu::SongListManager::sharedInstance()->contentView()->superview(), page->view());
    EXPECT_FALSE(page->imageView()->isHidden());
    // The page stands at the window's origin; the thumbnail's top is 60 points above the
    // finger, as the list's content point minus its resting origin gives it.
    EXPECT_EQ(page->imageView()->frame(), Rect(p.x - 40, p.y - 60, 80, 80));
    TouchDriver::wait(0.5); // the highlight's return, 0.5 s after the press began
    EXPECT_EQ(t->backImageView()->image()->name(), "home_pic_frame2_normal");
    touches.move(p.x + 50, p.y + 20);
    // The thumbnail keeps its distance of 40 and 60 points from the finger: 50 - 40 = 10 across
    // and 20 - 60 = -40 down.
    EXPECT_EQ(page->imageView()->frame().origin, Point(p.x + 10, p.y - 40));
    touches.up(p.x + 50, p.y + 20);
    EXPECT_EQ(kit::Analytics::shared().events("longPressFavorite").at(0).label, "giveup")
        << "far above the popup";
    EXPECT_TRUE(list().focusScrollView()->isTimerRunning());
    TouchDriver::wait(0.5);
    EXPECT_TRUE(page->imageView()->isHidden());
}

TEST_F(HomeDragTest, TheMVLandsInTheListOfTheSlotItWasDroppedOn) {
    // A user with several lists, loaded.
    const auto& user = server_->catalogue().users.at(0);
    // This test needs a user the server knows, as the lists are loaded and the MV is really added.
    StorageTools::saveValueWithKey("userid", Value(user.userid));
    StorageTools::saveValueWithKey("user_hex", Value(user.userHex));
    auto store = qelu::SongListManager::sharedInstance();
    store->doGetAllSongList();
    ASSERT_TRUE(until([&] { return store->songlists().size() >= 3; }));
    const auto item = list().pageList(1)->at(5);
    const Point p = centerOf(*tile(1, 5));
    touches.down(p.x, p.y);
    TouchDriver::wait(0.35);
    ASSERT_TRUE(page->isDragAccepted());
    // The thumbnail's left edge 10 points into slot 2, its top on the popup's.
    const double popupTop = store->contentView()->frame().y();
    // Slots begin at x = 15 and are 110 wide, so slot 2 starts at 235. Ten points into it and half
    // of the 80-point thumbnail put the finger at x = 285. The 60 points down make up for the
    // thumbnail standing that far above the finger.
    const Point finger{15 + 2 * 110 + 10 + 40, popupTop + 60};
    touches.move(finger.x, finger.y);
    EXPECT_EQ(store->indexOfSelectedSongList(), 2);
    touches.up(finger.x, finger.y);
    const Rect slot = store->slot(2)->frame();
    TouchDriver::wait(0.5);
    EXPECT_TRUE(page->imageView()->isHidden());
    // The slot's frame is relative to the popup, so the popup's top is added to reach the page.
    // The thumbnail shrinks to nothing at the slot's middle.
    EXPECT_EQ(page->imageView()->frame(), Rect(slot.midX(), popupTop + slot.midY(), 0, 0)) << "into the slot";
    ASSERT_TRUE(env_->settleNetwork());
    const auto adds = server_->requestsOfType("add_song");
    ASSERT_EQ(adds.size(), 1u);
    // The list at the index of the slot, not the first one or the one used last.
    EXPECT_EQ(adds[0].param("songlist_id"), store->songlists()[2]->songlistId);
    EXPECT_EQ(adds[0].param("flvid"), item->flvid);
    EXPECT_EQ(kit::Analytics::shared().events("longPressFavorite").at(0).label, "success");
    TouchDriver::wait(0.3);
    EXPECT_FALSE(popupShown());
}

TEST_F(HomeDragTest, ALongPressOnTheCarouselHighlightsItsFrameAndDragsItsItem) {
    login();
    auto carousel = list().focusScrollView();
    const Point p = centerOf(*carousel);
    touches.down(p.x, p.y);
    TouchDriver::wait(0.35);
    EXPECT_EQ(carousel->backImageView()->image()->name(), "home_pic_frame1_pressed");
    EXPECT_FALSE(carousel->isTimerRunning());
    // The item dragged is the one the carousel shows at the time of the press, so it is looked up
    // through the current page.
    const auto item = list().foucusArray().at(std::size_t(carousel->pageControl()->currentPage()));
    EXPECT_EQ(checkedIds(), std::vector<std::string>{*item->flvid});
    TouchDriver::wait(0.5); // the highlight's return, 0.5 s after the press began
    EXPECT_EQ(carousel->backImageView()->image()->name(), "home_pic_frame1_normal");
    touches.up(p.x, p.y);
    // Letting go after the highlight has already returned must not bring it back.
    EXPECT_EQ(carousel->backImageView()->image()->name(), "home_pic_frame1_normal");
    EXPECT_EQ(drops(), 1u);
    EXPECT_TRUE(carousel->isTimerRunning());
}

TEST_F(HomeDragTest, TheThumbnailFollowsTheFingerInEveryListPosition) {
    login();
    // The finger's point is given in the list's content, so the thumbnail must move with the
    // list's own origin. At y = 87 a finger at 700 puts its top at 700 - 40 + 87 - 20 = 727.
    for (double y : {256.0, 87.0, 20.0}) {
        SCOPED_TRACE(y);
        list().setFrame({0, y, 1024, 768});
        page->gestureRecognizerStateBegan(list().pageList(1)->at(8), {300, 700});
        // The point under the finger in the page: list origin + content point - offset.
        EXPECT_EQ(page->imageView()->frame(), Rect(260, 700 - 40 + y - 20, 80, 80));
        page->gestureRecognizerStateChanged({310, 710});
        EXPECT_EQ(page->imageView()->frame().origin, Point(270, 710 - 40 + y - 20));
        // Ends the drag, so that the next round begins a new one.
        page->gestureRecognizerStateCancelled();
    }
}

TEST_F(HomeDragTest, RefusedPressesStartNoDrag) {
    struct Case {
        const char* name;
        VideoPtr video;
        bool logged;
        int reachability;
        std::string toast;
    };
    // Each case breaks a single condition and keeps the other two, so a refusal can only come from
    // the one named.
    const Case cases[] = {
        {"not a single MV", entry("2", "http://example.com"), true, 2, "抱歉，无法添加非单曲MV资源"},
        {"offline", entry("1", std::nullopt), true, 0, kit::localizedString("nonetwork")},
        {"logged out", entry("1", std::nullopt), false, 2, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StorageTools::saveValueWithKey("user_hex",
                                       c.logged ? std::optional<Value>(Value("hex")) : std::nullopt);
        setReachability(c.reachability);
        kit::ui::ProgressHUD::hideAllHUDsForView(*window, false);
        page->gestureRecognizerStateBegan(c.video, {100, 100});
        // The gesture goes on after the refusal, as a real finger would, and none of these later
        // steps may start or finish a drag.
        page->gestureRecognizerStateChanged({120, 120});
        page->gestureRecognizerStateEnded(c.video);
        EXPECT_FALSE(page->isDragAccepted());
        EXPECT_TRUE(page->imageView()->isHidden());
        EXPECT_FALSE(popupShown());
        EXPECT_EQ(drops(), 0u);
        if (!c.toast.empty()) {
            EXPECT_EQ(toasts(), std::vector<std::string>{c.toast});
        }
    }
    // Logged out: the login prompt.
    bool prompt = false;
    // Relies on the logged-out case being the last in the table. The prompt is looked for by class
    // name among the page's direct subviews.
    for (auto& v : page->view()->subviews())
        prompt |= v->className() == "MyAlertView";
    EXPECT_TRUE(prompt);
}

TEST_F(HomeDragTest, AnAcceptedDragAlwaysEnds) {
    login();
    auto item = list().pageList(1)->at(8);
    // The network drops during the drag: the drag is given up, not left hanging.
    page->gestureRecognizerStateBegan(item, {300, 700});
    setReachability(0);
    // The finger is lifted normally, and still nothing is dropped because the network is checked
    // again at the end. The thumbnail and the popup must go all the same.
    page->gestureRecognizerStateEnded(item);
    EXPECT_EQ(drops(), 0u);
    EXPECT_TRUE(page->imageView()->isHidden());
    EXPECT_EQ(popupDismissals(), 1);
    // Going to the background gives it up too.
    setReachability(2);
    page->gestureRecognizerStateBegan(item, {300, 700});
    // No end or cancel call follows: the notification alone has to clear the drag.
    enterBackground();
    EXPECT_TRUE(page->imageView()->isHidden());
    EXPECT_FALSE(page->isDragAccepted());
}

TEST_F(HomeDragTest, APressOnATileWithoutItemSendsNothing) {
    login();
    auto item = list().pageList(1)->at(8);
    // Page 2's tiles exist before their answer.
    server_->setFaultForType("get_recommend_videos", devserver::Fault::htmlPage());
    // The fault above is not limited to one request, so retries fail too and page 2's tiles stay
    // without items.
    list().setContentOffset({0, list().maximumContentOffset().y + 100});
    page->scrollViewDidEndDragging(list(), true);
    list().setContentOffset({0, tile(2, 0)->frame().y() - 100});
    TouchDriver::wait(3);
    // An earlier press on a real item...
    page->gestureRecognizerStateBegan(item, {300, 700});
    page->gestureRecognizerStateCancelled();
    // Counted after the press on the real item, so that only what the empty tile sends would show
    // up as a difference.
    const std::size_t before = checkedIds().size();
    auto empty = tile(2, 0);
    const Point p = centerOf(*empty);
    touches.down(p.x, p.y);
    TouchDriver::wait(0.35);
    EXPECT_EQ(empty->backImageView()->image()->name(),
              "home_pic_frame2_pressed"); // the highlight still shows
    touches.up(p.x, p.y);
    EXPECT_EQ(checkedIds().size(), before);
    EXPECT_EQ(drops(), 0u); // ...is never sent for this one
    EXPECT_EQ(list().longPressedVideo(), nullptr);
}

TEST_F(HomeTest, ReloadingTheListStopsTheOldCarousel) {
    launch();
    ASSERT_TRUE(waitForPage(1));
    // Held weakly, so that expiry proves nothing else keeps the old carousel, its timer included.
    std::weak_ptr<qelu::FocusScrollView> old = list().focusScrollView();
    ASSERT_TRUE(old.lock()->isTimerRunning());
    // A highlight return pending on a tile that goes away.
    touches.down(centerOf(*tile(1, 5)).x, centerOf(*tile(1, 5)).y);
    TouchDriver::wait(0.35);
    // The press was cut off after 0.35 s, before its highlight return at 0.5 s, which is thus
    // still to come when the tiles are removed.
    touches.cancel();
    list().initData();
    EXPECT_TRUE(old.expired());
    // Longer than both the pending highlight return and several steps of the carousel.
    TouchDriver::wait(12); // nothing reaches the removed carousel or tiles
    EXPECT_TRUE(list().tiles().empty());
}

TEST_F(HomeTest, SideSwipesOnTheListAndTheNoNetworkViewAskForAnotherPage) {
    std::vector<int> directions;
    kit::NotificationCenter::defaultCenter().addObserver(
        lifetime, "handleGesture", nullptr, [&](const kit::Notification& n) {
            directions.push_back(kit::find(n.userInfo, "direction")->intValue());
        });
    ASSERT_TRUE(launchAndSettle());
    ASSERT_TRUE(touches.swipe("left", 850, 450));
    ASSERT_TRUE(touches.swipe("right", 500, 700));
    // A swipe to the left is sent as 2 and one to the right as 1, in the order they were made.
    EXPECT_EQ(directions, (std::vector<int>{2, 1}));
    // A swipe on the carousel pages the carousel instead.
    const int before = list().focusScrollView()->pageControl()->currentPage();
    touches.swipe("left", 400, 250);
    TouchDriver::wait(1);
    // The count stays at 2 because the carousel keeps the swipe for itself.
    EXPECT_EQ(directions.size(), 2u);
    EXPECT_NE(list().focusScrollView()->pageControl()->currentPage(), before);

    setReachability(0);
    StorageTools::removeValueForKey("recommend_cache");
    // Offline and without a cache, a reload brings up the view that the next swipe has to go
    // through.
    page->freshData();
    ASSERT_TRUE(noNetworkShown());
    touches.swipe("left", 512, 700);
    EXPECT_EQ(directions.size(), 3u);
}

TEST_F(HomeTest, AShortFirstPageRemovesTheTilesItCannotFill) {
    setFeed({{"num", Value(40)}});
    launch();
    ASSERT_TRUE(waitForPage(1));
    EXPECT_EQ(tilesOfPage(1), 47); // 7 first tiles and 40 list tiles
    EXPECT_EQ(tile(1, 47), nullptr);
    // The content ends below the last tile that is left. Tile 46 stands in row (46 - 4) / 3 = 14,
    // at y = 553 + 14 x 215 = 3563, so the height is 3563 + 208 = 3771.
    EXPECT_EQ(list().contentSize().height, RootScrollView::tileFrame(46).y() + 201 + 7);
}

TEST(HomeListLayout, TilePositions) {
    struct Case {
        int k;
        Rect frame;
        int type;
    };
    // Tiles 0 to 3 stand in a fixed pattern beside the carousel. From tile 4 on there are three to
    // a row, 337 points apart across and 215 down: tile 7 opens the second row at 553 + 215 = 768,
    // and tile 55, the first of page 2, row 17.
    const Case cases[] = {
        {0, {688, 16, 156, 148}, 3},  {1, {857, 16, 156, 148}, 3},
        {2, {688, 178, 324, 146}, 2}, {3, {688, 338, 324, 201}, 1},
        {4, {13, 553, 324, 201}, 1},  {5, {350, 553, 324, 201}, 1},
        {7, {13, 768, 324, 201}, 1},  {55, {13, 553 + 17 * 215, 324, 201}, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RootScrollView::tileFrame(c.k), c.frame) << c.k;
        EXPECT_EQ(RootScrollView::tileType(c.k), c.type) << c.k;
    }
    // Page 1 takes 7 + 48 = 55 places, so page 2 begins at position 55 and page 3 at 55 + 48 =
    // 103.
    EXPECT_EQ(RootScrollView::firstPosition(2), 55);
    EXPECT_EQ(RootScrollView::firstPosition(3), 103);
    EXPECT_EQ(RootScrollView::tileCount(1), 55);
    EXPECT_EQ(RootScrollView::tileCount(2), 48);
}

} // namespace
} // namespace home_test
